#pragma once

#include <string>

#include "cameras/CameraItem.h"

namespace scan {

// One listed camera: its row record and the interface its reply arrived on.
struct FoundCamera {
    CameraItem item{};
    std::string label;            // model label decided when the camera was listed
    std::string interfaceName;    // "" when the slot's interface has no name (it went away)
    std::string interfaceAddress; // the slot's local address
};

} // namespace scan
