// The agent as its service starts it, without systemd: the receive helper's launcher, given
// CAP_NET_RAW in its ambient set as the unit's AmbientCapabilities= gives it, runs tavlin-scan as user
// 65534 without any capability and opens the packet sockets in helpers of its own. A camera outside
// the pc's subnet behind strict reverse-path filtering is found only through those packet sockets.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "recvhelper/HelperLauncher.h"
#include "tests/lab/HelperCopy.h"
#include "tests/lab/PacketSocketCount.h"
#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"
#include "tools/lab/Process.h"
#include "tools/lab/ScratchFile.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kBrokerAddress = "10.9.0.2";
constexpr const char* kCameraAddress = "10.0.0.5";
constexpr auto kFoundWithin = 20s;
constexpr auto kEndWithin = 10s;
constexpr int kKilledBySigkill = 128 + SIGKILL;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields of /proc/PID/status ("CapEff" -> "0000000000002000").
std::map<std::string, std::string> Status(int pid) {
    std::map<std::string, std::string> fields;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

std::vector<int> Children(int pid) {
    const std::string p = std::to_string(pid);
    std::istringstream in(ReadAll("/proc/" + p + "/task/" + p + "/children"));
    std::vector<int> children;
    for (int child = 0; in >> child;)
        children.push_back(child);
    return children;
}

std::string Comm(int pid) {
    std::string comm = ReadAll("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

int PacketSocketsOf(int pid) {
    return labhelper::PacketSocketsOf("/proc/" + std::to_string(pid));
}

// The pc at 192.168.1.20/24 on the camera cable, the camera outside its subnet at 10.0.0.5, the
// default route on a second interface and strict reverse-path filtering: the camera's replies are
// dropped before any UDP socket sees them. The broker on a third link.
class LauncherLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab.AddHost("cams");
        lab.Link("cams", "192.168.1.20/24", std::string(kCameraAddress) + "/24");
        lab.AddHost("wifi");
        const std::string wifi = lab.Link("wifi", "172.20.0.2/24", "172.20.0.1/24");
        ASSERT_EQ(lab.Run("", {"ip", "route", "add", "default", "via", "172.20.0.1", "dev", wifi}), 0);
        lab.AddHost("broker");
        lab.Link("broker", "10.9.0.1/24", std::string(kBrokerAddress) + "/24");
        lab.SetReversePathFilter("", 1);
        lab.StartCamsim("cams", {"--camera", std::string("proto=dh,p2p=FAR,ip=") + kCameraAddress});
        if (!scantest::CanRunAsNobody(lab))
            GTEST_SKIP() << "no other user to run as here";
        // A copy without file capabilities: only the ambient set can give the launcher CAP_NET_RAW.
        helper = labhelper::HelperCopy(lab, false);
    }

    // argv as the unit's ExecStart runs it: as user 65534 with CAP_NET_RAW ambient, nothing else.
    std::vector<std::string> AsService(const std::vector<std::string>& program) const {
        std::vector<std::string> argv{"setpriv",
                                      "--reuid=65534",
                                      "--regid=65534",
                                      "--clear-groups",
                                      "--inh-caps=+net_raw",
                                      "--ambient-caps=+net_raw",
                                      helper,
                                      "--launch",
                                      "--"};
        argv.insert(argv.end(), program.begin(), program.end());
        return argv;
    }

    void StartBroker() {
        const std::string conf = lab.Dir() + "/mosquitto.conf";
        lab::ScratchFile::Write(conf, std::string("listener 1883 ") + kBrokerAddress +
                                          "\npersistence false\nuser root\nallow_anonymous true\n");
        const std::string log = lab.Dir() + "/mosquitto.log";
        lab.Spawn("broker", {"mosquitto", "-c", conf}, log);
        ASSERT_TRUE(lab::Lab::WaitForLine(log, "running", 10s).has_value()) << ReadAll(log);
    }

    // The launcher running the agent with its options from a file, as the unit does.
    int StartServiceAgent() {
        const std::string stem = "/agent-" + std::to_string(agents++);
        const std::string conf = lab.SharedDir() + stem + ".conf";
        lab::ScratchFile::Write(conf, std::string("# as /etc/tavlin/agent.conf\nbroker mqtt://") +
                                          kBrokerAddress +
                                          "\nsite=lab\nname svc\nevery 1\nwait 0.5\nprotocol dh\n");
        agentLog = lab.Dir() + stem + ".log";
        return lab.Spawn("", AsService({TAVLIN_SCAN_PATH, "agent", "--config", conf}), agentLog);
    }

    // What the broker keeps under topic, as "TOPIC PAYLOAD" lines.
    std::string Retained(const std::string& topic) { return scantest::Retained(lab, kBrokerAddress, topic); }

    bool CameraPublished() {
        const auto deadline = std::chrono::steady_clock::now() + kFoundWithin;
        while (std::chrono::steady_clock::now() < deadline)
            if (Retained("tavlin/lab/svc/cameras/#").find(kCameraAddress) != std::string::npos)
                return true;
        return false;
    }

    // The launcher's child that runs tavlin-scan (the others are its helpers); -1 when none.
    static int ProgramOf(int launcher) {
        for (const int child : Children(launcher))
            if (Comm(child) == "tavlin-scan")
                return child;
        return -1;
    }

    lab::Lab lab;
    std::string helper;
    std::string agentLog;
    int agents = 0;
};

// tavlin-scan list under the launcher finds the camera that only a packet socket sees, and explain
// names the launcher; run by the same user without the launcher, it does not find it.
TEST_F(LauncherLab, ListFindsTheOutsideCameraThroughTheLaunchersHelpers) {
    const std::vector<std::string> list{TAVLIN_SCAN_PATH, "list", "--json", "--protocol", "dh",
                                        "--wait",         "1"};
    const auto launched = scantest::RunProgram(lab, AsService(list));
    ASSERT_EQ(launched.status, 0) << launched.output;
    EXPECT_NE(launched.output.find(std::string("\"") + kCameraAddress + "\""), std::string::npos)
        << launched.output;

    // explain says who holds the capability: the launcher, so no grant is asked for.
    const auto explained = scantest::RunProgram(
        lab, AsService({TAVLIN_SCAN_PATH, "explain", "--json", "--protocol", "dh", "--wait", "1"}));
    ASSERT_EQ(explained.status, 0) << explained.output;
    const auto h = nlohmann::json::parse(explained.output)["receive_helper"];
    EXPECT_EQ(h["launcher"], true);
    EXPECT_EQ(h["process_holds_cap_net_raw"], false);
    EXPECT_EQ(h["packet_sockets"], true);
    EXPECT_TRUE(h["grant"].is_null()) << h;

    const auto alone =
        scantest::RunScanWith(lab, {"list", "--json", "--protocol", "dh", "--wait", "1"}, helper, true);
    ASSERT_EQ(alone.status, 0) << alone.output;
    EXPECT_EQ(alone.output.find(kCameraAddress), std::string::npos) << alone.output;
}

// The agent holds no capability and no packet socket; its helpers hold the sockets and the launcher
// keeps only CAP_NET_RAW under its system call filter. SIGTERM to the launcher stops the agent
// cleanly (its status says offline); the agent killed ends the launcher with the agent's status.
TEST_F(LauncherLab, AgentHoldsNothingAndEndsWithItsLauncher) {
    StartBroker();
    const int launcher = StartServiceAgent();
    ASSERT_TRUE(CameraPublished()) << ReadAll(agentLog);
    const int agent = ProgramOf(launcher);
    ASSERT_GT(agent, 0);

    const auto a = Status(agent);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(a.at(set), "0000000000000000") << set;
    EXPECT_EQ(a.at("NoNewPrivs"), "1");
    EXPECT_EQ(a.at("Uid").substr(0, 5), "65534");
    EXPECT_EQ(PacketSocketsOf(agent), 0);

    const auto l = Status(launcher);
    EXPECT_EQ(l.at("Seccomp"), "2");
    EXPECT_EQ(l.at("CapEff"), "0000000000002000"); // CAP_NET_RAW alone
    EXPECT_EQ(l.at("CapAmb"), "0000000000000000");
    int helperSockets = 0;
    for (const int child : Children(launcher)) {
        if (child == agent)
            continue;
        helperSockets += PacketSocketsOf(child);
        EXPECT_EQ(Status(child).at("CapEff"), "0000000000000000") << "a relaying helper keeps no capability";
    }
    EXPECT_GT(helperSockets, 0) << "the camera came through the launcher's helpers";

    kill(launcher, SIGTERM);
    EXPECT_EQ(lab.WaitExit(launcher, kEndWithin), 0) << ReadAll(agentLog);
    EXPECT_NE(Retained("tavlin/lab/svc/status").find("\"offline\""), std::string::npos);

    const int again = StartServiceAgent();
    ASSERT_TRUE(CameraPublished()) << ReadAll(agentLog);
    const int secondAgent = ProgramOf(again);
    ASSERT_GT(secondAgent, 0);
    const std::vector<int> helpers = Children(again);
    kill(secondAgent, SIGKILL);
    EXPECT_EQ(lab.WaitExit(again, kEndWithin), kKilledBySigkill) << ReadAll(agentLog);
    for (const int child : helpers)
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child)))
            << "helper " << child << " left";
}

