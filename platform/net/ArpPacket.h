#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace net {

using MacAddress = std::array<std::uint8_t, 6>;

// An ARP packet for IPv4 over Ethernet as a packet socket (SOCK_DGRAM) gives and takes it: no link
// header, 28 bytes, numbers big-endian. Addresses are kept in network byte order, as the interface
// table holds them.
struct ArpPacket {
    std::uint16_t operation = 0;
    MacAddress senderMac{};
    std::uint32_t senderIp = 0;
    MacAddress targetMac{};
    std::uint32_t targetIp = 0;
};

inline constexpr std::size_t kArpPacketSize = 28;
inline constexpr std::uint16_t kArpRequest = 1;
inline constexpr std::uint16_t kArpReply = 2;

// An address-conflict probe: a request from senderMac with sender address 0.0.0.0 (so that no host
// takes it into its neighbour table) asking who holds target.
std::array<std::uint8_t, kArpPacketSize> BuildArpProbe(const MacAddress& senderMac, std::uint32_t target);

// The packet in bytes, or nullopt for anything shorter than 28 bytes, not Ethernet and IPv4
// (hardware type 1, protocol 0x0800, lengths 6 and 4), or neither a request nor a reply. Bytes past
// the 28 (link padding) are not read.
std::optional<ArpPacket> ParseArpPacket(std::span<const std::uint8_t> bytes);

// True when packet, seen while probing for target from ownMac, shows another host holding target (it
// sends with target as its own address, request or reply) or probing for it at the same time (a
// request with sender address 0.0.0.0 asking for target).
bool ArpShowsConflict(const ArpPacket& packet, std::uint32_t target, const MacAddress& ownMac);

} // namespace net
