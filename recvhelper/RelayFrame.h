#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace recvhelper {

// What the receive helper sends back on the Unix socket (SOCK_SEQPACKET: one frame a message). Both
// ends run on the same host: numbers in host order, addresses in network order as sockets hold them.
//   Ready    'R', then one byte per requested socket: 1 relayed from now on, 0 not
//   Refused  'E', then the reason as text; the helper then exits with status 2
//   Datagram 'D', a DatagramHeader, then the payload cut at kRelayedPayloadMax
//   Probed   'P', then one ProbeAnswer per address asked, in request order
enum class FrameType : std::uint8_t { Ready = 'R', Refused = 'E', Datagram = 'D', Probed = 'P' };

// A UDP payload longer than this reaches the caller as its head, with its full length. Room for the
// largest UDP payload IPv4 can carry, for datagrams put together from fragments (a WS-Discovery
// answer is often 1.2 to 3 KB); a frame stays within the relay socket's send buffer.
inline constexpr std::size_t kRelayedPayloadMax = 65535 - 20 - 8;

struct RelayedDatagram {
    std::uint8_t slot = 0;
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::uint32_t length = 0; // the payload's full length; payload holds at most kRelayedPayloadMax
    std::span<const std::uint8_t> payload;
};

struct ProbeAnswer {
    std::uint32_t address = 0;
    bool claimed = false;
    std::array<std::uint8_t, 6> claimedBy{}; // the hardware address that claimed it
};

inline constexpr std::size_t kDatagramHeaderSize = 20;
inline constexpr std::size_t kProbeAnswerSize = 11;
inline constexpr std::size_t kMaxFrameSize = 1 + kDatagramHeaderSize + kRelayedPayloadMax;

std::vector<std::uint8_t> ReadyFrame(const std::vector<bool>& relayed);
std::vector<std::uint8_t> RefusedFrame(const std::string& reason);
std::vector<std::uint8_t> ProbedFrame(const std::vector<ProbeAnswer>& answers);
// Writes a datagram frame into out (at least kMaxFrameSize bytes); its size.
std::size_t WriteDatagramFrame(const RelayedDatagram& datagram, std::span<std::uint8_t> out);

// Readers: nullopt for a frame of another type or a wrong length. The datagram's payload points into
// frame.
std::optional<std::vector<bool>> ReadReadyFrame(std::span<const std::uint8_t> frame, std::size_t count);
std::optional<std::string> ReadRefusedFrame(std::span<const std::uint8_t> frame);
std::optional<std::vector<ProbeAnswer>> ReadProbedFrame(std::span<const std::uint8_t> frame,
                                                        std::size_t count);
std::optional<RelayedDatagram> ReadDatagramFrame(std::span<const std::uint8_t> frame);

} // namespace recvhelper
