// ONVIF discovery end to end: tavlin-scan in the lab's pc against camsim's ONVIF cameras on two
// interfaces, one of them outside the pc's subnets behind strict reverse-path filtering, whose
// ProbeMatches (about 2 KB) reaches the pc as IP fragments; a ProbeMatches answering a Probe that
// was never sent; and every hostile kind of answer beside a sound camera.
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lab/HelperCopy.h"
#include "tests/lab/OnvifLayout.h"
#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using scantest::RunScan;

class ScanOnvifLab : public ::testing::Test {
  protected:
    // The ONVIF layout (labhelper::BuildOnvifLayout); otherExtra: more camsim options for "other".
    void Build(const std::vector<std::string>& otherExtra = {}) {
        labhelper::BuildOnvifLayout(lab, {}, otherExtra);
    }

    lab::Lab lab;
};

TEST_F(ScanOnvifLab, EveryCameraOnEveryInterfaceIsListedOnce) {
    Build();
    const auto run = RunScan(lab, {"list", "--json", "--wait", "1.5", "--protocol", "onvif"});
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json list = nlohmann::json::parse(run.output);
    std::map<std::string, nlohmann::json> byIp;
    for (const nlohmann::json& camera : list) {
        const std::string ip = camera.at("ip").get<std::string>();
        EXPECT_EQ(byIp.count(ip), 0u) << "listed twice: " << ip;
        byIp[ip] = camera;
    }
    ASSERT_EQ(byIp.size(), 3u) << run.output;
    const struct {
        const char* ip;
        const char* name;
        int port;
        bool subnetMatch;
        const char* hardware;
    } expected[] = {
        {"192.168.1.30", "Front door", 8080, true, "NV-1"},
        {"10.0.0.5", "Far cam", 81, false, "FC-2"},
        {"10.9.0.5", "Yard", 80, true, "camsim"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.ip);
        ASSERT_EQ(byIp.count(e.ip), 1u) << run.output;
        const nlohmann::json& c = byIp[e.ip];
        EXPECT_EQ(c["protocol"], "onvif");
        EXPECT_EQ(c["label"], "ONVIF");
        EXPECT_EQ(c["name"], e.name);
        EXPECT_EQ(c["port"], e.port);
        EXPECT_EQ(c["subnet_match"], e.subnetMatch);
        EXPECT_EQ(c["hardware"], e.hardware);
        EXPECT_EQ(c["endpoint"].get<std::string>().rfind("urn:uuid:", 0), 0u) << c.dump();
        EXPECT_NE(c["xaddrs"].get<std::string>().find(std::string("http://") + e.ip), std::string::npos);
    }
    EXPECT_EQ(byIp["192.168.1.30"]["location"], "hall");
    EXPECT_EQ(byIp["10.9.0.5"]["interface"], "tvl1");
}

// The same far camera as a normal user sees it: the receive helper holds the packet sockets, puts
// the fragments together and relays the whole answer (over 1472 bytes) to the program.
TEST_F(ScanOnvifLab, TheReceiveHelperRelaysAnAnswerThatCameInFragments) {
    Build();
    if (!scantest::CanRunAsNobody(lab))
        GTEST_SKIP() << "no other user to run as here";
    const std::string helper = labhelper::HelperCopy(lab, true);
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";
    const auto run =
        scantest::RunScanWith(lab, {"list", "--json", "--wait", "1.5", "--protocol", "onvif"}, helper, true);
    ASSERT_EQ(run.status, 0) << run.output;
    bool far = false;
    for (const auto& camera : nlohmann::json::parse(run.output))
        far = far || (camera["ip"] == "10.0.0.5" && camera["name"] == "Far cam");
    EXPECT_TRUE(far) << run.output;
}

