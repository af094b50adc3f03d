#include "platform/net/UdpSocket.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace net {
namespace {

// Room for the one control message the sockets use.
constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(in_pktinfo));

// What the kernel charges a receive buffer for one queued datagram is its whole packet buffer, not
// its payload: 1280 bytes for a 324-byte reply from a neighbouring namespace, and a network card's
// driver commonly hands up 2 KB per frame. Sized by the larger, a buffer holds at least the
// datagrams asked for wherever they come from.
constexpr int kKernelChargePerDatagram = 2048;
// The kernel doubles what is asked (it keeps half for its own bookkeeping).
constexpr int kKernelDoubling = 2;
constexpr int kMaxDatagramsAsked = 1 << 20;

std::mutex g_hookMutex;
DeviceBindHook g_deviceBindHook;

sockaddr_in ToSockaddr(Endpoint e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = e.address;
    sa.sin_port = htons(e.port);
    return sa;
}

Arrival ArrivalOf(const sockaddr_in& from, const msghdr& msg) {
    Arrival arrival;
    arrival.from.address = from.sin_addr.s_addr;
    arrival.from.port = ntohs(from.sin_port);
    // msg is const, yet CMSG_NXTHDR takes it mutable on glibc.
    auto* m = const_cast<msghdr*>(&msg);
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(m); cmsg != nullptr; cmsg = CMSG_NXTHDR(m, cmsg)) {
        if (cmsg->cmsg_level != IPPROTO_IP || cmsg->cmsg_type != IP_PKTINFO)
            continue;
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(cmsg), sizeof info);
        arrival.hasPacketInfo = true;
        arrival.ifindex = static_cast<unsigned>(info.ipi_ifindex);
        arrival.destination = info.ipi_addr.s_addr;
    }
    return arrival;
}

ReceiveResult FailureOf(int error) {
    return error == EINTR || error == EAGAIN ? ReceiveResult::Interrupted : ReceiveResult::Failed;
}

} // namespace

struct DatagramBatch::Storage {
    std::size_t capacity = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> used; // bytes written into each buffer by the last receive
    std::vector<iovec> iov;
    std::vector<sockaddr_in> from;
    std::vector<std::array<unsigned char, kControlSize>> control;
    std::vector<mmsghdr> headers;
    std::vector<Entry> entries;
};

DatagramBatch::DatagramBatch(std::size_t count, std::size_t capacity)
    : m_storage(std::make_unique<Storage>()) {
    Storage& s = *m_storage;
    s.capacity = capacity;
    s.bytes.assign(count * capacity, 0);
    s.used.assign(count, 0);
    s.iov.resize(count);
    s.from.resize(count);
    s.control.resize(count);
    s.headers.resize(count);
    s.entries.resize(count);
}

DatagramBatch::~DatagramBatch() = default;

const DatagramBatch::Entry& DatagramBatch::operator[](std::size_t i) const {
    return m_storage->entries.at(i);
}

DeviceBindHook SetDeviceBindHook(DeviceBindHook hook) {
    const std::lock_guard lock(g_hookMutex);
    return std::exchange(g_deviceBindHook, std::move(hook));
}

UdpSocket::~UdpSocket() {
    Close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_sendIfIndex(other.m_sendIfIndex),
      m_sendSource(other.m_sendSource) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_sendIfIndex = other.m_sendIfIndex;
        m_sendSource = other.m_sendSource;
    }
    return *this;
}

bool UdpSocket::Open() {
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

void UdpSocket::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_sendIfIndex = 0;
    m_sendSource = 0;
}

namespace {
bool SetIntOption(int fd, int level, int name, int value) {
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}
} // namespace

bool UdpSocket::EnableBroadcast() {
    return SetIntOption(m_fd, SOL_SOCKET, SO_BROADCAST, 1);
}

bool UdpSocket::SetSendBufferBytes(int bytes) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_SNDBUF, bytes);
}

bool UdpSocket::SetReceiveBufferDatagrams(int datagrams) {
    if (datagrams <= 0 || datagrams > kMaxDatagramsAsked) {
        errno = EINVAL;
        return false;
    }
    // Beyond net.core.rmem_max the kernel quietly gives rmem_max; only SO_RCVBUFFORCE (which needs
    // CAP_NET_ADMIN) would go further, and the program runs as a normal user.
    const long bytes = static_cast<long>(datagrams) * kKernelChargePerDatagram / kKernelDoubling;
    return SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUF, static_cast<int>(bytes));
}

int UdpSocket::ReceiveBufferDatagrams() const {
    int bytes = 0;
    socklen_t len = sizeof bytes;
    if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, &len) != 0)
        return 0;
    return bytes / kKernelChargePerDatagram; // getsockopt reports the doubled size
}

