#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recvhelper {

// One packet socket wanted: replies to port arriving on interface ifindex; or, with arp, an ARP socket
// on that interface (port unused).
struct PacketSocketRequest {
    unsigned ifindex = 0;
    std::uint16_t port = 0;
    bool arp = false;
};

// Whether the calling process holds CAP_NET_RAW in its effective set (root does).
bool HoldsNetRaw();

// A descriptor per request (OpenPacketSocket's filter and lock), -1 where none could be had. A
// process holding CAP_NET_RAW opens them itself; any other asks the receive helper at helperPath
// (which holds only that capability, opens them, drops it and hands them over) and waits for it to
// end. All -1 when the helper is missing, lacks the capability or answers nothing sound.
std::vector<int> OpenPacketSockets(const std::vector<PacketSocketRequest>& requests,
                                   const std::string& helperPath);

// Where the receive helper is looked for: $TAVLIN_RECV_HELPER when set, else tavlin-recv-helper
// beside the running executable, else in ../libexec/tavlin/ from the executable's folder (installed).
std::string DefaultHelperPath();

} // namespace recvhelper
