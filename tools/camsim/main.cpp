// camsim: plays IP cameras for the lab. See --help.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/camsim/OnvifService.h"
#include "tools/camsim/SimOptions.h"
#include "tools/camsim/Simulator.h"
#include "tools/lab/NamespaceGuard.h"

namespace {

// Exit statuses: 1 when building or running the simulator or the ONVIF service throws, 2 for
// arguments SimOptions::Parse rejects, 3 when the namespace guard refuses; --help exits 0, and a
// normal run exits with what Simulator::Run returns.
constexpr int kExitRuntime = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;

std::atomic<bool> g_stop{false};
// The handler does nothing but store into this flag, so it must be lock-free to be usable from a
// signal handler.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int /*signal*/) {
    g_stop.store(true);
}

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    camsim::SimOptions options;
    try {
        options = camsim::SimOptions::Parse(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "camsim: %s\n", e.what());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(camsim::SimOptions::Usage().c_str(), stdout);
        return 0;
    }

    // camsim sends broadcasts: never on the machine's own network.
    const std::string refusal = lab::NamespaceGuard::Refusal(lab::NamespaceGuard::Probe());
    if (!refusal.empty()) {
        std::fprintf(stderr, "camsim: refusing to run: %s\n", refusal.c_str());
        return kExitRefused;
    }

    InstallStopHandlers();
    try {
        // The ONVIF options, move host and log file are copied out here because options is moved
        // into the simulator on the next lines and is empty after that.
        std::optional<camsim::OnvifOptions> onvif = options.onvif;
        if (onvif)
            onvif->ignoreSets = options.ignoreSets;
        const std::string moveHost = options.moveHost;
        const std::string logFile = options.logFile;
        camsim::Simulator simulator(std::move(options));
        // Made after the simulator opened the log, and listening before its ready file is written.
        std::optional<camsim::OnvifService> service;
        if (onvif) {
            service.emplace(std::move(*onvif), moveHost, logFile);
            service->Start(g_stop);
            simulator.Follow(*service);
        }
        const int status = simulator.Run(g_stop);
        // Run has returned, so the flag is raised for the ONVIF service too, which was handed the
        // same flag in Start.
        g_stop.store(true);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camsim: %s\n", e.what());
        return kExitRuntime;
    }
}
