/*
 * Reads and writes MO_I datagrams at fixed byte offsets. Classify accepts a search or a
 * set-network request only when the magic, the reserved bytes, the declared length, the received
 * length and the payload checks all pass. SetChange unpacks a set-network payload into a
 * NetworkChange, and SearchReply builds the 88-byte answer from a SimCamera. The header constants
 * and the offsets in reply and setnet make up the whole layout. The helpers only copy bytes
 * between those offsets and strings. Header numbers are little-endian, while the port in both
 * payloads is big-endian.
 */
#include "tools/camsim/MoiCodec.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "tools/camsim/DottedQuad.h"

namespace camsim {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic{0x4D, 0x4F, 0x5F, 0x49}; // "MO_I", no terminator
// Header layout: magic 0..3, command 4..5, reserved 6..14, length 15..18, reserved 19..22, adding
// up to kHeaderSize 23.
constexpr std::size_t kCommandOffset = 4;
constexpr std::size_t kReservedAOffset = 6;
constexpr std::size_t kReservedAWidth = 9;
constexpr std::size_t kLengthOffset = 15;
constexpr std::size_t kReservedBOffset = 19;
constexpr std::size_t kReservedBWidth = 4;
constexpr std::array<std::uint8_t, 4> kSearchPayloadBytes{0x00, 0x00, 0x00, 0x01};

// Search reply payload, offsets from the end of the header.
namespace reply {
constexpr std::size_t kP2p = 0;
// The P2P text takes bytes 0..12 and the name 13..33, matching kP2pWidth and kNameWidth; each
// address and version after them takes four bytes.
constexpr std::size_t kName = 13;
constexpr std::size_t kIp = 34;
constexpr std::size_t kMask = 38;
constexpr std::size_t kGateway = 42;
constexpr std::size_t kDns = 46;
// 50..53 unused
constexpr std::size_t kSysVersion = 54;
constexpr std::size_t kAppVersion = 58;
// The port bytes 62 and 63 and the unused byte 64 close the 65-byte payload.
constexpr std::size_t kPort = 62;
// 64 unused
} // namespace reply

// Set-network payload, offsets from the end of the header.
namespace setnet {
constexpr std::size_t kReservedWidth = 4;
// Bytes 0..3 are reserved and must be zero, as Classify checks. The P2P, user and password texts
// follow at 13 bytes each, then four addresses, then the big-endian port at 59 and 60, ending the
// 61-byte payload.
constexpr std::size_t kP2p = 4;
constexpr std::size_t kUser = 17;
constexpr std::size_t kPassword = 30;
constexpr std::size_t kTextWidth = 13;
constexpr std::size_t kIp = 43;
constexpr std::size_t kMask = 47;
constexpr std::size_t kGateway = 51;
constexpr std::size_t kDns = 55;
constexpr std::size_t kPort = 59;
} // namespace setnet

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Low byte first: bytes 41 00 00 00 read as 65.
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Up to the first NUL, never past width bytes.
std::string Text(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = begin + static_cast<std::ptrdiff_t>(width);
    // With no NUL inside the width, the whole width becomes the text.
    return std::string(begin, std::find(begin, end, std::uint8_t{0}));
}

std::string Address(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Four raw bytes become text: 0A 00 00 05 reads as 10.0.0.5.
    return DottedQuad::Format({bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]});
}

