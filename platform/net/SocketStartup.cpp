/*
 * Reports whether IPv4 datagram sockets can be made: an installed hook answers under a mutex,
 * otherwise one socket is opened and closed at once.
 */
#include "platform/net/SocketStartup.h"

#include <mutex>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

std::mutex g_hookMutex;
SocketStartupHook g_hook;

} // namespace

SocketStartupHook SetSocketStartupHook(SocketStartupHook hook) {
    const std::lock_guard lock(g_hookMutex);
    return std::exchange(g_hook, std::move(hook));
}

bool StartSockets() {
    {
        // The hook runs with the mutex held, so replacing it waits until it returns.
        const std::lock_guard lock(g_hookMutex);
        if (g_hook)
            return g_hook();
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace net
