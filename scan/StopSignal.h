#pragma once

namespace scan {

// SIGINT and SIGTERM from now on ask the commands that run until interrupted to stop.
void CatchStopSignals();
// Whether one of them arrived.
bool StopAsked();

} // namespace scan
