#pragma once

#include <cstdint>

// The protocol by which a camera was found. The values are kept in CameraItem's 32-bit field, where
// a 1 once meant DH and a 0 MO_I: those two values never change, new protocols go at the end.
enum class CameraProtocol : std::int32_t {
    Moi = 0,
    Dh = 1,
    Onvif = 2,
};
inline constexpr int kCameraProtocols = 3;

// The protocol's key in tavlin-scan's output and in camera identities: "moi", "dh", "onvif".
const char* ProtocolKey(CameraProtocol protocol);
// The protocol's name as people read it: "MO_I", "DH", "ONVIF".
const char* ProtocolName(CameraProtocol protocol);
