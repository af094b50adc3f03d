#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recvhelper/RelayRequest.h"

namespace recvhelper {

// At most this many descriptors ride with one message: a relay request's sockets.
inline constexpr std::size_t kMaxPassedDescriptors = kMaxRelaySlots;

// Sends bytes as one message on a Unix socket, with fds beside it (SCM_RIGHTS; the sender keeps its
// own copies). False when it could not be sent whole.
bool SendWithDescriptors(int unixFd, std::span<const std::uint8_t> bytes, const std::vector<int>& fds);

// One message read from a Unix socket. The descriptors that came with it are owned here and closed
// with it unless taken.
struct ReceivedMessage {
    ReceivedMessage() = default;
    ~ReceivedMessage();
    ReceivedMessage(ReceivedMessage&& other) noexcept;
    ReceivedMessage& operator=(ReceivedMessage&& other) noexcept;
    ReceivedMessage(const ReceivedMessage&) = delete;
    ReceivedMessage& operator=(const ReceivedMessage&) = delete;

    std::vector<std::uint8_t> bytes;
    std::vector<int> fds;
    bool ended = false;     // the peer closed its end (or the socket failed): nothing was read
    bool truncated = false; // longer than asked for, or more descriptors than allowed: refuse it
};

// Reads one message of at most maxBytes with at most kMaxPassedDescriptors descriptors (received
// close-on-exec). Blocks.
ReceivedMessage ReceiveWithDescriptors(int unixFd, std::size_t maxBytes);

} // namespace recvhelper
