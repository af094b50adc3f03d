#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace scan {

// Whether a device already holds an address on the local link, found without privilege: one UDP
// datagram to the address (port 9, discard) makes the kernel ask for its link address, and the
// kernel's neighbour table then says whether anybody answered.
class AddressProbe {
  public:
    explicit AddressProbe(std::chrono::milliseconds wait = std::chrono::milliseconds(1000)) : m_wait(wait) {}

    enum class Method { Arp, NeighbourTable };
    struct Result {
        bool answers = false;
        Method method = Method::NeighbourTable;
    };
    static const char* MethodName(Method method);

    // Whether a device answers at address (dotted text) on interfaceName within the wait: by ARP
    // address-conflict probes where the process holds CAP_NET_RAW or the receive helper sends them
    // for it, else by Answers.
    Result Check(const std::string& address, const std::string& interfaceName) const;

    // True when a device answers at address (dotted text) within the wait, by the neighbour table.
    bool Answers(const std::string& address) const;

    // The neighbour table's state of address: true when its link address is known (complete).
    static bool NeighbourKnown(const std::string& address);

  private:
    std::chrono::milliseconds m_wait;
};

} // namespace scan
