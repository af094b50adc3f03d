// The WS-Discovery codec and the XML layer beneath it: what cameras send, whatever prefixes they
// choose, read faithfully; what a hostile sender sends refused for its reason, before any harm.
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "onvif/WsDiscovery.h"
#include "onvif/XmlDocument.h"

namespace {

using onvif::DiscoveryMessage;
using onvif::DiscoveryReject;

// ParseDiscovery takes a byte buffer, so the text is copied into one; the result holds either a
// message or the reason it was refused.
std::variant<DiscoveryMessage, DiscoveryReject> Parse(const std::string& text) {
    return onvif::ParseDiscovery(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Types are compared in {namespace}local form, so the last two are what dn:NetworkVideoTransmitter
// and tds:Device must resolve to whatever prefix a camera used.
constexpr const char* kProbeMatchesAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
constexpr const char* kNvt = "{http://www.onvif.org/ver10/network/wsdl}NetworkVideoTransmitter";
constexpr const char* kDevice = "{http://www.onvif.org/ver10/device/wsdl}Device";

// One ProbeMatch in the prefixes most cameras use.
std::string Match(const std::string& uuid, const std::string& xaddrs) {
    // The scopes stay percent-encoded here (Front%20Door); decoding belongs to ReadScopes, tested
    // at the end of this file.
    return "<d:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:" + uuid +
           "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>"
           "<d:Scopes>onvif://www.onvif.org/name/Front%20Door onvif://www.onvif.org/hardware/IPC-X1 "
           "onvif://www.onvif.org/location/country/norway</d:Scopes><d:XAddrs>" +
           xaddrs + "</d:XAddrs><d:MetadataVersion>7</d:MetadataVersion></d:ProbeMatch>";
}

// head is placed before the root element, which lets the hostile cases add a DOCTYPE; an empty
// action or relatesTo still emits its element, only with no text in it.
std::string Envelope(const std::string& action, const std::string& body, const std::string& head = "",
                     const std::string& relatesTo = "urn:uuid:11111111-2222-4333-8444-555555555555") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + head +
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
           " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
           " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
           " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><SOAP-ENV:Header>"
           "<wsa:MessageID>urn:uuid:aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee</wsa:MessageID>"
           "<wsa:RelatesTo>" +
           relatesTo + "</wsa:RelatesTo><wsa:Action>" + action +
           "</wsa:Action></SOAP-ENV:Header><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Wraps the given ProbeMatch elements in a ProbeMatches body under the ProbeMatches action, with
// the default RelatesTo.
std::string ProbeMatches(const std::string& matches) {
    return Envelope(kProbeMatchesAction, "<d:ProbeMatches>" + matches + "</d:ProbeMatches>");
}

// The same ProbeMatches as Match() in other hands: other prefixes, the discovery namespace as the
// default one (so an unprefixed type resolves through it), SOAP under "env", line breaks in lists.
const std::string kOddPrefixes =
    "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<env:Header><x:Action xmlns:x=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">\n  "
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches\n</x:Action>"
    "<y:RelatesTo xmlns:y=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">urn:uuid:ours</y:RelatesTo>"
    "</env:Header><env:Body><ProbeMatches xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
    "<ProbeMatch><q:EndpointReference xmlns:q=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">"
    "<q:Address>urn:uuid:cam-1</q:Address></q:EndpointReference>"
    "<Types xmlns:nv=\"http://www.onvif.org/ver10/network/wsdl\">nv:NetworkVideoTransmitter\n\tProbe</Types>"
    "<Scopes MatchBy=\"x\">\n onvif://www.onvif.org/name/A\n</Scopes>"
    "<XAddrs><![CDATA[http://10.0.0.5/onvif/device_service]]> http://[fe80::1]/onvif/device_service</XAddrs>"
    "<MetadataVersion> 4294967295 </MetadataVersion></ProbeMatch></ProbeMatches></env:Body></env:Envelope>";

// The standard-prefix message must come back complete: MessageID and RelatesTo from the header,
// the endpoint address, both types resolved to namespaces in written order, all three scopes, the
// one XAddr and MetadataVersion as a number.
TEST(WsDiscovery, ProbeMatchesReadFaithfully) {
    const auto parsed = Parse(ProbeMatches(Match("cam-1", "http://10.0.0.5/onvif/device_service")));
    // On failure the refusal reason is printed, taken from the variant's other alternative.
    ASSERT_TRUE(std::holds_alternative<DiscoveryMessage>(parsed))
        << onvif::RejectName(std::get<DiscoveryReject>(parsed));
    const auto& message = std::get<DiscoveryMessage>(parsed);
    EXPECT_EQ(message.kind, DiscoveryMessage::Kind::ProbeMatches);
    EXPECT_EQ(message.messageId, "urn:uuid:aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    EXPECT_EQ(message.relatesTo, "urn:uuid:11111111-2222-4333-8444-555555555555");
    ASSERT_EQ(message.matches.size(), 1U);
    const auto& match = message.matches[0];
    EXPECT_EQ(match.endpoint, "urn:uuid:cam-1");
    EXPECT_EQ(match.types, (std::vector<std::string>{kNvt, kDevice}));
    EXPECT_EQ(match.scopes.size(), 3U);
    EXPECT_EQ(match.xaddrs, (std::vector<std::string>{"http://10.0.0.5/onvif/device_service"}));
    EXPECT_EQ(match.metadataVersion, 7U);
}

TEST(WsDiscovery, AnyPrefixAndDefaultNamespaceRead) {
    const auto parsed = Parse(kOddPrefixes);
    ASSERT_TRUE(std::holds_alternative<DiscoveryMessage>(parsed))
        << onvif::RejectName(std::get<DiscoveryReject>(parsed));
    const auto& message = std::get<DiscoveryMessage>(parsed);
    EXPECT_EQ(message.relatesTo, "urn:uuid:ours");
    // A message with no MessageID element gives an empty string rather than a refusal.
    EXPECT_EQ(message.messageId, "");
    ASSERT_EQ(message.matches.size(), 1U);
    const auto& match = message.matches[0];
    EXPECT_EQ(match.endpoint, "urn:uuid:cam-1");
    // The unprefixed Probe resolves through the default namespace declared on ProbeMatches, and
    // the newline and tab between the items act as list separators just like spaces.
    EXPECT_EQ(match.types,
              (std::vector<std::string>{kNvt, "{http://schemas.xmlsoap.org/ws/2005/04/discovery}Probe"}));
    EXPECT_EQ(match.scopes, (std::vector<std::string>{"onvif://www.onvif.org/name/A"}));
    // The CDATA section counts as ordinary text, and the IPv6 literal is kept: the codec does not
    // sort addresses by kind.
    EXPECT_EQ(match.xaddrs, (std::vector<std::string>{"http://10.0.0.5/onvif/device_service",
                                                      "http://[fe80::1]/onvif/device_service"}));
    // Surrounding spaces are trimmed, and 4294967295, the largest unsigned 32-bit value, is
    // accepted without overflow.
    EXPECT_EQ(match.metadataVersion, 4294967295U);
}

TEST(WsDiscovery, SeveralMatchesHelloAndBye) {
    // Three matches keep their order; an empty XAddrs gives an empty list, and two space-separated
    // addresses give two entries.
    const auto several = Parse(ProbeMatches(Match("a", "http://10.0.0.5/x") + Match("b", "") +
                                            Match("c", "http://10.0.0.7/x http://10.0.0.8/x")));
    ASSERT_TRUE(std::holds_alternative<DiscoveryMessage>(several));
    const auto& matches = std::get<DiscoveryMessage>(several).matches;
    ASSERT_EQ(matches.size(), 3U);
    EXPECT_EQ(matches[1].endpoint, "urn:uuid:b");
    EXPECT_TRUE(matches[1].xaddrs.empty());
    EXPECT_EQ(matches[2].xaddrs.size(), 2U);

    // An undeclared prefix in Types is kept as written: the caller sees what was sent.
    const std::string hello = Envelope(
        "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello",
        "<d:Hello><wsa:EndpointReference><wsa:Address>urn:uuid:h</wsa:Address></wsa:EndpointReference>"
        "<d:Types>zz:Camera</d:Types><d:XAddrs>http://10.0.0.9/onvif/device_service</d:XAddrs>"
        "<d:MetadataVersion>1</d:MetadataVersion></d:Hello>",
        "", "");
    // This Hello has an empty RelatesTo and is accepted, while a ProbeMatches without RelatesTo is
    // refused among the hostile cases, so that field is required only for answers to a probe.
    const auto helloParsed = Parse(hello);
    ASSERT_TRUE(std::holds_alternative<DiscoveryMessage>(helloParsed))
        << onvif::RejectName(std::get<DiscoveryReject>(helloParsed));
    const auto& helloMessage = std::get<DiscoveryMessage>(helloParsed);
    EXPECT_EQ(helloMessage.kind, DiscoveryMessage::Kind::Hello);
    ASSERT_EQ(helloMessage.matches.size(), 1U);
    EXPECT_EQ(helloMessage.matches[0].endpoint, "urn:uuid:h");
    EXPECT_EQ(helloMessage.matches[0].types, (std::vector<std::string>{"zz:Camera"}));
    EXPECT_EQ(helloMessage.matches[0].xaddrs.size(), 1U);

    // A Bye carries only an endpoint, yet it is still reported as the first entry of matches.
    const auto bye = Parse(Envelope("http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye",
                                    "<d:Bye><wsa:EndpointReference><wsa:Address>urn:uuid:h</wsa:Address>"
                                    "</wsa:EndpointReference></d:Bye>"));
    ASSERT_TRUE(std::holds_alternative<DiscoveryMessage>(bye));
    EXPECT_EQ(std::get<DiscoveryMessage>(bye).kind, DiscoveryMessage::Kind::Bye);
    EXPECT_EQ(std::get<DiscoveryMessage>(bye).matches.at(0).endpoint, "urn:uuid:h");
}

// Joins count copies with no separator, so Repeat("<a>", 3) gives "<a><a><a>".
std::string Repeat(const std::string& item, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += item;
    return out;
}

// Each level multiplies the one before: lol1 is 10 copies of lol and lol2 is 9 copies of lol1, 90
// in all. The expected reason is Doctype, so the declaration is refused before any entity grows.
const std::string kLaughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                            "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                            "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>";

// what labels a failing case, bytes is the input and reason the refusal it must give.
struct HostileCase {
    const char* what;
    std::string bytes;
    DiscoveryReject reason;
};

// Each input must give exactly its own reason, so the order of checks inside the parser is part of
// the contract. The 1 MB and 60 KB bodies are both TooLarge, and a lone ENTITY with no DOCTYPE
// still counts as Doctype.
TEST(WsDiscovery, HostileMessagesRefusedByReason) {
    const std::string good = ProbeMatches(Match("cam-1", "http://10.0.0.5/onvif/device_service"));
    std::string badUtf8 = good;
    // Replaces the F of Front with a byte pair that is not valid UTF-8 and leaves the rest of the
    // message well-formed, so only the encoding check can refuse it.
    badUtf8.replace(badUtf8.find("Front"), 1, "\xC0\xAF");
    std::string utf16;
    // Putting a zero byte after each ASCII character gives UTF-16 text; the expected reason is
    // NotXml, so these bytes are never read as XML and the DOCTYPE inside is not reported.
    for (const char c : std::string("<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><x/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The depth cases count Envelope and Body as levels: 63 nested elements make 65 levels and are
    // refused, while 62 make 64 and parse, then fail MissingField for lack of a ProbeMatches body,
    // so the limit is exactly 64. The entry cases show caps on matches, XAddrs and scopes, and a
    // 2,000-character scope is refused for its own length.
    const std::vector<HostileCase> cases = {
        {"billion laughs", Envelope(kProbeMatchesAction, "<d:ProbeMatches>&lol2;</d:ProbeMatches>", kLaughs),
         DiscoveryReject::Doctype},
        {"external DTD", "<!DOCTYPE e SYSTEM \"http://10.0.0.9/e.dtd\">" + good, DiscoveryReject::Doctype},
        {"entity without DTD", "<!ENTITY x \"y\">" + good, DiscoveryReject::Doctype},
        {"DOCTYPE in UTF-16", utf16, DiscoveryReject::NotXml},
        {"undeclared entity", Envelope(kProbeMatchesAction, "<d:ProbeMatches>&lol;</d:ProbeMatches>"),
         DiscoveryReject::NotXml},
        {"1 MB",
         Envelope(kProbeMatchesAction, "<d:ProbeMatches>" + std::string(1 << 20, ' ') + "</d:ProbeMatches>"),
         DiscoveryReject::TooLarge},
        {"a 60 KB datagram", ProbeMatches(Match("m", "") + "<!--" + std::string(60000, 'x') + "-->"),
         DiscoveryReject::TooLarge},
        {"10,000 nested", Envelope(kProbeMatchesAction, Repeat("<a>", 10000)), DiscoveryReject::TooDeep},
        {"65 deep", Envelope(kProbeMatchesAction, Repeat("<a>", 63) + Repeat("</a>", 63)),
         DiscoveryReject::TooDeep},
        {"64 deep: parsed", Envelope(kProbeMatchesAction, Repeat("<a>", 62) + Repeat("</a>", 62)),
         DiscoveryReject::MissingField},
        {"5,000 siblings", Envelope(kProbeMatchesAction, Repeat("<a/>", 5000)), DiscoveryReject::TooLarge},
        {"invalid UTF-8", badUtf8, DiscoveryReject::BadUtf8},
        {"hundreds of XAddrs",
         ProbeMatches(Match("cam-1", Repeat("http://10.0.0.5/onvif/device_service ", 300))),
         DiscoveryReject::TooManyEntries},
        {"17 matches", ProbeMatches(Repeat(Match("m", "http://10.0.0.5/x"), 17)),
         DiscoveryReject::TooManyEntries},
        {"65 scopes",
         ProbeMatches("<d:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:m</wsa:Address>"
                      "</wsa:EndpointReference><d:Scopes>" +
                      Repeat("onvif://www.onvif.org/x ", 65) + "</d:Scopes></d:ProbeMatch>"),
         DiscoveryReject::TooManyEntries},
        {"a 2 KB scope",
         ProbeMatches("<d:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:m</wsa:Address>"
                      "</wsa:EndpointReference><d:Scopes>onvif://" +
                      std::string(2000, 'a') + "</d:Scopes></d:ProbeMatch>"),
         DiscoveryReject::TooLarge},
        {"missing EndpointReference",
         ProbeMatches("<d:ProbeMatch><d:XAddrs>http://10.0.0.5/x</d:XAddrs></d:ProbeMatch>"),
         DiscoveryReject::MissingField},
        {"empty Address",
         ProbeMatches(
             "<d:ProbeMatch><wsa:EndpointReference><wsa:Address> </wsa:Address></wsa:EndpointReference>"
             "</d:ProbeMatch>"),
         DiscoveryReject::MissingField},
        {"ProbeMatches without RelatesTo",
         Envelope(kProbeMatchesAction, "<d:ProbeMatches>" + Match("a", "") + "</d:ProbeMatches>", "", ""),
         DiscoveryReject::MissingField},
        {"no Action", Envelope("", "<d:ProbeMatches/>"), DiscoveryReject::MissingField},
        {"Action without its body", Envelope(kProbeMatchesAction, "<d:Hello/>"),
         DiscoveryReject::MissingField},
        {"a Probe", Envelope("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe", "<d:Probe/>"),
         DiscoveryReject::UnknownAction},
        {"no SOAP", "<Envelope><Header/><Body/></Envelope>", DiscoveryReject::NotSoap},
        {"no Body",
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header/></s:Envelope>",
         DiscoveryReject::NotSoap},
        {"negative MetadataVersion",
         ProbeMatches("<d:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:m</wsa:Address>"
                      "</wsa:EndpointReference><d:MetadataVersion>-1</d:MetadataVersion></d:ProbeMatch>"),
         DiscoveryReject::BadField},
        {"truncated", good.substr(0, good.size() / 2), DiscoveryReject::NotXml},
        {"empty", "", DiscoveryReject::NotXml},
        {"not XML", "M-SEARCH * HTTP/1.1\r\n", DiscoveryReject::NotXml},
    };
    std::set<std::string> names;
    for (const HostileCase& c : cases) {
        const auto parsed = Parse(c.bytes);
        ASSERT_TRUE(std::holds_alternative<DiscoveryReject>(parsed)) << c.what;
        // RejectName returns C strings, so STREQ compares their contents and not the pointers.
        EXPECT_STREQ(onvif::RejectName(std::get<DiscoveryReject>(parsed)), onvif::RejectName(c.reason))
            << c.what;
        names.insert(onvif::RejectName(c.reason));
    }
    // The ten reasons named in the table are Doctype, NotXml, TooLarge, TooDeep, MissingField,
    // BadUtf8, TooManyEntries, UnknownAction, NotSoap and BadField; a new DiscoveryReject needs
    // its own case here and a higher count.
    EXPECT_EQ(names.size(), 10U) << "every reason has a distinct name and a case";
}

// "urn:uuid:" is 9 characters and a UUID 36, 45 in all. Index 23 is the first digit of the third
// group (9 + 8 + 1 + 4 + 1), where the version goes, and index 28 is the first digit of the fourth
// group, where the variant goes.
TEST(WsDiscovery, ProbeCarriesItsMessageIdAndTypes) {
    const std::string id = onvif::NewMessageId();
    ASSERT_EQ(id.size(), 45U);
    EXPECT_EQ(id.substr(0, 9), "urn:uuid:");
    EXPECT_EQ(id[23], '4') << "version 4";
    EXPECT_NE(std::string("89ab").find(id[28]), std::string::npos) << "RFC 4122 variant";
    EXPECT_NE(onvif::NewMessageId(), id);

    // The Probe read back through the XML layer: namespaces, not prefixes, carry its meaning.
    const std::string probe = onvif::BuildProbe(id);
    // The Probe is read back with the generic XmlDocument and checked only by namespace URI and
    // local name, so any prefixes BuildProbe picks pass as long as they are declared.
    auto parsed = onvif::XmlDocument::Parse(std::vector<std::uint8_t>(probe.begin(), probe.end()));
    ASSERT_TRUE(std::holds_alternative<onvif::XmlDocument>(parsed));
    const onvif::XmlElement envelope = std::get<onvif::XmlDocument>(parsed).Root();
    ASSERT_TRUE(envelope.Is("http://www.w3.org/2003/05/soap-envelope", "Envelope"));
    const auto header = envelope.Child("http://www.w3.org/2003/05/soap-envelope", "Header");
    constexpr const char* kWsa = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
    EXPECT_EQ(header.Child(kWsa, "Action").Text(), "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
    EXPECT_EQ(header.Child(kWsa, "MessageID").Text(), id);
    EXPECT_EQ(header.Child(kWsa, "To").Text(), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
    const auto types = envelope.Child("http://www.w3.org/2003/05/soap-envelope", "Body")
                           .Child("http://schemas.xmlsoap.org/ws/2005/04/discovery", "Probe")
                           .Child("http://schemas.xmlsoap.org/ws/2005/04/discovery", "Types");
    // ResolveQName uses the declarations in scope at Types, so the Probe must declare tds and dn
    // where Types can see them, and the results must equal the forms matched in ProbeMatches.
    EXPECT_EQ(types.ResolveQName("tds:Device"), kDevice);
    EXPECT_EQ(types.ResolveQName("dn:NetworkVideoTransmitter"), kNvt);
}

// ReadScopes takes the first name scope only (Second is ignored), accepts the scheme in any case,
// decodes %20 and %2D, keeps everything after location/ as the location, and ignores scope kinds
// it does not report.
TEST(WsDiscovery, ScopesPercentDecodedOrRefused) {
    struct Case {
        std::vector<std::string> scopes;
        onvif::ScopeFacts facts;
    };
    // The second case keeps percent-decoded bytes as UTF-8. The third empties each field whose
    // escapes decode to invalid UTF-8 or are cut short ("%4"), the fourth each one that decodes to
    // control characters, and the fifth ignores other schemes and hosts.
    const std::vector<Case> cases = {
        {{"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/name/Front%20Door",
          "ONVIF://www.onvif.org/hardware/IPC%2DX1", "onvif://www.onvif.org/location/country/norway",
          "onvif://www.onvif.org/name/Second"},
         {"Front Door", "IPC-X1", "country/norway"}},
        {{"onvif://www.onvif.org/name/%E5%89%8D%E9%97%A8"}, {"\xE5\x89\x8D\xE9\x97\xA8", "", ""}},
        {{"onvif://www.onvif.org/name/bad%C0%AF", "onvif://www.onvif.org/hardware/x%4"}, {"", "", ""}},
        {{"onvif://www.onvif.org/name/line%0Abreak", "onvif://www.onvif.org/hardware/esc%1B%5B2J"},
         {"", "", ""}},
        {{"http://www.onvif.org/name/x", "onvif://example.org/name/y"}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        const onvif::ScopeFacts facts = onvif::ReadScopes(c.scopes);
        EXPECT_EQ(facts.name, c.facts.name) << c.scopes[0];
        EXPECT_EQ(facts.hardware, c.facts.hardware) << c.scopes[0];
        EXPECT_EQ(facts.location, c.facts.location) << c.scopes[0];
    }
}

} // namespace

namespace {

// The bytes are checked as UTF-8 and read as UTF-8, whatever encoding the document declares: a
// declaration cannot make the parser see other characters than the check saw.
TEST(XmlDocument, DeclaredEncodingIsIgnored) {
    // Every declared name, including ones that would give the same bytes another meaning, must
    // yield the same two-byte UTF-8 text in both the content and the attribute.
    for (const char* encoding : {"UTF-8", "ISO-8859-1", "UTF-16", "EBCDIC-US", "UTF-7"}) {
        const std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                 "\"?><r a=\"\xC3\xBC\">\xC3\xBC</r>";
        auto parsed = onvif::XmlDocument::Parse(std::vector<std::uint8_t>(text.begin(), text.end()));
        ASSERT_TRUE(std::holds_alternative<onvif::XmlDocument>(parsed)) << encoding;
        const onvif::XmlElement root = std::get<onvif::XmlDocument>(parsed).Root();
        EXPECT_EQ(root.Text(), "\xC3\xBC") << encoding;
        // An empty namespace selects the unprefixed attribute, and the value comes back as an
        // optional string.
        EXPECT_EQ(root.Attribute("", "a"), std::optional<std::string>("\xC3\xBC")) << encoding;
    }
}

} // namespace
