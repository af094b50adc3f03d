#include "search/BurstSender.h"

#include <system_error>
#include <utility>

#include "platform/host/Pause.h"
#include "search/SearcherEngine.h"

BurstSender::~BurstSender() {
    Cancel();
}

bool BurstSender::Run(const Burst& burst, const std::stop_token& stop) {
    for (const BurstStep& step : burst) {
        if (stop.stop_requested())
            return false;
        if (step.searcher != nullptr)
            step.searcher->SendSearchOnSlot(step.slot, step.request);
        if (!host::Pause(step.pauseMs, stop))
            return false;
    }
    return true;
}

void BurstSender::Start(Burst burst) {
    Cancel();
    // Written here only while no sender thread runs; the thread's start publishes it.
    m_burst = std::move(burst);
    m_sending.store(true);
    try {
        m_thread = std::jthread([this](const std::stop_token& stop) {
            Run(m_burst, stop);
            m_sending.store(false);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the burst goes out on this thread, pauses and all.
        Run(m_burst);
        m_sending.store(false);
    }
}

void BurstSender::StartSearch(std::initializer_list<SearcherEngine*> searchers) {
    Cancel(); // the old burst ends before the new search begins
    Burst burst;
    for (SearcherEngine* searcher : searchers)
        if (searcher != nullptr)
            searcher->BeginSearch(burst);
    Start(std::move(burst));
}

void BurstSender::Cancel() {
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
    m_sending.store(false);
}

void BurstSender::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}
