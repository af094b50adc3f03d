/*
 * Checks what a request names before the helper acts on it. The interface must exist and be up.
 * Each lent descriptor must be an unconnected IPv4 UDP socket that holds its port on that
 * interface. IsAnswerSocket checks the helper's own Unix socket. Each failing check writes its
 * reason into error.
 */
#include "recvhelper/RequestCheck.h"

#include <cstring>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace recvhelper {
namespace {

bool SocketOption(int fd, int option, int& value) {
    socklen_t length = sizeof value;
    // True only when getsockopt succeeds and fills exactly an int, so a shorter answer is never
    // taken as a value.
    return getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 && length == sizeof value;
}

} // namespace

std::optional<InterfaceFacts> UsableInterface(unsigned ifindex, std::string& error) {
    std::optional<InterfaceFacts> facts = ReadInterface(ifindex);
    if (!facts) {
        error = "no interface has index " + std::to_string(ifindex);
        return std::nullopt;
    }
    if (!facts->up) {
        error = "interface " + facts->name + " is down";
        return std::nullopt;
    }
    return facts;
}

std::optional<std::uint16_t> HeldPort(int fd, const InterfaceFacts& facts, std::string& error) {
    int domain = 0;
    int type = 0;
    int protocol = 0;
    // Domain, type and protocol must all match, so an IPv6 UDP socket or a raw socket fails here.
    if (!SocketOption(fd, SO_DOMAIN, domain) || !SocketOption(fd, SO_TYPE, type) ||
        !SocketOption(fd, SO_PROTOCOL, protocol) || domain != AF_INET || type != SOCK_DGRAM ||
        protocol != IPPROTO_UDP) {
        error = "a passed descriptor is not an IPv4 UDP socket";
        return std::nullopt;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // A zero port means no port is held, so the socket proves nothing.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_port == 0) {
        error = "a passed UDP socket is not bound to a port";
        return std::nullopt;
    }
    sockaddr_in peer{};
    length = sizeof peer;
    // A successful getpeername means the socket is connected; failure is the accepted case.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        error = "a passed UDP socket is connected";
        return std::nullopt;
    }
    char device[IF_NAMESIZE + 1] = {};
    socklen_t deviceLength = IF_NAMESIZE;
    if (getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, &deviceLength) != 0) {
        error = "the interface a passed UDP socket is tied to cannot be read";
        return std::nullopt;
    }
    // Terminating at IF_NAMESIZE keeps the name a valid string even if the kernel fills every byte
    // it was given.
    device[IF_NAMESIZE] = '\0';
    // An empty device name means the socket is tied to no interface.
    if (device[0] != '\0') {
        if (facts.name != device) {
            error = "a passed UDP socket is tied to " + std::string(device) + ", not " + facts.name;
            return std::nullopt;
        }
    } else if (local.sin_addr.s_addr != htonl(INADDR_ANY)) {
        // Another account may hold the same port on another address: only a wildcard bind with no
        // interface holds it everywhere.
        error = "a passed UDP socket is bound to one address and no interface";
        return std::nullopt;
    }
    // The port is returned in host order.
    return ntohs(local.sin_port);
}

bool IsAnswerSocket(int fd) {
    int domain = 0;
    int type = 0;
    return SocketOption(fd, SO_DOMAIN, domain) && SocketOption(fd, SO_TYPE, type) && domain == AF_UNIX &&
           type == SOCK_SEQPACKET;
}

} // namespace recvhelper