// A camera that joins after the search's Probes went out is listed by its Hello.
TEST(ScanOnvifHello, ACameraThatJoinsLaterIsListedByItsHello) {
    lab::Lab lab;
    lab.AddHost("late");
    lab.Link("late", "10.7.0.1/24", "10.7.0.5/24");
    const std::string out = lab.Dir() + "/list.json";
    const int pid =
        lab.Spawn("", {TAVLIN_SCAN_PATH, "list", "--json", "--wait", "4", "--protocol", "onvif"}, out);
    // The Probes are out (two passes with their pauses) well before the camera starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    lab.StartCamsim("late", {"--onvif-max-delay", "0", "--camera", "proto=onvif,ip=10.7.0.5,name=Late"});
    const auto status = lab.WaitExit(pid, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    std::string text;
    for (const std::string& line : lab::Lab::ReadLines(out))
        text += line + "\n";
    ASSERT_EQ(*status, 0) << text;
    const auto list = nlohmann::json::parse(text);
    ASSERT_EQ(list.size(), 1u) << text;
    EXPECT_EQ(list[0]["ip"], "10.7.0.5");
    EXPECT_EQ(list[0]["name"], "Late");
}

TEST_F(ScanOnvifLab, AnAnswerToAProbeNeverSentIsCountedAndNotListed) {
    Build({"--onvif-hostile", "foreign-relates"});
    const auto run = RunScan(lab, {"explain", "--json", "--wait", "1.5", "--protocol", "onvif"});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto report = nlohmann::json::parse(run.output.substr(run.output.find('{')));
    std::uint64_t notOurs = 0;
    for (const auto& s : report["slots"])
        if (s["protocol"] == "ONVIF")
            notOurs += s["malformed"]["not_ours"].get<std::uint64_t>();
    EXPECT_GE(notOurs, 1u) << run.output;
    const auto list = RunScan(lab, {"list", "--json", "--wait", "1.5", "--protocol", "onvif"});
    ASSERT_EQ(list.status, 0) << list.output;
    for (const auto& camera : nlohmann::json::parse(list.output))
        EXPECT_NE(camera["ip"], "10.9.0.5") << "an answer to no Probe of ours is no camera";
}

// Each hostile kind of answer beside a sound camera: refused and counted by its reason in explain, no
// row for it; an XAddr on another host is kept as told while the row takes the answer's address and
// port 80; the sound camera is listed.
TEST(ScanOnvifHostile, EachHostileAnswerIsCountedByItsReasonAndTheSoundCameraListed) {
    struct Case {
        const char* kind;
        const char* ip;
        const char* reason; // nullptr: listed
    };
    const std::vector<Case> cases{
        {"doctype", "10.6.0.11", "doctype"},          {"entities", "10.6.0.12", "doctype"},
        {"huge", "10.6.0.13", "too_large"},           {"deep", "10.6.0.14", "too_deep"},
        {"bad-utf8", "10.6.0.15", "bad_utf8"},        {"many-xaddrs", "10.6.0.16", "too_many_entries"},
        {"foreign-relates", "10.6.0.17", "not_ours"}, {"foreign-xaddr", "10.6.0.18", nullptr}};
    lab::Lab lab;
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "10.6.0.1/24", "10.6.0.5/24");
    std::vector<std::string> args{"--onvif-max-delay", "100", "--camera",
                                  "proto=onvif,ip=10.6.0.5,name=Sound"};
    for (const Case& c : cases) {
        ASSERT_EQ(
            lab.Run("cams", {"ip", "address", "add", std::string(c.ip) + "/24", "dev", lab.PeerOf(pcIf)}), 0);
        args.insert(args.end(),
                    {"--camera", std::string("proto=onvif,ip=") + c.ip + ",port=8080,hostile=" + c.kind});
    }
    lab.StartCamsim("cams", args);

    const auto run = RunScan(lab, {"explain", "--json", "--wait", "1.5", "--protocol", "onvif"});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto report = nlohmann::json::parse(run.output.substr(run.output.find('{')));
    std::map<std::string, std::uint64_t> malformed;
    for (const auto& slot : report["slots"])
        if (slot["protocol"] == "ONVIF")
            for (const auto& [reason, count] : slot["malformed"].items())
                if (count.is_number_unsigned())
                    malformed[reason] += count.get<std::uint64_t>();
    for (const Case& c : cases) {
        if (c.reason == nullptr)
            continue;
        std::uint64_t expected = 0;
        for (const Case& d : cases)
            expected += d.reason != nullptr && std::string(d.reason) == c.reason ? 1 : 0;
        // Two Probes a search: each camera answers both.
        EXPECT_GE(malformed[c.reason], expected) << c.kind << "\n" << run.output;
    }

    const auto list = RunScan(lab, {"list", "--json", "--wait", "1.5", "--protocol", "onvif"});
    ASSERT_EQ(list.status, 0) << list.output;
    std::map<std::string, nlohmann::json> rows;
    for (const auto& camera : nlohmann::json::parse(list.output))
        rows[camera["ip"].get<std::string>()] = camera;
    EXPECT_EQ(rows.count("10.6.0.5"), 1u) << list.output;
    for (const Case& c : cases) {
        if (c.reason != nullptr) {
            EXPECT_EQ(rows.count(c.ip), 0u) << c.kind << "\n" << list.output;
            continue;
        }
        ASSERT_EQ(rows.count(c.ip), 1u) << c.kind << "\n" << list.output;
        EXPECT_EQ(rows[c.ip]["port"], 80) << list.output;
        EXPECT_NE(rows[c.ip]["xaddrs"].dump().find("203.0.113.7"), std::string::npos) << list.output;
    }
}

