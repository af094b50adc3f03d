#pragma once

#include <cstdint>
#include <vector>

#include <linux/filter.h>

#include "platform/net/PacketDatagram.h"

namespace recvhelper {

// The kernel filter of a receive socket for one slot: IPv4 UDP to port from source port 8600, 10000
// or 3702, and fragments of IPv4 UDP (their ports are known only once they are put together).
// Everything else is never queued. Offsets count from the IP header (SOCK_DGRAM).
std::vector<sock_filter> SlotFilter(std::uint16_t port);

// The same test on a whole datagram, for what was put together from fragments: to port, from one of
// the cameras' ports.
bool IsSlotDatagram(const net::PacketDatagram& datagram, std::uint16_t port);

// A packet socket (AF_PACKET, SOCK_DGRAM, IPv4) on interface ifindex that queues only what
// SlotFilter(port) lets through. The filter is attached and locked (SO_LOCK_FILTER: whoever holds the
// descriptor cannot take it off) before the socket is bound, so nothing unfiltered is ever queued.
// Needs CAP_NET_RAW. The descriptor (close-on-exec), or -1 with errno set.
int OpenPacketSocket(unsigned ifindex, std::uint16_t port);

// The kernel filter of an ARP socket: ARP for IPv4 over Ethernet only (hardware type 1, protocol
// 0x0800, address lengths 6 and 4), the 28-byte packet kept. Offsets count from the ARP header.
std::vector<sock_filter> ArpFilter();

// A packet socket (AF_PACKET, SOCK_DGRAM, ARP) on interface ifindex for address-conflict probes: it
// receives what ArpFilter lets through (filter attached and locked before bind), not what this host
// sends, and sends ARP packets out of that interface. Needs CAP_NET_RAW. The descriptor
// (close-on-exec), or -1 with errno set.
int OpenArpSocket(unsigned ifindex);

} // namespace recvhelper
