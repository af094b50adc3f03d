#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace onvif {

// A device service address the client may call: http or https, the host a plain dotted quad, an
// optional port, an absolute path. Nothing else: no user information, no host names (a name would
// be looked up and could lead anywhere), no fragment.
struct DeviceUrl {
    bool https = false;
    std::uint32_t address = 0; // network byte order
    std::uint16_t port = 0;    // as written, or 80 / 443
    std::string path;          // starts with '/'

    std::string Text() const;
};

inline constexpr char kDeviceServicePath[] = "/onvif/device_service";

std::optional<DeviceUrl> ParseDeviceUrl(std::string_view text);

// The URL of the device service on a camera's address: http://ADDRESS:PORT/onvif/device_service.
DeviceUrl DeviceServiceAt(std::uint32_t address, std::uint16_t port);

// The address given for a camera: a dotted quad with an optional ":PORT" (default 80).
struct CameraAddress {
    std::uint32_t address = 0; // network byte order
    std::uint16_t port = 80;
};
std::optional<CameraAddress> ParseCameraAddress(std::string_view text);

} // namespace onvif
