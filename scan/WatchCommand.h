#pragma once

#include <iosfwd>

#include "scan/ListCommand.h"

namespace scan {

// Searches every intervalSeconds until SIGINT or SIGTERM and prints one JSON object per line for each
// camera that appears, disappears or changes since the search before:
//   {"event":"appeared"|"changed"|"disappeared","camera":{...the fields of --json...}}
// A camera is the same camera while its protocol and P2P ID (or, without one, its address) stay.
int RunWatch(const SearchOptions& options, double intervalSeconds, std::ostream& out, std::ostream& err);

} // namespace scan
