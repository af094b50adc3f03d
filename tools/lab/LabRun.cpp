#include "tools/lab/LabRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>

#include "tools/lab/Lab.h"
#include "tools/lab/Process.h"

namespace lab {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kLeftoverGrace = std::chrono::seconds(3);

void WriteReversePathFilter(int mode) {
    if (mode < 0 || mode > 2)
        throw std::invalid_argument("rp_filter is 0, 1 or 2, not " + std::to_string(mode));
    // This thread is in the pc: /proc/sys/net shows the pc's settings. "all" and "default" first,
    // then every interface, so mode is what each interface applies.
    const std::filesystem::path conf = "/proc/sys/net/ipv4/conf";
    std::vector<std::filesystem::path> keys{conf / "all", conf / "default"};
    for (const auto& entry : std::filesystem::directory_iterator(conf))
        if (entry.path().filename() != "all" && entry.path().filename() != "default")
            keys.push_back(entry.path());
    for (const auto& key : keys) {
        std::ofstream out(key / "rp_filter");
        out << mode;
        if (!out.flush())
            throw std::runtime_error("cannot write " + (key / "rp_filter").string());
    }
}

// Reaps what is left of the command's process group: its children were handed to us (a subreaper)
// when the command ended. SIGTERM first, SIGKILL after a grace, so a display server removes its lock.
void EndLeftovers(int group) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (kill(-group, signal) != 0 && errno == ESRCH)
            return;
        const auto deadline = std::chrono::steady_clock::now() + kLeftoverGrace;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t reaped = waitpid(-group, nullptr, WNOHANG);
            if (reaped < 0 && errno == ECHILD)
                return;
            if (reaped == 0)
                std::this_thread::sleep_for(kPollInterval / 10);
        }
    }
}

} // namespace

int LabRun::Run(const Options& options, const std::atomic<int>& stopSignal) {
    if (options.command.empty())
        throw std::invalid_argument("no command to run");
    // Processes the command leaves behind become ours, so they can be ended and reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    Lab lab;
    const std::string host = lab.AddHost("cams");
    const std::string pcIf =
        lab.Link(host, options.pcCidr, options.hostCidrs.empty() ? "" : options.hostCidrs[0]);
    for (std::size_t i = 1; i < options.hostCidrs.size(); ++i)
        lab.AddAddress(host, lab.PeerOf(pcIf), options.hostCidrs[i]);
    if (options.rpFilter)
        WriteReversePathFilter(*options.rpFilter);

    std::string camsimLog;
    if (!options.cameras.empty()) {
        std::vector<std::string> args;
        for (const std::string& camera : options.cameras)
            args.insert(args.end(), {"--camera", camera});
        if (options.spreadMs)
            args.insert(args.end(), {"--spread", std::to_string(*options.spreadMs)});
        camsimLog = lab.StartCamsim(host, args).log;
    }

    setenv(kDirVariable, lab.Dir().c_str(), 1);
    setenv(kCamsimLogVariable, camsimLog.c_str(), 1);
    // Spawned from this thread, which the Lab moved into the pc.
    const int pid = lab.Spawn("", options.command);
    int status = 0;
    for (;;) {
        if (const auto ended = lab.WaitExit(pid, kPollInterval)) {
            status = *ended;
            break;
        }
        if (const int signal = stopSignal.load(); signal != 0) {
            lab.Stop(pid);
            status = 128 + signal;
            break;
        }
    }
    EndLeftovers(pid);
    return status;
}

} // namespace lab
