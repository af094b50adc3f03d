#pragma once

#include <cstdint>
#include <vector>

namespace recvhelper {

// The receive helper's answer over a Unix socket: one byte per requested socket (1 opened, 0 not)
// and, as SCM_RIGHTS, the opened descriptors in request order. At most kMaxSockets.
inline constexpr std::size_t kMaxSockets = 8;

// Sends opened (-1 where a socket could not be opened) over unixFd. False when it cannot be sent.
bool SendDescriptors(int unixFd, const std::vector<int>& opened);

// Receives the answer for count requests: a descriptor per request, -1 where none came. Descriptors
// beyond what the bytes announce are closed. Empty when nothing sound arrived.
std::vector<int> ReceiveDescriptors(int unixFd, std::size_t count);

} // namespace recvhelper
