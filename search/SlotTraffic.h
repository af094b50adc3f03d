#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// What one datagram that reached a slot turned out to be. The values index the counters below and
// name them in tavlin-scan's output: only append.
enum class DatagramKind : std::uint8_t {
    SearchReply,    // handed to the searcher's callback
    SetReply,       // a DH set reply (an acknowledgement or not)
    TooShort,       // empty, or shorter than the protocol's header
    TooLong,        // longer than the receive buffer
    WrongHeader,    // the protocol's magic bytes are missing
    UnknownCommand, // a command the receiver does not take
    WrongLength,    // a declared length shorter than the bytes that follow the header
    NotOurs,        // a well-formed answer to a search this searcher did not send
    Rejected,       // a message its reader refused (the protocol counts why)
};
inline constexpr std::size_t kDatagramKinds = 9;

// The stable name of a kind ("search_reply", "too_short", ...).
const char* DatagramKindName(DatagramKind kind);
// True for the kinds that are dropped as malformed.
bool IsMalformed(DatagramKind kind);

// Per slot: what reached its receivers. Written by the slot's receiver threads, read by anyone:
// each counter is atomic on its own, so a reader may see one datagram counted as arrived and not yet
// as its kind.
struct SlotTraffic {
    // Each datagram that belongs to the slot (its interface and one of its destinations), once: a
    // datagram that reaches both the UDP socket and the packet socket counts once.
    std::atomic<std::uint64_t> arrived{0};
    std::array<std::atomic<std::uint64_t>, kDatagramKinds> byKind{};

    void Count(DatagramKind kind) { byKind[static_cast<std::size_t>(kind)].fetch_add(1); }
    std::uint64_t Of(DatagramKind kind) const { return byKind[static_cast<std::size_t>(kind)].load(); }
};
