// tavlin-lab: a private lab network from the command line. See --help.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "tools/lab/LabRun.h"
#include "tools/lab/NamespaceGuard.h"

namespace {

// Exit 3 is the check subcommand's answer for a namespace that is not private; 1 is any failure
// raised while running.
constexpr int kExitRuntime = 1;
constexpr int kExitRefused = 3;

// Holds the number of the last stop signal, or 0 while none came; LabRun::Run receives it by
// reference.
std::atomic<int> g_stopSignal{0};
// A lock-free atomic store is allowed inside a signal handler, and this assertion fails the build
// where int atomics need a lock.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int signal) {
    g_stopSignal.store(signal);
}

// A stop request ends the command and then the lab, instead of ending tavlin-lab before its teardown.
void InstallStopHandlers() {
    // sa_flags stays zero, without SA_RESTART, so a blocking call interrupted by these signals
    // fails with EINTR instead of resuming.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler only records the signal, so these three signals no longer end the process on
    // their own.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

namespace {

int Main(int argc, char** argv) {
    CLI::App app{"A private lab network of namespaces for Tavlin: a pc, a host with simulated cameras, a "
                 "command run in the pc; everything removed when the command ends. Refuses to run in the "
                 "machine's own network namespace.",
                 "tavlin-lab"};
    // Exactly one subcommand, check or run, must be given.
    app.require_subcommand(1);
    app.add_subcommand("check", "Tell whether this is a private network namespace (exit 0) or not (exit 3)");

    lab::LabRun::Options options;
    CLI::App* run = app.add_subcommand("run", "Build the lab, run COMMAND in the pc, tear the lab down; "
                                              "exits with COMMAND's status. COMMAND finds the lab's "
                                              "scratch folder in $TAVLIN_LAB_DIR (mode 0700: only its "
                                              "owner may use it) and camsim's log in "
                                              "$TAVLIN_LAB_CAMSIM_LOG.");
    run->add_option("--pc", options.pcCidr, "The pc's address on its link to the host")
        ->capture_default_str();
    run->add_option("--host-address", options.hostCidrs,
                    "An address of the host's end of the link (repeat for more)")
        ->allow_extra_args(false)
        ->capture_default_str();
    run->add_option("--camera", options.cameras, "A camsim camera in the host, as camsim --camera takes it")
        ->allow_extra_args(false);
    run->add_option("--spread", options.spreadMs, "camsim's reply spread in milliseconds");
    run->add_option("--rp-filter", options.rpFilter,
                    "The pc's reverse-path filtering: 0 off, 1 strict, 2 loose (default: the kernel's)")
        ->check(CLI::Range(0, 2));
    // Marked required, so run without a command is a parse error.
    run->add_option("command", options.command, "The command and its arguments, after --")->required();

    // Returns from Main on --help or a parse error, with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);

    // The namespace guard runs before either subcommand does anything; an empty refusal means a
    // private namespace.
    const std::string refusal = lab::NamespaceGuard::Refusal(lab::NamespaceGuard::Probe());
    if (!refusal.empty()) {
        std::fprintf(stderr, "tavlin-lab: refusing to run: %s\n", refusal.c_str());
        return kExitRefused;
    }
    // With exactly one subcommand required, the only other case is check.
    if (!run->parsed()) {
        std::puts("tavlin-lab: this is a private network namespace");
        return 0;
    }

    // Handlers are installed only for run, after the guard has passed, so check and refusals keep
    // the default signal behaviour.
    InstallStopHandlers();
    try {
        return lab::LabRun::Run(options, g_stopSignal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavlin-lab: %s\n", e.what());
        return kExitRuntime;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Nothing escapes: an unexpected failure is reported with the runtime status.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavlin-lab: %s\n", e.what());
    } catch (...) {
        std::fputs("tavlin-lab: unexpected failure\n", stderr);
    }
    return kExitRuntime;
}
