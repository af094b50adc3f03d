#pragma once

#include <iosfwd>
#include <string>

#include "scan/ListCommand.h"

namespace scan {

struct MatchOptions {
    SearchOptions search;
    std::string camera;      // P2P identifier or current address; "" with allOutside
    bool allOutside = false; // every camera outside the PC's subnets
    double timeoutSeconds = 10.0;
    double probeSeconds = 1.0; // how long an address is watched for an owner
};

// IP match as the window chooses it, for one camera or every camera outside the PC's subnets; an
// address where a device answers already is skipped (and reported), and no address is handed out
// twice in one run. Each change is verified. The exit status: 1 when a change was not confirmed or
// no free address was left.
int RunMatch(const MatchOptions& options, std::ostream& out, std::ostream& err);

} // namespace scan
