#pragma once

#include <memory>
#include <string>

#include "cameras/CameraItem.h"
#include "cameras/OnvifFacts.h"

namespace scan {

// One listed camera: its row record and the interface its reply arrived on.
struct FoundCamera {
    CameraItem item{};
    std::string label;                       // model label decided when the camera was listed
    std::string interfaceName;               // "" when the slot's interface has no name (it went away)
    std::string interfaceAddress;            // the slot's local address
    std::shared_ptr<const OnvifFacts> onvif; // ONVIF cameras only: what discovery told beyond the record
};

} // namespace scan
