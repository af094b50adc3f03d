#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace recvhelper {

// What a caller asks the receive helper for, in one message on the Unix socket:
//   "relay IFINDEX [IFINDEX...]\n"  with one bound UDP socket per IFINDEX passed beside it (SCM_RIGHTS):
//                                   relay what arrives on that interface for that socket's port.
//   "probe IFINDEX WAIT_MS ADDRESS [ADDRESS...]\n"  no descriptors: address-conflict probes for each
//                                   dotted-quad ADDRESS on that interface, answered after WAIT_MS.
// Numbers are plain decimal, fields separated by one space; nothing else is accepted.
struct RelayRequest {
    enum class Kind { Relay, Probe };
    Kind kind = Kind::Relay;
    std::vector<unsigned> ifindexes;      // Relay: one per descriptor, in order
    unsigned ifindex = 0;                 // Probe
    unsigned waitMs = 0;                  // Probe
    std::vector<std::uint32_t> addresses; // Probe, network byte order
};

inline constexpr std::size_t kMaxRequestBytes = 1024;
inline constexpr std::size_t kMaxRelaySlots = 8;
inline constexpr std::size_t kMaxProbeAddresses = 64;
inline constexpr unsigned kMinProbeWaitMs = 30;
inline constexpr unsigned kMaxProbeWaitMs = 10000;

// The request in bytes (outside input: the helper is run by any local account), or nullopt with a
// reason in error: too long, an unknown word, a number out of range, too many entries, a missing or
// extra field, or anything after the final newline.
std::optional<RelayRequest> ParseRelayRequest(std::span<const std::uint8_t> bytes, std::string& error);

// The request's text as ParseRelayRequest reads it.
std::string FormatRelayRequest(const RelayRequest& request);

} // namespace recvhelper
