// Agents and the site view at scale, in the lab: a router with three camera segments, each with one
// camsim host playing N cameras (half DH, half MO_I) and one tavlin-scan agent, and mosquitto on a
// fourth segment. A subscriber of the benchmark's own on '#' (on the broker's segment) builds the site
// view from every message it gets and counts them. Prints:
//   - the time from the agents' start (their first search begins at once) to a complete site view:
//     every camera of the three segments and the three agents online;
//   - messages and bytes through the broker per search period once nothing changes (status
//     heartbeats only, when the agents publish nothing else).
// Asserts nothing. Bounded: camsim ends itself, the quiet count lasts a few periods, the whole run
// about a minute with the defaults. Start it inside a private network namespace (CONTRIBUTING.md).
//
//   bench_site_lab [--cameras N] [--every SECONDS] [--wait SECONDS] [--periods K]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/MqttClient.h"
#include "scan/SiteView.h"
#include "tools/lab/Lab.h"
#include "tools/lab/ScratchFile.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kAgents = 3;
constexpr const char* kBroker = "10.9.0.2";
constexpr const char* kSite = "bench";
constexpr auto kCompleteLimit = 120s;
constexpr auto kPoll = 50ms;

struct Options {
    int cameras = 2000; // per segment
    double every = 10;
    double wait = 2;
    int periods = 3;
};

// What the subscriber got since the last Reset.
struct Counts {
    std::atomic<long> messages{0}, bytes{0}, status{0}, camera{0};
    void Reset() {
        messages = 0;
        bytes = 0;
        status = 0;
        camera = 0;
    }
};

std::string Segment(int n) {
    return "10." + std::to_string(n) + ".";
}

