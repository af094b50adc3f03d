#include "recvhelper/PacketSockets.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <spawn.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/HelperPath.h"
#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/PacketSocket.h"

extern char** environ;

namespace recvhelper {
namespace {

// The helper finds its end of the Unix socket here.
constexpr int kHelperSocketFd = 3;
constexpr const char* kHelperName = "tavlin-recv-helper";

std::vector<int> AskHelper(const std::vector<PacketSocketRequest>& requests, const std::string& helperPath) {
    std::vector<int> none(requests.size(), -1);
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return none;
    std::vector<std::string> args{helperPath, std::to_string(kHelperSocketFd)};
    for (const PacketSocketRequest& r : requests)
        args.push_back(std::to_string(r.ifindex) + ":" +
                       (r.arp ? std::string("arp") : std::to_string(r.port)));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy: only the helper's end reaches it.
    posix_spawn_file_actions_adddup2(&actions, pair[1], kHelperSocketFd);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    std::vector<int> received;
    if (spawned == 0) {
        // The helper closing its end without an answer wakes this with nothing.
        received = ReceiveDescriptors(pair[0], requests.size());
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(pair[0]);
    return received.empty() ? none : received;
}

} // namespace

bool HoldsNetRaw() {
    cap_t caps = cap_get_proc();
    if (caps == nullptr)
        return false;
    cap_flag_value_t value = CAP_CLEAR;
    const bool ok = cap_get_flag(caps, CAP_NET_RAW, CAP_EFFECTIVE, &value) == 0;
    cap_free(caps);
    return ok && value == CAP_SET;
}

std::vector<int> OpenPacketSockets(const std::vector<PacketSocketRequest>& requests,
                                   const std::string& helperPath) {
    if (requests.empty() || requests.size() > kMaxSockets)
        return std::vector<int>(requests.size(), -1);
    if (HoldsNetRaw()) {
        std::vector<int> fds;
        for (const PacketSocketRequest& r : requests)
            fds.push_back(r.arp ? OpenArpSocket(r.ifindex) : OpenPacketSocket(r.ifindex, r.port));
        return fds;
    }
    return AskHelper(requests, helperPath);
}

std::string DefaultHelperPath() {
    if (const char* fromEnv = std::getenv("TAVLIN_RECV_HELPER"); fromEnv != nullptr && *fromEnv != '\0')
        return fromEnv;
    // The install's libexec/tavlin (also when the install was moved), the configured one, or beside the
    // program in the build tree.
    if (std::string found = host::HelperPath(kHelperName); !found.empty())
        return found;
    // Not installed: name it beside the program, where the build puts it, so messages give a full path.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(kHelperName) : (self.parent_path() / kHelperName).string();
}

} // namespace recvhelper
