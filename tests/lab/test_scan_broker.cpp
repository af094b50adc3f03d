// tavlin-scan agent and site end to end with a real broker: Debian's mosquitto, started by the test in
// a lab host of its own from a config file of the test, never the system's service.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scan/MqttClient.h"
#include "scan/SiteView.h"
#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"
#include "tools/lab/ScratchFile.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVLIN_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVLIN_TEST_SANITIZED 1
#endif
#ifdef TAVLIN_TEST_SANITIZED
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kBrokerAddress = "10.9.0.2";
constexpr const char* kCameraPassword = "CamSecret77";
constexpr const char* kBrokerPassword = "BrokerSecret42";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A lab with cameras behind the pc's first link and the broker's host behind its second.
class BrokerLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab.AddHost("cams");
        lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
        lab.AddHost("broker");
        lab.Link("broker", "10.9.0.1/24", std::string(kBrokerAddress) + "/24");
    }

    // onvif: an ONVIF camera too, on the cameras' host's own address.
    lab::Lab::Camsim StartCameras(bool both, bool onvif = false) {
        std::vector<std::string> args{"--camera", "proto=dh,ip=10.0.0.5,p2p=AGT1,password=" +
                                                      std::string(kCameraPassword)};
        if (both)
            args.insert(args.end(), {"--camera", "proto=moi,ip=10.0.0.6,p2p=AGT2"});
        if (onvif)
            args.insert(args.end(), {"--onvif-max-delay", "100", "--camera",
                                     "proto=onvif,ip=10.0.0.2,name=Gate,hardware=NV-9,"
                                     "uuid=a6e70000-0000-4000-8000-000000000003"});
        return lab.StartCamsim("cams", args);
    }

    // mosquitto on port with the config lines given; returns once it listens.
    int StartBroker(int port, const std::string& extra = "allow_anonymous true\n") {
        const std::string name = lab.Dir() + "/mosquitto-" + std::to_string(brokers++);
        lab::ScratchFile::Write(name + ".conf", "listener " + std::to_string(port) + " " + kBrokerAddress +
                                                    "\npersistence false\nuser root\n" + extra);
        const int pid = lab.Spawn("broker", {"mosquitto", "-c", name + ".conf"}, name + ".log");
        EXPECT_TRUE(lab::Lab::WaitForLine(name + ".log", "running", 10s).has_value())
            << ReadAll(name + ".log");
        return pid;
    }

    int StartAgent(const std::vector<std::string>& extra, const std::string& name = "pc1") {
        std::vector<std::string> argv{TAVLIN_SCAN_PATH, "agent", "--site", "lab", "--name",   name,
                                      "--every",        "1",     "--wait", "0.5", "--misses", "2"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        agentLog = lab.Dir() + "/agent-" + name + ".log";
        return lab.Spawn("", argv, agentLog);
    }

    scantest::ScanResult Site(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"site", "--site", "lab", "--json", "--wait", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return scantest::RunScan(lab, args);
    }

    // The site's report once check accepts it, polled for up to timeout; the last one otherwise.
    template <class Check>
    Json SiteUntil(const std::vector<std::string>& extra, Check check, std::chrono::seconds timeout = 15s) {
        Json report;
        for (auto start = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - start < timeout;) {
            const auto run = Site(extra);
            report = run.status == 0 ? Json::parse(run.output, nullptr, false) : Json();
            if (!report.is_discarded() && report.is_object() && check(report))
                return report;
        }
        return report;
    }

    static std::size_t Cameras(const Json& report) {
        return report.is_object() ? report["cameras"].size() : 0;
    }

    lab::Lab lab;
    int brokers = 0;
    std::string agentLog;
};