// One camsim file: N cameras of segment n, on its /16 from .1.1 upwards, P2P identifiers unique to
// the segment.
std::string CameraFile(lab::Lab& lab, int n, int cameras) {
    std::string path = lab.Dir() + "/cameras-" + std::to_string(n) + ".txt";
    std::ofstream file(path);
    constexpr int kHostsPerBlock = 250;
    for (int i = 0; i < cameras; ++i)
        file << "proto=" << (i % 2 == 0 ? "dh" : "moi") << ",ip=" << Segment(n) << 1 + i / kHostsPerBlock
             << "." << 1 + i % kHostsPerBlock << ",mask=255.255.0.0,p2p=S" << n << "C" << i << "\n";
    return path;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int Run(const Options& o) {
    lab::Lab lab;
    lab.AddHost("router");
    lab.Run("router", {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"});
    lab.AddHost("broker");
    const std::string brokerNet = lab.AddSegment("bnet");
    lab.Attach(brokerNet, "router", "10.9.0.1/24");
    lab.Attach(brokerNet, "broker", std::string(kBroker) + "/24");
    lab.Attach(brokerNet, "", "10.9.0.50/24");
    lab.Run("broker", {"ip", "route", "add", "default", "via", "10.9.0.1"});
    const std::string conf = lab.Dir() + "/mosquitto.conf";
    lab::ScratchFile::Write(conf, std::string("listener 1883 ") + kBroker +
                                      "\nallow_anonymous true\npersistence false\nuser root\n");
    lab.Spawn("broker", {"mosquitto", "-c", conf}, lab.Dir() + "/mosquitto.log");
    if (!lab::Lab::WaitForLine(lab.Dir() + "/mosquitto.log", "running", 10s)) {
        std::fprintf(stderr, "bench_site_lab: mosquitto did not start\n");
        return 1;
    }
    for (int n = 1; n <= kAgents; ++n) {
        const std::string net = Segment(n);
        const std::string segment = lab.AddSegment("seg" + std::to_string(n));
        lab.Attach(segment, "router", net + "0.1/16");
        lab.AddHost("cams" + std::to_string(n));
        lab.AddHost("agent" + std::to_string(n));
        lab.Attach(segment, "cams" + std::to_string(n), net + "0.2/16");
        lab.Attach(segment, "agent" + std::to_string(n), net + "0.20/16");
        lab.Run("agent" + std::to_string(n), {"ip", "route", "add", "default", "via", net + "0.1"});
        lab.StartCamsim("cams" + std::to_string(n),
                        {"--file", CameraFile(lab, n, o.cameras), "--max-seconds", "600"});
    }

    scan::BrokerOptions broker;
    scan::ParseBrokerUrl(std::string("mqtt://") + kBroker, broker);
    scan::MqttClient client(broker, "bench-subscriber", {}, 30);
    scan::SiteView view(kSite);
    std::mutex viewLock;
    Counts counts;
    client.OnMessage([&](std::string_view topic, std::string_view payload) {
        ++counts.messages;
        counts.bytes += static_cast<long>(topic.size() + payload.size());
        ++(topic.ends_with("/status") ? counts.status : counts.camera);
        const std::lock_guard lock(viewLock);
        view.Take(topic, payload);
    });
    client.Start();
    for (auto start = Clock::now(); !client.Connected() && Clock::now() - start < 10s;)
        std::this_thread::sleep_for(kPoll);
    client.Subscribe("#", 0); // as site does
    std::this_thread::sleep_for(500ms);

    const auto agentsStart = Clock::now();
    for (int n = 1; n <= kAgents; ++n) {
        const std::string agent = "agent" + std::to_string(n);
        lab.Spawn(agent,
                  {TAVLIN_SCAN_PATH, "agent", "--broker", std::string("mqtt://") + kBroker, "--site", kSite,
                   "--name", agent, "--every", std::to_string(o.every), "--wait", std::to_string(o.wait)},
                  lab.Dir() + "/" + agent + ".log");
    }
    const std::size_t all = static_cast<std::size_t>(kAgents) * static_cast<std::size_t>(o.cameras);
    std::size_t seen = 0;
    std::size_t online = 0;
    double complete = -1;
    while (Clock::now() - agentsStart < kCompleteLimit) {
        {
            const std::lock_guard lock(viewLock);
            const auto report = view.Report();
            seen = report["cameras"].size();
            online = 0;
            for (const auto& agent : report["agents"])
                online += agent["state"] == "online" ? 1 : 0;
        }
        if (seen == all && online == kAgents) {
            complete = Seconds(Clock::now() - agentsStart);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    const long firstMessages = counts.messages.load();
    const long firstBytes = counts.bytes.load();

    // Quiet: one period to settle, then count over the next ones.
    std::this_thread::sleep_for(std::chrono::duration<double>(o.every));
    counts.Reset();
    const auto quietStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.every * o.periods));
    const double quiet = Seconds(Clock::now() - quietStart);
    const double periods = quiet / o.every;
    client.Disconnect();

    std::printf("site and agents: %d agents x %d cameras, search every %.1f s (wait %.1f s)\n", kAgents,
                o.cameras, o.every, o.wait);
    if (complete < 0)
        std::printf("  complete site view: not within %lld s (%zu of %zu cameras, %zu of %d agents online)\n",
                    static_cast<long long>(kCompleteLimit.count()), seen, all, online, kAgents);
    else
        std::printf(
            "  complete site view: %.2f s after the agents started (goal: one period + 2 s = %.1f s)\n",
            complete, o.every + 2);
    std::printf("  filling it: %ld messages, %.1f MB\n", firstMessages,
                static_cast<double>(firstBytes) / 1e6);
    std::printf(
        "  quiet site, per search period (%.1f periods counted): %.1f messages (%.1f status, %.1f camera), "
        "%.1f kB\n",
        periods, static_cast<double>(counts.messages.load()) / periods,
        static_cast<double>(counts.status.load()) / periods,
        static_cast<double>(counts.camera.load()) / periods,
        static_cast<double>(counts.bytes.load()) / periods / 1e3);
    return complete < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--cameras" && more)
            o.cameras = std::atoi(argv[++i]);
        else if (a == "--every" && more)
            o.every = std::atof(argv[++i]);
        else if (a == "--wait" && more)
            o.wait = std::atof(argv[++i]);
        else if (a == "--periods" && more)
            o.periods = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_site_lab [--cameras N] [--every SECONDS] [--wait SECONDS] "
                                 "[--periods K]\n");
            return 2;
        }
    }
    constexpr int kMostCameras = 20000;
    if (o.cameras < 1 || o.cameras > kMostCameras || o.every < o.wait || o.wait <= 0 || o.periods < 1 ||
        o.periods > 10) {
        std::fprintf(stderr,
                     "bench_site_lab: --cameras 1..%d, --wait > 0, --every >= --wait, --periods 1..10\n",
                     kMostCameras);
        return 2;
    }
    try {
        return Run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_site_lab: %s\n", e.what());
        return 1;
    }
}
