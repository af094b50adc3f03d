#include "scan/StopSignal.h"

#include <atomic>
#include <csignal>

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

} // namespace scan
