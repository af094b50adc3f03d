#pragma once

#include <iosfwd>
#include <optional>

#include "onvif/DeviceClient.h"
#include "scan/Discovery.h"
#include "scan/FoundCamera.h"
#include "scan/SetCommand.h"

namespace scan {

// set for an ONVIF camera given by its address: the login from --username and --password-file, the
// change through the device service, then the camera read back at its new address and port until it
// shows the new settings. The exit status.
int RunOnvifSet(const SetOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

// set for an ONVIF camera that discovery found: the change through the device service at the address
// and HTTP port it answered with, then discovery again until the camera (its endpoint reference)
// answers from the new address and port, and the rest read back there. The exit status.
int RunOnvifSetFound(const SetOptions& options, const FoundCamera& camera,
                     const std::optional<onvif::Credentials>& login, Discovery& discovery, std::ostream& out,
                     std::ostream& err);

} // namespace scan
