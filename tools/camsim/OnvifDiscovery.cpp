/*
 * Reads WS-Discovery Probes and writes the ProbeMatches, Hello and Bye texts of a simulated ONVIF
 * camera, using plain string searches rather than an XML parser. ReadProbe pulls the action,
 * MessageID, types and scopes from a datagram, and Answers tests them against Scopes.
 * ProbeMatches, Hello and Bye each wrap Description in Envelope. ProbeMatches can swap in one
 * hostile variant, chosen by ParseHostile. RandomUuid and DerivedEndpoint both pass their 16 bytes
 * through FormatUuid.
 */
#include "tools/camsim/OnvifDiscovery.h"

#include <algorithm>
#include <array>

namespace camsim {
namespace {

// ReadProbe compares the Action against this namespace plus "/Probe".
constexpr std::string_view kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
// Answers accepts only these two qualified types, in the {namespace}local form ReadProbe builds.
constexpr std::string_view kDeviceType = "{http://www.onvif.org/ver10/device/wsdl}Device";
constexpr std::string_view kNvtType = "{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter";
constexpr std::string_view kSpace = " \t\r\n";
constexpr const char* kForeignHost = "203.0.113.7";

// Strips spaces, tabs and line breaks at both ends; an all-blank text gives an empty view.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Splits on runs of whitespace; Types and Scopes are whitespace-separated lists. Example: " a
// b\n" gives {"a", "b"}.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find_first_not_of(kSpace); at != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(kSpace, at), text.size());
        out.emplace_back(text.substr(at, end - at));
        at = text.find_first_not_of(kSpace, end);
    }
    return out;
}

// The five predefined entities and nothing else: enough for what searchers put in a Probe.
std::string Unescape(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
        {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

// Only <, > and & are replaced; quotes pass through unchanged.
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// The start tag of the first element with that local name (any prefix): its position and its name as
// written, or npos.
std::size_t FindElement(std::string_view xml, std::string_view local, std::string_view& written) {
    // The name ends at whitespace, '/' or '>'. For an end tag the '/' sits right after '<', so its
    // name is empty and an end tag never matches a non-empty local name. A '<' with no terminator
    // after it ends the search.
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
        if (end == std::string_view::npos)
            return std::string_view::npos;
        const std::string_view name = xml.substr(at + 1, end - at - 1);
        const std::size_t colon = name.find(':');
        // Only the part after the first colon is compared, so "wsa:Action" and "Action" both match
        // "Action".
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local) {
            written = name;
            return at;
        }
    }
    return std::string_view::npos;
}

// The text of the first element with that local name; nullopt when there is none.
std::optional<std::string> ElementText(std::string_view xml, std::string_view local) {
    std::string_view name;
    const std::size_t at = FindElement(xml, local, name);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t open = xml.find('>', at);
    if (open == std::string_view::npos)
        return std::nullopt;
    // A self-closing start tag such as <d:Types/> has empty text.
    if (xml[open - 1] == '/')
        return std::string();
    const std::size_t close = xml.find("</", open);
    if (close == std::string_view::npos)
        return std::nullopt;
    // The text runs to the first "</" after the start tag, so it ends where the first end tag of
    // any element begins.
    return Unescape(Trim(xml.substr(open + 1, close - open - 1)));
}

// The namespace a prefix is declared for anywhere in the text (the default one for ""), or "".
std::string NamespaceOf(std::string_view xml, std::string_view prefix) {
    // Searches the whole text, not the element's scope, and the first quoted declaration wins.
    const std::string attribute = prefix.empty() ? "xmlns=" : "xmlns:" + std::string(prefix) + "=";
    for (std::size_t at = xml.find(attribute); at != std::string_view::npos;
         at = xml.find(attribute, at + 1)) {
        const std::size_t quote = at + attribute.size();
        // Skips a match whose value is not quoted, and keeps looking.
        if (quote >= xml.size() || (xml[quote] != '"' && xml[quote] != '\''))
            continue;
        const std::size_t end = xml.find(xml[quote], quote + 1);
        if (end != std::string_view::npos)
            return std::string(xml.substr(quote + 1, end - quote - 1));
    }
    return {};
}

