#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/IpMatch.h"

// The addresses IP match handed out during this run. A moved camera takes seconds to answer from its
// new address, and until then no listed camera holds it: each address counts as taken until a camera
// answers from it, so two cameras matched in quick succession never get the same one. Any thread:
// replies are seen on receiver threads, IP match runs on the UI thread.
class HandedOutAddresses {
  public:
    void Remember(std::string_view ip);
    // A camera answered from ip: from now on a listed camera holds it, if any.
    void Answered(std::string_view ip);
    // Sets the host numbers of the remembered addresses.
    void MarkTaken(TakenHostNumbers& taken) const;
    std::size_t Count() const;

  private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_addresses;
};
