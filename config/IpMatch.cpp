#include "config/IpMatch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/TextScan.h"

namespace {
constexpr int kFirstHost = 10;
constexpr int kLastHost = 254;
constexpr LocalNetwork kFallbackNetwork{{192, 168, 1, 1}, {255, 255, 255, 0}};

std::array<std::uint8_t, 4> BytesOf(std::uint32_t addrNetworkOrder) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&addrNetworkOrder);
    return {p[0], p[1], p[2], p[3]};
}

std::string Dotted(int a, int b, int c, int d) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a, b, c, d);
    return text;
}
} // namespace

LocalNetwork LocalNetworkOf(const net::IpAddrTable* table, std::uint32_t rowIndex) {
    if (table == nullptr || rowIndex >= table->table.size())
        return kFallbackNetwork;
    const net::IpAddrRow& row = table->table[rowIndex];
    return {BytesOf(row.dwAddr), BytesOf(row.dwMask)};
}

LocalNetwork LocalNetworkOfSlot(const net::IpAddrTable* table, std::span<const std::uint32_t> rowIndex,
                                int slot) {
    const bool inRange = slot >= 0 && static_cast<std::size_t>(slot) < rowIndex.size();
    // A slot outside rowIndex reads row 0 of the table.
    return LocalNetworkOf(table, inRange ? rowIndex[static_cast<std::size_t>(slot)] : 0);
}

bool HostNumberOf(std::string_view ip, int& hostNumber) {
    std::vector<std::string> parts;
    std::string part;
    // Empty parts are dropped, so "1..2.3.4" still yields four parts, while "1.2.3" and
    // "1.2.3.4.5" fail.
    for (char c : ip) {
        if (c == '.') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    if (parts.size() != 4)
        return false;
    std::size_t pos = 0;
    // "10.0.0.x" reads the host number as 0 and succeeds.
    const long long h = host::ScanInt(parts[3], pos).value_or(0); // as atoi: no digits read as 0
    if (h < 0 || h > 255)
        return false;
    hostNumber = static_cast<int>(h);
    return true;
}

TakenHostNumbers TakenHostNumbersOf(const CameraModel& cameras, const LocalNetwork& local) {
    TakenHostNumbers taken;
    const auto take = [&taken](const CameraInfo& info, int subnetMatch) {
        int host = 0;
        if (subnetMatch != 0 && HostNumberOf(FieldText(info.szIp), host))
            taken.set(static_cast<std::size_t>(host));
    };
    for (std::size_t row = 0; row < cameras.RowCount(); ++row)
        take(cameras.Row(row).item.info, cameras.Row(row).item.bSubnetMatch);
    // A camera whose reply waits for its row (the window is behind) has answered from its address all
    // the same.
    cameras.ForEachWaiting(take);
    // The PC's own fourth number is never handed to a camera.
    taken.set(local.address[3]);
    return taken;
}

int GatewayHostNumber(const LocalNetwork& local) {
    // Masks of /24 and shorter have 0 here: the network's .1.
    return (local.address[3] & local.netmask[3]) + 1;
}

int ChooseHostNumber(const TakenHostNumbers& taken, const LocalNetwork& local) {
    // Masks of /24 and shorter have 0 here: every number fits, and 0 and 255 lie outside 10..254.
    const int maskLast = local.netmask[3];
    const int network = local.address[3] & maskLast;
    const int broadcast = network | (~maskLast & 0xFF);
    // The gateway's number lies below 10 up to /24; past /24 it may not, and is never given.
    const int gateway = GatewayHostNumber(local);
    // With a /24 mask every number passes the network test: network 0 and broadcast 255 lie
    // outside 10..254, and gateway 1 lies below 10.
    for (int h = kFirstHost; h <= kLastHost; ++h) {
        const bool inNetwork = (h & maskLast) == network && h != network && h != broadcast;
        if (inNetwork && h != gateway && !taken.test(static_cast<std::size_t>(h)))
            return h;
    }
    return -1;
}

void RewriteForIpMatch(CameraInfo& info, const LocalNetwork& network, int host) {
    const auto& a = network.address;
    const auto& m = network.netmask;
    // The first three numbers always come from the PC's address, whatever the mask.
    SetFieldText(info.szIp, Dotted(a[0], a[1], a[2], host));
    SetFieldText(info.szMask, Dotted(m[0], m[1], m[2], m[3]));
    SetFieldText(info.szGateway, Dotted(a[0], a[1], a[2], GatewayHostNumber(network)));
    SetFieldText(info.szUser, "admin");
    // The password is set to empty and DHCP is turned off, so the new static address is the one
    // the camera keeps.
    SetFieldText(info.szPassword, "");
    info.bDhcp = 0;
}