std::string Repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// messageId and relatesTo are escaped; to, action, appSequence and body go in unchanged. The
// caller must pass well-formed XML for these, and a bare action name such as "Probe".
std::string Envelope(std::string_view messageId, std::string_view relatesTo, std::string_view to,
                     std::string_view action, std::string_view appSequence, std::string_view body) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
                      " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
                      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                      " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
                      " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
                      " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
                      " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">\n"
                      "  <SOAP-ENV:Header>\n"
                      "    <wsa:MessageID>";
    out += Escape(messageId);
    out += "</wsa:MessageID>\n";
    // Hello and Bye pass no RelatesTo, so the element is left out for them.
    if (!relatesTo.empty()) {
        out += "    <wsa:RelatesTo>";
        out += Escape(relatesTo);
        out += "</wsa:RelatesTo>\n";
    }
    out += "    <wsa:To SOAP-ENV:mustUnderstand=\"true\">";
    out += to;
    out +=
        "</wsa:To>\n    <wsa:Action SOAP-ENV:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/"
        "discovery/";
    out += action;
    out += "</wsa:Action>\n";
    out += appSequence;
    out += "  </SOAP-ENV:Header>\n  <SOAP-ENV:Body>\n";
    out += body;
    out += "  </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
    return out;
}

std::string AppSequence(unsigned instanceId, unsigned messageNumber) {
    return "    <d:AppSequence SOAP-ENV:mustUnderstand=\"true\" InstanceId=\"" + std::to_string(instanceId) +
           "\" MessageNumber=\"" + std::to_string(messageNumber) + "\"/>\n";
}

// Uses the camera's own port, so each simulated camera can name a different device service port.
std::string XAddr(const SimCamera& camera, std::string_view host) {
    return "http://" + std::string(host) + ":" + std::to_string(camera.port) + "/onvif/device_service";
}

// A device's description as ProbeMatch and Hello carry it; nameScope replaces the name scope's text
// (hostile kinds put their payload there).
std::string Description(const SimCamera& camera, const std::string& xaddrs, const std::string& nameScope,
                        std::string_view inner) {
    std::string scopes;
    // Each scope appears once, separated by single spaces. The name scope is replaced by nameScope
    // without escaping, which lets the Entities kind keep its raw &lol9; reference.
    for (std::string scope : OnvifDiscovery::Scopes(camera)) {
        if (scope.starts_with("onvif://www.onvif.org/name/"))
            scope = nameScope;
        scopes += (scopes.empty() ? "" : " ") + scope;
    }
    // The endpoint is escaped, but xaddrs and scopes are inserted as given.
    return "        <wsa:EndpointReference><wsa:Address>" + Escape(camera.endpoint) +
           "</wsa:Address></wsa:EndpointReference>\n"
           "        <d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>\n"
           "        <d:Scopes>" +
           scopes + "</d:Scopes>\n        <d:XAddrs>" + xaddrs + "</d:XAddrs>\n" + std::string(inner) +
           "        <d:MetadataVersion>1</d:MetadataVersion>\n";
}

} // namespace

std::optional<OnvifProbe> OnvifDiscovery::ReadProbe(std::string_view text) {
    const auto action = ElementText(text, "Action");
    // A Probe whose Action is missing, or is any other action, is not answered at all.
    if (!action || *action != std::string(kDiscoveryNs) + "/Probe")
        return std::nullopt;
    OnvifProbe probe;
    // A Probe without a MessageID keeps an empty one, and the answer's RelatesTo is then left out.
    probe.messageId = ElementText(text, "MessageID").value_or("");
    for (const std::string& qname : Words(ElementText(text, "Types").value_or(""))) {
        const std::size_t colon = qname.find(':');
        const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        // An unprefixed type takes the default namespace. A prefix declared nowhere gives {}local,
        // which Answers then rejects.
        probe.types.push_back("{" + NamespaceOf(text, prefix) + "}" + local);
    }
    probe.scopes = Words(ElementText(text, "Scopes").value_or(""));
    return probe;
}

bool OnvifDiscovery::Answers(const OnvifProbe& probe, const SimCamera& camera) {
    // Any asked type other than the two listed makes the camera stay silent. An empty type list
    // passes.
    for (const std::string& type : probe.types)
        if (type != kDeviceType && type != kNvtType)
            return false;
    const std::vector<std::string> own = Scopes(camera);
    for (const std::string& asked : probe.scopes) {
        // A scope matches when asked is its prefix and the match ends at a '/', at the scope's
        // end, or asked itself ends in '/'. For example ".../Profile" matches ".../Profile/G", but
        // ".../Prof" does not.
        const bool found = std::any_of(own.begin(), own.end(), [&](const std::string& scope) {
            return scope.starts_with(asked) &&
                   (scope.size() == asked.size() || asked.ends_with('/') || scope[asked.size()] == '/');
        });
        if (!found)
            return false;
    }
    return true;
}

