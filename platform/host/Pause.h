#pragma once

#include <functional>
#include <stop_token>

namespace host {

// Sleeps ms milliseconds on the calling thread. Unit tests replace the sleep with a recorder
// so that burst timing is checked without waiting.
void Pause(int ms);

// Sleeps ms milliseconds, or less when stop is requested meanwhile. False when a stop cut the pause
// short or had come before it.
bool Pause(int ms, const std::stop_token& stop);

// A replacement for the sleep, for tests: gets the length and the caller's stop token (one that never
// stops for the plain Pause) and returns what Pause returns. It runs on the pausing thread.
using PauseHook = std::function<bool(int ms, const std::stop_token& stop)>;
// Installs a replacement for the sleep (an empty hook restores the real one). Returns the old hook.
PauseHook SetPauseHook(PauseHook hook);

} // namespace host