TEST_F(BrokerLab, AgentPublishesSiteListsRemovalAndLastWill) {
    const auto sim = StartCameras(true, true);
    StartBroker(1883);
    const std::vector<std::string> broker{"--broker", std::string("mqtt://") + kBrokerAddress};
    std::vector<std::string> withHomeAssistant = broker;
    withHomeAssistant.emplace_back("--homeassistant");
    const int agent = StartAgent(withHomeAssistant);

    Json report = SiteUntil(broker, [](const Json& r) { return Cameras(r) == 3; });
    ASSERT_EQ(Cameras(report), 3u) << report.dump(2) << ReadAll(agentLog);
    EXPECT_EQ(report["cameras"][0]["id"], "dh:AGT1");
    EXPECT_EQ(report["cameras"][0]["seen_by"][0]["agent"], "pc1");
    EXPECT_EQ(report["cameras"][0]["seen_by"][0]["interface_address"], "10.0.0.1");
    EXPECT_EQ(report["agents"][0]["state"], "online");

    // A client we did not write reads the same retained messages.
    const std::string sub = scantest::Retained(lab, kBrokerAddress, "tavlin/#", 3);
    EXPECT_NE(sub.find("tavlin/lab/pc1/status {"), std::string::npos) << sub;
    EXPECT_NE(sub.find("\"state\":\"online\""), std::string::npos) << sub;
    EXPECT_NE(sub.find("tavlin/lab/pc1/cameras/dh:AGT1 {"), std::string::npos) << sub;
    EXPECT_NE(sub.find("tavlin/lab/pc1/cameras/moi:AGT2 {"), std::string::npos) << sub;
    EXPECT_NE(sub.find("\"first_seen\":\"20"), std::string::npos) << sub;
    // The ONVIF camera's topic carries what discovery told of it.
    for (const char* part :
         {"\"protocol\":\"onvif\"", "\"endpoint\":\"urn:uuid:a6e70000-0000-4000-8000-000000000003\"",
          "http://10.0.0.2:80/onvif/device_service", "\"hardware\":\"NV-9\"", "\"scopes\":"})
        EXPECT_NE(sub.find(part), std::string::npos) << part << "\n" << sub;
    const std::string entities = scantest::Retained(lab, kBrokerAddress, "homeassistant/#", 2);
    EXPECT_NE(entities.find("homeassistant/sensor/tavlin_pc1/moi_AGT2_"), std::string::npos) << entities;
    EXPECT_NE(entities.find("\"availability_topic\":\"tavlin/lab/pc1/status\""), std::string::npos)
        << entities;
    EXPECT_NE(sub.find("\"password_set\":true"), std::string::npos) << sub;
    EXPECT_EQ(sub.find(kCameraPassword), std::string::npos) << "the camera's password left the agent";
    EXPECT_EQ(ReadAll(agentLog).find(kCameraPassword), std::string::npos);

    // The MO_I camera goes away: after the misses it leaves the site, the other stays.
    lab.Stop(sim.pid);
    StartCameras(false);
    report = SiteUntil(broker, [](const Json& r) { return Cameras(r) == 1; });
    ASSERT_EQ(Cameras(report), 1u) << report.dump(2);
    EXPECT_EQ(report["cameras"][0]["id"], "dh:AGT1");
    // Its Home Assistant entity went with it.
    const std::string discovery = scantest::Retained(lab, kBrokerAddress, "homeassistant/#", 2);
    EXPECT_NE(discovery.find("homeassistant/sensor/tavlin_pc1/dh_AGT1_"), std::string::npos) << discovery;
    EXPECT_EQ(discovery.find("/moi_AGT2_"), std::string::npos) << discovery;

    // Killed without a word: the broker's last will marks the agent offline, its cameras stay listed.
    ASSERT_EQ(::kill(agent, SIGKILL), 0);
    lab.WaitExit(agent, 5s);
    report = SiteUntil(broker, [](const Json& r) {
        return r["agents"].size() == 1 && r["agents"][0]["state"] == "offline";
    });
    ASSERT_EQ(report["agents"].size(), 1u) << report.dump(2);
    EXPECT_EQ(report["agents"][0]["state"], "offline");
    EXPECT_EQ(Cameras(report), 1u);
    // The will carries no time; the camera it left says when the agent was last seen.
    EXPECT_EQ(report["agents"][0]["last_seen"], report["cameras"][0]["seen_by"][0]["last_seen"])
        << report.dump(2);
}