bool UdpSocket::EnableAddressReuse() {
    return SetIntOption(m_fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool UdpSocket::JoinGroup(std::uint32_t group, unsigned ifindex) {
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_ifindex = static_cast<int>(ifindex);
    return setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool UdpSocket::BindToInterface(unsigned ifindex) {
    {
        const std::lock_guard lock(g_hookMutex);
        if (g_deviceBindHook && !g_deviceBindHook(ifindex)) {
            errno = EPERM;
            return false;
        }
    }
    // SO_BINDTOIFINDEX needs no privilege from Linux 5.7 on, as long as the socket is not tied to a
    // device yet; before, it needs CAP_NET_RAW.
    return SetIntOption(m_fd, SOL_SOCKET, SO_BINDTOIFINDEX, static_cast<int>(ifindex));
}

bool UdpSocket::EnablePacketInfo() {
    return SetIntOption(m_fd, IPPROTO_IP, IP_PKTINFO, 1);
}

BindResult UdpSocket::Bind(Endpoint local) {
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return BindResult::Bound;
    return errno == EADDRINUSE ? BindResult::InUse : BindResult::Failed;
}

std::uint16_t UdpSocket::LocalPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

void UdpSocket::SetSendSource(unsigned ifindex, std::uint32_t addr) {
    m_sendIfIndex = ifindex;
    m_sendSource = addr;
}

long UdpSocket::SendTo(std::span<const std::uint8_t> bytes, Endpoint to) {
    const sockaddr_in sa = ToSockaddr(to);
    if (m_sendIfIndex == 0)
        return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa),
                        sizeof sa);
    // The source follows the bind address, and a wildcard bind would give the interface's primary
    // address: IP_PKTINFO names the interface and the source for this datagram.
    iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) unsigned char control[kControlSize] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_in*>(&sa);
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = IPPROTO_IP;
    cmsg->cmsg_type = IP_PKTINFO;
    cmsg->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(m_sendIfIndex);
    info.ipi_spec_dst.s_addr = m_sendSource;
    std::memcpy(CMSG_DATA(cmsg), &info, sizeof info);
    return ::sendmsg(m_fd, &msg, 0);
}

ReceiveResult UdpSocket::Receive(std::span<std::uint8_t> buffer, std::size_t& received, Arrival& arrival) {
    received = 0;
    arrival = Arrival{};
    sockaddr_in from{};
    iovec iov{buffer.data(), buffer.size()};
    alignas(cmsghdr) unsigned char control[kControlSize] = {};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(m_fd, &msg, 0);
    if (n < 0)
        return FailureOf(errno);
    // A wake-up after shutdown carries no sender; an empty datagram from the network always has one.
    if (n == 0 && msg.msg_namelen == 0)
        return ReceiveResult::Woken;
    arrival = ArrivalOf(from, msg);
    // The kernel drops the tail of a datagram that does not fit and says so in MSG_TRUNC.
    if ((msg.msg_flags & MSG_TRUNC) != 0) {
        errno = EMSGSIZE;
        return ReceiveResult::Truncated;
    }
    received = static_cast<std::size_t>(n);
    return ReceiveResult::Datagram;
}

ReceiveResult UdpSocket::Receive(DatagramBatch& batch) {
    DatagramBatch::Storage& s = *batch.m_storage;
    const std::size_t count = s.headers.size();
    // Clear what the last batch wrote, so that every buffer reads as zero past its datagram.
    for (std::size_t i = 0; i < batch.m_size; ++i)
        std::memset(s.bytes.data() + i * s.capacity, 0, s.used[i]);
    batch.m_size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        s.iov[i] = iovec{s.bytes.data() + i * s.capacity, s.capacity};
        s.from[i] = sockaddr_in{};
        s.control[i].fill(0);
        msghdr& msg = s.headers[i].msg_hdr;
        msg = msghdr{};
        msg.msg_name = &s.from[i];
        msg.msg_namelen = sizeof s.from[i];
        msg.msg_iov = &s.iov[i];
        msg.msg_iovlen = 1;
        msg.msg_control = s.control[i].data();
        msg.msg_controllen = kControlSize;
        s.headers[i].msg_len = 0;
    }
    // MSG_WAITFORONE: block for the first datagram only, then take what is already queued.
    const int n = ::recvmmsg(m_fd, s.headers.data(), static_cast<unsigned>(count), MSG_WAITFORONE, nullptr);
    if (n < 0)
        return FailureOf(errno);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const msghdr& msg = s.headers[i].msg_hdr;
        const std::size_t length = s.headers[i].msg_len;
        // A wake-up after shutdown carries no sender; every datagram after it is one too.
        if (length == 0 && msg.msg_namelen == 0)
            break;
        DatagramBatch::Entry& e = s.entries[batch.m_size];
        e.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
        const std::size_t kept = e.truncated ? s.capacity : length;
        s.used[batch.m_size] = kept;
        e.bytes = std::span<const std::uint8_t>(s.bytes.data() + i * s.capacity, kept);
        e.arrival = ArrivalOf(s.from[i], msg);
        ++batch.m_size;
    }
    return batch.m_size == 0 ? ReceiveResult::Woken : ReceiveResult::Datagram;
}

bool UdpSocket::ShutdownRead() {
    // On an unconnected datagram socket this reports ENOTCONN, yet it still wakes a blocked
    // receive, which then returns 0.
    return ::shutdown(m_fd, SHUT_RD) == 0;
}

int UdpSocket::LastError() {
    return errno;
}

} // namespace net
