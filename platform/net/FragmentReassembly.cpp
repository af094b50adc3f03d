/*
 * Puts IPv4 fragments taken from raw packets back into whole datagrams. Add validates each
 * fragment's header and finds or opens the entry for its key of source, destination,
 * identification and protocol. It refuses a fragment of bad shape or one that overlaps held bytes,
 * copies the payload in at its offset and records the piece, then asks Finish whether the entry is
 * whole. Finish builds the completed packet into m_completed and removes the entry. Expire runs at
 * the start of every Add, so entries age out only while packets keep arriving.
 */
#include "platform/net/FragmentReassembly.h"

#include <algorithm>
#include <cstring>

#include "platform/net/NetworkOrder.h"
#include "platform/net/PacketDatagram.h"

namespace net {
namespace {

constexpr std::size_t kIpv4MinHeader = 20;
constexpr std::uint8_t kIpv4Version = 4;
constexpr std::uint16_t kMoreFragments = 0x2000;
constexpr std::uint16_t kFragmentOffsetMask = 0x1fff;
constexpr std::size_t kFragmentUnit = 8;
constexpr std::size_t kMaxPayload = FragmentReassembly::kMaxPacket - kIpv4MinHeader;

// Copies the four bytes in memory order without swapping, so an address stays in network byte
// order and can be compared directly with other raw addresses.
std::uint32_t Raw32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.subspan(at, sizeof value).data(), sizeof value);
    return value;
}

} // namespace

void FragmentReassembly::Expire(Clock::time_point now) {
    // An entry begun at t is gone for any now at or past t + 2000 ms; the time of its first
    // fragment counts, not its latest.
    std::erase_if(m_entries, [now](const Entry& e) { return now - e.started >= kLifetime; });
}

FragmentReassembly::Result FragmentReassembly::Add(std::span<const std::uint8_t> packet,
                                                   Clock::time_point now) {
    Expire(now);
    if (packet.size() < kIpv4MinHeader || (packet[0] >> 4) != kIpv4Version)
        return Result::NotFragment;
    const std::uint16_t fragment = ReadBe16(packet, 6);
    // Neither More Fragments nor an offset: the packet is whole. The Don't Fragment bit is outside
    // the mask and so does not matter here.
    if ((fragment & (kMoreFragments | kFragmentOffsetMask)) == 0)
        return Result::NotFragment;
    const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    const std::size_t totalLength = ReadBe16(packet, 2);
    // Checked before any offset is used, so every later copy stays inside packet up to totalLength
    // and trailing link padding is never taken as payload.
    if (headerLength < kIpv4MinHeader || totalLength < headerLength || totalLength > packet.size() ||
        Ipv4HeaderChecksum(packet.first(headerLength)) != 0)
        return Result::Refused;

    // The offset field counts 8-byte units: a field of 185 gives begin 1480.
    const std::size_t begin = static_cast<std::size_t>(fragment & kFragmentOffsetMask) * kFragmentUnit;
    const std::size_t end = begin + (totalLength - headerLength);
    const bool last = (fragment & kMoreFragments) == 0;
    const std::uint32_t source = Raw32(packet, 12);
    const std::uint32_t destination = Raw32(packet, 16);
    const std::uint16_t id = ReadBe16(packet, 4);
    const std::uint8_t protocol = packet[9];

    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.source == source && e.destination == destination && e.id == id && e.protocol == protocol;
    });
    // Every fragment but the last carries a multiple of 8 bytes, and none may reach past what the
    // total length field can state.
    const bool misshapen = end == begin || end > kMaxPayload || (!last && (end - begin) % kFragmentUnit != 0);
    if (misshapen) {
        if (it != m_entries.end())
            m_entries.erase(it);
        return Result::Refused;
    }
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxInProgress)
            m_entries.erase(m_entries.begin()); // the oldest: entries are kept in order of arrival
        Entry& e = m_entries.emplace_back();
        e.source = source;
        e.destination = destination;
        e.id = id;
        e.protocol = protocol;
        e.started = now;
        // Found again from end() because emplace_back may have moved the vector's storage.
        it = m_entries.end() - 1;
    }
    Entry& e = *it;
    for (const auto& [b, en] : e.pieces) {
        if (b == begin && en == end)
            return Result::Kept; // the same fragment again
        // Half-open ranges overlap when each begins before the other ends: [0,8) and [8,16) do
        // not.
        if (begin < en && b < end) {
            m_entries.erase(it);
            return Result::Refused;
        }
    }
    // A last fragment is refused if a last one came already or any held piece reaches past its
    // end; once the end is known, no later piece may pass it.
    if (e.pieces.size() >= kMaxFragments ||
        (last && (e.lastSeen || std::any_of(e.pieces.begin(), e.pieces.end(),
                                            [end](const auto& p) { return p.second > end; }))) ||
        (e.lastSeen && end > e.total)) {
        m_entries.erase(it);
        return Result::Refused;
    }
    if (last) {
        e.lastSeen = true;
        e.total = end;
    }
    if (begin == 0)
        e.firstHeader.assign(packet.begin(), packet.begin() + kIpv4MinHeader);
    if (e.payload.size() < end)
        e.payload.resize(end);
    std::copy(packet.begin() + static_cast<std::ptrdiff_t>(headerLength),
              packet.begin() + static_cast<std::ptrdiff_t>(totalLength),
              e.payload.begin() + static_cast<std::ptrdiff_t>(begin));
    e.pieces.emplace_back(begin, end);
    // An index, not the iterator, because Finish erases the entry it completes.
    return Finish(static_cast<std::size_t>(it - m_entries.begin()));
}

FragmentReassembly::Result FragmentReassembly::Finish(std::size_t index) {
    Entry& e = m_entries[index];
    if (!e.lastSeen || e.firstHeader.empty())
        return Result::Kept;
    // The pieces never overlap and none passes the end: they cover the datagram when their sizes add
    // up to it.
    std::size_t held = 0;
    for (const auto& [b, en] : e.pieces)
        held += en - b;
    // Example: pieces [0,1480) and [1480,2000) with total 2000 hold 1480 + 520 = 2000, so the
    // datagram is complete and its total length becomes 2020.
    if (held != e.total)
        return Result::Kept;
    m_completed.assign(e.firstHeader.begin(), e.firstHeader.end());
    // Version 4 and a header length of five 32-bit words, matching the 20 bytes kept.
    m_completed[0] = (kIpv4Version << 4) | (kIpv4MinHeader / 4);
    WriteBe16(m_completed.data() + 2, static_cast<std::uint16_t>(kIpv4MinHeader + e.total));
    // Clears every flag and the offset, so the result no longer reads as a fragment.
    WriteBe16(m_completed.data() + 6, 0);
    // The checksum field must be zero while the sum is taken, so the result is the value to store.
    WriteBe16(m_completed.data() + 10, 0);
    WriteBe16(m_completed.data() + 10, Ipv4HeaderChecksum(m_completed));
    m_completed.insert(m_completed.end(), e.payload.begin(),
                       e.payload.begin() + static_cast<std::ptrdiff_t>(e.total));
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return Result::Complete;
}

} // namespace net
