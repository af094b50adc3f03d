#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace net {

// Puts IPv4 fragments seen by a packet socket back together. A WS-Discovery answer is often 1.2 to
// 3 KB and leaves the camera as fragments; the kernel reassembles them only for the UDP socket, and a
// packet socket sees them one by one (exactly where the reverse-path filter or a firewall keeps the
// UDP socket from getting anything).
//
// Fragments are keyed by source, destination, identification and protocol. Bounded: at most
// kMaxInProgress datagrams at a time (a new one pushes out the oldest), each at most kMaxPacket bytes
// with its header, each forgotten kLifetime after its first fragment. A fragment that overlaps bytes
// held already (other than an exact repeat, which is ignored), lies past the end the last fragment
// set, makes the datagram too big or has more than kMaxFragments pieces drops the whole datagram. One thread
// at a time.
class FragmentReassembly {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxInProgress = 64;
    static constexpr std::size_t kMaxPacket = 65535; // an IPv4 packet's total length field
    static constexpr std::chrono::milliseconds kLifetime{2000};
    // Enough for the largest datagram cut to the smallest IPv4 MTU (576): more pieces are a flood.
    static constexpr std::size_t kMaxFragments = 128;

    enum class Result {
        NotFragment, // a whole packet (or no IPv4 at all): nothing kept
        Kept,        // a fragment held until the rest arrives (also an exact repeat)
        Complete,    // this fragment finished a datagram: Completed() holds it
        Refused,     // malformed, overlapping, too big: the datagram is dropped
    };

    // Takes one IPv4 packet (link padding after it is ignored).
    Result Add(std::span<const std::uint8_t> packet, Clock::time_point now);
    // After Complete: the whole IPv4 packet, with a 20-byte header (no options, fragment fields
    // clear, checksum set) that ParsePacketDatagram reads as any other. Valid until the next Add.
    std::span<const std::uint8_t> Completed() const { return m_completed; }
    std::size_t InProgress() const { return m_entries.size(); }

  private:
    struct Entry {
        std::uint32_t source = 0;
        std::uint32_t destination = 0;
        std::uint16_t id = 0;
        std::uint8_t protocol = 0;
        Clock::time_point started;
        std::vector<std::uint8_t> firstHeader; // the 20 fixed bytes of the header of offset 0
        std::vector<std::uint8_t> payload;     // grows to the highest end seen
        std::vector<std::pair<std::size_t, std::size_t>> pieces; // [begin, end) held
        std::size_t total = 0; // payload size, known once the last fragment came
        bool lastSeen = false;
    };

    void Expire(Clock::time_point now);
    Result Finish(std::size_t index);

    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_completed;
};

} // namespace net
