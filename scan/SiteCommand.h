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
    bool watch = false;
    double waitSeconds = 2.0; // reading the retained messages after subscribing
};

// Reads what the site's agents keep on the broker (tavlin/SITE/#) for waitSeconds and prints the
// whole site (SiteView) as text, JSON or CSV. With watch it stays subscribed until SIGINT or SIGTERM
// and prints one JSON line per camera or agent that appears, changes, goes offline or disappears
// (SiteView::Events), the retained state first. kExitNoBroker when the broker cannot be reached,
// kExitRefused when it refuses the login, kExitUsage for bad arguments.
int RunSite(const SiteOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace scan