std::vector<std::string> OnvifDiscovery::Scopes(const SimCamera& camera) {
    // What a real camera lists beside its name, hardware and location (profiles, media types): a
    // ProbeMatches of about 2 KB, so that it arrives as IP fragments at a 1500-byte MTU.
    return {"onvif://www.onvif.org/type/video_encoder",
            "onvif://www.onvif.org/type/audio_encoder",
            "onvif://www.onvif.org/type/ptz",
            "onvif://www.onvif.org/type/Network_Video_Transmitter",
            "onvif://www.onvif.org/Profile/Streaming",
            "onvif://www.onvif.org/Profile/G",
            "onvif://www.onvif.org/Profile/T",
            "onvif://www.onvif.org/Profile/M",
            "onvif://www.onvif.org/name/" + PercentEncode(camera.name),
            "onvif://www.onvif.org/hardware/" + PercentEncode(camera.hardware),
            "onvif://www.onvif.org/location/" + PercentEncode(camera.location),
            "onvif://www.onvif.org/location/country/lab",
            "onvif://www.onvif.org/location/city/camsim",
            "onvif://www.onvif.org/extension/camsim/simulated-camera",
            "onvif://www.onvif.org/extension/camsim/analytics/motion-detection",
            "onvif://www.onvif.org/extension/camsim/analytics/line-crossing",
            "onvif://www.onvif.org/extension/camsim/recording/edge-storage",
            "onvif://www.onvif.org/extension/camsim/io/relay-outputs-1",
            "onvif://www.onvif.org/extension/camsim/io/digital-inputs-1",
            "onvif://www.onvif.org/extension/camsim/audio/two-way",
            "onvif://www.onvif.org/extension/camsim/firmware/" + PercentEncode(camera.appVersion)};
}

std::string OnvifDiscovery::ProbeMatches(const SimCamera& camera, std::string_view messageId,
                                         std::string_view relatesTo, OnvifHostile hostile) {
    // The defaults give a sound answer; each case of the switch changes exactly one of xaddrs,
    // nameScope, inner, related or prolog.
    std::string xaddrs = XAddr(camera, camera.ip);
    std::string nameScope = "onvif://www.onvif.org/name/" + PercentEncode(camera.name);
    std::string inner;
    std::string related(relatesTo);
    std::string prolog;
    switch (hostile) {
    case OnvifHostile::None:
        break;
    case OnvifHostile::Doctype:
        prolog =
            "<!DOCTYPE SOAP-ENV:Envelope SYSTEM \"http://" + std::string(kForeignHost) + "/onvif.dtd\">\n";
        break;
    case OnvifHostile::Entities:
        // Each lol1…lol9 holds ten references to the level below, so &lol9; expands to 10^9 copies
        // of "lol".
        prolog = "<!DOCTYPE SOAP-ENV:Envelope [\n <!ENTITY lol \"lol\">\n";
        for (int level = 1; level <= 9; ++level)
            prolog += " <!ENTITY lol" + std::to_string(level) + " \"" +
                      Repeat("&lol" + (level == 1 ? std::string() : std::to_string(level - 1)) + ";", 10) +
                      "\">\n";
        prolog += "]>\n";
        nameScope = "onvif://www.onvif.org/name/&lol9;";
        break;
    case OnvifHostile::Huge:
        inner = "        <!-- " + std::string(60000, 'x') + " -->\n";
        break;
    case OnvifHostile::Deep:
        inner = "        " + Repeat("<a>", 4000) + Repeat("</a>", 4000) + "\n";
        break;
    case OnvifHostile::BadUtf8:
        nameScope = "onvif://www.onvif.org/name/\xC0\xAF\xFF\xFE";
        break;
    case OnvifHostile::ManyXAddrs:
        // Starts from the real XAddr and adds 299 more, giving 300. Each extra one carries its
        // index after the path, e.g. ".../device_service1".
        for (int i = 1; i < 300; ++i)
            xaddrs += " " + XAddr(camera, camera.ip) + std::to_string(i);
        break;
    case OnvifHostile::ForeignXAddr:
        xaddrs = XAddr(camera, kForeignHost);
        break;
    case OnvifHostile::ForeignRelates:
        related = "urn:uuid:0bad0bad-0bad-4bad-8bad-0bad0bad0bad";
        break;
    }
    // ProbeMatches goes to the anonymous role and carries no AppSequence.
    std::string text = Envelope(
        messageId, related, "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous", "ProbeMatches",
        "",
        "    <d:ProbeMatches>\n      <d:ProbeMatch>\n" + Description(camera, xaddrs, nameScope, inner) +
            "      </d:ProbeMatch>\n    </d:ProbeMatches>\n");
    if (!prolog.empty())
        text.insert(text.find('\n') + 1, prolog);
    return text;
}

