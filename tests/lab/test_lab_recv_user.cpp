// A small program that lab tests run as an unprivileged user (setpriv --reuid=65534) inside the pc:
//   test_lab_recv_user relay HELPER IFINDEX
// Binds a UDP socket of its own on interface IFINDEX, has HELPER relay what reaches its port, sends a
// DH search from that socket, and prints the first relayed datagram within a few seconds as
// "from A.B.C.D:PORT to PORT bytes N"; before that "relayed yes|no" and "own packet sockets N" (packet
// sockets among its own descriptors). Exit status 0 when a datagram came.
//   test_lab_recv_user search HELPER
// A DH searcher whose packet path comes through HELPER searches once; prints "packet sockets yes"
// (or "no"), "own packet sockets N" while it searches, and one line "camera ADDRESS" per distinct
// address its replies named.
//   test_lab_recv_user old HELPER IFINDEX PORT
// Runs HELPER the way it could be run before it relayed (FD IFINDEX:PORT); prints "exit N descriptors
// K": K descriptors came back.
//   test_lab_recv_user hold HELPER IFINDEX READYFILE
// Opens a relay as "relay" does, writes the helper's process id to READYFILE and waits to be killed.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/PacketSockets.h"
#include "search/DhCodec.h"
#include "search/DhSearcher.h"
#include "tests/lab/PacketSocketCount.h"

extern char** environ;

namespace {

constexpr int kSearchWaitMs = 1500;
constexpr auto kRelayWait = std::chrono::seconds(5);
constexpr auto kHoldLimit = std::chrono::seconds(30);
constexpr std::uint16_t kDhPort = 8600;

int OwnPacketSockets() {
    return labhelper::PacketSocketsOf("/proc/self");
}

// A UDP socket of this user's, tied to ifindex, on a free port; -1 on failure.
int OwnUdpSocket(unsigned ifindex, std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int index = static_cast<int>(ifindex);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    socklen_t length = sizeof any;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length) != 0)
        return -1;
    port = ntohs(any.sin_port);
    return fd;
}

struct Seen {
    std::mutex mutex;
    std::set<std::string> addresses;
};

int OnReply(std::uint32_t /*code*/, std::int32_t length, const std::uint8_t* payload, void* context,
            std::int32_t /*slot*/) {
    CameraInfo info = ZeroCameraInfo();
    std::memcpy(&info, payload, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof info));
    auto* seen = static_cast<Seen*>(context);
    const std::lock_guard lock(seen->mutex);
    seen->addresses.insert(std::string(FieldText(info.szIp)));
    return 0;
}

int Search(const std::string& helper) {
    Seen seen;
    CDhSearcher searcher;
    searcher.m_callback = &OnReply;
    searcher.m_context = &seen;
    searcher.m_packetSocketOpener = [helper](const std::vector<recvhelper::PacketSocketRequest>& r) {
        return recvhelper::OpenPacketSources(r, helper);
    };
    searcher.Init();
    std::printf("packet sockets %s\n", searcher.ReceivesBesideTheFilters() ? "yes" : "no");
    std::printf("own packet sockets %d\n", OwnPacketSockets());
    searcher.SendSearch();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSearchWaitMs));
    searcher.Stop();
    const std::lock_guard lock(seen.mutex);
    for (const std::string& a : seen.addresses)
        std::printf("camera %s\n", a.c_str());
    return 0;
}

int Relay(const std::string& helper, unsigned ifindex) {
    std::uint16_t port = 0;
    const int fd = OwnUdpSocket(ifindex, port);
    if (fd < 0)
        return 2;
    recvhelper::PacketSources sources = recvhelper::OpenPacketSources({{ifindex, fd, port}}, helper);
    const bool relayed = sources.relay && sources.relayed.size() == 1 && sources.relayed[0];
    std::printf("relayed %s\n", relayed ? "yes" : "no");
    std::printf("own packet sockets %d\n", OwnPacketSockets());
    std::fflush(stdout);
    if (!relayed)
        return 1;
    const auto search = BuildDhSearchRequest();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDhPort);
    to.sin_addr.s_addr = INADDR_BROADCAST;
    sendto(fd, search.data(), search.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::vector<std::uint8_t> frame(recvhelper::kMaxFrameSize);
    recvhelper::RelayedDatagram d;
    std::thread waker([&sources] {
        std::this_thread::sleep_for(kRelayWait);
        sources.relay->Wake();
    });
    const auto result = sources.relay->Receive(frame, d);
    const int status = result == recvhelper::HelperRelay::Result::Datagram ? 0 : 1;
    if (status == 0) {
        in_addr from{d.source};
        std::printf("from %s:%u to %u bytes %u\n", inet_ntoa(from), d.sourcePort, d.destinationPort,
                    d.length);
    } else {
        std::puts("nothing relayed");
    }
    std::fflush(stdout);
    sources.relay->Wake();
    waker.join();
    close(fd);
    return status;
}

int Old(const std::string& helper, const std::string& ifindex, const std::string& port) {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return 2;
    std::vector<std::string> args{helper, "3", ifindex + ":" + port};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    pid_t pid = -1;
    if (posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        return 2;
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Whatever the helper sent before it ended is still queued.
    std::size_t descriptors = 0;
    for (;;) {
        recvhelper::ReceivedMessage m = recvhelper::ReceiveWithDescriptors(pair[0], 4096);
        descriptors += m.fds.size();
        if (m.ended)
            break;
    }
    std::printf("exit %d descriptors %zu\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, descriptors);
    return 0;
}

int Hold(const std::string& helper, unsigned ifindex, const std::string& readyFile) {
    std::uint16_t port = 0;
    const int fd = OwnUdpSocket(ifindex, port);
    if (fd < 0)
        return 2;
    const recvhelper::PacketSources sources = recvhelper::OpenPacketSources({{ifindex, fd, port}}, helper);
    if (!sources.relay)
        return 1;
    std::ofstream(readyFile) << sources.relay->HelperPid() << "\n";
    std::this_thread::sleep_for(kHoldLimit);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (recvhelper::HoldsNetRaw()) {
        std::puts("this program holds CAP_NET_RAW itself");
        return 3;
    }
    if (args.size() == 2 && args[0] == "search")
        return Search(args[1]);
    if (args.size() == 3 && args[0] == "relay")
        return Relay(args[1], static_cast<unsigned>(std::stoul(args[2])));
    if (args.size() == 4 && args[0] == "old")
        return Old(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == "hold")
        return Hold(args[1], static_cast<unsigned>(std::stoul(args[2])), args[3]);
    return 2;
}
