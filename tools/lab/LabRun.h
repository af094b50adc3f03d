#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// The network the demo and a developer's hands need, made with Lab: the pc, and one host "cams"
// linked to it that carries camsim's cameras. Runs one command in the pc and tears everything down
// however it ends: the command's leftover processes, camsim, every namespace and the scratch folder.
class LabRun {
  public:
    struct Options {
        std::string pcCidr = "192.168.1.20/24";
        // The first goes on the host's end of the link; the rest are added to that interface.
        std::vector<std::string> hostCidrs{"192.168.1.2/24"};
        // camsim's --camera specs; no camsim when empty.
        std::vector<std::string> cameras;
        std::optional<int> spreadMs;
        // The pc's reverse-path filtering (0 off, 1 strict, 2 loose); the kernel's own when unset.
        std::optional<int> rpFilter;
        std::vector<std::string> command;
    };

    // Names, in the command's environment, of the lab's scratch folder (removed afterwards) and of
    // camsim's log (one line per datagram a camera received).
    static constexpr const char* kDirVariable = "TAVLIN_LAB_DIR";
    static constexpr const char* kCamsimLogVariable = "TAVLIN_LAB_CAMSIM_LOG";

    // The command's exit status (128 + signal when a signal ended it), or 128 + the signal stopSignal
    // holds when it became non-zero while the command ran. Throws std::runtime_error when the lab
    // cannot be built (the refusal in the machine's own network namespace included).
    static int Run(const Options& options, const std::atomic<int>& stopSignal);
};

} // namespace lab
