#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "scan/ListCommand.h"

namespace scan {

struct SetOptions {
    SearchOptions search;
    std::string camera; // P2P identifier or current address
    std::optional<std::string> ip, mask, gateway, dns, user, passwordFile, dhcp;
    std::optional<std::string> username; // the login of an ONVIF camera (user changes DH and MO_I users)
    std::optional<int> port;
    double timeoutSeconds = 10.0;
};

// Checks every argument (and reads the password) before anything is sent, searches, sends the
// network-setting request for the one camera named, and verifies it. The exit status.
int RunSet(const SetOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace scan
