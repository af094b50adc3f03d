#include "platform/host/Pause.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace host {
namespace {

std::mutex g_hookMutex;
PauseHook g_hook; // guarded by g_hookMutex

} // namespace

void Pause(int ms) {
    Pause(ms, std::stop_token{});
}

bool Pause(int ms, const std::stop_token& stop) {
    PauseHook hook;
    {
        const std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    // The hook runs outside the lock so that it may itself pause or install another hook.
    if (hook)
        return hook(ms, stop);
    if (ms > 0) {
        // A stop wakes the wait through the token's callback; nothing else ever notifies it.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    }
    return !stop.stop_requested();
}

PauseHook SetPauseHook(PauseHook hook) {
    const std::lock_guard lock(g_hookMutex);
    return std::exchange(g_hook, std::move(hook));
}

} // namespace host
