#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace onvif {

// WS-Discovery (2005/04, SOAP 1.2 over UDP port 3702) as ONVIF devices speak it.
inline constexpr std::uint16_t kDiscoveryPort = 3702;
inline constexpr const char* kDiscoveryGroup = "239.255.255.250";

// The device types a Probe asks for, as DiscoveryMatch::types holds resolved types.
inline constexpr std::string_view kTypeDevice = "{http://www.onvif.org/ver10/device/wsdl}Device";
inline constexpr std::string_view kTypeNetworkVideoTransmitter =
    "{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter";

// A discovery message is a few KB at most (a ProbeMatches is often 1.2 to 3 KB); a datagram larger than
// this is refused before XML parsing (TooLarge). UDP carries up to 65507 bytes.
inline constexpr std::size_t kMaxDiscoveryBytes = std::size_t{32} * 1024;

// Bounds on what one message may carry; more is refused (TooManyEntries), longer text too (TooLarge).
inline constexpr std::size_t kMaxMatches = 16;
inline constexpr std::size_t kMaxTypes = 16;
inline constexpr std::size_t kMaxScopes = 64;
inline constexpr std::size_t kMaxXAddrs = 32;
inline constexpr std::size_t kMaxFieldBytes = 1024; // one address, type, scope, XAddr or message id

// "urn:uuid:" + a random version-4 UUID (from getrandom), fresh for every Probe.
std::string NewMessageId();

// A Probe for ONVIF devices: Types "tds:Device dn:NetworkVideoTransmitter", MessageID messageId, sent
// to the multicast group.
std::string BuildProbe(std::string_view messageId);

// Why a datagram was not taken as a discovery message. Values are only appended.
enum class DiscoveryReject {
    NotXml,
    Doctype,
    TooLarge,
    TooDeep,
    BadUtf8,
    NotSoap,        // no SOAP Envelope with Header and Body
    UnknownAction,  // an Action other than ProbeMatches, Hello, Bye
    MissingField,   // no Action, no body element for it, no EndpointReference Address, no RelatesTo
    TooManyEntries, // more matches, types, scopes or XAddrs than the bounds above
    BadField,       // a MetadataVersion that is no unsigned 32-bit number
};

// One device as a ProbeMatch, Hello or Bye describes it. Text as sent (XML-decoded, valid UTF-8);
// types resolved to "{namespace-uri}local" where their prefix is declared, else as written.
struct DiscoveryMatch {
    std::string endpoint; // EndpointReference Address, usually "urn:uuid:..."
    std::vector<std::string> types, scopes, xaddrs;
    std::uint32_t metadataVersion = 0;
};

struct DiscoveryMessage {
    enum class Kind { ProbeMatches, Hello, Bye };
    Kind kind = Kind::ProbeMatches;
    std::string messageId, relatesTo; // relatesTo: read for ProbeMatches, where it is required
    std::vector<DiscoveryMatch> matches; // ProbeMatches: 0..kMaxMatches; Hello, Bye: exactly one
};

// A received datagram read as ProbeMatches, Hello or Bye (the Action decides), through the safe XML
// layer. Whether RelatesTo names one of our Probes, and whether an XAddr's host is the sender, is the
// caller's to check.
std::variant<DiscoveryMessage, DiscoveryReject> ParseDiscovery(std::span<const std::uint8_t> bytes);

// The reason's short name for counters: "not_xml", "doctype", "too_large", "too_deep", "bad_utf8",
// "not_soap", "unknown_action", "missing_field", "too_many_entries", "bad_field".
const char* RejectName(DiscoveryReject reject);

// What a device's ONVIF scopes say of it, percent-decoded: the first onvif://www.onvif.org/name/...,
// .../hardware/... and .../location/... scope (location: the whole rest, e.g. "country/china"). A value
// whose decoding is malformed, not valid UTF-8 or holds a control character is left empty.
struct ScopeFacts {
    std::string name, hardware, location;
};
ScopeFacts ReadScopes(const std::vector<std::string>& scopes);

} // namespace onvif