void PutText(std::vector<std::uint8_t>& packet, std::size_t offset, std::size_t width,
             const std::string& text) {
    // A shorter text leaves the packet's zero fill after it as padding; a text of the full width
    // or longer gets no terminator.
    std::copy_n(text.begin(), std::min(width, text.size()),
                packet.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutQuad(std::vector<std::uint8_t>& packet, std::size_t offset, const std::string& text) {
    // Any text that DottedQuad rejects is written as 0.0.0.0.
    const DottedQuad::Bytes bytes = DottedQuad::Parse(text).value_or(DottedQuad::Bytes{});
    std::copy(bytes.begin(), bytes.end(), packet.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

std::optional<std::uint16_t> MoiCodec::Command(std::span<const std::uint8_t> datagram) {
    // Only the magic and the command are needed here, so six bytes suffice, fewer than a full
    // header.
    if (datagram.size() < kCommandOffset + 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(datagram[kCommandOffset] | (datagram[kCommandOffset + 1] << 8));
}

MoiCodec::Request MoiCodec::Classify(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kHeaderSize)
        return {Kind::Other, "short"};
    // The header-size check above guarantees four bytes for this comparison.
    if (!std::equal(kMagic.begin(), kMagic.end(), datagram.begin()))
        return {Kind::Other, "magic"};
    if (!AllZero(datagram.subspan(kReservedAOffset, kReservedAWidth)) ||
        !AllZero(datagram.subspan(kReservedBOffset, kReservedBWidth)))
        return {Kind::Other, "reserved"};
    // The declared length must match the payload actually received, so a padded or truncated
    // datagram is refused even when its length field is right.
    const std::uint32_t length = ReadLe32(datagram, kLengthOffset);
    const std::span<const std::uint8_t> payload = datagram.subspan(kHeaderSize);
    // Command cannot be empty here, since the datagram holds a full 23-byte header.
    switch (*Command(datagram)) {
    case kSearch:
        if (length != kSearchPayload || payload.size() != kSearchPayload)
            return {Kind::Other, "search-length"};
        if (!std::equal(kSearchPayloadBytes.begin(), kSearchPayloadBytes.end(), payload.begin()))
            return {Kind::Other, "search-payload"};
        return {Kind::Search, {}};
    case kSetNetwork:
        if (length != kSetNetworkPayload || payload.size() != kSetNetworkPayload)
            return {Kind::Other, "set-length"};
        if (!AllZero(payload.first(setnet::kReservedWidth)))
            return {Kind::Other, "set-reserved"};
        return {Kind::SetNetwork, {}};
    case kSearchReply:
        return {Kind::Other, "reply"};
    default:
        return {Kind::Other, "command"};
    }
}

NetworkChange MoiCodec::SetChange(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kHeaderSize + kSetNetworkPayload)
        throw std::invalid_argument("MO_I set-network request too short");
    // Bytes past the 61-byte payload are not read here; Classify has already refused a datagram
    // longer than 84 bytes.
    const std::span<const std::uint8_t> p = datagram.subspan(kHeaderSize, kSetNetworkPayload);
    NetworkChange change;
    change.dh = false;
    change.p2p = Text(p, setnet::kP2p, setnet::kTextWidth);
    change.p2pWidth = kP2pWidth;
    change.user = Text(p, setnet::kUser, setnet::kTextWidth);
    change.password = Text(p, setnet::kPassword, setnet::kTextWidth);
    change.ip = Address(p, setnet::kIp);
    change.mask = Address(p, setnet::kMask);
    change.gateway = Address(p, setnet::kGateway);
    change.dns = Address(p, setnet::kDns);
    // Big-endian: bytes 00 50 give port 80.
    change.port = static_cast<std::uint16_t>((p[setnet::kPort] << 8) | p[setnet::kPort + 1]); // big-endian
    return change;
}

std::vector<std::uint8_t> MoiCodec::SearchReply(const SimCamera& camera) {
    // The packet starts zero-filled, so the unused bytes 50..53 and 64 and all text padding go out
    // as zeros.
    std::vector<std::uint8_t> packet(kHeaderSize + kSearchReplyPayload, 0);
    std::copy(kMagic.begin(), kMagic.end(), packet.begin());
    packet[kCommandOffset] = kSearchReply & 0xFFU;
    packet[kCommandOffset + 1] = kSearchReply >> 8;
    // The payload length goes low byte first: 65 becomes 41 00 00 00 at offsets 15 to 18.
    for (std::size_t i = 0; i < 4; ++i)
        packet[kLengthOffset + i] = static_cast<std::uint8_t>((kSearchReplyPayload >> (8 * i)) & 0xFFU);

    const std::size_t p = kHeaderSize;
    PutText(packet, p + reply::kP2p, kP2pWidth, camera.p2p);
    PutText(packet, p + reply::kName, kNameWidth, camera.name);
    PutQuad(packet, p + reply::kIp, camera.ip);
    PutQuad(packet, p + reply::kMask, camera.mask);
    PutQuad(packet, p + reply::kGateway, camera.gateway);
    PutQuad(packet, p + reply::kDns, camera.dns);
    PutQuad(packet, p + reply::kSysVersion, camera.sysVersion);
    PutQuad(packet, p + reply::kAppVersion, camera.appVersion);
    // High byte first: port 8080 becomes 1F 90.
    packet[p + reply::kPort] = static_cast<std::uint8_t>(camera.port >> 8); // big-endian
    packet[p + reply::kPort + 1] = static_cast<std::uint8_t>(camera.port & 0xFFU);
    return packet;
}

} // namespace camsim
