#pragma once

#include <iosfwd>
#include <string>

#include "scan/BrokerArguments.h"

namespace scan {

struct SiteOptions {
    BrokerArguments broker;
    std::string site = "default";
    bool json = false;
    bool csv = false;
    double waitSeconds = 2.0; // reading the retained messages after subscribing
};

// Reads what the site's agents keep on the broker (tavlin/SITE/#) for waitSeconds and prints the
// whole site (SiteView) as text, JSON or CSV. kExitNoBroker when the broker cannot be reached,
// kExitRefused when it refuses the login, kExitUsage for bad arguments.
int RunSite(const SiteOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace scan
