// camsim's WS-Discovery side: how it reads a Probe, whom it answers, and what it sends, read back by
// the program's own codec (camsim writes its texts from its own templates; where both agree, the
// templates and the codec are checked against each other).
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "onvif/WsDiscovery.h"
#include "tools/camsim/CameraLine.h"
#include "tools/camsim/OnvifDiscovery.h"
#include "tools/camsim/SimOptions.h"

using camsim::OnvifDiscovery;
using camsim::OnvifHostile;
using camsim::SimCamera;

namespace {

// Builds a camera the way a config line does: defaults first, then the line's keys, then Complete,
// which runs last so it sees every key the line set.
SimCamera Camera(const std::string& line) {
    SimCamera camera = camsim::CameraLine::Defaults(1);
    camsim::CameraLine::Apply(line, camera);
    camsim::CameraLine::Complete(camera);
    return camera;
}

// Hands the text to the program's own codec as raw bytes, so a test sees either the parsed message
// or the reason it was refused.
std::variant<onvif::DiscoveryMessage, onvif::DiscoveryReject> Parse(const std::string& text) {
    return onvif::ParseDiscovery(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The name holds a slash, spaces and a non-ASCII letter, and the location holds an ampersand, so
// both values must survive scope encoding and XML escaping on their way through the codec.
const SimCamera kCamera = Camera("proto=dh+onvif,ip=10.0.0.5,port=8080,name=Front door/1 ü,hardware=IPC-X1,"
                                 "location=Hall & stairs,app=2.1.0.3");

} // namespace

TEST(CamsimOnvif, CameraLineProtocolsAndOptions) {
    EXPECT_TRUE(kCamera.dh);
    EXPECT_FALSE(kCamera.moi);
    EXPECT_TRUE(kCamera.onvif);
    // A given uuid is used as is: the endpoint is that uuid with urn:uuid: in front.
    const SimCamera onvifOnly = Camera("proto=onvif,ip=10.0.0.6,uuid=5ca3e000-0000-4000-8000-000000000001");
    EXPECT_FALSE(onvifOnly.dh);
    EXPECT_EQ(onvifOnly.endpoint, "urn:uuid:5ca3e000-0000-4000-8000-000000000001");
    // The protocol name both leaves ONVIF off.
    EXPECT_EQ(Camera("proto=both,ip=10.0.0.6").onvif, false);
    // A derived endpoint is a UUID that differs with the address, as two lab cameras' must.
    EXPECT_EQ(kCamera.endpoint.size(), 45U);
    EXPECT_NE(kCamera.endpoint, Camera("proto=onvif,ip=10.0.0.7").endpoint);

    // Options parse from an argument list; --defaults applies to each of the --count cameras, so
    // cameras[1], the second, has ONVIF too, and --onvif-hostile takes its kind after an equals
    // sign.
    const auto options = camsim::SimOptions::Parse(
        {"--count", "2", "--defaults", "proto=onvif", "--onvif-max-delay", "50", "--onvif-hostile=deep"});
    EXPECT_TRUE(options.cameras[1].onvif);
    EXPECT_EQ(options.onvifMaxDelayMs, 50);
    EXPECT_EQ(options.onvifHostile, OnvifHostile::Deep);
    // Without --onvif-max-delay the delay bound is 500 ms.
    EXPECT_EQ(camsim::SimOptions::Parse({"--count", "1"}).onvifMaxDelayMs, 500);
}

TEST(CamsimOnvif, ProbeMatchesReadByTheCodec) {
    const std::string text =
        OnvifDiscovery::ProbeMatches(kCamera, "urn:uuid:reply", "urn:uuid:probe", OnvifHostile::None);
    // Larger than one 1500-byte frame can carry, as real replies often are, and not much more.
    EXPECT_GT(text.size(), 1500U);
    EXPECT_LT(text.size(), 3000U);
    // Every field below is read back by the codec, not by camsim, so a template mistake shows up
    // as a wrong value or a reject.
    const auto parsed = Parse(text);
    // On failure the reject's name is printed, to show why the codec refused the text.
    ASSERT_TRUE(std::holds_alternative<onvif::DiscoveryMessage>(parsed))
        << onvif::RejectName(std::get<onvif::DiscoveryReject>(parsed));
    const auto& message = std::get<onvif::DiscoveryMessage>(parsed);
    EXPECT_EQ(message.kind, onvif::DiscoveryMessage::Kind::ProbeMatches);
    // The reply's RelatesTo carries the Probe's message ID, and its MessageID is the one passed
    // in.
    EXPECT_EQ(message.relatesTo, "urn:uuid:probe");
    EXPECT_EQ(message.messageId, "urn:uuid:reply");
    ASSERT_EQ(message.matches.size(), 1U);
    const auto& match = message.matches[0];
    EXPECT_EQ(match.endpoint, kCamera.endpoint);
    // Both types are expected, in this order: transmitter first, then device.
    EXPECT_EQ(match.types, (std::vector<std::string>{std::string(onvif::kTypeNetworkVideoTransmitter),
                                                     std::string(onvif::kTypeDevice)}));
    EXPECT_EQ(match.xaddrs, (std::vector<std::string>{"http://10.0.0.5:8080/onvif/device_service"}));
    EXPECT_EQ(match.metadataVersion, 1U);
    const onvif::ScopeFacts facts = onvif::ReadScopes(match.scopes);
    // The camera's facts come back from the scope strings through the codec's own reader.
    EXPECT_EQ(facts.name, "Front door/1 ü");
    EXPECT_EQ(facts.hardware, "IPC-X1");
    EXPECT_EQ(facts.location, "Hall & stairs");

    // Hello and Bye share one check; the Hello must carry the camera's one service address and the
    // Bye must carry none.
    for (const bool hello : {true, false}) {
        const auto announced = Parse(hello ? OnvifDiscovery::Hello(kCamera, "urn:uuid:h", 7, 1)
                                           : OnvifDiscovery::Bye(kCamera, "urn:uuid:b", 7, 2));
        ASSERT_TRUE(std::holds_alternative<onvif::DiscoveryMessage>(announced)) << hello;
        const auto& m = std::get<onvif::DiscoveryMessage>(announced);
        EXPECT_EQ(m.kind, hello ? onvif::DiscoveryMessage::Kind::Hello : onvif::DiscoveryMessage::Kind::Bye);
        EXPECT_EQ(m.matches.at(0).endpoint, kCamera.endpoint);
        EXPECT_EQ(m.matches.at(0).xaddrs.size(), hello ? 1U : 0U);
    }
}

TEST(CamsimOnvif, HostileRepliesRefusedForTheirReason) {
    struct Case {
        const char* kind;
        onvif::DiscoveryReject reason;
    };
    // Each hostile kind must be refused for its own reason; the doctype and entities kinds both
    // end up as Doctype.
    const std::vector<Case> refused{
        {"doctype", onvif::DiscoveryReject::Doctype},
        {"entities", onvif::DiscoveryReject::Doctype},
        {"huge", onvif::DiscoveryReject::TooLarge},
        {"deep", onvif::DiscoveryReject::TooDeep},
        {"bad-utf8", onvif::DiscoveryReject::BadUtf8},
        {"many-xaddrs", onvif::DiscoveryReject::TooManyEntries},
    };
    for (const Case& c : refused) {
        // Each kind name must be one that ParseHostile knows, since its result is dereferenced.
        const std::string text = OnvifDiscovery::ProbeMatches(kCamera, "urn:uuid:r", "urn:uuid:probe",
                                                              *OnvifDiscovery::ParseHostile(c.kind));
        // 65507 is 65535 less the 20-byte IPv4 header and the 8-byte UDP header, the most that one
        // datagram carries.
        EXPECT_LE(text.size(), 65507U) << c.kind << ": one UDP datagram";
        const auto parsed = Parse(text);
        ASSERT_TRUE(std::holds_alternative<onvif::DiscoveryReject>(parsed)) << c.kind;
        // Reasons are compared by name, so a mismatch prints readable names.
        EXPECT_STREQ(onvif::RejectName(std::get<onvif::DiscoveryReject>(parsed)), onvif::RejectName(c.reason))
            << c.kind;
    }
    // The engine's own checks: parsed faithfully, so that it can see what is wrong.
    const auto foreignXAddr = Parse(
        OnvifDiscovery::ProbeMatches(kCamera, "urn:uuid:r", "urn:uuid:probe", OnvifHostile::ForeignXAddr));
    ASSERT_TRUE(std::holds_alternative<onvif::DiscoveryMessage>(foreignXAddr));
    // The foreign service address comes back as sent; the codec neither drops nor rewrites it.
    EXPECT_EQ(std::get<onvif::DiscoveryMessage>(foreignXAddr).matches.at(0).xaddrs,
              (std::vector<std::string>{"http://203.0.113.7:8080/onvif/device_service"}));
    const auto foreignRelates = Parse(
        OnvifDiscovery::ProbeMatches(kCamera, "urn:uuid:r", "urn:uuid:probe", OnvifHostile::ForeignRelates));
    ASSERT_TRUE(std::holds_alternative<onvif::DiscoveryMessage>(foreignRelates));
    EXPECT_NE(std::get<onvif::DiscoveryMessage>(foreignRelates).relatesTo, "urn:uuid:probe");
}

TEST(CamsimOnvif, AnswersProbesForItsTypesAndScopes) {
    // The ampersand in the message ID checks that BuildProbe escapes it and ReadProbe restores it.
    const auto probe = OnvifDiscovery::ReadProbe(onvif::BuildProbe("urn:uuid:abc&1"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->messageId, "urn:uuid:abc&1");
    EXPECT_TRUE(OnvifDiscovery::Answers(*probe, kCamera));

    // The prefixes differ from the usual ones and an unrelated printer namespace is declared, so
    // matching must go by namespace URI and not by prefix text.
    const std::string head = "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
                             "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                             "xmlns:q=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                             "xmlns:nv=\"http://www.onvif.org/ver10/network/wsdl\" "
                             "xmlns:pr=\"http://schemas.microsoft.com/windows/2006/08/wdp/print\"><e:Header>"
                             "<w:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>"
                             "<w:MessageID>urn:uuid:m</w:MessageID></e:Header><e:Body><q:Probe>";
    struct Case {
        std::string probe;
        bool answered;
    };
    // An absent or empty Types is answered; a listed type must resolve to one of the camera's, and
    // one foreign type in the list refuses the whole Probe. A scope matches whole path segments:
    // location covers the camera's location scope, but loc does not.
    const std::vector<Case> cases{
        {"", true},
        {"<q:Types/>", true},
        {"<q:Types>nv:NetworkVideoTransmitter</q:Types>", true},
        {"<q:Types>pr:PrintDeviceType</q:Types>", false},
        {"<q:Types>nv:NetworkVideoTransmitter pr:PrintDeviceType</q:Types>", false},
        {"<q:Types>NetworkVideoTransmitter</q:Types>", false}, // no default namespace declared
        {"<q:Scopes>onvif://www.onvif.org/hardware/IPC-X1</q:Scopes>", true},
        {"<q:Scopes>onvif://www.onvif.org/location</q:Scopes>", true},
        {"<q:Scopes>onvif://www.onvif.org/loc</q:Scopes>", false},
        {"<q:Scopes>onvif://www.onvif.org/name/Back</q:Scopes>", false},
    };
    for (const Case& c : cases) {
        // Each case is wrapped in the same header and closing tags, so only the Probe body
        // differs.
        const auto read = OnvifDiscovery::ReadProbe(head + c.probe + "</q:Probe></e:Body></e:Envelope>");
        ASSERT_TRUE(read) << c.probe;
        EXPECT_EQ(OnvifDiscovery::Answers(*read, kCamera), c.answered) << c.probe;
    }
    // Not a Probe: its own Hello, a ProbeMatches, bytes.
    EXPECT_FALSE(OnvifDiscovery::ReadProbe(OnvifDiscovery::Hello(kCamera, "urn:uuid:h", 1, 1)));
    EXPECT_FALSE(OnvifDiscovery::ReadProbe(
        OnvifDiscovery::ProbeMatches(kCamera, "urn:uuid:r", "urn:uuid:p", OnvifHostile::None)));
    EXPECT_FALSE(OnvifDiscovery::ReadProbe("\x01\x02<"));
}
