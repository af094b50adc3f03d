#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/ArpPacket.h"

namespace scan {

// Address-conflict detection by ARP on one interface: probes (requests with sender address 0.0.0.0)
// for a candidate address, a few times over a short bounded time; any ARP packet from another host
// that claims the address, or probes for it too, means it is taken. Needs an ARP packet socket: the
// process opens it itself where it holds CAP_NET_RAW, or the receive helper hands one over.
class ArpProbe {
  public:
    // nullptr where no ARP socket can be had on interfaceName, or it has no Ethernet address.
    static std::unique_ptr<ArpProbe> Open(const std::string& interfaceName);
    ~ArpProbe();
    ArpProbe(const ArpProbe&) = delete;
    ArpProbe& operator=(const ArpProbe&) = delete;

    // True when another host answers for target (network byte order) within wait.
    bool Taken(std::uint32_t target, std::chrono::milliseconds wait) const;

  private:
    ArpProbe(int fd, unsigned ifindex, const net::MacAddress& mac);
    void SendProbe(std::uint32_t target) const;

    int m_fd;
    unsigned m_ifindex;
    net::MacAddress m_mac;
};

} // namespace scan
