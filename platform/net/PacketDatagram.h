#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace net {

// One UDP datagram as a packet socket (AF_PACKET, SOCK_DGRAM) hands it over: the IPv4 packet
// without the link header, possibly followed by link padding. Addresses in network byte order, ports
// in host order; payload points into the packet given to ParsePacketDatagram.
struct PacketDatagram {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::span<const std::uint8_t> payload;
};

// Reads an IPv4/UDP packet from outside, never past packet: IPv4 with a correct header checksum and a
// header length within the packet (options are skipped), total length within the packet (padding
// after it ignored), not a fragment, UDP, and a UDP length that fits the IP payload. nullopt for
// anything else. The UDP checksum is not checked: packets from the local host or a veth carry it
// unfinished (checksum offload).
std::optional<PacketDatagram> ParsePacketDatagram(std::span<const std::uint8_t> packet);

// The internet checksum over an IPv4 header: 0 when the header's own checksum field is right; with
// that field zero, the value to put there.
std::uint16_t Ipv4HeaderChecksum(std::span<const std::uint8_t> header);

} // namespace net
