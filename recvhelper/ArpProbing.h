#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/net/ArpPacket.h"
#include "recvhelper/RelayFrame.h"

namespace recvhelper {

// Address-conflict probes on an ARP packet socket (see OpenArpSocket): for every target, three
// requests from ownMac with sender address 0.0.0.0, at the start and at one and two thirds of wait,
// sent only while no host has claimed it. A host that sends with a target as its own address (request
// or reply), or probes for it at the same time, claims it. Returns one answer per target, in order,
// after wait (or sooner, once every target is claimed). Every byte of every frame is built here.
std::vector<ProbeAnswer> ProbeAddresses(int arpFd, unsigned ifindex, const net::MacAddress& ownMac,
                                        const std::vector<std::uint32_t>& targets,
                                        std::chrono::milliseconds wait);

} // namespace recvhelper
