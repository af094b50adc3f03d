/*
 * Turns one WS-Discovery match into a row record plus shared facts. The match's fields and its
 * name, hardware and location scopes go into an OnvifFacts held by shared_ptr, while the record
 * takes the sender's dotted address, a display name and an HTTP port taken from the first XAddr on
 * that address.
 */
#include "search/OnvifCamera.h"

#include <charconv>
#include <string_view>

#include "platform/net/InetAddr.h"

namespace {

constexpr std::uint16_t kDefaultHttpPort = 80;
constexpr std::string_view kHttpScheme = "http://";

// The port of an http XAddr on host ("http://HOST[:PORT][/...]"), or 0 when it names another host,
// another scheme or no valid port.
std::uint16_t PortOnHost(std::string_view xaddr, std::string_view host) {
    if (!xaddr.starts_with(kHttpScheme))
        return 0;
    std::string_view rest = xaddr.substr(kHttpScheme.size());
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    if (!authority.starts_with(host))
        return 0;
    const std::string_view after = authority.substr(host.size());
    if (after.empty())
        return kDefaultHttpPort;
    if (after[0] != ':' || after.size() < 2 || after.size() > 6)
        return 0;
    unsigned port = 0;
    const auto [ptr, ec] = std::from_chars(after.data() + 1, after.data() + after.size(), port);
    if (ec != std::errc() || ptr != after.data() + after.size() || port == 0 || port > 65535)
        return 0;
    return static_cast<std::uint16_t>(port);
}

} // namespace

OnvifCamera MakeOnvifCamera(const onvif::DiscoveryMatch& match, std::uint32_t source) {
    auto facts = std::make_shared<OnvifFacts>();
    facts->endpoint = match.endpoint;
    facts->types = match.types;
    facts->scopes = match.scopes;
    facts->xaddrs = match.xaddrs;
    facts->metadataVersion = match.metadataVersion;
    const onvif::ScopeFacts scopes = onvif::ReadScopes(match.scopes);
    facts->name = scopes.name;
    facts->hardware = scopes.hardware;
    facts->location = scopes.location;

    OnvifCamera camera{ZeroCameraInfo(), nullptr};
    const std::string ip = net::InetNtoa(source);
    SetFieldText(camera.info.szIp, ip);
    SetFieldText(camera.info.szName, !facts->name.empty() ? facts->name : facts->hardware);
    std::uint16_t port = kDefaultHttpPort;
    for (const std::string& xaddr : match.xaddrs) {
        if (const std::uint16_t p = PortOnHost(xaddr, ip); p != 0) {
            port = p;
            break;
        }
    }
    SetHttpPort(camera.info, port);
    camera.facts = std::move(facts);
    return camera;
}
