#pragma once

#include <iosfwd>

#include "scan/ListCommand.h"

namespace scan {

struct ExplainOptions {
    SearchOptions search;
    bool json = false; // one JSON object instead of the text
};

// What a user needs when a camera is missing: every local IPv4 address with its interface, netmask
// and slot (and those that get none), the interfaces that are down, what one search sent on each
// slot and what became of every datagram that reached it, and the cameras outside the PC's subnets
// with the command that would move each. The exit status.
int RunExplain(const ExplainOptions& options, std::ostream& out, std::ostream& err);

} // namespace scan
