// tavlin-scan set end to end: the request leaves as the window's would, the change is confirmed by a
// new search (status 0) or not (status 1), the password never shows, and bad input sends nothing.
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;
using scantest::RunScan;

// Written to the password file. ConfirmsAChangeTheCameraTook checks that it never appears in the
// output.
constexpr char kPassword[] = "s3cret-word";

class ScanSetLab : public ::testing::Test {
  protected:
    // DH camera SETDH1 at 10.0.0.5 and MO_I camera SETMOI at 10.0.0.6 on the pc's 10.0.0.1/24 link.
    lab::Lab::Camsim Start(const std::vector<std::string>& extra = {}) {
        lab.AddHost("cams");
        const std::string pcIf = lab.Link("cams", "10.0.0.1/24", "10.0.0.5/24");
        lab.AddAddress("cams", lab.PeerOf(pcIf), "10.0.0.6/24");
        std::vector<std::string> args{"--camera", "proto=dh,ip=10.0.0.5,p2p=SETDH1,user=admin,password=old",
                                      "--camera", "proto=moi,ip=10.0.0.6,p2p=SETMOI"};
        args.insert(args.end(), extra.begin(), extra.end());
        return lab.StartCamsim("cams", args);
    }
    std::string PasswordFile() {
        std::string path = lab.Dir() + "/password";
        std::ofstream(path) << kPassword << "\n";
        return path;
    }
    // These are the log lines the tests count as set requests: any line with cmd=0x0102, or an
    // MO_I line with cmd=0x0002. Searches never match, so a search alone leaves this list empty.
    static std::vector<std::string> Sets(const std::string& log) {
        std::vector<std::string> sets;
        for (const std::string& line : lab::Lab::ReadLines(log))
            if (line.find("cmd=0x0102") != std::string::npos ||
                (line.find("proto=MO_I") != std::string::npos &&
                 line.find("cmd=0x0002") != std::string::npos))
                sets.push_back(line);
        return sets;
    }

    lab::Lab lab;
};

TEST_F(ScanSetLab, ConfirmsAChangeTheCameraTook) {
    const auto sim = Start();
    const auto dh =
        RunScan(lab, {"set", "SETDH1", "--ip", "10.0.0.50", "--port", "8081", "--dns", "10.0.0.53",
                      "--password-file", PasswordFile(), "--wait", "0.5", "--timeout", "5"});
    EXPECT_EQ(dh.status, 0) << dh.output;
    EXPECT_NE(dh.output.find("confirmed: SETDH1 at 10.0.0.50:8081"), std::string::npos) << dh.output;
    EXPECT_EQ(dh.output.find(kPassword), std::string::npos) << "the password is never printed";

    // The MO_I camera is named by address. No --port is given, so confirmation expects port 80 and
    // the new mask.
    const auto moi = RunScan(lab, {"set", "10.0.0.6", "--ip", "10.0.0.60", "--mask", "255.255.0.0", "--wait",
                                   "0.5", "--timeout", "5"});
    EXPECT_EQ(moi.status, 0) << moi.output;
    EXPECT_NE(moi.output.find("confirmed: SETMOI at 10.0.0.60:80, mask 255.255.0.0"), std::string::npos)
        << moi.output;

    const auto sets = Sets(sim.log);
    // Exactly two requests, in run order: DH to the broadcast address on port 8600, then MO_I on
    // port 10000.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NE(sets[0].find("proto=DH"), std::string::npos) << sets[0];
    EXPECT_NE(sets[0].find("to=255.255.255.255:8600"), std::string::npos) << sets[0];
    EXPECT_NE(sets[1].find("to=255.255.255.255:10000"), std::string::npos) << sets[1];
}

TEST_F(ScanSetLab, ACameraThatIgnoresTheChangeEndsWithStatusOne) {
    const auto sim = Start({"--ignore-sets"});
    const auto run = RunScan(lab, {"set", "SETDH1", "--port", "8081", "--wait", "0.5", "--timeout", "2"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("not confirmed"), std::string::npos) << run.output;
    // The camera never takes the change, but the request must still be sent once and not repeated
    // while waiting out the 2 s timeout.
    EXPECT_EQ(Sets(sim.log).size(), 1u) << "the request went out once";
}

TEST_F(ScanSetLab, BadInputIsRefusedWithAMessageAndNoRequest) {
    lab.AddHost("twins");
    lab.Link("twins", "10.1.0.1/24", "10.1.0.2/24");
    // Two DH cameras share the p2p name TWIN on a separate link, so "set TWIN" must be refused as
    // ambiguous.
    const auto twins = lab.StartCamsim(
        "twins", {"--camera", "proto=dh,ip=10.1.0.7,p2p=TWIN", "--camera", "proto=dh,ip=10.1.0.8,p2p=TWIN"});
    const auto sim = Start();
    const struct {
        std::vector<std::string> args;
        const char* named;
        // When searches is false, camsim's log must not grow at all. When true, a search may run,
        // but no set may follow.
        bool searches; // the mistake shows only in the search's answers
    } cases[] = {
        {{"set", "SETDH1", "--ip", "10.0.0.256"}, "--ip", false},
        {{"set", "SETDH1", "--ip", "10.0.0"}, "--ip", false},
        {{"set", "SETDH1", "--mask", "255.0.255.0"}, "--mask", false},
        {{"set", "SETDH1", "--gateway", "gateway"}, "--gateway", false},
        {{"set", "SETDH1", "--dns", "1.2.3.04"}, "--dns", false},
        {{"set", "SETDH1", "--port", "70000"}, "--port", false},
        {{"set", "SETDH1", "--port", "http"}, "--port", false},
        {{"set", "SETDH1", "--dhcp", "maybe"}, "--dhcp", false},
        {{"set", "SETDH1", "--password-file", "/nonexistent/password"}, "--password-file", false},
        {{"set", "SETDH1", "--password-file", "/"}, "--password-file", false},
        {{"set", "SETDH1", "--password", "secret"}, "--password", false},
        {{"set", "SETDH1", "--timeout", "-3", "--port", "81"}, "--timeout", false},
        {{"set", "SETDH1"}, "nothing to change", false},
        {{"set", "--port", "81"}, "CAMERA", false},
        {{"set", "NOSUCH", "--port", "81", "--wait", "0.5"}, "CAMERA", true},
        {{"set", "TWIN", "--port", "81", "--wait", "0.5"}, "TWIN", true},
        {{"set", "SETMOI", "--dhcp", "on", "--wait", "0.5"}, "--dhcp", true},
    };
    for (const auto& c : cases) {
        // The log's length is taken before each run, so growth can be tied to that one case.
        const std::size_t before = lab::Lab::ReadLines(sim.log).size();
        const auto run = RunScan(lab, c.args);
        EXPECT_EQ(run.status, 2) << c.named << ": " << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
        if (!c.searches) {
            // Camsim is given 100 ms to log anything that was sent before the line count is
            // compared.
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(lab::Lab::ReadLines(sim.log).size(), before) << c.named << ": not even a search";
        }
    }
    // A final pause lets late packets from any case reach both camsims' logs before they are
    // checked.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Sets(sim.log).empty()) << "no request reached a camera";
    EXPECT_TRUE(Sets(twins.log).empty()) << "no request reached a camera";
}

} // namespace
