/*
 * Gathers what can be learned about one interface without privilege and tests IPv4 addresses
 * against its networks. ReadInterface takes the name from the index, collects the matching rows of
 * the shared address table, then walks getifaddrs for the AF_PACKET entry of that name to learn
 * whether it is up and its hardware address. InsideNetworks works only on the networks gathered
 * there.
 */
#include "recvhelper/InterfaceFacts.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/net/IpAddrTable.h"

namespace recvhelper {

std::optional<InterfaceFacts> ReadInterface(unsigned ifindex) {
    InterfaceFacts facts;
    facts.name = net::InterfaceName(ifindex);
    // The name is needed later as well: getifaddrs entries are matched by name, not by index.
    if (ifindex == 0 || facts.name.empty())
        return std::nullopt;
    // The networks as the searchers see them (labelled addresses such as eth0:1 included).
    net::IpAddrTable table;
    // When the table cannot be read the list stays empty, so InsideNetworks answers false for
    // every address.
    if (net::GetIpAddrTable(table))
        for (const net::IpAddrRow& row : table.table)
            if (row.dwIndex == ifindex)
                facts.networks.emplace_back(row.dwAddr, row.dwMask);
    // Whether it is up, and its link address: the interface's own (AF_PACKET) entry.
    ifaddrs* list = nullptr;
    // A failed getifaddrs discards the networks already gathered and reports no interface.
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr || facts.name != a->ifa_name || a->ifa_addr == nullptr ||
            a->ifa_addr->sa_family != AF_PACKET)
            continue;
        facts.up = (a->ifa_flags & IFF_UP) != 0;
        sockaddr_ll link{};
        std::memcpy(&link, a->ifa_addr, sizeof link);
        net::MacAddress mac{};
        std::copy_n(std::begin(link.sll_addr), ETH_ALEN, mac.begin());
        // A hardware address not 6 bytes long or all zero leaves mac empty, and ProbeInProcess
        // then refuses to probe.
        if (link.sll_halen == ETH_ALEN &&
            std::any_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b != 0; }))
            facts.mac = mac;
    }
    freeifaddrs(list);
    return facts;
}

bool InsideNetworks(const InterfaceFacts& facts, std::uint32_t address) {
    const std::uint32_t host = ntohl(address);
    // The first network containing the address decides; later networks are not consulted.
    for (const auto& [own, maskNet] : facts.networks) {
        const std::uint32_t mask = ntohl(maskNet);
        const std::uint32_t network = ntohl(own) & mask;
        if ((host & mask) != network)
            continue;
        // A /31 or /32 has no network or broadcast address of its own.
        constexpr std::uint32_t kPointToPoint = 0xFFFFFFFEU;
        if (mask >= kPointToPoint)
            return true;
        return host != network && host != (network | ~mask);
    }
    return false;
}

} // namespace recvhelper