// site --watch stays subscribed and prints a line per camera or agent that appears, disappears or goes
// offline; SIGTERM ends it cleanly.
TEST_F(BrokerLab, SiteWatchPrintsALinePerChange) {
    const auto sim = StartCameras(true);
    StartBroker(1883);
    const std::string output = lab.Dir() + "/watch.out";
    const int watch = lab.Spawn("",
                                {TAVLIN_SCAN_PATH, "site", "--broker",
                                 std::string("mqtt://") + kBrokerAddress, "--site", "lab", "--watch"},
                                output);
    const int agent = StartAgent({"--broker", std::string("mqtt://") + kBrokerAddress});

    const auto appeared = lab::Lab::WaitForLines(output, "\"event\":\"appeared\"", 3, 15s);
    ASSERT_EQ(appeared.size(), 3u) << ReadAll(output) << ReadAll(agentLog);
    std::set<std::string> what;
    for (const std::string& line : appeared) {
        const Json event = Json::parse(line);
        what.insert(event.contains("camera") ? event["camera"]["id"].get<std::string>()
                                             : "agent " + event["agent"]["agent"].get<std::string>() + " " +
                                                   event["agent"]["state"].get<std::string>());
    }
    EXPECT_EQ(what, (std::set<std::string>{"dh:AGT1", "moi:AGT2", "agent pc1 online"})) << ReadAll(output);

    // The MO_I camera goes away: it disappears after the misses.
    lab.Stop(sim.pid);
    StartCameras(false);
    const auto gone = lab::Lab::WaitForLine(output, "\"event\":\"disappeared\"", 15s);
    ASSERT_TRUE(gone.has_value()) << ReadAll(output);
    EXPECT_EQ(Json::parse(*gone)["camera"]["id"], "moi:AGT2") << *gone;

    // Killed: the will makes it offline, since the moment the watch saw it.
    ASSERT_EQ(::kill(agent, SIGKILL), 0);
    lab.WaitExit(agent, 5s);
    const auto offline = lab::Lab::WaitForLine(output, "\"event\":\"offline\"", 15s);
    ASSERT_TRUE(offline.has_value()) << ReadAll(output);
    const Json event = Json::parse(*offline);
    EXPECT_EQ(event["agent"]["agent"], "pc1");
    EXPECT_EQ(event["agent"]["state"], "offline");
    EXPECT_TRUE(event["agent"]["since"].is_string()) << *offline;
    EXPECT_TRUE(event["agent"]["last_search"].is_string()) << *offline;

    // Stopped cleanly: it says itself since when it is offline.
    const int second = StartAgent({"--broker", std::string("mqtt://") + kBrokerAddress}, "pc2");
    ASSERT_EQ(lab::Lab::WaitForLines(output, "\"event\":\"appeared\"", 4, 15s).size(), 4u) << ReadAll(output);
    EXPECT_EQ(lab.Stop(second), 0);
    const auto stopped = lab::Lab::WaitForLines(output, "\"event\":\"offline\"", 2, 15s);
    ASSERT_EQ(stopped.size(), 2u) << ReadAll(output);
    EXPECT_EQ(Json::parse(stopped[1])["agent"]["agent"], "pc2");
    // A site that never saw it online reads the time from the agent's own last message.
    const Json report = SiteUntil({"--broker", std::string("mqtt://") + kBrokerAddress},
                                  [](const Json& r) { return r["agents"].size() == 2; });
    ASSERT_EQ(report["agents"].size(), 2u) << report.dump(2);
    EXPECT_TRUE(report["agents"][0]["since"].is_null()) << report.dump(2);
    EXPECT_TRUE(report["agents"][1]["since"].is_string()) << report.dump(2);

    EXPECT_EQ(lab.Stop(watch), 0) << "SIGTERM ends the watch cleanly";
    // Each thing told once: a heartbeat is no change.
    EXPECT_EQ(lab::Lab::WaitForLines(output, "\"event\":\"appeared\"", 5, 0ms).size(), 4u) << ReadAll(output);
    for (const std::string& line : lab::Lab::ReadLines(output))
        EXPECT_FALSE(line.find("\"event\":\"changed\"") != std::string::npos &&
                     Json::parse(line).contains("agent"))
            << line;
}

