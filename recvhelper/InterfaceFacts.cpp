#include "recvhelper/InterfaceFacts.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace recvhelper {

std::optional<InterfaceFacts> ReadInterface(unsigned ifindex) {
    char name[IF_NAMESIZE] = {};
    if (ifindex == 0 || if_indextoname(ifindex, name) == nullptr)
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    InterfaceFacts facts;
    facts.name = name;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr || facts.name != a->ifa_name || a->ifa_addr == nullptr)
            continue;
        facts.up = facts.up || (a->ifa_flags & IFF_UP) != 0;
        if (a->ifa_addr->sa_family == AF_INET && a->ifa_netmask != nullptr) {
            sockaddr_in address{};
            sockaddr_in mask{};
            std::memcpy(&address, a->ifa_addr, sizeof address);
            std::memcpy(&mask, a->ifa_netmask, sizeof mask);
            facts.networks.emplace_back(address.sin_addr.s_addr, mask.sin_addr.s_addr);
        } else if (a->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll link{};
            std::memcpy(&link, a->ifa_addr, sizeof link);
            net::MacAddress mac{};
            std::copy_n(std::begin(link.sll_addr), ETH_ALEN, mac.begin());
            if (link.sll_halen == ETH_ALEN && std::any_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b != 0; }))
                facts.mac = mac;
        }
    }
    freeifaddrs(list);
    return facts;
}

bool InsideNetworks(const InterfaceFacts& facts, std::uint32_t address) {
    const std::uint32_t host = ntohl(address);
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
