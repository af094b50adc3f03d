#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "onvif/DeviceClient.h"

namespace onvif {

// The network settings to give a camera through its device service; what is not given stays.
struct OnvifChange {
    std::optional<std::string> address; // dotted quad
    std::optional<int> prefixLength;    // with or without a new address
    std::optional<bool> dhcp;           // true: the address from DHCP (then no address or prefix);
                                        // false: manual, the current address kept unless given
    std::optional<std::string> gateway;
    std::optional<std::string> dns;
    std::optional<int> httpPort;
};

struct OnvifStep {
    std::string call; // "SetDNS", ...
    CallError error;  // kind None: done
};

struct OnvifSetResult {
    std::vector<OnvifStep> steps; // in the order made; the first failure ends the run
    bool failed = false;
    bool rebooted = false;
    // Where the device service answers once the change is in force (its address unknown for DHCP).
    std::optional<DeviceUrl> newUrl;
};

// Gives a camera its new settings: SetDNS, SetNetworkDefaultGateway, SetNetworkProtocols (the HTTP
// port; the other protocols kept as they are), then SetNetworkInterfaces, and SystemReboot only
// when the camera answers that it needs one. The address goes last because the camera may leave it
// at once; after a new HTTP port the calls follow to it.
class OnvifSetter {
  public:
    OnvifSetter(CameraAddress camera, std::optional<Credentials> credentials, HttpLimits limits = {});

    OnvifSetResult Apply(const OnvifChange& change);

    // Reads the camera back at url until its interfaces, gateway, DNS and HTTP port show every value
    // of change, or timeout passes. Empty text when confirmed, else what was last seen to differ.
    std::string Verify(const DeviceUrl& url, const OnvifChange& change, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds round);

  private:
    CameraAddress m_camera;
    std::optional<Credentials> m_credentials;
    HttpLimits m_limits;
};

} // namespace onvif
