/*
 * Builds WS-Discovery Probe messages and reads the ProbeMatches, Hello and Bye messages cameras
 * send, bounding every list and text on the way. ParseDiscovery parses the bytes with XmlDocument
 * and accepts a SOAP 1.1 or 1.2 envelope. It chooses the message kind from the addressing Action
 * and reads each match through ReadMatch, which uses ReadField and SplitList for the size limits.
 * Any breach ends the parse with a DiscoveryReject. NewMessageId makes the random UUID that a
 * probe carries, and ReadScopes takes name, hardware and location from a match's scope URIs.
 */
#include "onvif/WsDiscovery.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <random>

#include <sys/random.h>

#include "onvif/XmlDocument.h"
#include "platform/host/CodePage.h"

namespace onvif {
namespace {

// Both SOAP versions are accepted on input, while the probe itself is sent as 1.2.
constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr std::string_view kActionProbeMatches =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
constexpr std::string_view kActionHello = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello";
constexpr std::string_view kActionBye = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye";

constexpr std::string_view kXmlSpace = " \t\r\n";

// Uses the same blank set as SoapXml::Text. The result views the argument, and all-blank input
// gives an empty view.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kXmlSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kXmlSpace) - first + 1);
}

void FillRandom(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    // Loops because getrandom may return fewer bytes than asked for; an EINTR failure simply goes
    // round again.
    while (got < out.size()) {
        const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // No getrandom (very old kernel or a filter): the library's own source of randomness.
            std::random_device device;
            // Each call of the device gives an unsigned int, of which only the low byte is kept.
            for (; got < out.size(); ++got)
                out[got] = static_cast<std::uint8_t>(device());
        }
    }
}

using Reject = std::optional<DiscoveryReject>;

// A whitespace-separated list, each entry at most kMaxFieldBytes, at most maxEntries of them.
Reject SplitList(std::string_view text, std::size_t maxEntries, std::vector<std::string>& out) {
    std::size_t at = text.find_first_not_of(kXmlSpace);
    while (at != std::string_view::npos) {
        // find_first_of gives npos for the last entry, and min turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find_first_of(kXmlSpace, at), text.size());
        // Entries already in out count against maxEntries. The count is checked before each
        // append, so exactly maxEntries entries pass and one more is rejected.
        if (out.size() == maxEntries)
            return DiscoveryReject::TooManyEntries;
        // The limit applies to each entry, not to the whole list.
        if (end - at > kMaxFieldBytes)
            return DiscoveryReject::TooLarge;
        out.emplace_back(text.substr(at, end - at));
        at = text.find_first_not_of(kXmlSpace, end);
    }
    return std::nullopt;
}

// One element's trimmed text, bounded.
Reject ReadField(const XmlElement& element, std::string& out) {
    const std::string text = element.Text();
    const std::string_view trimmed = Trim(text);
    // The limit is checked after trimming, so surrounding blanks do not count against
    // kMaxFieldBytes.
    if (trimmed.size() > kMaxFieldBytes)
        return DiscoveryReject::TooLarge;
    out = trimmed;
    return std::nullopt;
}

// A ProbeMatch, Hello or Bye body: EndpointReference Address required, the rest optional.
Reject ReadMatch(const XmlElement& element, DiscoveryMatch& match) {
    const XmlElement address = element.Child(kAddressing, "EndpointReference").Child(kAddressing, "Address");
    if (const Reject reject = ReadField(address, match.endpoint))
        return reject;
    // An Address that is blank after trimming is rejected as MissingField.
    if (match.endpoint.empty())
        return DiscoveryReject::MissingField;

    if (const XmlElement types = element.Child(kDiscovery, "Types")) {
        std::vector<std::string> written;
        if (const Reject reject = SplitList(types.Text(), kMaxTypes, written))
            return reject;
        for (const std::string& qname : written)
            match.types.push_back(types.ResolveQName(qname).value_or(qname));
    }
    if (const Reject reject = SplitList(element.Child(kDiscovery, "Scopes").Text(), kMaxScopes, match.scopes))
        return reject;
    if (const Reject reject = SplitList(element.Child(kDiscovery, "XAddrs").Text(), kMaxXAddrs, match.xaddrs))
        return reject;
    if (const XmlElement version = element.Child(kDiscovery, "MetadataVersion")) {
        const std::string text = version.Text();
        const std::string_view digits = Trim(text);
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), match.metadataVersion);
        // The whole trimmed text must be the number: "3" reads as 3, while "3a" or blank text
        // gives BadField. When the element is absent, metadataVersion is left as it was.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return DiscoveryReject::BadField;
    }
    return std::nullopt;
}

