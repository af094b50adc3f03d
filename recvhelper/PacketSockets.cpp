#include "recvhelper/PacketSockets.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/capability.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/HelperPath.h"
#include "recvhelper/ArpProbing.h"
#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/HelperLauncher.h"
#include "recvhelper/InterfaceFacts.h"
#include "recvhelper/PacketSocket.h"
#include "recvhelper/RelayRequest.h"

extern char** environ;

namespace recvhelper {
namespace {

// The helper finds its end of the Unix socket here.
constexpr int kHelperSocketFd = 3;
constexpr const char* kHelperName = "tavlin-recv-helper";
// How long the helper may take to open its sockets and answer a relay request.
constexpr int kAnswerWaitMs = 5000;
// What a probe's answer may take beyond the probes' own wait.
constexpr int kProbeAnswerMarginMs = 2000;
// A helper that has not ended this long after its Unix socket closed is ended by force.
constexpr auto kReapGrace = std::chrono::seconds(2);
constexpr auto kReapPoll = std::chrono::milliseconds(2);

void Reap(pid_t pid) {
    if (pid <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kReapGrace;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(kReapPoll);
    }
}

// A helper started on the end of a fresh Unix socket: that socket (our end) and its process.
struct Started {
    int fd = -1;
    pid_t pid = -1;
};

// A helper on the end of a fresh Unix socket: asked of the launcher that started this process where
// there is one (it holds CAP_NET_RAW, starts the helper and reaps it: no process of ours to reap),
// else started here from helperPath.
Started StartHelper(const std::string& helperPath) {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return {};
    if (const int launcher = LauncherSocket(); launcher >= 0) {
        const bool asked = AskLauncher(launcher, pair[1]);
        close(pair[1]);
        if (!asked) {
            close(pair[0]);
            return {};
        }
        return {pair[0], -1};
    }
    std::vector<std::string> args{helperPath, std::to_string(kHelperSocketFd)};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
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
    if (spawned != 0) {
        close(pair[0]);
        return {};
    }
    return {pair[0], pid};
}

// The helper's next frame within waitMs; empty when none came.
std::vector<std::uint8_t> NextFrame(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    int ready = -1;
    do {
        ready = poll(&p, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1 || (p.revents & POLLIN) == 0)
        return {};
    std::vector<std::uint8_t> frame(kMaxFrameSize);
    const ssize_t n = recv(fd, frame.data(), frame.size(), MSG_DONTWAIT);
    if (n <= 0)
        return {};
    frame.resize(static_cast<std::size_t>(n));
    return frame;
}

// Sends request (with fds beside it) to the helper on fd.
bool SendRequest(int fd, const RelayRequest& request, const std::vector<int>& fds) {
    const std::string text = FormatRelayRequest(request);
    return SendWithDescriptors(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                               fds);
}

void Abandon(Started& started) {
    close(started.fd);
    Reap(started.pid);
    started = {};
}

PacketSources AskHelper(const std::vector<PacketSocketRequest>& requests, const std::string& helperPath) {
    PacketSources sources;
    sources.sockets.assign(requests.size(), -1);
    sources.relayed.assign(requests.size(), false);
    Started started = StartHelper(helperPath);
    if (started.fd < 0)
        return sources;
    RelayRequest request;
    std::vector<int> fds;
    for (const PacketSocketRequest& r : requests) {
        request.ifindexes.push_back(r.ifindex);
        fds.push_back(r.udpFd);
    }
    const std::vector<std::uint8_t> frame = SendRequest(started.fd, request, fds)
                                                ? NextFrame(started.fd, kAnswerWaitMs)
                                                : std::vector<std::uint8_t>{};
    if (const auto relayed = ReadReadyFrame(frame, requests.size())) {
        sources.relayed = *relayed;
        sources.relay = std::make_unique<HelperRelay>(started.fd, started.pid);
        return sources;
    }
    if (const auto reason = ReadRefusedFrame(frame))
        sources.refused = *reason;
    Abandon(started);
    return sources;
}

std::optional<std::vector<ProbeAnswer>>
ProbeInProcess(unsigned ifindex, const std::vector<std::uint32_t>& targets, std::chrono::milliseconds wait) {
    const std::optional<InterfaceFacts> facts = ReadInterface(ifindex);
    if (!facts || !facts->mac)
        return std::nullopt;
    const int fd = OpenArpSocket(ifindex);
    if (fd < 0)
        return std::nullopt;
    std::vector<ProbeAnswer> answers = ProbeAddresses(fd, ifindex, *facts->mac, targets, wait);
    close(fd);
    return answers;
}

std::optional<std::vector<ProbeAnswer>> ProbeByHelper(unsigned ifindex,
                                                      const std::vector<std::uint32_t>& targets,
                                                      std::chrono::milliseconds wait,
                                                      const std::string& helperPath) {
    RelayRequest request;
    request.kind = RelayRequest::Kind::Probe;
    request.ifindex = ifindex;
    request.waitMs = static_cast<unsigned>(wait.count());
    request.addresses = targets;
    Started started = StartHelper(helperPath);
    if (started.fd < 0)
        return std::nullopt;
    std::optional<std::vector<ProbeAnswer>> answers;
    if (SendRequest(started.fd, request, {}))
        answers = ReadProbedFrame(
            NextFrame(started.fd, static_cast<int>(wait.count()) + kProbeAnswerMarginMs), targets.size());
    Abandon(started);
    return answers;
}

} // namespace

HelperRelay::HelperRelay(int fd, pid_t pid) : m_fd(fd), m_pid(pid) {
    // The relay socket cannot be woken by shutdown() without ending the helper: an eventfd beside it.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HelperRelay::~HelperRelay() {
    if (m_fd >= 0)
        close(m_fd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    Reap(m_pid);
}

bool HelperRelay::TakeQueued(std::span<std::uint8_t> buffer, RelayedDatagram& out, bool& ended) {
    for (;;) {
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return false;
        if (n <= 0) {
            ended = true;
            return false;
        }
        if (const auto d = ReadDatagramFrame(buffer.first(static_cast<std::size_t>(n)))) {
            out = *d;
            return true;
        }
    }
}

HelperRelay::Result HelperRelay::Receive(std::span<std::uint8_t> buffer, RelayedDatagram& out) {
    for (;;) {
        // While frames are queued they are read without a poll each; a wake-up still comes first.
        if (m_woken.load())
            return Result::Woken;
        bool ended = false;
        if (TakeQueued(buffer, out, ended))
            return Result::Datagram;
        if (ended)
            return Result::Ended;
        std::array<pollfd, 2> waits{pollfd{m_wakeFd, POLLIN, 0}, pollfd{m_fd, POLLIN, 0}};
        if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
            return Result::Ended;
    }
}

void HelperRelay::Wake() {
    m_woken.store(true);
    if (m_wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

bool PacketSources::Any() const {
    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i] >= 0 || (relay && i < relayed.size() && relayed[i]))
            return true;
    return false;
}

bool HoldsNetRaw() {
    cap_t caps = cap_get_proc();
    if (caps == nullptr)
        return false;
    cap_flag_value_t value = CAP_CLEAR;
    const bool ok = cap_get_flag(caps, CAP_NET_RAW, CAP_EFFECTIVE, &value) == 0;
    cap_free(caps);
    return ok && value == CAP_SET;
}

PacketSources OpenPacketSources(const std::vector<PacketSocketRequest>& requests,
                                const std::string& helperPath) {
    PacketSources sources;
    sources.sockets.assign(requests.size(), -1);
    sources.relayed.assign(requests.size(), false);
    if (requests.empty() || requests.size() > kMaxRelaySlots)
        return sources;
    if (HoldsNetRaw()) {
        for (std::size_t i = 0; i < requests.size(); ++i)
            sources.sockets[i] = OpenPacketSocket(requests[i].ifindex, requests[i].port);
        return sources;
    }
    return AskHelper(requests, helperPath);
}

std::optional<std::vector<ProbeAnswer>> ConflictProbe(unsigned ifindex,
                                                      const std::vector<std::uint32_t>& targets,
                                                      std::chrono::milliseconds wait,
                                                      const std::string& helperPath) {
    if (targets.empty() || targets.size() > kMaxProbeAddresses || wait.count() < kMinProbeWaitMs ||
        wait.count() > kMaxProbeWaitMs)
        return std::nullopt;
    if (HoldsNetRaw())
        return ProbeInProcess(ifindex, targets, wait);
    return ProbeByHelper(ifindex, targets, wait, helperPath);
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
