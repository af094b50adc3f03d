// A small program that lab tests run as an unprivileged user (setpriv --reuid=65534) inside the pc:
//   test_lab_recv_user HELPER IFINDEX PORT READYFILE
// Gets a packet socket through the receive helper, writes READYFILE, and prints the first datagram
// that arrives within a few seconds as "from A.B.C.D:PORT to PORT bytes N". It also checks what an
// unprivileged receiver must not be able to do. Exit status 0 when a datagram came.
//   test_lab_recv_user search HELPER
// A DH searcher whose packet sockets come through HELPER searches once; prints "packet sockets yes"
// (or "no") and one line "camera ADDRESS" per distinct address its replies named.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/PacketDatagram.h"
#include "recvhelper/PacketSockets.h"
#include "search/DhSearcher.h"

namespace {
constexpr int kWaitMs = 5000;
constexpr int kSearchWaitMs = 1500;
constexpr std::size_t kBuffer = 2048;
} // namespace

namespace {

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
        return recvhelper::OpenPacketSockets(r, helper);
    };
    searcher.Init();
    std::printf("packet sockets %s\n", searcher.ReceivesBesideTheFilters() ? "yes" : "no");
    searcher.SendSearch();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSearchWaitMs));
    searcher.Stop();
    const std::lock_guard lock(seen.mutex);
    for (const std::string& a : seen.addresses)
        std::printf("camera %s\n", a.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "search")
        return Search(argv[2]);
    if (argc != 5)
        return 2;
    if (recvhelper::HoldsNetRaw()) {
        std::puts("this program holds CAP_NET_RAW itself");
        return 3;
    }
    const auto ifindex = static_cast<unsigned>(std::stoul(argv[2]));
    const auto port = static_cast<std::uint16_t>(std::stoul(argv[3]));
    const std::vector<int> fds = recvhelper::OpenPacketSockets({{ifindex, port}}, argv[1]);
    if (fds.size() != 1 || fds[0] < 0) {
        std::puts("no packet socket from the helper");
        return 4;
    }
    const int fd = fds[0];
    const int zero = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &zero, sizeof zero) == 0) {
        std::puts("the filter could be detached");
        return 5;
    }
    std::ofstream(argv[4]) << "ready\n";
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) != 1) {
        std::puts("nothing arrived");
        return 1;
    }
    std::vector<std::uint8_t> buffer(kBuffer);
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0)
        return 1;
    const auto d =
        net::ParsePacketDatagram(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    if (!d) {
        std::puts("not a sound datagram");
        return 1;
    }
    in_addr from{d->source};
    std::printf("from %s:%u to %u bytes %zu\n", inet_ntoa(from), d->sourcePort, d->destinationPort,
                d->payload.size());
    return 0;
}
