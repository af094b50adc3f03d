#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "scan/ListCommand.h"

namespace scan {

struct InfoOptions {
    std::string camera;   // a.b.c.d[:PORT], or a name discovery resolves (endpoint, P2P ID)
    SearchOptions search; // for a camera named otherwise than by its address (ONVIF only)
    std::optional<std::string> username, passwordFile;
    bool json = false;
};

// Reads an ONVIF camera's device service (at CAMERA's address, or where an ONVIF search finds the
// camera CAMERA names): device information, network interfaces, default gateway,
// DNS and network protocols, as text or one JSON object. A call the camera refuses is named and the
// rest still shown. Status 0 when anything could be read, 1 when nothing could (a refused login
// says so), 2 for bad input.
int RunInfo(const InfoOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace scan
