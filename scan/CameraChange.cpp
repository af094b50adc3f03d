/*
 * Finds the camera a user names and confirms a change to it. CamerasNamed and OneCameraNamed pick
 * the camera from a search, and ExpectedAfter turns the changed record into the settings to look
 * for. SendAndVerify sends the record, then searches in rounds until one answer is both the same
 * camera (SameCamera) and shows those settings (Shows), or time runs out. DescribeSettings formats
 * a record for messages.
 */
#include "scan/CameraChange.h"

#include <ostream>

#include "platform/host/ShownText.h"

namespace scan {
namespace {

// Protocols must match first. Then an ONVIF camera is matched by endpoint, others by P2P
// identifier when the changed record has one, else by IP address, which after an address change is
// the new one.
bool SameCamera(const FoundCamera& found, const CameraItem& changed, const ExpectedSettings& expected) {
    const CameraItem& seen = found.item;
    if (seen.eProtocol != changed.eProtocol)
        return false;
    // An ONVIF camera is known by its endpoint reference wherever it answers from.
    if (seen.eProtocol == CameraProtocol::Onvif)
        return found.onvif && found.onvif->endpoint == expected.endpoint;
    const std::string_view p2p = FieldText(changed.info.szP2pId);
    if (!p2p.empty())
        return FieldText(seen.info.szP2pId) == p2p;
    return FieldText(seen.info.szIp) == FieldText(changed.info.szIp);
}

bool Shows(const CameraItem& seen, const ExpectedSettings& expected) {
    const CameraInfo& info = seen.info;
    // Discovery tells of an ONVIF camera only its address (the reply's source) and its HTTP port.
    if (seen.eProtocol == CameraProtocol::Onvif)
        return (!expected.checkAddresses || FieldText(info.szIp) == expected.ip) &&
               HttpPort(info) == expected.port;
    // When checkAddresses is false (DHCP on a DH camera), all four address fields are skipped and
    // only the port and the DHCP flag can refuse.
    if (expected.checkAddresses &&
        (FieldText(info.szIp) != expected.ip || FieldText(info.szMask) != expected.mask ||
         FieldText(info.szGateway) != expected.gateway || FieldText(info.szDns) != expected.dns))
        return false;
    if (HttpPort(info) != expected.port)
        return false;
    // The DHCP flag is compared only when the change asked for it, and only for DH cameras.
    if (expected.dhcp && seen.eProtocol == CameraProtocol::Dh && (info.bDhcp != 0) != *expected.dhcp)
        return false;
    return true;
}

} // namespace

std::vector<FoundCamera> CamerasNamed(const std::vector<FoundCamera>& cameras, const std::string& name) {
    // A text as the camera sent it, or as the table and the messages show it.
    const auto names = [&name](std::string_view text) {
        // A name matches either the raw field text or the text the table shows for it, so a name
        // copied from the table still finds its camera.
        return text == name || host::ShownText(text) == name;
    };
    std::vector<FoundCamera> named;
    for (const FoundCamera& camera : cameras)
        if (names(FieldText(camera.item.info.szP2pId)) || names(FieldText(camera.item.info.szIp)) ||
            (camera.onvif && !camera.onvif->endpoint.empty() && names(camera.onvif->endpoint)))
            named.push_back(camera);
    return named;
}

std::optional<FoundCamera> OneCameraNamed(const std::vector<FoundCamera>& cameras, const std::string& name,
                                          std::ostream& err) {
    const std::vector<FoundCamera> named = CamerasNamed(cameras, name);
    if (named.empty()) {
        err << "tavlin-scan: CAMERA: no camera answered as \"" << host::ShownText(name) << "\"\n";
        return std::nullopt;
    }
    // Several matches are refused rather than guessed between. Each is listed as P2P@address so
    // the user can name one uniquely.
    if (named.size() > 1) {
        err << "tavlin-scan: CAMERA: \"" << host::ShownText(name) << "\" names " << named.size()
            << " cameras:";
        for (const FoundCamera& camera : named)
            err << " " << host::ShownText(FieldText(camera.item.info.szP2pId)) << "@"
                << host::ShownText(FieldText(camera.item.info.szIp));
        err << "; name one by its P2P ID or address\n";
        return std::nullopt;
    }
    return named.front();
}

ExpectedSettings ExpectedAfter(const CameraItem& changed, bool dhcpAsked) {
    ExpectedSettings expected;
    const CameraInfo& info = changed.info;
    expected.ip = FieldText(info.szIp);
    expected.mask = FieldText(info.szMask);
    expected.gateway = FieldText(info.szGateway);
    expected.dns = FieldText(info.szDns);
    expected.port = HttpPort(info);
    // Left empty when DHCP was not asked about, and Shows then skips that comparison.
    if (dhcpAsked)
        expected.dhcp = info.bDhcp != 0;
    // Addresses are checked unless a DH camera was switched to DHCP, whose server picks them.
    // Other protocols are checked even with the flag set.
    expected.checkAddresses = info.bDhcp == 0 || changed.eProtocol != CameraProtocol::Dh;
    return expected;
}

std::optional<FoundCamera> SendAndVerify(Discovery& discovery, const CameraItem& changed,
                                         const ExpectedSettings& expected, std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds round) {
    discovery.Send(changed);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The do-while always runs at least one search round, even with a zero timeout. A round
    // started before the deadline may end after it, so the wait can overrun by up to one round.
    do {
        discovery.Search(round);
        // An answer still showing the old settings does not match, so the loop searches again
        // until the deadline.
        for (const FoundCamera& seen : discovery.Cameras())
            if (SameCamera(seen, changed, expected) && Shows(seen.item, expected))
                return seen;
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string DescribeSettings(const CameraItem& item) {
    const CameraInfo& info = item.info;
    std::string text = host::ShownText(FieldText(info.szP2pId));
    text += " at " + host::ShownText(FieldText(info.szIp)) + ":" + std::to_string(HttpPort(info));
    text += ", mask " + host::ShownText(FieldText(info.szMask));
    text += ", gateway " + host::ShownText(FieldText(info.szGateway));
    text += ", DNS " + host::ShownText(FieldText(info.szDns));
    // Only DH records show DHCP, as Shows compares the flag only for them.
    if (item.eProtocol == CameraProtocol::Dh)
        text += std::string(", DHCP ") + (info.bDhcp != 0 ? "on" : "off");
    return text;
}

} // namespace scan
