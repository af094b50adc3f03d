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

    // True when a device answers at address (dotted text) within the wait.
    bool Answers(const std::string& address) const;

    // The neighbour table's state of address: true when its link address is known (complete).
    static bool NeighbourKnown(const std::string& address);

  private:
    std::chrono::milliseconds m_wait;
};

} // namespace scan
