#include "scan/ArpProbe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "recvhelper/PacketSockets.h"

namespace scan {
namespace {

// Three probes spread over the wait, as address-conflict detection sends them, only faster: the
// answer of a host on the link comes within milliseconds.
constexpr int kProbes = 3;
// Room for an ARP packet and its link padding; anything longer is cut and still parsed by its head.
constexpr std::size_t kReadSize = 64;

// The Ethernet address of interfaceName, read without privilege.
std::optional<net::MacAddress> LinkAddress(const std::string& interfaceName) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<net::MacAddress> mac;
    for (const ifaddrs* a = list; a != nullptr && !mac; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || a->ifa_name == nullptr ||
            interfaceName != a->ifa_name)
            continue;
        sockaddr_ll link{};
        std::memcpy(&link, a->ifa_addr, sizeof link);
        if (link.sll_halen != ETH_ALEN)
            continue;
        net::MacAddress m{};
        std::copy_n(std::begin(link.sll_addr), ETH_ALEN, m.begin());
        if (std::any_of(m.begin(), m.end(), [](std::uint8_t b) { return b != 0; }))
            mac = m;
    }
    freeifaddrs(list);
    return mac;
}

} // namespace

ArpProbe::ArpProbe(int fd, unsigned ifindex, const net::MacAddress& mac)
    : m_fd(fd), m_ifindex(ifindex), m_mac(mac) {}

ArpProbe::~ArpProbe() {
    close(m_fd);
}

std::unique_ptr<ArpProbe> ArpProbe::Open(const std::string& interfaceName) {
    const unsigned ifindex = if_nametoindex(interfaceName.c_str());
    const std::optional<net::MacAddress> mac = LinkAddress(interfaceName);
    if (ifindex == 0 || !mac)
        return nullptr;
    recvhelper::PacketSocketRequest request;
    request.ifindex = ifindex;
    request.arp = true;
    const std::vector<int> fds = recvhelper::OpenPacketSockets({request}, recvhelper::DefaultHelperPath());
    if (fds.size() != 1 || fds[0] < 0)
        return nullptr;
    return std::unique_ptr<ArpProbe>(new ArpProbe(fds[0], ifindex, *mac));
}

void ArpProbe::SendProbe(std::uint32_t target) const {
    const auto probe = net::BuildArpProbe(m_mac, target);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = static_cast<int>(m_ifindex);
    to.sll_halen = ETH_ALEN;
    std::fill_n(std::begin(to.sll_addr), ETH_ALEN, std::uint8_t{0xFF}); // to every host on the link
    sendto(m_fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool ArpProbe::Taken(std::uint32_t target, std::chrono::milliseconds wait) const {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + wait;
    int sent = 0;
    std::array<std::uint8_t, kReadSize> buffer{};
    while (true) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        // Probe k goes out at k/kProbes of the wait.
        if (sent < kProbes && now >= start + wait * sent / kProbes) {
            SendProbe(target);
            ++sent;
        }
        const auto nextProbe = sent < kProbes ? start + wait * sent / kProbes : deadline;
        const auto until = std::min(nextProbe, deadline);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0)
            continue;
        // Outside input: read at most the buffer, parse only what arrived.
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0)
            continue;
        const auto packet =
            net::ParseArpPacket(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        if (packet && net::ArpShowsConflict(*packet, target, m_mac))
            return true;
    }
}

} // namespace scan
