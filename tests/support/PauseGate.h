#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/host/Pause.h"

// Takes the place of every pause (host::Pause) for the test's lifetime, and records each one. While
// the gate is open a pause returns at once; while it is closed a pause that a stop can end (a burst's)
// waits until the gate opens or its stop is requested, and one that nothing can end (a slot being
// opened) passes. A pause that has waited kStuckAfter is given up and counted as stuck: the test
// fails instead of hanging where a stop never came.
class PauseGate {
  public:
    static constexpr auto kStuckAfter = std::chrono::seconds(10);

    struct Entry {
        int ms;
        std::thread::id thread;
    };

    explicit PauseGate(bool open = true);
    ~PauseGate();
    PauseGate(const PauseGate&) = delete;
    PauseGate& operator=(const PauseGate&) = delete;

    void Open();
    void Close();

    // Every pause begun so far, in order.
    std::vector<Entry> Entries() const;
    std::size_t Count() const;
    // Pauses given up at the closed gate.
    std::size_t Stuck() const;

  private:
    bool Pass(int ms, const std::stop_token& stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open;
    std::vector<Entry> m_entries;
    std::size_t m_stuck = 0;
    host::PauseHook m_old;
};
