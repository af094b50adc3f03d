/*
 * Keeps a mutex-guarded list of addresses with no duplicates. Remember adds an address, and
 * Answered removes it. MarkTaken turns every address still listed into a taken host-number bit.
 */
#include "config/HandedOutAddresses.h"

#include <algorithm>

void HandedOutAddresses::Remember(std::string_view ip) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (std::find(m_addresses.begin(), m_addresses.end(), ip) == m_addresses.end())
        m_addresses.emplace_back(ip);
}

void HandedOutAddresses::Answered(std::string_view ip) {
    const std::lock_guard<std::mutex> guard(m_lock);
    // Removes every equal entry; an address that was never remembered leaves the list unchanged.
    std::erase(m_addresses, ip);
}

void HandedOutAddresses::MarkTaken(TakenHostNumbers& taken) const {
    const std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& ip : m_addresses) {
        int host = 0;
        // An address that does not split into four parts with a host number in 0..255 sets no bit.
        if (HostNumberOf(ip, host))
            taken.set(static_cast<std::size_t>(host));
    }
}

std::size_t HandedOutAddresses::Count() const {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_addresses.size();
}
