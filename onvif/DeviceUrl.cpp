/*
 * Parses and prints the device-service URLs and camera addresses the client may use.
 * ParseDeviceUrl takes the scheme and its default port, then rejects any blank, control or
 * non-ASCII byte, and any '#' or '\\'. ReadAuthority then demands a dotted quad with no
 * leading-zero part and an optional decimal port. DeviceUrl::Text writes the same form back,
 * always including the port.
 */
#include "onvif/DeviceUrl.h"

#include <charconv>
#include <cstring>

#include <arpa/inet.h>

#include "platform/net/InetAddr.h"

namespace onvif {
namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

// No part with a leading zero: URL parsers (libcurl's among them) read "010" as octal 8.
bool LeadingZero(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '0' && (i == 0 || text[i - 1] == '.') && text[i + 1] != '.')
            return true;
    return false;
}

std::optional<std::uint32_t> Address(std::string_view text) {
    if (LeadingZero(text))
        return std::nullopt;
    const auto quad = net::ParseDottedQuad(text);
    if (!quad)
        return std::nullopt;
    std::uint32_t address = 0;
    // Copies the four bytes in written order, so the address stays in network byte order.
    std::memcpy(&address, quad->data(), sizeof address);
    return address;
}

// Decimal digits only, 1..65535.
std::optional<std::uint16_t> Port(std::string_view text) {
    unsigned value = 0;
    // At most five digits keep the value within unsigned before the range check; "0" and "65536"
    // both fail.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Host and optional ":port", both checked.
bool ReadAuthority(std::string_view text, std::uint32_t& address, std::uint16_t& port) {
    // A user part such as "user@" fails as a host, and a second colon reaches Port and fails
    // there.
    const auto colon = text.find(':');
    const auto host = Address(text.substr(0, colon));
    if (!host)
        return false;
    address = *host;
    if (colon == std::string_view::npos)
        return true;
    const auto given = Port(text.substr(colon + 1));
    if (!given)
        return false;
    port = *given;
    return true;
}

} // namespace

std::string DeviceUrl::Text() const {
    std::string text = https ? "https://" : "http://";
    text += net::InetNtoa(address);
    // The port is always written, for example ":80" followed by "/onvif/device_service".
    text += ':' + std::to_string(port) + path;
    return text;
}

std::optional<DeviceUrl> ParseDeviceUrl(std::string_view text) {
    DeviceUrl url;
    if (text.starts_with("http://")) {
        text.remove_prefix(7);
        url.port = kHttpPort;
    } else if (text.starts_with("https://")) {
        text.remove_prefix(8);
        url.https = true;
        url.port = kHttpsPort;
    } else {
        return std::nullopt;
    }
    // Only printable ASCII without blanks: no control byte can reach the request line.
    for (const char c : text)
        if (c <= ' ' || c >= 0x7F || c == '#' || c == '\\')
            return std::nullopt;
    const auto slash = text.find('/');
    const std::string_view authority = text.substr(0, slash);
    if (!ReadAuthority(authority, url.address, url.port))
        return std::nullopt;
    // A URL without a path gets "/"; anything from the slash on, a query included, stays in the
    // path.
    url.path = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
    return url;
}

DeviceUrl DeviceServiceAt(std::uint32_t address, std::uint16_t port) {
    // Always plain http.
    return DeviceUrl{false, address, port, kDeviceServicePath};
}

std::optional<CameraAddress> ParseCameraAddress(std::string_view text) {
    CameraAddress camera;
    // The port stays 80 when none is given.
    if (!ReadAuthority(text, camera.address, camera.port))
        return std::nullopt;
    return camera;
}

} // namespace onvif