DiscoveryReject FromXmlError(XmlError error) {
    switch (error) {
    case XmlError::NotXml:
        return DiscoveryReject::NotXml;
    case XmlError::Doctype:
        return DiscoveryReject::Doctype;
    case XmlError::TooLarge:
        return DiscoveryReject::TooLarge;
    case XmlError::TooDeep:
        return DiscoveryReject::TooDeep;
    case XmlError::BadUtf8:
        return DiscoveryReject::BadUtf8;
    }
    // Reached only for a value outside the XmlError enumerators.
    return DiscoveryReject::NotXml;
}

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// Percent-decoded text, or nullopt when an escape is malformed, the result is not valid UTF-8 or it
// holds a control character (a name is shown and written out; it has no use for them).
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after the percent sign, so a "%4" at the very end of the
        // text is malformed.
        const auto high = i + 2 < text.size() ? HexValue(text[i + 1]) : std::nullopt;
        const auto low = i + 2 < text.size() ? HexValue(text[i + 2]) : std::nullopt;
        if (!high || !low)
            return std::nullopt;
        // Two hex digits make one byte: "%41" becomes 'A'. A multibyte character arrives as
        // several escapes and is checked as UTF-8 below.
        out += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    for (std::size_t i = 0; i < out.size();) {
        const host::Utf8Step step = host::DecodeUtf8At(out, i);
        // Rejects C0 controls, DEL, the C1 range 0x80 to 0x9F, and anything DecodeUtf8At returns
        // no code point for.
        if (!step.codePoint || *step.codePoint < 0x20 || *step.codePoint == 0x7F ||
            (*step.codePoint >= 0x80 && *step.codePoint < 0xA0))
            return std::nullopt;
        i += step.length;
    }
    return out;
}

// Case folding covers ASCII A to Z only, and every other byte must match exactly.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

std::string NewMessageId() {
    std::array<std::uint8_t, 16> bytes{};
    FillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0FU) | 0x40U); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3FU) | 0x80U); // RFC 4122 variant
    constexpr const char* kHex = "0123456789abcdef";
    std::string out = "urn:uuid:";
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 32 lowercase hex digits.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0FU];
    }
    return out;
}

std::string BuildProbe(std::string_view messageId) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
        " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
        " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
        "<s:Header>"
        "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
        "<a:MessageID>";
    // The id is escaped because it comes from the caller.
    out += XmlEscape(messageId);
    out += "</a:MessageID>"
           "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address>"
           "</a:ReplyTo>"
           "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "</s:Header>"
           "<s:Body><d:Probe><d:Types>tds:Device dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body>"
           "</s:Envelope>";
    return out;
}

