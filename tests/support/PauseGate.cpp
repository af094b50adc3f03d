/*
 * Installs Pass as the pause hook for the gate's lifetime and puts the previous hook back on
 * destruction. Pass logs every pause under the mutex. A pause without a stop source passes at
 * once, while the others wait until Open, their stop, or kStuckAfter.
 */
#include "tests/support/PauseGate.h"

PauseGate::PauseGate(bool open) : m_open(open) {
    m_old = host::SetPauseHook([this](int ms, const std::stop_token& stop) { return Pass(ms, stop); });
}

PauseGate::~PauseGate() {
    host::SetPauseHook(m_old);
}

bool PauseGate::Pass(int ms, const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    m_entries.push_back({ms, std::this_thread::get_id()});
    if (!stop.stop_possible())
        return true;
    // The wait returns the predicate, so false without a stop means the ten seconds ran out and
    // the pause counts as stuck.
    if (!m_changed.wait_for(lock, stop, kStuckAfter, [this] { return m_open; }) && !stop.stop_requested())
        ++m_stuck;
    // Returning false tells the pausing code that its stop ended the pause.
    return !stop.stop_requested();
}

void PauseGate::Open() {
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

// No notify is needed here: waiters wait only for the gate to open.
void PauseGate::Close() {
    const std::lock_guard lock(m_mutex);
    m_open = false;
}

std::vector<PauseGate::Entry> PauseGate::Entries() const {
    const std::lock_guard lock(m_mutex);
    return m_entries;
}

std::size_t PauseGate::Count() const {
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::size_t PauseGate::Stuck() const {
    const std::lock_guard lock(m_mutex);
    return m_stuck;
}