std::string OnvifDiscovery::Hello(const SimCamera& camera, std::string_view messageId, unsigned instanceId,
                                  unsigned messageNumber) {
    // Hello and Bye carry the AppSequence and go to the discovery URN. A Hello never carries a
    // hostile variant.
    return Envelope(messageId, "", "urn:schemas-xmlsoap-org:ws:2005:04:discovery", "Hello",
                    AppSequence(instanceId, messageNumber),
                    "    <d:Hello>\n" +
                        Description(camera, XAddr(camera, camera.ip),
                                    "onvif://www.onvif.org/name/" + PercentEncode(camera.name), "") +
                        "    </d:Hello>\n");
}

std::string OnvifDiscovery::Bye(const SimCamera& camera, std::string_view messageId, unsigned instanceId,
                                unsigned messageNumber) {
    return Envelope(messageId, "", "urn:schemas-xmlsoap-org:ws:2005:04:discovery", "Bye",
                    AppSequence(instanceId, messageNumber),
                    "    <d:Bye>\n        <wsa:EndpointReference><wsa:Address>" + Escape(camera.endpoint) +
                        "</wsa:Address></wsa:EndpointReference>\n    </d:Bye>\n");
}

std::string OnvifDiscovery::PercentEncode(std::string_view text) {
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Example: "Cam 1" becomes "Cam%201". Bytes above 0x7F are always encoded, as uppercase
        // %XX.
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0FU];
        }
    }
    return out;
}

namespace {

// The array is taken by value and overwritten in place. Version 4 goes into the high nibble of
// byte 6, and the variant bits 10 into byte 8. Dashes before bytes 4, 6, 8 and 10 give the
// 8-4-4-4-12 layout.
std::string FormatUuid(std::array<std::uint8_t, 16> bytes) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0FU) | 0x40U);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3FU) | 0x80U);
    constexpr const char* kHex = "0123456789abcdef";
    std::string out = "urn:uuid:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0FU];
    }
    return out;
}

} // namespace

std::string OnvifDiscovery::RandomUuid(std::mt19937& random) {
    std::array<std::uint8_t, 16> bytes{};
    // Every one of the 16 bytes is uniform over 0–255 before FormatUuid fixes the version and
    // variant bits.
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(byte(random));
    return FormatUuid(bytes);
}

std::string OnvifDiscovery::DerivedEndpoint(const SimCamera& camera) {
    // Two FNV-1a hashes of the identifier and the address fill the 16 bytes.
    std::array<std::uint8_t, 16> bytes{};
    // The same identifier and address always give the same endpoint; a change of address gives a
    // new one.
    const std::string key = camera.p2p + "/" + camera.ip;
    for (std::size_t half = 0; half < 2; ++half) {
        // The second half starts one above the first, so the two hashes of the same key differ.
        // Each hash fills eight bytes, low byte first.
        std::uint64_t h = 14695981039346656037ULL + half;
        for (const char c : key)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        for (std::size_t i = 0; i < 8; ++i)
            bytes[half * 8 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    }
    return FormatUuid(bytes);
}

// Exact and case-sensitive: "Huge" is unknown and gives nullopt.
std::optional<OnvifHostile> OnvifDiscovery::ParseHostile(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, OnvifHostile>, 9> kNames{{
        {"none", OnvifHostile::None},
        {"doctype", OnvifHostile::Doctype},
        {"entities", OnvifHostile::Entities},
        {"huge", OnvifHostile::Huge},
        {"deep", OnvifHostile::Deep},
        {"bad-utf8", OnvifHostile::BadUtf8},
        {"many-xaddrs", OnvifHostile::ManyXAddrs},
        {"foreign-xaddr", OnvifHostile::ForeignXAddr},
        {"foreign-relates", OnvifHostile::ForeignRelates},
    }};
    for (const auto& [text, kind] : kNames)
        if (text == name)
            return kind;
    return std::nullopt;
}

} // namespace camsim
