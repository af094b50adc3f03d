// A small program that lab tests run as an unprivileged user (setpriv --reuid=65534) inside the pc:
//   test_lab_recv_user HELPER IFINDEX PORT READYFILE
// Gets a packet socket through the receive helper, writes READYFILE, and prints the first datagram
// that arrives within a few seconds as "from A.B.C.D:PORT to PORT bytes N". It also checks what an
// unprivileged receiver must not be able to do. Exit status 0 when a datagram came.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/PacketDatagram.h"
#include "recvhelper/PacketSockets.h"

namespace {
constexpr int kWaitMs = 5000;
constexpr std::size_t kBuffer = 2048;
} // namespace

int main(int argc, char** argv) {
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
