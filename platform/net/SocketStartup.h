#pragma once

#include <functional>

namespace net {

// Checks that the host offers IPv4 datagram sockets (creates one and closes it; nothing is sent).
// False when it does not: the program cannot search at all.
bool StartSockets();

// Tests install a hook that answers for the host (false: no sockets); an empty hook restores the
// real check. Returns the hook it replaces.
using SocketStartupHook = std::function<bool()>;
SocketStartupHook SetSocketStartupHook(SocketStartupHook hook);

} // namespace net
