/*
 * Builds and reads the 28-byte ARP body for IPv4 over Ethernet, and judges whether a packet seen
 * while probing shows an address conflict. Fixed offsets locate each field. The 16-bit fields go
 * through WriteBe16 and ReadBe16, while IPv4 addresses are copied byte for byte, so they keep the
 * network order the caller uses.
 */
#include "platform/net/ArpPacket.h"

#include <algorithm>
#include <cstring>

#include "platform/net/NetworkOrder.h"

namespace net {
namespace {

constexpr std::uint16_t kHardwareEthernet = 1;
constexpr std::uint16_t kProtocolIpv4 = 0x0800;
constexpr std::uint8_t kMacLength = 6;
constexpr std::uint8_t kIpv4Length = 4;
// Offsets of the fields after the fixed 8-byte head.
constexpr std::size_t kSenderMac = 8;
constexpr std::size_t kSenderIp = 14;
constexpr std::size_t kTargetMac = 18;
constexpr std::size_t kTargetIp = 24;

} // namespace

std::array<std::uint8_t, kArpPacketSize> BuildArpProbe(const MacAddress& senderMac, std::uint32_t target) {
    std::array<std::uint8_t, kArpPacketSize> packet{};
    WriteBe16(packet.data(), kHardwareEthernet);
    WriteBe16(packet.data() + 2, kProtocolIpv4);
    packet[4] = kMacLength;
    packet[5] = kIpv4Length;
    WriteBe16(packet.data() + 6, kArpRequest);
    std::copy(senderMac.begin(), senderMac.end(), packet.begin() + kSenderMac);
    // Sender address 0.0.0.0 and target link address zero, as a probe has them.
    std::memcpy(packet.data() + kTargetIp, &target, sizeof target);
    return packet;
}

std::optional<ArpPacket> ParseArpPacket(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kArpPacketSize)
        return std::nullopt;
    if (ReadBe16(bytes, 0) != kHardwareEthernet || ReadBe16(bytes, 2) != kProtocolIpv4 ||
        bytes[4] != kMacLength || bytes[5] != kIpv4Length)
        return std::nullopt;
    ArpPacket p;
    p.operation = ReadBe16(bytes, 6);
    if (p.operation != kArpRequest && p.operation != kArpReply)
        return std::nullopt;
    std::copy_n(bytes.begin() + kSenderMac, kMacLength, p.senderMac.begin());
    std::memcpy(&p.senderIp, bytes.data() + kSenderIp, sizeof p.senderIp);
    std::copy_n(bytes.begin() + kTargetMac, kMacLength, p.targetMac.begin());
    std::memcpy(&p.targetIp, bytes.data() + kTargetIp, sizeof p.targetIp);
    return p;
}

bool ArpShowsConflict(const ArpPacket& packet, std::uint32_t target, const MacAddress& ownMac) {
    // A packet from ownMac would otherwise match the last test, since a probe carries sender 0 and
    // target target.
    if (packet.senderMac == ownMac)
        return false; // our own probe
    // Any host already using target as its own address, in a request or a reply.
    if (packet.senderIp == target)
        return true;
    // Another host probing for the same address at the same time.
    return packet.operation == kArpRequest && packet.senderIp == 0 && packet.targetIp == target;
}

} // namespace net
