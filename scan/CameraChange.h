#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "scan/Discovery.h"
#include "scan/FoundCamera.h"

namespace scan {

// The cameras of a search that CAMERA names: its P2P identifier, its current address or (ONVIF) its
// endpoint reference, either as the
// camera sent it or as host::ShownText shows it (so a name copied from the table works).
std::vector<FoundCamera> CamerasNamed(const std::vector<FoundCamera>& cameras, const std::string& name);

// Picks the one camera named; with a message on err naming CAMERA when none or several answer. Every
// text in a message is shown as host::ShownText shows it.
std::optional<FoundCamera> OneCameraNamed(const std::vector<FoundCamera>& cameras, const std::string& name,
                                          std::ostream& err);

// What a changed camera must report in its next answers.
struct ExpectedSettings {
    std::string ip, mask, gateway, dns;
    std::uint16_t port = 0;
    bool checkAddresses = true; // false under DHCP: the server decides
    std::optional<bool> dhcp;   // checked for DH cameras when the change asked for it
    std::string endpoint;       // ONVIF: the camera's endpoint reference, its identity
};

ExpectedSettings ExpectedAfter(const CameraItem& changed, bool dhcpAsked);

// Sends the changed record by the camera's protocol on its slot, as the window does (nothing for an
// ONVIF camera, changed through its device service), then searches again until the camera (same P2P
// identifier and protocol, or else the new address; for ONVIF the same endpoint reference) answers
// with the expected settings or timeout passes. The camera as last seen, when confirmed.
std::optional<FoundCamera> SendAndVerify(Discovery& discovery, const CameraItem& changed,
                                         const ExpectedSettings& expected, std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds round);

// "p2p at ip:port, mask m, gateway g, DNS d, DHCP on|off", each camera text as host::ShownText shows
// it.
std::string DescribeSettings(const CameraItem& item);

} // namespace scan
