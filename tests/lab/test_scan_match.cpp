// tavlin-scan match end to end: IP match as the window chooses, an address another host holds is
// skipped, no address goes out twice, each change is verified, and bad input sends nothing.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lab/HelperCopy.h"
#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using scantest::RunScan;

// Keeps the log lines of address-change requests: cmd=0x0102 under any protocol, cmd=0x0002 only
// under MO_I; their count tells how many set requests reached camsim.
std::vector<std::string> SetLines(const std::string& log) {
    std::vector<std::string> sets;
    for (const std::string& line : lab::Lab::ReadLines(log))
        if (line.find("cmd=0x0102") != std::string::npos ||
            (line.find("proto=MO_I") != std::string::npos && line.find("cmd=0x0002") != std::string::npos))
            sets.push_back(line);
    return sets;
}

TEST(ScanMatchLab, MovesOneCameraIntoThePcsNetworkAndConfirmsIt) {
    lab::Lab lab;
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    const auto sim = lab.StartCamsim("cams", {"--move-host", lab.PeerOf(pcIf), "--camera",
                                              "proto=dh,ip=172.16.5.5,p2p=FAR1,dns=172.16.5.53", "--camera",
                                              "proto=dh,ip=10.0.0.20,p2p=NEAR1"});
    const auto run = RunScan(lab, {"match", "FAR1", "--wait", "0.5", "--timeout", "5"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("-> 10.0.0.10"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(
                  "confirmed: FAR1 at 10.0.0.10:80, mask 255.255.255.0, gateway 10.0.0.1, DNS 172.16.5.53"),
              std::string::npos)
        << run.output;
    // Exactly one set request, for FAR1 alone.
    EXPECT_EQ(SetLines(sim.log).size(), 1u);

    const auto inside = RunScan(lab, {"match", "NEAR1", "--wait", "0.5"});
    EXPECT_EQ(inside.status, 0) << inside.output;
    EXPECT_NE(inside.output.find("nothing sent"), std::string::npos) << inside.output;
    EXPECT_EQ(SetLines(sim.log).size(), 1u) << "a camera in the subnet is left alone";
}

TEST(ScanMatchLab, AllOutsideSkipsAHeldAddressAndNeverGivesOneTwice) {
    lab::Lab lab;
    const std::string segment = lab.AddSegment("lan");
    // The empty host name attaches the pc itself; pc, cams and other share one segment, so other's
    // kernel answers the pc's probes for 10.0.0.10.
    lab.Attach(segment, "", "10.0.0.1/24");
    lab.AddHost("cams");
    const std::string camIf = lab.Attach(segment, "cams", "10.0.0.2/24");
    lab.AddHost("other");
    lab.Attach(segment, "other", "10.0.0.10/24"); // another device holds the first host number
    const auto sim = lab.StartCamsim(
        "cams", {"--move-host", camIf, "--camera", "proto=dh,ip=172.16.5.5,p2p=OUT1", "--camera",
                 "proto=dh,ip=172.16.5.6,p2p=OUT2", "--camera", "proto=moi,ip=192.168.9.9,p2p=OUT3",
                 "--camera", "proto=dh,ip=10.0.0.12,p2p=IN1"});
    const auto run = RunScan(lab, {"match", "--all-outside", "--wait", "0.5", "--timeout", "5"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("skipped 10.0.0.10: a device answers there"), std::string::npos) << run.output;

    std::set<std::string> given;
    // Group 2 captures the address each outside camera was confirmed at.
    static const std::regex confirmed(R"(confirmed: (OUT\d) at (10\.0\.0\.\d+):)");
    for (std::sregex_iterator m(run.output.begin(), run.output.end(), confirmed), end; m != end; ++m)
        given.insert((*m)[2]);
    // Counting up from .10: .10 answers (other), .12 is IN1's own address, so the three outside
    // cameras get .11, .13 and .14; a set compares them in any order, and three elements prove no
    // address went out twice.
    EXPECT_EQ(given, (std::set<std::string>{"10.0.0.11", "10.0.0.13", "10.0.0.14"}))
        << "three cameras, three addresses: not .10 (held), not .12 (a listed camera)\n"
        << run.output;
    // One request per outside camera and none to IN1.
    EXPECT_EQ(SetLines(sim.log).size(), 3u);
}

TEST(ScanMatchLab, ACameraThatIgnoresTheMatchEndsWithStatusOne) {
    lab::Lab lab;
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    // The camera is named by its address here rather than its P2P ID; with --ignore-sets it never
    // takes the change, so confirmation gives up after the two-second timeout.
    lab.StartCamsim("cams", {"--ignore-sets", "--camera", "proto=moi,ip=172.16.5.5,p2p=DEAF"});
    const auto run = RunScan(lab, {"match", "172.16.5.5", "--wait", "0.5", "--timeout", "2"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("not confirmed"), std::string::npos) << run.output;
}

// Each case must exit 2 and name the option or placeholder at fault, and SetLines must stay empty
// afterwards.
TEST(ScanMatchLab, BadInputIsRefusedWithAMessageAndNoRequest) {
    lab::Lab lab;
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    const auto sim = lab.StartCamsim("cams", {"--camera", "proto=dh,ip=172.16.5.5,p2p=FAR1"});
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"match"}, "--all-outside"},
        {{"match", "FAR1", "--all-outside"}, "--all-outside"},
        {{"match", "FAR1", "--timeout", "soon"}, "--timeout"},
        {{"match", "FAR1", "--interface", "nosuch0"}, "--interface"},
        {{"match", "NOSUCH", "--wait", "0.5"}, "CAMERA"},
    };
    for (const auto& c : cases) {
        const auto run = RunScan(lab, c.args);
        EXPECT_EQ(run.status, 2) << c.named << ": " << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    }
    EXPECT_TRUE(SetLines(sim.log).empty()) << "no request reached the camera";
}

// How match checks an address before giving it: by ARP where it holds CAP_NET_RAW (root) or the
// receive helper sends the probes for it, by the neighbour table otherwise; either way the address
// another lab host holds (its kernel answers) is skipped.
struct ProbeCase {
    const char* name;
    bool asUser;        // user 65534 instead of root
    bool helper;        // a receive helper with cap_net_raw is named (else a missing one)
    const char* method; // what the output names
};

// gtest prints a parameter through this, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanMatchProbeLab : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ScanMatchProbeLab, SkipsTheAddressAnotherHostHoldsAndSaysHowItKnew) {
    const ProbeCase& c = GetParam();
    lab::Lab lab;
    const std::string segment = lab.AddSegment("lan");
    const std::string pcIf = lab.Attach(segment, "", "10.0.0.1/24");
    lab.AddHost("cams");
    const std::string camIf = lab.Attach(segment, "cams", "10.0.0.2/24");
    lab.AddHost("other");
    lab.Attach(segment, "other", "10.0.0.10/24"); // holds the first host number the match would give
    lab.StartCamsim("cams", {"--move-host", camIf, "--camera", "proto=dh,ip=172.16.5.5,p2p=OUT1"});

    // Skips before any scan runs when the lab has no other user to run as.
    if (c.asUser && !scantest::CanRunAsNobody(lab))
        GTEST_SKIP() << "no other user to run as here";
    // HelperCopy with true returns a copy granted cap_net_raw, or an empty path when setcap fails;
    // the no-such-helper path names a helper that does not exist.
    const std::string helper = c.helper ? labhelper::HelperCopy(lab, true) : lab.Dir() + "/no-such-helper";
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";
    const auto run =
        scantest::RunScanWith(lab, {"match", "OUT1", "--wait", "0.5", "--timeout", "5"}, helper, c.asUser);
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;
    // Each probe line ends with the method and the pc's interface, for example " (neighbour table
    // on <pcIf>)".
    const std::string how = std::string(" (") + c.method + " on " + pcIf + ")";
    EXPECT_NE(output.find("skipped 10.0.0.10: a device answers there" + how), std::string::npos) << output;
    // .11 must be checked as free before match gives it.
    EXPECT_NE(output.find("checked 10.0.0.11: no device answers" + how), std::string::npos) << output;
    EXPECT_NE(output.find("confirmed: OUT1 at 10.0.0.11:"), std::string::npos) << output;
}

// Root runs without a helper yet still probes by ARP, since it holds CAP_NET_RAW itself.
const ProbeCase kProbeCases[] = {
    {"RootProbesByArp", false, false, "ARP probe"},
    {"UserWithTheHelperProbesByArp", true, true, "ARP probe"},
    {"UserWithoutHelperReadsTheNeighbourTable", true, false, "neighbour table"},
};
// Each case's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, ScanMatchProbeLab, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
