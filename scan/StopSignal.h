#pragma once

#include <chrono>

namespace scan {

// SIGINT and SIGTERM from now on ask the commands that run until interrupted to stop.
void CatchStopSignals();
// Whether one of them arrived.
bool StopAsked();
// Sleeps for wait, or until a stop is asked.
void SleepUnlessStopped(std::chrono::milliseconds wait);

} // namespace scan
