/*
 * Wraps one IPv4 UDP socket bound to a port on all addresses. The constructor sets broadcast,
 * address reuse, a larger receive buffer and IP_PKTINFO. Receive reads one datagram without
 * blocking, along with its destination address and arrival interface. Send writes through a chosen
 * interface from a chosen source address and falls back to the interface's own address when that
 * first try fails.
 */
#include "tools/camsim/SimSocket.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace camsim {
namespace {

// 64 KiB holds any IPv4 UDP payload (at most 65,507 bytes), so a received datagram is never cut
// short.
constexpr std::size_t kMaxDatagram = 65536;
// Many searchers at once must not make the kernel drop requests before camsim reads them.
constexpr int kReceiveBuffer = 1 << 20;

} // namespace

SimSocket::SimSocket(std::uint16_t port) : m_port(port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    const int on = 1;
    // Only a request: the kernel may cap the size, and this call's result does not stop the
    // constructor.
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved before close, which may overwrite it.
        const std::string why = std::strerror(errno);
        close(m_fd);
        throw std::runtime_error("cannot listen on UDP " + std::to_string(port) + ": " + why);
    }
}

SimSocket::~SimSocket() {
    close(m_fd);
}

std::optional<Received> SimSocket::Receive() const {
    Received r;
    r.bytes.resize(kMaxDatagram);
    std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
    iovec iov{r.bytes.data(), r.bytes.size()};
    msghdr msg{};
    msg.msg_name = &r.from;
    msg.msg_namelen = sizeof r.from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    ssize_t n = -1;
    // Retries when a signal interrupts the read. With MSG_DONTWAIT an empty queue fails with
    // EAGAIN, which, like any other error, yields nullopt.
    do {
        n = recvmsg(m_fd, &msg, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::nullopt;
    r.bytes.resize(static_cast<std::size_t>(n));
    // to and ifindex stay zero when no IP_PKTINFO message came with the datagram.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            r.to = info.ipi_addr;
            r.ifindex = info.ipi_ifindex;
        }
    }
    return r;
}

int SimSocket::SendFrom(const sockaddr_in& to, int ifindex, in_addr source,
                        std::span<const std::uint8_t> bytes) const {
    std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
    iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_in*>(&to);
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    // control is sized by CMSG_SPACE for one in_pktinfo, so CMSG_FIRSTHDR returns a header here.
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // ipi_ifindex picks the outgoing interface and ipi_spec_dst the source address; an all-zero
    // source leaves the choice to the kernel.
    info.ipi_ifindex = ifindex;
    info.ipi_spec_dst = source;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    ssize_t n = -1;
    do {
        n = sendmsg(m_fd, &msg, 0);
    } while (n < 0 && errno == EINTR);
    // Returns 0 on success, else errno.
    return n < 0 ? errno : 0;
}

int SimSocket::Send(const sockaddr_in& to, int ifindex, const std::string& source,
                    std::span<const std::uint8_t> bytes) const {
    // An empty or unparsable source skips straight to the interface's own address.
    in_addr from{};
    if (!source.empty() && inet_pton(AF_INET, source.c_str(), &from) == 1) {
        // The kernel refuses a source address this host does not hold (ENETUNREACH, EINVAL): then
        // the interface's own.
        if (SendFrom(to, ifindex, from, bytes) == 0)
            return 0;
    }
    return SendFrom(to, ifindex, in_addr{}, bytes);
}

} // namespace camsim
