#pragma once

#include <iosfwd>

#include "scan/SetCommand.h"

namespace scan {

// set for an ONVIF camera given by its address: the login from --username and --password-file, the
// change through the device service, then the camera read back at its new address and port until it
// shows the new settings. The exit status.
int RunOnvifSet(const SetOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace scan