std::variant<DiscoveryMessage, DiscoveryReject> ParseDiscovery(std::span<const std::uint8_t> bytes) {
    // The size limit is checked before parsing, so oversized input never reaches the XML reader.
    if (bytes.size() > kMaxDiscoveryBytes)
        return DiscoveryReject::TooLarge;
    auto parsed = XmlDocument::Parse(bytes);
    if (const XmlError* error = std::get_if<XmlError>(&parsed))
        return FromXmlError(*error);
    const XmlElement envelope = std::get<XmlDocument>(parsed).Root();
    const std::string_view soap = envelope.NamespaceUri();
    // The envelope's own namespace decides which namespace Header and Body must use.
    if ((soap != kSoap12 && soap != kSoap11) || envelope.LocalName() != "Envelope")
        return DiscoveryReject::NotSoap;
    const XmlElement header = envelope.Child(soap, "Header");
    const XmlElement body = envelope.Child(soap, "Body");
    if (!header || !body)
        return DiscoveryReject::NotSoap;

    DiscoveryMessage message;
    std::string action;
    const XmlElement actionElement = header.Child(kAddressing, "Action");
    if (const Reject reject = ReadField(actionElement, action))
        return *reject;
    // An absent Action and a blank one both count as MissingField.
    if (!actionElement || action.empty())
        return DiscoveryReject::MissingField;
    std::string_view bodyName;
    if (action == kActionProbeMatches) {
        message.kind = DiscoveryMessage::Kind::ProbeMatches;
        bodyName = "ProbeMatches";
    } else if (action == kActionHello) {
        message.kind = DiscoveryMessage::Kind::Hello;
        bodyName = "Hello";
    } else if (action == kActionBye) {
        message.kind = DiscoveryMessage::Kind::Bye;
        bodyName = "Bye";
    } else {
        return DiscoveryReject::UnknownAction;
    }
    // MessageID is read but not required, and a blank one stays as empty text.
    if (const Reject reject = ReadField(header.Child(kAddressing, "MessageID"), message.messageId))
        return *reject;

    const XmlElement content = body.Child(kDiscovery, bodyName);
    if (!content)
        return DiscoveryReject::MissingField;
    // Hello and Bye carry exactly one match, the body element itself, and they need no RelatesTo.
    if (message.kind != DiscoveryMessage::Kind::ProbeMatches) {
        DiscoveryMatch& match = message.matches.emplace_back();
        if (const Reject reject = ReadMatch(content, match))
            return *reject;
        return message;
    }

    // Only ProbeMatches must name, in RelatesTo, the probe it answers.
    if (const Reject reject = ReadField(header.Child(kAddressing, "RelatesTo"), message.relatesTo))
        return *reject;
    if (message.relatesTo.empty())
        return DiscoveryReject::MissingField;
    const std::vector<XmlElement> matches = content.Children(kDiscovery, "ProbeMatch");
    // The count is checked before any match is read. A ProbeMatches with no ProbeMatch children is
    // accepted with an empty list.
    if (matches.size() > kMaxMatches)
        return DiscoveryReject::TooManyEntries;
    for (const XmlElement& element : matches) {
        DiscoveryMatch& match = message.matches.emplace_back();
        // The first bad match rejects the whole message, even when the matches before it were read
        // cleanly.
        if (const Reject reject = ReadMatch(element, match))
            return *reject;
    }
    return message;
}

const char* RejectName(DiscoveryReject reject) {
    switch (reject) {
    case DiscoveryReject::NotXml:
        return "not_xml";
    case DiscoveryReject::Doctype:
        return "doctype";
    case DiscoveryReject::TooLarge:
        return "too_large";
    case DiscoveryReject::TooDeep:
        return "too_deep";
    case DiscoveryReject::BadUtf8:
        return "bad_utf8";
    case DiscoveryReject::NotSoap:
        return "not_soap";
    case DiscoveryReject::UnknownAction:
        return "unknown_action";
    case DiscoveryReject::MissingField:
        return "missing_field";
    case DiscoveryReject::TooManyEntries:
        return "too_many_entries";
    case DiscoveryReject::BadField:
        return "bad_field";
    }
    // Reached only for a value outside the DiscoveryReject enumerators.
    return "not_xml";
}

ScopeFacts ReadScopes(const std::vector<std::string>& scopes) {
    constexpr std::string_view kOnvifScope = "onvif://www.onvif.org/";
    ScopeFacts facts;
    bool haveName = false, haveHardware = false, haveLocation = false;
    for (const std::string& scope : scopes) {
        // The onvif prefix is matched ignoring case, but the category after it, such as name/,
        // must match exactly.
        if (!StartsWithNoCase(scope, kOnvifScope))
            continue;
        const std::string_view path = std::string_view(scope).substr(kOnvifScope.size());
        const auto take = [&](std::string_view category, bool& have, std::string& field) {
            // The first scope of each category wins. A later one is skipped even when the first
            // one failed to decode.
            if (have || !path.starts_with(category))
                return;
            have = true;
            // A value that fails PercentDecode leaves the field empty but still marks the category
            // as taken. For example, name/Front%20Door gives "Front Door".
            field = PercentDecode(path.substr(category.size())).value_or(std::string());
        };
        take("name/", haveName, facts.name);
        take("hardware/", haveHardware, facts.hardware);
        take("location/", haveLocation, facts.location);
    }
    return facts;
}

} // namespace onvif
