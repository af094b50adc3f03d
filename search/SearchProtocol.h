#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/UdpSocket.h"
#include "search/SlotTraffic.h"

class SearcherEngine;

// The receivers' buffer: a longer datagram is dropped, and bytes past a shorter one read as zero. It
// holds a whole DH reply or set request (static_assert in DhCodec.h) and a whole MO_I reply.
inline constexpr std::size_t kReceiveSize = 1400;

// What sets one discovery protocol apart inside the shared searcher engine.
struct SearchProtocol {
    std::uint16_t port; // destination port of every packet the searcher sends
    std::span<const std::uint8_t> searchRequest;
    // A burst on a searcher without addresses: false at once (DH), or both passes with their
    // pauses and true (MO_I).
    bool searchFailsWithoutAddress;
    // Applies the protocol's check to one received datagram of slot that came from `from`, on that
    // slot's receiver thread. The datagram lies at the start of a zero-filled receive buffer.
    // Returns what it was.
    DatagramKind (*handleDatagram)(SearcherEngine& searcher, std::span<const std::uint8_t> datagram, int slot,
                                   const net::Endpoint& from);
    // The receivers' buffer for this protocol: a longer datagram is dropped.
    std::size_t receiveSize = kReceiveSize;
    // Where searches go (network order): 0 for 255.255.255.255.
    std::uint32_t searchAddress = 0;
    // When set, each search send on a slot builds its request anew (searchRequest is then unused).
    std::vector<std::uint8_t> (*freshRequest)(SearcherEngine& searcher, int slot) = nullptr;
};
