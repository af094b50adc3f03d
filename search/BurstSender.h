#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

class SearcherEngine;

// One step of a search burst: a searcher's request sent on one of its slots, then a pause.
struct BurstStep {
    SearcherEngine* searcher = nullptr; // nullptr: a pause only
    int slot = -1;
    std::span<const std::uint8_t> request; // static storage: the protocol's search request
    int pauseMs = 0;
};
using Burst = std::vector<BurstStep>;

// Sends bursts on a thread of its own, so that the thread that asks for a search never sleeps
// through its pauses (the window keeps answering and lists replies while the bursts go on).
//
// Threads: Start, Cancel, Wait and destruction run on the owner's thread only. A burst's steps send
// through their searchers on the sender thread: cancel the burst before a searcher it uses stops.
class BurstSender {
  public:
    BurstSender() = default;
    ~BurstSender();
    BurstSender(const BurstSender&) = delete;
    BurstSender& operator=(const BurstSender&) = delete;

    // Cancels the burst still being sent, then starts burst and returns at once.
    void Start(Burst burst);
    // A search on searchers, in this order (null ones skipped): BeginSearch on each, and their bursts
    // one after the other, started as one.
    void StartSearch(std::initializer_list<SearcherEngine*> searchers);
    // Ends the burst being sent, if any: once Cancel returns, no step of it sends any more. It waits
    // for one send at most, never for a pause.
    void Cancel();
    // Waits until the burst has sent its last step and made its last pause.
    void Wait();
    // True while a burst has steps left to send or pause.
    bool Sending() const { return m_sending.load(); }

    // Sends burst on the calling thread, with its pauses, until its end or until stop is requested.
    // False when stopped.
    static bool Run(const Burst& burst, const std::stop_token& stop = {});

  private:
    Burst m_burst; // the burst being sent: the sender thread reads it, Start replaces it
    std::atomic<bool> m_sending{false};
    std::jthread m_thread; // last: joined before the members it reads go away
};