// At most kMaxLauncherHelpers helpers at once: further asks are closed unserved; helpers that ended
// are reaped and make room again.
TEST(LauncherBound, FurtherHelpersAreRefusedUntilTheRunningOnesEnd) {
    lab::Lab lab;
    const int asks = static_cast<int>(recvhelper::kMaxLauncherHelpers) + 4;
    const auto run = scantest::RunProgram(
        lab, {TAVLIN_RECV_HELPER_PATH, "--launch", "--", TAVLIN_LAUNCHER_CLIENT, std::to_string(asks)});
    ASSERT_EQ(run.status, 0) << run.output;
    // The helpers' own words (no request came) go to the same output: only the client's lines.
    std::vector<std::string> rounds;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("served ", 0) == 0)
            rounds.push_back(line);
    const std::string round = "served " + std::to_string(recvhelper::kMaxLauncherHelpers) + " refused 4";
    EXPECT_EQ(rounds, std::vector<std::string>({round, round})) << run.output;
}

// The launcher is a service's main process: started from a thread that ends once it runs (as a
// service manager's or a test harness's may), it carries on and ends with its program's status.
TEST(LauncherLifetime, OutlivesTheThreadThatStartedIt) {
    lab::Lab lab;
    const std::string started = lab.Dir() + "/program-started";
    const std::string output = lab.Dir() + "/launcher.out";
    int launcher = -1;
    std::thread starter([&] {
        launcher = lab::Process::Spawn(
            {TAVLIN_RECV_HELPER_PATH, "--launch", "--", "sh", "-c", "touch " + started + "; sleep 1; exit 3"},
            output);
        // The program runs only once the launcher is past its own start; this thread ends after that.
        lab::Lab::WaitForFile(started, kEndWithin);
    });
    starter.join();
    ASSERT_GT(launcher, 0);
    const auto status = lab::Process::Wait(launcher, kEndWithin);
    ASSERT_TRUE(status.has_value()) << ReadAll(output);
    EXPECT_EQ(*status, 3) << ReadAll(output);
}

