#include "scan/StopSignal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace scan {
namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int) {
    g_stop.store(true);
}

} // namespace

void CatchStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

bool StopAsked() {
    return g_stop.load();
}

void SleepUnlessStopped(std::chrono::milliseconds wait) {
    // A signal handler may only set the flag: looking at it often enough is what ends a long wait.
    constexpr auto kStep = std::chrono::milliseconds(50);
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!StopAsked()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kStep));
    }
}

} // namespace scan