// A camera cleared on the broker while site --watch was cut off from it does not come again with the
// retained state: once the watch is connected again, it is told as disappeared.
TEST_F(BrokerLab, SiteWatchTellsWhatWasClearedWhileItWasAway) {
    StartCameras(true);
    StartBroker(1883);
    const std::string output = lab.Dir() + "/watch.out";
    const int watch =
        lab.Spawn("",
                  {TAVLIN_SCAN_PATH, "site", "--broker", std::string("mqtt://") + kBrokerAddress, "--site",
                   "lab", "--watch", "--wait", "1"},
                  output);
    const int agent = StartAgent({"--broker", std::string("mqtt://") + kBrokerAddress});
    ASSERT_EQ(lab::Lab::WaitForLines(output, "\"event\":\"appeared\"", 3, 15s).size(), 3u) << ReadAll(output);
    EXPECT_EQ(lab.Stop(agent), 0);
    ASSERT_TRUE(lab::Lab::WaitForLine(output, "\"event\":\"offline\"", 15s).has_value()) << ReadAll(output);

    // The watch's connection cut, and its next ones refused until the camera is cleared.
    const std::string block = lab.Dir() + "/block.nft";
    lab::ScratchFile::Write(block, std::string("table ip tavlin_block {\n"
                                               "  chain out {\n"
                                               "    type filter hook output priority filter;\n"
                                               "    ip daddr ") +
                                       kBrokerAddress + " tcp dport 1883 reject with tcp reset\n  }\n}\n");
    ASSERT_EQ(lab.Run("", {"nft", "-f", block}), 0);
    ASSERT_EQ(lab.Run("", {"ss", "-K", "dst", kBrokerAddress, "dport", "=", "1883"}), 0);
    ASSERT_TRUE(lab::Lab::WaitForLine(output, "cannot be reached", 10s).has_value()) << ReadAll(output);
    ASSERT_EQ(lab.Run("broker", {"mosquitto_pub", "-h", kBrokerAddress, "-r", "-n", "-t",
                                 "tavlin/lab/pc1/cameras/moi:AGT2"}),
              0);
    ASSERT_EQ(lab.Run("", {"nft", "delete", "table", "ip", "tavlin_block"}), 0);

    ASSERT_TRUE(lab::Lab::WaitForLine(output, "reached again", 30s).has_value()) << ReadAll(output);
    const auto gone = lab::Lab::WaitForLine(output, "\"event\":\"disappeared\"", 10s);
    ASSERT_TRUE(gone.has_value()) << ReadAll(output);
    EXPECT_EQ(Json::parse(*gone)["camera"]["id"], "moi:AGT2") << *gone;
    EXPECT_EQ(lab.Stop(watch), 0);
    // The camera still kept, and the agent, are not told again.
    EXPECT_EQ(lab::Lab::WaitForLines(output, "\"event\":\"disappeared\"", 2, 0ms).size(), 1u)
        << ReadAll(output);
    EXPECT_EQ(lab::Lab::WaitForLines(output, "\"event\":\"appeared\"", 4, 0ms).size(), 3u) << ReadAll(output);
}

// An agent stopped in the middle of a search publishes nothing of that search: a camera that had not
// answered yet when the stop came (it answers 3 s late) is not withdrawn, even with --misses 1.
TEST_F(BrokerLab, AgentStoppedMidSearchWithdrawsNothing) {
    lab.StartCamsim("cams", {"--delay", "3000", "--camera", "proto=dh,ip=10.0.0.5,p2p=AGT1"});
    StartBroker(1883);
    agentLog = lab.Dir() + "/agent-late.log";
    const int agent =
        lab.Spawn("",
                  {TAVLIN_SCAN_PATH, "agent", "--site", "lab", "--name", "pc1", "--every", "4", "--wait", "4",
                   "--misses", "1", "--protocol", "dh", "--broker", std::string("mqtt://") + kBrokerAddress},
                  agentLog);
    const std::string cameras = "tavlin/lab/pc1/cameras/#";
    bool published = false;
    for (auto start = std::chrono::steady_clock::now();
         !published && std::chrono::steady_clock::now() - start < 20s;)
        published = scantest::Retained(lab, kBrokerAddress, cameras).find("AGT1") != std::string::npos;
    ASSERT_TRUE(published) << ReadAll(agentLog);
    // The next search began as the first one's camera was published; the camera answers it 3 s late.
    EXPECT_EQ(lab.Stop(agent), 0) << ReadAll(agentLog);
    EXPECT_NE(scantest::Retained(lab, kBrokerAddress, cameras).find("AGT1"), std::string::npos)
        << "withdrawn on a search cut short";
}

TEST_F(BrokerLab, BrokerAwayAgentKeepsSearchingAndRefillsIt) {
    StartCameras(true);
    const std::vector<std::string> broker{"--broker", std::string("mqtt://") + kBrokerAddress + ":1884"};
    const int agent = StartAgent(broker);
    EXPECT_TRUE(lab::Lab::WaitForLine(agentLog, "cannot be reached", 10s).has_value()) << ReadAll(agentLog);

    const auto site = Site(broker);
    EXPECT_EQ(site.status, 3) << site.output;
    EXPECT_NE(site.output.find("cannot be reached"), std::string::npos) << site.output;

    // The broker comes: the agent, still running, gives it the whole state.
    StartBroker(1884);
    const Json report = SiteUntil(
        broker, [](const Json& r) { return Cameras(r) == 2; }, 30s);
    EXPECT_EQ(Cameras(report), 2u) << report.dump(2) << ReadAll(agentLog);
    EXPECT_FALSE(lab.WaitExit(agent, 0ms).has_value()) << "the agent exited";
    EXPECT_EQ(lab::Lab::WaitForLines(agentLog, "cannot be reached", 2, 0ms).size(), 1u)
        << "one outage, said once: " << ReadAll(agentLog);
}