// The launcher's command line, and what it passes on of its program's end.
struct LaunchCase {
    const char* name;
    std::vector<std::string> args; // after the helper's path
    int status;
    const char* says; // in its output
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherCommandLine : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LauncherCommandLine, RefusesBadCommandLinesAndPassesOnTheStatus) {
    const LaunchCase& c = GetParam();
    lab::Lab lab;
    std::vector<std::string> argv{TAVLIN_RECV_HELPER_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto run = scantest::RunProgram(lab, argv);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
}

const LaunchCase kLaunchCases[] = {
    {"NoProgram", {"--launch"}, 2, "usage: tavlin-recv-helper --launch -- PROGRAM"},
    {"NoSeparator", {"--launch", "true"}, 2, "usage: tavlin-recv-helper --launch -- PROGRAM"},
    {"SeparatorOnly", {"--launch", "--"}, 2, "usage: tavlin-recv-helper --launch -- PROGRAM"},
    {"EmptyProgram", {"--launch", "--", ""}, 2, "usage: tavlin-recv-helper --launch -- PROGRAM"},
    {"OptionBeforeSeparator", {"--launch", "--verbose", "--", "true"}, 2, "usage:"},
    {"MissingProgram", {"--launch", "--", "/nonexistent/program"}, 127, "cannot run /nonexistent/program"},
    {"ProgramStatus", {"--launch", "--", "sh", "-c", "echo ran; exit 5"}, 5, "ran"},
    {"ProgramSocket",
     {"--launch", "--", "sh", "-c", "echo fd $TAVLIN_HELPER_LAUNCHER; test -S /proc/self/fd/3"},
     0,
     "fd 3"},
};
INSTANTIATE_TEST_SUITE_P(Cases, LauncherCommandLine, ::testing::ValuesIn(kLaunchCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
