#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/SimCamera.h"

namespace camsim {

// What a hostile ONVIF camera puts in its ProbeMatches instead of a sound one (--onvif-hostile).
enum class OnvifHostile {
    None,
    Doctype,        // a DOCTYPE naming an external DTD
    Entities,       // billion laughs: nested entities used in the name scope
    Huge,           // a 60 KB datagram (a long comment)
    Deep,           // 4,000 nested elements, well-formed (28 KB)
    BadUtf8,        // bytes that are no UTF-8 in the name scope
    ManyXAddrs,     // 300 XAddrs
    ForeignXAddr,   // the XAddr names another host (203.0.113.7), not the camera's address
    ForeignRelates, // RelatesTo names a Probe that was never sent
};

// A WS-Discovery Probe as camsim reads it: a few string searches by local name, not a general XML
// reader (camsim shares no code with the program's onvif/ codec).
struct OnvifProbe {
    std::string messageId;
    // Each asked type as {namespace}local (unprefixed or undeclared: {}local), and the asked scopes.
    std::vector<std::string> types;
    std::vector<std::string> scopes;
};

// camsim's WS-Discovery texts, written from its own templates: ProbeMatches, Hello and Bye of an ONVIF
// camera (types dn:NetworkVideoTransmitter tds:Device, scopes of its name, hardware and location
// percent-encoded, one XAddr http://IP:PORT/onvif/device_service).
class OnvifDiscovery {
  public:
    static constexpr std::uint16_t kPort = 3702;
    static constexpr const char* kGroup = "239.255.255.250";

    // The Probe in text, or nullopt when text is no Probe (another action, or none).
    static std::optional<OnvifProbe> ReadProbe(std::string_view text);
    // True when the camera answers the Probe: every asked type is one it has (none asked: any), and
    // every asked scope is a prefix, at a '/' or the end, of one of its scopes.
    static bool Answers(const OnvifProbe& probe, const SimCamera& camera);

    static std::string ProbeMatches(const SimCamera& camera, std::string_view messageId,
                                    std::string_view relatesTo, OnvifHostile hostile);
    static std::string Hello(const SimCamera& camera, std::string_view messageId, unsigned instanceId,
                             unsigned messageNumber);
    static std::string Bye(const SimCamera& camera, std::string_view messageId, unsigned instanceId,
                           unsigned messageNumber);

    // The camera's scopes, as its ProbeMatches and Hello carry them.
    static std::vector<std::string> Scopes(const SimCamera& camera);
    // Bytes other than unreserved ones (letters, digits, - . _ ~) as %XX.
    static std::string PercentEncode(std::string_view text);
    // "urn:uuid:" + a version-4 UUID drawn from random.
    static std::string RandomUuid(std::mt19937& random);
    // A stable endpoint for a camera that has none: "urn:uuid:" + a UUID derived from its P2P
    // identifier and address.
    static std::string DerivedEndpoint(const SimCamera& camera);
    // The kind named on the command line, or nullopt.
    static std::optional<OnvifHostile> ParseHostile(std::string_view name);
};

} // namespace camsim