// A broker host that answers nothing at all (its firewall drops every packet): site gives up in
// seconds with status 3, as for a refused port, and does not wait for TCP to give up.
TEST_F(BrokerLab, SiteGivesUpOnABrokerThatNeverAnswers) {
    lab.AddFirewall("broker");
    const auto start = std::chrono::steady_clock::now();
    const auto site = Site({"--broker", std::string("mqtt://") + kBrokerAddress});
    EXPECT_EQ(site.status, 3) << site.output;
    EXPECT_NE(site.output.find("cannot be reached"), std::string::npos) << site.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(BrokerLab, LoginPasswordFromFileAndRefusal) {
    StartCameras(false);
    const std::string passwords = lab.Dir() + "/passwords";
    ASSERT_EQ(lab.Run("", {"mosquitto_passwd", "-c", "-b", passwords, "agent", kBrokerPassword}), 0);
    StartBroker(1883, "allow_anonymous false\npassword_file " + passwords + "\n");
    const std::string good = lab.Dir() + "/good.pw";
    const std::string bad = lab.Dir() + "/bad.pw";
    lab::ScratchFile::Write(good, std::string(kBrokerPassword) + "\n");
    lab::ScratchFile::Write(bad, "not-the-password\n");
    ASSERT_EQ(::chmod(good.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(bad.c_str(), 0600), 0);
    const std::vector<std::string> broker{"--broker", std::string("mqtt://") + kBrokerAddress, "--username",
                                          "agent"};

    // Bad usage sends nothing: the broker sees no connection.
    auto usage = scantest::RunScan(
        lab, {"agent", "--broker", std::string("mqtt://") + kBrokerAddress, "--site", "a/b"});
    EXPECT_EQ(usage.status, 2) << usage.output;
    usage = scantest::RunScan(
        lab, {"agent", "--broker", std::string("mqtt://") + kBrokerAddress, "--password-file", good});
    EXPECT_EQ(usage.status, 2) << usage.output;
    EXPECT_EQ(ReadAll(lab.Dir() + "/mosquitto-0.log").find("New connection"), std::string::npos);

    std::vector<std::string> wrong = broker;
    wrong.insert(wrong.end(), {"--password-file", bad});
    const int refused = StartAgent(wrong, "refused");
    EXPECT_EQ(lab.WaitExit(refused, 15s), std::optional<int>(4)) << ReadAll(agentLog);
    EXPECT_NE(ReadAll(agentLog).find("refused the login"), std::string::npos) << ReadAll(agentLog);

    std::vector<std::string> right = broker;
    right.insert(right.end(), {"--password-file", good});
    const int agent = StartAgent(right);
    const Json report = SiteUntil(right, [](const Json& r) { return Cameras(r) == 1; });
    EXPECT_EQ(Cameras(report), 1u) << report.dump(2) << ReadAll(agentLog);
    // The password is in no argument and no environment of the running agent, and in no log.
    for (const char* file : {"cmdline", "environ"})
        EXPECT_EQ(ReadAll("/proc/" + std::to_string(agent) + "/" + file).find(kBrokerPassword),
                  std::string::npos)
            << file;
    EXPECT_EQ(ReadAll(agentLog).find(kBrokerPassword), std::string::npos);
    const auto anonymous = Site({"--broker", std::string("mqtt://") + kBrokerAddress});
    EXPECT_EQ(anonymous.status, 4) << anonymous.output;
}

TEST_F(BrokerLab, BrokerRestartedIsRefilledAndAddressChangesShow) {
    StartCameras(false);
    int brokerPid = StartBroker(1883);
    const std::vector<std::string> broker{"--broker", std::string("mqtt://") + kBrokerAddress};
    const int agent = StartAgent(broker);
    ASSERT_EQ(Cameras(SiteUntil(broker, [](const Json& r) { return Cameras(r) == 1; })), 1u)
        << ReadAll(agentLog);

    // A new broker without persistence holds nothing: the agent fills it again.
    lab.Stop(brokerPid);
    brokerPid = StartBroker(1883);
    Json report = SiteUntil(broker, [](const Json& r) { return Cameras(r) == 1; });
    EXPECT_EQ(Cameras(report), 1u) << report.dump(2) << ReadAll(agentLog);
    EXPECT_FALSE(lab.WaitExit(agent, 0ms).has_value()) << "the agent exited";

    // The camera moves: the site shows its new address.
    const auto set =
        scantest::RunScan(lab, {"set", "AGT1", "--ip", "10.0.0.9", "--wait", "0.5", "--timeout", "5"});
    EXPECT_EQ(set.status, 0) << set.output;
    report = SiteUntil(broker,
                       [](const Json& r) { return Cameras(r) == 1 && r["cameras"][0]["ip"] == "10.0.0.9"; });
    ASSERT_EQ(Cameras(report), 1u) << report.dump(2);
    EXPECT_EQ(report["cameras"][0]["ip"], "10.0.0.9");
}

TEST_F(BrokerLab, TlsWithTheTestsOwnCertificates) {
    StartCameras(false);
    const std::string d = lab.Dir() + "/";
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto req = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"openssl", "req"});
        args.insert(args.begin() + 2, ec.begin(), ec.end());
        return lab.Run("", args);
    };
    ASSERT_EQ(
        req({"-x509", "-days", "1", "-subj", "/CN=lab-ca", "-keyout", d + "ca.key", "-out", d + "ca.crt"}),
        0);
    ASSERT_EQ(req({"-subj", std::string("/CN=") + kBrokerAddress, "-keyout", d + "server.key", "-out",
                   d + "server.csr"}),
              0);
    lab::ScratchFile::Write(d + "san.ext", std::string("subjectAltName=IP:") + kBrokerAddress + "\n");
    ASSERT_EQ(lab.Run("", {"openssl", "x509", "-req", "-days", "1", "-in", d + "server.csr", "-CA",
                           d + "ca.crt", "-CAkey", d + "ca.key", "-CAcreateserial", "-extfile", d + "san.ext",
                           "-out", d + "server.crt"}),
              0);
    ASSERT_EQ(lab.Run("", {"mosquitto_passwd", "-c", "-b", d + "passwords", "agent", kBrokerPassword}), 0);
    StartBroker(8883, "allow_anonymous false\npassword_file " + d + "passwords\ncafile " + d +
                          "ca.crt\ncertfile " + d + "server.crt\nkeyfile " + d + "server.key\n");
    lab::ScratchFile::Write(d + "good.pw", std::string(kBrokerPassword) + "\n");
    ASSERT_EQ(::chmod((d + "good.pw").c_str(), 0600), 0);

    const std::vector<std::string> broker{"--broker",        std::string("mqtts://") + kBrokerAddress,
                                          "--cafile",        d + "ca.crt",
                                          "--username",      "agent",
                                          "--password-file", d + "good.pw"};
    StartAgent(broker);
    const Json report = SiteUntil(broker, [](const Json& r) { return Cameras(r) == 1; });
    EXPECT_EQ(Cameras(report), 1u) << report.dump(2) << ReadAll(agentLog);
    // A TLS file given for a plain broker is bad usage.
    const auto usage = scantest::RunScan(
        lab, {"site", "--broker", std::string("mqtt://") + kBrokerAddress, "--cafile", d + "ca.crt"});
    EXPECT_EQ(usage.status, 2) << usage.output;
}

