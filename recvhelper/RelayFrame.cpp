/*
 * Builds and reads the frames the receive helper sends back on its Unix socket. Each writer lays
 * out its fields after a leading type byte, and each reader checks that byte and the frame's
 * length before copying the fields back out. Numbers are copied byte for byte in host order, which
 * both ends share because they run on one host. A datagram frame is written into the caller's
 * buffer rather than a new vector. The payload span a reader returns points into the frame it was
 * given, so that frame must outlive the datagram.
 */
#include "recvhelper/RelayFrame.h"

#include <algorithm>
#include <cstring>

namespace recvhelper {
namespace {

// Offsets within a datagram frame's header (after the type byte).
constexpr std::size_t kSlotAt = 0;
// Datagram header layout: slot at byte 0, source port 2..3, destination port 4..5, source address
// 8..11, destination 12..15, full length 16..19, filling kDatagramHeaderSize's 20 bytes. Bytes 1,
// 6 and 7 are padding.
constexpr std::size_t kSourcePortAt = 2;
constexpr std::size_t kDestinationPortAt = 4;
constexpr std::size_t kSourceAt = 8;
constexpr std::size_t kDestinationAt = 12;
constexpr std::size_t kLengthAt = 16;
// Within a probe answer.
constexpr std::size_t kClaimedAt = 4;
constexpr std::size_t kMacAt = 5;
// RefusedFrame cuts reasons to this length and ReadRefusedFrame rejects longer frames, so the
// writer never produces a frame the reader refuses.
constexpr std::size_t kMaxReasonBytes = 512;

// Put and Get go through memcpy, so fields at unaligned offsets inside byte buffers can be read
// and written without alignment or aliasing problems.
template <class T> void Put(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <class T> T Get(const std::uint8_t* at) {
    T value{};
    std::memcpy(&value, at, sizeof value);
    return value;
}

// An empty frame never matches, so a reader may index frame[0] only after this check passes.
bool Is(std::span<const std::uint8_t> frame, FrameType type) {
    return !frame.empty() && frame[0] == static_cast<std::uint8_t>(type);
}

} // namespace

// One byte per request, in order: {true, false, true} gives 'R', 1, 0, 1.
std::vector<std::uint8_t> ReadyFrame(const std::vector<bool>& relayed) {
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(FrameType::Ready)};
    for (const bool r : relayed)
        frame.push_back(r ? 1 : 0);
    return frame;
}

// A reason longer than 512 bytes is cut to its first 512, so the frame is at most 513 bytes.
std::vector<std::uint8_t> RefusedFrame(const std::string& reason) {
    const std::size_t kept = std::min(reason.size(), kMaxReasonBytes);
    std::vector<std::uint8_t> frame(1 + kept);
    frame[0] = static_cast<std::uint8_t>(FrameType::Refused);
    std::copy_n(reason.begin(), kept, frame.begin() + 1);
    return frame;
}

// Answer i starts at byte 1 + i * 11, so the third answer starts at byte 23. The address is copied
// as stored, in network order.
std::vector<std::uint8_t> ProbedFrame(const std::vector<ProbeAnswer>& answers) {
    std::vector<std::uint8_t> frame(1 + answers.size() * kProbeAnswerSize);
    frame[0] = static_cast<std::uint8_t>(FrameType::Probed);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        std::uint8_t* at = frame.data() + 1 + i * kProbeAnswerSize;
        Put(at, answers[i].address);
        at[kClaimedAt] = answers[i].claimed ? 1 : 0;
        std::copy(answers[i].claimedBy.begin(), answers[i].claimedBy.end(), at + kMacAt);
    }
    return frame;
}

