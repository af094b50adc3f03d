#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "recvhelper/InterfaceFacts.h"

namespace recvhelper {

// The interface a request names, or a reason: unknown, or down.
std::optional<InterfaceFacts> UsableInterface(unsigned ifindex, std::string& error);

// The port of fd when it is an IPv4 UDP socket that holds that port on the interface: bound to a
// port, not connected, and either tied to that interface or bound to the wildcard address with no
// interface (it then holds the port on every interface). Else nullopt with a reason in error.
std::optional<std::uint16_t> HeldPort(int fd, const InterfaceFacts& facts, std::string& error);

// True when fd is a Unix socket of type SOCK_SEQPACKET, the only kind the helper answers on.
bool IsAnswerSocket(int fd);

} // namespace recvhelper