// A broker that holds more than any site should: 100,000 retained camera topics (beyond the cap of
// 65,536), malformed JSON, oversized payloads and odd topics, filled by a publisher of the test's own.
// site keeps the cap, counts every kind of skipped message, says so, and stays within bounded memory.
TEST_F(BrokerLab, HostileBrokerContentIsBoundedAndCounted) {
    constexpr std::size_t kFlood = 100000;
    constexpr std::size_t kMalformed = 10;
    constexpr std::size_t kOversized = 3;
    // The site process's peak resident memory. A sanitizer tree's runtime keeps shadow memory and a
    // quarantine of freed blocks that dwarf it, so there the bound is only printed.
    constexpr long kMostKilobytes = 256L * 1024;
    // mosquitto drops what one subscriber's queue cannot hold (1,000 messages by default), retained
    // messages too: a broker for a large site is told to queue without limit.
    StartBroker(1883, "allow_anonymous true\nmax_queued_messages 0\n");
    {
        scan::BrokerOptions options;
        ASSERT_EQ(scan::ParseBrokerUrl(std::string("mqtt://") + kBrokerAddress, options), "");
        scan::MqttClient publisher(options, "hostile-publisher", {}, 30);
        std::atomic<bool> done{false};
        publisher.OnMessage([&](std::string_view topic, std::string_view) {
            if (topic == "test/done")
                done.store(true);
        });
        ASSERT_EQ(publisher.Start(), "");
        for (auto start = std::chrono::steady_clock::now();
             !publisher.Connected() && std::chrono::steady_clock::now() - start < 10s;)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(publisher.Connected());
        const std::string camera = R"({"protocol":"dh","label":"IPC","name":"flood","ip":"10.0.0.5",)"
                                   R"("mask":"255.255.255.0","p2p_id":"F","subnet_match":true,)"
                                   R"("interface":"eth0","last_seen":"2026-01-01T00:00:00Z"})";
        for (std::size_t i = 0; i < kFlood; ++i)
            ASSERT_TRUE(publisher.Publish("tavlin/lab/flood/cameras/dh:F" + std::to_string(i), camera, true));
        for (std::size_t i = 0; i < kMalformed; ++i)
            publisher.Publish("tavlin/lab/bad/cameras/dh:M" + std::to_string(i),
                              i % 2 == 0 ? "{not json" : "[1]", true);
        for (std::size_t i = 0; i < kOversized; ++i)
            publisher.Publish("tavlin/lab/big/cameras/dh:B" + std::to_string(i),
                              std::string(scan::SiteView::kMaxPayloadBytes + 1, 'x'), true);
        const std::vector<std::string> odd{"tavlin/lab/x/cameras/a/b", "tavlin/lab/x/other", "tavlin/lab/x",
                                           "tavlin/lab/x/cameras/" + std::string(200, 'i')};
        for (const std::string& topic : odd)
            publisher.Publish(topic, camera, true);
        // One client's messages reach the broker in order: once the last comes back, all are kept.
        publisher.Subscribe("test/done");
        publisher.Publish("test/done", "1", false);
        for (auto start = std::chrono::steady_clock::now();
             !done.load() && std::chrono::steady_clock::now() - start < 60s;)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(done.load()) << "the broker did not take the flood in time";
        publisher.Disconnect();

        const auto site = scantest::RunScan(lab, {"site", "--broker", std::string("mqtt://") + kBrokerAddress,
                                                  "--site", "lab", "--json", "--wait", "15"});
        ASSERT_EQ(site.status, 0) << site.output.substr(0, 2000);
        const Json report = Json::parse(site.output, nullptr, false);
        ASSERT_TRUE(report.is_object()) << site.output.substr(0, 2000);
        EXPECT_EQ(report["cameras"].size(), scan::SiteView::kMaxCameras);
        EXPECT_EQ(report["skipped"]["over_cap"], kFlood - scan::SiteView::kMaxCameras) << report["skipped"];
        EXPECT_EQ(report["skipped"]["malformed"], kMalformed) << report["skipped"];
        EXPECT_EQ(report["skipped"]["oversized"], kOversized) << report["skipped"];
        EXPECT_EQ(report["skipped"]["odd_topics"], odd.size()) << report["skipped"];
        rusage usage{};
        ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        std::printf("site over %zu retained cameras: peak %ld MB\n", kFlood, usage.ru_maxrss / 1024);
        if (!kSanitizedBuild) {
            EXPECT_LT(usage.ru_maxrss, kMostKilobytes);
        }
    }
    // The text says what it skipped.
    const auto text = scantest::RunScan(
        lab, {"site", "--broker", std::string("mqtt://") + kBrokerAddress, "--site", "lab", "--wait", "15"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("Skipped messages: {\"malformed\":10,\"oversized\":3,\"odd_topics\":4,"
                               "\"over_cap\":34464}"),
              std::string::npos)
        << text.output.substr(text.output.size() - std::min<std::size_t>(text.output.size(), 2000));
}

// Three camera segments behind a router, one agent on each, the broker on a fourth segment: the
// site view is the union of what the three agents list, and shows what no single agent can see.
TEST(BrokerRoutedLab, SiteIsTheUnionOfTheSegments) {
    lab::Lab lab;
    lab.AddHost("router");
    ASSERT_EQ(lab.Run("router", {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"}), 0);
    lab.AddHost("broker");
    const std::string brokerNet = lab.AddSegment("bnet");
    lab.Attach(brokerNet, "router", "10.9.0.1/24");
    lab.Attach(brokerNet, "broker", std::string(kBrokerAddress) + "/24");
    ASSERT_EQ(lab.Run("broker", {"ip", "route", "add", "default", "via", "10.9.0.1"}), 0);
    const std::string conf = lab.Dir() + "/mosquitto.conf";
    lab::ScratchFile::Write(conf, std::string("listener 1883 ") + kBrokerAddress +
                                      "\nallow_anonymous true\npersistence false\nuser root\n");
    lab.Spawn("broker", {"mosquitto", "-c", conf}, lab.Dir() + "/mosquitto.log");
    ASSERT_TRUE(lab::Lab::WaitForLine(lab.Dir() + "/mosquitto.log", "running", 10s).has_value());

    // A camera that also sits on segment 2 (a leaking trunk) answers both agents; agent 2 sees it
    // outside its subnet.
    lab.AddHost("dual");
    std::vector<std::string> segments;
    for (int n = 1; n <= 3; ++n) {
        const std::string net = "10." + std::to_string(n) + ".0.";
        const std::string segment = lab.AddSegment("seg" + std::to_string(n));
        segments.push_back(segment);
        lab.Attach(segment, "router", net + "1/24");
        const std::string cams = "cams" + std::to_string(n);
        const std::string agent = "agent" + std::to_string(n);
        lab.AddHost(cams);
        lab.AddHost(agent);
        lab.Attach(segment, cams, net + "2/24");
        lab.Attach(segment, agent, net + "20/24");
        ASSERT_EQ(lab.Run(agent, {"ip", "route", "add", "default", "via", net + "1"}), 0);
        lab.StartCamsim(cams, {"--camera", "proto=dh,ip=" + net + "5,p2p=SEG" + std::to_string(n), "--camera",
                               "proto=moi,ip=" + net + "6,p2p=SEGM" + std::to_string(n)});
    }
    lab.Attach(segments[0], "dual", "10.1.0.3/24");
    lab.Attach(segments[1], "dual", "10.2.0.3/24");
    lab.StartCamsim("dual", {"--reply", "unicast", "--camera", "proto=dh,ip=10.1.0.7,p2p=DUAL"});

    std::set<std::string> listed;
    for (int n = 1; n <= 3; ++n) {
        const std::string agent = "agent" + std::to_string(n);
        const auto list = scantest::RunScan(lab, {"list", "--json", "--wait", "1"}, agent);
        ASSERT_EQ(list.status, 0) << list.output;
        for (const Json& camera : Json::parse(list.output))
            listed.insert(camera["protocol"].get<std::string>() + ":" + camera["p2p_id"].get<std::string>());
        lab.Spawn(agent,
                  {TAVLIN_SCAN_PATH, "agent", "--broker", std::string("mqtt://") + kBrokerAddress, "--site",
                   "lab", "--name", agent, "--every", "1", "--wait", "0.5"},
                  lab.Dir() + "/" + agent + ".log");
    }
    EXPECT_EQ(listed.size(), 7u);

    Json report;
    for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < 20s;) {
        const auto site = scantest::RunScan(lab,
                                            {"site", "--broker", std::string("mqtt://") + kBrokerAddress,
                                             "--site", "lab", "--json", "--wait", "1"},
                                            "broker");
        report = site.status == 0 ? Json::parse(site.output, nullptr, false) : Json();
        if (report.is_object() && report["cameras"].size() == listed.size() && report["agents"].size() == 3 &&
            !report["findings"]["seen_by_several_agents"].empty())
            break;
    }
    ASSERT_TRUE(report.is_object());
    std::set<std::string> seen;
    for (const Json& camera : report["cameras"])
        seen.insert(camera["id"].get<std::string>());
    EXPECT_EQ(seen, listed) << report.dump(2);
    for (const Json& camera : report["cameras"]) {
        const std::string id = camera["id"];
        if (id == "dh:DUAL")
            continue;
        ASSERT_EQ(camera["seen_by"].size(), 1u) << id;
        // SEG2 and SEGM2 are seen by agent2, and so on.
        EXPECT_EQ(camera["seen_by"][0]["agent"].get<std::string>().back(), id.back()) << id;
    }
    EXPECT_EQ(report["findings"]["seen_by_several_agents"], Json::array({"dh:DUAL"})) << report.dump(2);
    ASSERT_EQ(report["findings"]["outside_subnet"].size(), 1u) << report.dump(2);
    EXPECT_EQ(report["findings"]["outside_subnet"][0]["agent"], "agent2");
    for (const Json& agent : report["agents"])
        EXPECT_EQ(agent["state"], "online");
}

} // namespace