// Returns 0 when out cannot hold the type byte, the header and the kept payload. A 100-byte
// payload returns 1 + 20 + 100 = 121. A longer payload than kRelayedPayloadMax is cut to its head,
// while length keeps the full size.
std::size_t WriteDatagramFrame(const RelayedDatagram& datagram, std::span<std::uint8_t> out) {
    const std::size_t kept = std::min(datagram.payload.size(), kRelayedPayloadMax);
    if (out.size() < 1 + kDatagramHeaderSize + kept)
        return 0;
    // Zeroing first clears padding bytes 1, 6 and 7, so no earlier buffer content is sent in them.
    std::fill_n(out.begin(), 1 + kDatagramHeaderSize, std::uint8_t{0});
    out[0] = static_cast<std::uint8_t>(FrameType::Datagram);
    std::uint8_t* header = out.data() + 1;
    header[kSlotAt] = datagram.slot;
    Put(header + kSourcePortAt, datagram.sourcePort);
    Put(header + kDestinationPortAt, datagram.destinationPort);
    Put(header + kSourceAt, datagram.source);
    Put(header + kDestinationAt, datagram.destination);
    Put(header + kLengthAt, datagram.length);
    std::copy_n(datagram.payload.begin(), kept, out.begin() + 1 + kDatagramHeaderSize);
    return 1 + kDatagramHeaderSize + kept;
}

// The frame must hold exactly count flag bytes, each 0 or 1; any other byte rejects the whole
// frame.
std::optional<std::vector<bool>> ReadReadyFrame(std::span<const std::uint8_t> frame, std::size_t count) {
    if (!Is(frame, FrameType::Ready) || frame.size() != 1 + count)
        return std::nullopt;
    std::vector<bool> relayed;
    for (std::size_t i = 0; i < count; ++i) {
        if (frame[1 + i] > 1)
            return std::nullopt;
        relayed.push_back(frame[1 + i] == 1);
    }
    return relayed;
}

// Only an upper bound is checked, so a frame holding just the type byte yields an empty reason.
std::optional<std::string> ReadRefusedFrame(std::span<const std::uint8_t> frame) {
    if (!Is(frame, FrameType::Refused) || frame.size() > 1 + kMaxReasonBytes)
        return std::nullopt;
    return std::string(frame.begin() + 1, frame.end());
}

std::optional<std::vector<ProbeAnswer>> ReadProbedFrame(std::span<const std::uint8_t> frame,
                                                        std::size_t count) {
    // The length must match count exactly, so an answer for more or fewer addresses than asked is
    // rejected.
    if (!Is(frame, FrameType::Probed) || frame.size() != 1 + count * kProbeAnswerSize)
        return std::nullopt;
    std::vector<ProbeAnswer> answers(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* at = frame.data() + 1 + i * kProbeAnswerSize;
        answers[i].address = Get<std::uint32_t>(at);
        answers[i].claimed = at[kClaimedAt] != 0;
        std::copy_n(at + kMacAt, answers[i].claimedBy.size(), answers[i].claimedBy.begin());
    }
    return answers;
}

std::optional<RelayedDatagram> ReadDatagramFrame(std::span<const std::uint8_t> frame) {
    if (!Is(frame, FrameType::Datagram) || frame.size() < 1 + kDatagramHeaderSize)
        return std::nullopt;
    const std::uint8_t* header = frame.data() + 1;
    RelayedDatagram d;
    d.slot = header[kSlotAt];
    d.sourcePort = Get<std::uint16_t>(header + kSourcePortAt);
    d.destinationPort = Get<std::uint16_t>(header + kDestinationPortAt);
    d.source = Get<std::uint32_t>(header + kSourceAt);
    d.destination = Get<std::uint32_t>(header + kDestinationAt);
    d.length = Get<std::uint32_t>(header + kLengthAt);
    d.payload = frame.subspan(1 + kDatagramHeaderSize);
    // The payload is the whole datagram, or its head when the datagram was longer.
    const bool sound = d.payload.size() > kRelayedPayloadMax ? false
                       : d.length > kRelayedPayloadMax       ? d.payload.size() == kRelayedPayloadMax
                                                             : d.payload.size() == d.length;
    // A 1200-byte length with a 1200-byte payload is sound. A 70000-byte length needs exactly
    // 65507 payload bytes. A 100-byte length with 99 bytes is rejected.
    if (!sound)
        return std::nullopt;
    return d;
}

} // namespace recvhelper