// A camera whose XAddr names another host, that host in reach: listing it, reading it and changing it
// (found by its endpoint) call the answer's own address and send nothing to the named host.
TEST(ScanOnvifHostile, NothingIsSentToTheHostAnXAddrNames) {
    const std::string endpoint = "urn:uuid:5f1c0e2a-0000-4000-8000-000000000018";
    lab::Lab lab;
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "10.6.0.1/24", "10.6.0.18/24");
    ASSERT_EQ(lab.Run("", {"ip", "route", "add", "203.0.113.0/24", "dev", pcIf}), 0);
    const std::string rules = lab.Dir() + "/watch.nft";
    std::ofstream(rules) << "table ip tavlin_watch {\n"
                            "  chain out {\n"
                            "    type filter hook output priority filter; policy accept;\n"
                            "    ip daddr 203.0.113.7 counter\n"
                            "  }\n"
                            "}\n";
    ASSERT_EQ(lab.Run("", {"nft", "-f", rules}), 0);
    lab.StartCamsim("cams", {"--onvif-max-delay", "100", "--camera",
                             "proto=onvif,ip=10.6.0.18,port=8080,hostile=foreign-xaddr,uuid=" +
                                 endpoint.substr(endpoint.rfind(':') + 1)});

    const auto list = RunScan(lab, {"list", "--json", "--wait", "1", "--protocol", "onvif"});
    ASSERT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("\"10.6.0.18\""), std::string::npos) << list.output;
    const std::string password = lab.Dir() + "/password";
    std::ofstream(password) << "pw\n";
    const auto info =
        RunScan(lab, {"info", endpoint, "--wait", "1", "--username", "admin", "--password-file", password});
    EXPECT_NE(info.output.find("10.6.0.18:80"), std::string::npos) << info.output;
    const auto set = RunScan(lab, {"set", endpoint, "--wait", "1", "--username", "admin", "--password-file",
                                   password, "--ip", "10.6.0.19", "--timeout", "2"});
    EXPECT_NE(set.status, 0) << set.output;

    const auto counted = scantest::RunProgram(lab, {"nft", "list", "table", "ip", "tavlin_watch"});
    ASSERT_EQ(counted.status, 0) << counted.output;
    EXPECT_NE(counted.output.find("counter packets 0 bytes 0"), std::string::npos)
        << counted.output << info.output << set.output;
}

TEST_F(ScanOnvifLab, MatchOnAnOnvifCameraOutsideIsRefused) {
    Build();
    const auto run = RunScan(lab, {"match", "10.0.0.5", "--wait", "1.5", "--protocol", "onvif"});
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("ONVIF camera outside the PC's subnets"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing sent"), std::string::npos) << run.output;
}

} // namespace
