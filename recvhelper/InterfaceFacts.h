#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/ArpPacket.h"

namespace recvhelper {

// What the helper checks a request against, read without privilege (getifaddrs).
struct InterfaceFacts {
    std::string name;
    bool up = false;
    std::optional<net::MacAddress> mac; // an Ethernet address that is not all zero
    // The interface's IPv4 addresses with their masks, network byte order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> networks;
};

// nullopt where no interface has that index.
std::optional<InterfaceFacts> ReadInterface(unsigned ifindex);

// True when address lies inside one of facts' networks and is neither that network's own address nor
// its broadcast address (on networks of more than two addresses).
bool InsideNetworks(const InterfaceFacts& facts, std::uint32_t address);

} // namespace recvhelper
