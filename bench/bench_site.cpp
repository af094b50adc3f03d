// tavlin-scan site's side of a large site: 60,000 retained camera messages taken in, then the report
// and the text and the JSON built from them. The broker's delivery is not in it (doc/benchmarks.md
// has the lab figures).
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "scan/SiteView.h"

namespace {

constexpr int kCameras = 60000;
constexpr int kAgents = 3;
constexpr double kKilobytesPerMegabyte = 1024.0;

// What an agent publishes per camera: the fields of list --json, first_seen and last_seen.
std::vector<std::pair<std::string, std::string>> Messages() {
    // Each camera's topic and payload are kept as ready-made strings, so the timed loop only feeds
    // them to the view.
    std::vector<std::pair<std::string, std::string>> messages;
    for (int i = 0; i < kCameras; ++i) {
        const std::string id = "SIM" + std::to_string(i);
        const std::string ip = "10." + std::to_string(i / 65536) + "." + std::to_string((i / 256) % 256) +
                               "." + std::to_string(i % 256);
        // ordered_json keeps the fields in insertion order, so every payload dumps them in the
        // order listed here.
        const nlohmann::ordered_json camera{{"protocol", "dh"},
                                            {"label", "IPC"},
                                            {"name", "Camera " + std::to_string(i)},
                                            {"ip", ip},
                                            {"port", 80},
                                            {"mask", "255.0.0.0"},
                                            {"gateway", "10.0.0.1"},
                                            {"dns", "10.0.0.1"},
                                            {"extra_address", "0.0.0.0"},
                                            {"dhcp", false},
                                            {"p2p_id", id},
                                            {"sys_version", "67.1.61.0"},
                                            {"app_version", "2.1.0.3"},
                                            {"user", "admin"},
                                            {"password_set", true},
                                            {"subnet_match", true},
                                            {"slot", 0},
                                            {"interface", "eth0"},
                                            {"interface_address", "10.0.0.20"},
                                            {"first_seen", "2026-12-13T01:00:00Z"},
                                            {"last_seen", "2026-12-13T01:00:00Z"}};
        // i % kAgents deals the cameras round-robin over three agents. Camera 300 goes to
        // "tavlin/site/agent0/cameras/dh:SIM300", and its distinct id makes every topic unique.
        messages.emplace_back("tavlin/site/agent" + std::to_string(i % kAgents) + "/cameras/dh:" + id,
                              camera.dump());
    }
    return messages;
}

void BM_Site60000Cameras(benchmark::State& state) {
    // Built once, before the timed loop, so generating and serialising the payloads is not
    // measured.
    const auto messages = Messages();
    for (auto _ : state) {
        // A fresh view each iteration, so every iteration takes in all 60,000 cameras from empty.
        scan::SiteView view("site");
        for (const auto& [topic, payload] : messages)
            view.Take(topic, payload);
        // DoNotOptimize keeps the text report from being discarded as unused.
        benchmark::DoNotOptimize(view.Text());
        std::ofstream null("/dev/null");
        // The JSON is written for real, with indent 2, but the output is thrown away.
        view.WriteJson(null, 2);
    }
    // ru_maxrss is the peak for the whole process, covering the prepared messages and all three
    // iterations. On Linux it is in kilobytes, so 524,288 reads as 512 MB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / kKilobytesPerMegabyte;
}
// Three fixed iterations, because each one takes in the whole site.
BENCHMARK(BM_Site60000Cameras)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
