#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>

#include "platform/net/UdpSocket.h"

// Pairs the two copies of one reply that reach a slot both ways, through its UDP socket and through
// its packet socket. The n-th copy of a source's bytes one way pairs with the n-th copy of the same
// bytes the other way, however far one receiver runs behind the other: a copy with no partner waiting
// is the first of its transmission and is handed on, its partner is dropped when it comes. Where one
// way gets nothing (a reverse-path filter, a firewall), every copy the other way is handed on.
// Safe to call from both receivers of a slot.
class ReplyPairing {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Way { Udp, Packet };

    // A copy's identity: its source and its bytes.
    static std::uint64_t Digest(const net::Endpoint& from, std::span<const std::uint8_t> payload);

    // True when this copy is the partner of one that came the other way (drop it).
    bool SecondCopy(Way way, std::uint64_t digest, Clock::time_point now = Clock::now());

    // Copies still waiting for a partner.
    std::size_t Waiting() const;
    // Forgets every copy that waits for a partner.
    void Reset();

    // Both receivers keep up to 4096 datagrams queued, so no copy waits behind more than that many
    // others; a copy whose partner has not come within kForget never gets one.
    static constexpr std::size_t kMaxWaiting = 16384;
    static constexpr auto kForget = std::chrono::seconds(2);

  private:
    struct Balance {
        int udpAhead = 0; // copies that came by UDP minus those that came by the packet socket
        Clock::time_point last;
    };
    void Forget(Clock::time_point now);

    mutable std::mutex m_mutex;
    std::unordered_map<std::uint64_t, Balance> m_balances;
    std::deque<std::pair<std::uint64_t, Clock::time_point>> m_touched; // oldest first
};
