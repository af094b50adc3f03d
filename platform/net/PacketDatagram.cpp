/*
 * Validates IPv4/UDP packets read from a packet socket and exposes their addresses, ports and
 * payload. ParsePacketDatagram checks each length against the bytes actually present before
 * reading a field, rejects fragments and non-UDP packets, and verifies the IPv4 header with
 * Ipv4HeaderChecksum, which reassembly also uses to stamp rebuilt headers.
 */
#include "platform/net/PacketDatagram.h"

#include <cstddef>
#include <cstring>

#include "platform/net/NetworkOrder.h"

namespace net {
namespace {

constexpr std::size_t kIpv4MinHeader = 20;
constexpr std::size_t kUdpHeader = 8;
constexpr std::uint8_t kIpv4Version = 4;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::uint16_t kMoreFragments = 0x2000;
constexpr std::uint16_t kFragmentOffsetMask = 0x1fff;

std::uint32_t Raw32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.subspan(at, sizeof value).data(), sizeof value);
    return value;
}

} // namespace

std::uint16_t Ipv4HeaderChecksum(std::span<const std::uint8_t> header) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < header.size(); i += 2)
        sum += ReadBe16(header, i);
    while ((sum >> 16) != 0)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::optional<PacketDatagram> ParsePacketDatagram(std::span<const std::uint8_t> packet) {
    if (packet.size() < kIpv4MinHeader)
        return std::nullopt;
    if ((packet[0] >> 4) != kIpv4Version)
        return std::nullopt;
    const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (headerLength < kIpv4MinHeader || headerLength > packet.size())
        return std::nullopt;
    const std::size_t totalLength = ReadBe16(packet, 2);
    // The total length must cover the IP header and at least a full UDP header, and may not pass
    // the bytes received.
    if (totalLength < headerLength + kUdpHeader || totalLength > packet.size())
        return std::nullopt;
    const std::uint16_t fragment = ReadBe16(packet, 6);
    // Fragments are handed over only after reassembly has rebuilt them as whole packets.
    if ((fragment & (kMoreFragments | kFragmentOffsetMask)) != 0)
        return std::nullopt;
    if (packet[9] != kProtocolUdp)
        return std::nullopt;
    if (Ipv4HeaderChecksum(packet.first(headerLength)) != 0)
        return std::nullopt;

    // Cut at the total length so link padding is never read as UDP data.
    const std::span<const std::uint8_t> ip = packet.first(totalLength);
    const std::span<const std::uint8_t> udp = ip.subspan(headerLength);
    const std::size_t udpLength = ReadBe16(udp, 4);
    if (udpLength < kUdpHeader || udpLength > udp.size())
        return std::nullopt;

    PacketDatagram d;
    d.source = Raw32(packet, 12);
    d.destination = Raw32(packet, 16);
    d.sourcePort = ReadBe16(udp, 0);
    d.destinationPort = ReadBe16(udp, 2);
    // The payload points into the caller's packet, so it lives only as long as that buffer.
    d.payload = udp.subspan(kUdpHeader, udpLength - kUdpHeader);
    return d;
}

} // namespace net
