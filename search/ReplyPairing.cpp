#include "search/ReplyPairing.h"

std::uint64_t ReplyPairing::Digest(const net::Endpoint& from, std::span<const std::uint8_t> payload) {
    // FNV-1a over the source and the payload.
    std::uint64_t digest = 14695981039346656037ULL;
    const auto mix = [&digest](std::uint32_t byte) {
        digest ^= byte & 0xFFU;
        digest *= 1099511628211ULL;
    };
    for (int shift = 0; shift < 32; shift += 8)
        mix(from.address >> shift);
    mix(from.port);
    mix(from.port >> 8U);
    for (const std::uint8_t b : payload)
        mix(b);
    return digest;
}

bool ReplyPairing::SecondCopy(Way way, std::uint64_t digest, Clock::time_point now) {
    const int step = way == Way::Udp ? 1 : -1;
    const std::lock_guard lock(m_mutex);
    Forget(now);
    Balance& balance = m_balances[digest];
    if (balance.udpAhead * step < 0) {
        // The other way is ahead for these bytes: this copy is the partner of its oldest waiting one.
        balance.udpAhead += step;
        if (balance.udpAhead == 0)
            m_balances.erase(digest);
        return true;
    }
    balance.udpAhead += step;
    balance.last = now;
    m_touched.emplace_back(digest, now);
    return false;
}

std::size_t ReplyPairing::Waiting() const {
    const std::lock_guard lock(m_mutex);
    return m_balances.size();
}

void ReplyPairing::Reset() {
    const std::lock_guard lock(m_mutex);
    m_balances.clear();
    m_touched.clear();
}

void ReplyPairing::Forget(Clock::time_point now) {
    while (!m_touched.empty()) {
        const auto [digest, at] = m_touched.front();
        const bool full = m_balances.size() > kMaxWaiting || m_touched.size() > 2 * kMaxWaiting;
        if (!full && now - at < kForget)
            return;
        m_touched.pop_front();
        const auto it = m_balances.find(digest);
        // A later copy of the same bytes touched it again: it stays until that touch is forgotten.
        if (it != m_balances.end() && it->second.last == at)
            m_balances.erase(it);
    }
}
