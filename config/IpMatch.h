#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>

#include "cameras/CameraInfo.h"
#include "cameras/CameraModel.h"
#include "platform/net/IpAddrTable.h"

// One-key IP match: moving a camera that lies outside the PC's networks into the network of the
// interface on which it was found.

struct LocalNetwork {
    std::array<std::uint8_t, 4> address; // first number first
    std::array<std::uint8_t, 4> netmask;
};

// The network of row rowIndex of a searcher's table. When the table or the row is missing, the
// address falls back to 192.168.1.1 with the netmask 255.255.255.0 (a /24 is what a camera at .1's
// neighbours most likely use).
LocalNetwork LocalNetworkOf(const net::IpAddrTable* table, std::uint32_t rowIndex);

// The network of the interface on which a camera of slot was found: the table row that rowIndex
// names for the slot, or row 0 for a slot outside rowIndex.
LocalNetwork LocalNetworkOfSlot(const net::IpAddrTable* table, std::span<const std::uint32_t> rowIndex,
                                int slot);

// The fourth number of an address text split at its dots (empty parts skipped, each part read as
// atoi does). False when the text has not four parts or the number is outside 0..255.
bool HostNumberOf(std::string_view ip, int& hostNumber);

// Host numbers in use: one bit per possible fourth number, so no count of cameras can overrun it.
using TakenHostNumbers = std::bitset<256>;

// The host numbers of every in-subnet camera of cameras (whatever its first three numbers), listed or
// still waiting for its row, and of the PC's own address local.
TakenHostNumbers TakenHostNumbersOf(const CameraModel& cameras, const LocalNetwork& local);

// The host number of the gateway a matched camera gets: 1 (the network's .1) for masks of /24 and
// shorter, else the first host of the local network (.1 may lie outside it).
int GatewayHostNumber(const LocalNetwork& local);

// The first host number from 10 to 254 that is not taken and lies inside the local network, or -1.
// The camera gets the first three numbers of the PC's address: with a mask longer than /24 only the
// host numbers of that network (not its network or broadcast address, nor its gateway) keep the
// camera inside it.
int ChooseHostNumber(const TakenHostNumbers& taken, const LocalNetwork& local);

// Gives info the address network.h, the network's mask, the gateway of GatewayHostNumber, user
// "admin", an empty password and DHCP off. Every other field stays.
void RewriteForIpMatch(CameraInfo& info, const LocalNetwork& network, int host);
