// The ONVIF device client's own pieces: the UsernameToken digest, the reading of SOAP faults, the
// XML rules for answers, and the URL check that keeps every call on the camera's address.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "onvif/DeviceClient.h"
#include "onvif/DeviceUrl.h"
#include "onvif/SoapFault.h"
#include "onvif/SoapXml.h"
#include "onvif/UsernameToken.h"
#include "platform/net/InetAddr.h"

namespace {

using onvif::CallFailure;

// The expected value comes from outside this code, so the test pins PasswordDigest to the
// published SHA-1 then Base64 recipe: nonce bytes first, then the Created text, then the password;
// changing that order or the encoding breaks the match.
TEST(OnvifUsernameToken, DigestMatchesAVectorComputedWithOpenssl) {
    // printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f2026-12-13T03:00:00Zpw1' |
    //     openssl sha1 -binary | base64
    std::array<std::uint8_t, 16> nonce{};
    // The nonce is the bytes 0 through 15, so its Base64 form is fixed: 16 bytes make five full
    // 3-byte groups plus one leftover byte, which gives 24 characters ending in "==".
    for (std::size_t i = 0; i < nonce.size(); ++i)
        nonce[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(onvif::PasswordDigest(nonce, "2026-12-13T03:00:00Z", "pw1"), "eE+cSLIX5U/OcEBEZlcaAjBzZU4=");
    EXPECT_EQ(onvif::Base64(nonce), "AAECAwQFBgcICQoLDA0ODw==");
}

// MakeUsernameToken takes the clock as an argument, so Created follows the camera's time given
// here and not the host's own clock.
TEST(OnvifUsernameToken, CreatedFollowsTheClockGivenAndThePasswordStaysOut) {
    const auto cameraNow = std::chrono::system_clock::from_time_t(1797123600); // 2026-12-13T01:00:00Z
    const auto token = onvif::MakeUsernameToken("ad<min", "s3cret", cameraNow);
    EXPECT_EQ(token.created, "2026-12-13T01:00:00Z");
    EXPECT_EQ(token.nonceBase64.size(), 24u) << "16 random bytes";
    const std::string header = onvif::SecurityHeader(token);
    // The username is XML-escaped inside the header, so its "<" appears as &lt;, while the
    // password is present only through its digest.
    EXPECT_NE(header.find("<wsse:Username>ad&lt;min</wsse:Username>"), std::string::npos) << header;
    EXPECT_NE(header.find("#PasswordDigest\">" + token.digest + "<"), std::string::npos) << header;
    EXPECT_EQ(header.find("s3cret"), std::string::npos);
    // Two tokens built from identical inputs must still differ, so the nonce cannot be a function
    // of the username, password or time and must be drawn anew on each call.
    EXPECT_NE(onvif::MakeUsernameToken("a", "b", cameraNow).nonceBase64,
              onvif::MakeUsernameToken("a", "b", cameraNow).nonceBase64);
}

// Wraps a body in a SOAP 1.2 envelope that declares the ter error prefix and an unrelated x
// namespace used for ordinary answers.
std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:ter=\"http://www.onvif.org/ver10/error\" xmlns:x=\"urn:other\"><e:Body>" +
           body + "</e:Body></e:Envelope>";
}

// Builds a SOAP Fault with a top-level Code value, the Subcode elements passed in already formed,
// and one English Reason text.
std::string Fault(const std::string& code, const std::string& subcodes, const std::string& reason) {
    return Envelope("<e:Fault><e:Code><e:Value>" + code + "</e:Value>" + subcodes +
                    "</e:Code><e:Reason><e:Text xml:lang=\"en\">" + reason +
                    "</e:Text></e:Reason></e:Fault>");
}

// Nests subcodes: inner goes inside this Subcode after its Value, so Sub("a", Sub("b")) forms a
// chain whose innermost value is b.
std::string Sub(const std::string& value, const std::string& inner = "") {
    return "<e:Subcode><e:Value>" + value + "</e:Value>" + inner + "</e:Subcode>";
}

// Only the innermost subcode decides the kind: NotAuthorized or FailedAuthentication give
// Credentials, ActionNotSupported gives NotSupported, but NotAuthorized with OtherThing beneath it
// is a plain Fault. Describe shows that innermost value, or the Code value when there is no
// subcode, and appends the reason in parentheses only when it is not empty.
TEST(OnvifSoapFault, FaultsAreClassifiedByTheirInnermostSubcode) {
    struct Case {
        std::string xml;
        CallFailure kind;
        std::string shown;
    } cases[] = {
        {Fault("e:Sender", Sub("ter:NotAuthorized"), "Sender not Authorized"), CallFailure::Credentials,
         "credentials needed or wrong"},
        {Fault("e:Sender", Sub("wsse:FailedAuthentication"), "x"), CallFailure::Credentials,
         "credentials needed or wrong"},
        {Fault("e:Receiver", Sub("ter:ActionNotSupported"), "Optional Action Not Implemented"),
         CallFailure::NotSupported, "not supported"},
        {Fault("e:Sender", Sub("ter:InvalidArgVal", Sub("ter:InvalidIPv4Address")), "bad address"),
         CallFailure::Fault, "refused: ter:InvalidIPv4Address (bad address)"},
        {Fault("e:Receiver", "", "busy"), CallFailure::Fault, "refused: e:Receiver (busy)"},
        {Fault("e:Sender", Sub("ter:NotAuthorized", Sub("ter:OtherThing")), ""), CallFailure::Fault,
         "refused: ter:OtherThing"},
    };
    // Each case takes the full path a real answer takes: Parse, then ReadFault, then
    // ClassifyFault, then Describe.
    for (const Case& c : cases) {
        std::string why;
        const auto xml = onvif::SoapXml::Parse(c.xml, why);
        ASSERT_TRUE(xml) << why << "\n" << c.xml;
        const auto fault = onvif::ReadFault(*xml);
        ASSERT_TRUE(fault) << c.xml;
        const auto error = onvif::ClassifyFault(*fault);
        EXPECT_EQ(error.kind, c.kind) << c.xml;
        EXPECT_EQ(onvif::Describe(error), c.shown) << c.xml;
    }
    std::string why;
    const auto answer = onvif::SoapXml::Parse(Envelope("<x:GetDNSResponse/>"), why);
    ASSERT_TRUE(answer) << why;
    EXPECT_FALSE(onvif::ReadFault(*answer)) << "an answer is no fault";
}

TEST(OnvifSoapXml, HostileAnswersAreRefusedBeforeTheyAreRead) {
    // 100 nested elements inside Envelope and Body must be refused for depth.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<x:a>";
    for (int i = 0; i < 100; ++i)
        deep += "</x:a>";
    // 5,000 empty siblings stay shallow, so this case is refused for size and not for depth.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "<x:a/>";
    struct Case {
        std::string xml;
        std::string why;
    } cases[] = {
        {"<!DOCTYPE e [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>" + Envelope("<x:r>&b;</x:r>"),
         "doctype"},
        {Envelope("<x:r>" + std::string(70000, 'a') + "</x:r>"), "too_large"},
        {Envelope(deep), "too_deep"},
        {Envelope(many), "too_large"},
        {Envelope("<x:r>\xff\xfe</x:r>"), "bad_utf8"},
        {Envelope("<x:r>\xed\xa0\x80</x:r>"), "bad_utf8"}, // a surrogate
        {Envelope("<x:r>\xc0\xaf</x:r>"), "bad_utf8"},     // an overlong '/'
        {Envelope("<x:r>"), "not_xml"},
        {"<x:Envelope xmlns:x=\"http://schemas.xmlsoap.org/soap/envelope/\"><x:Body/></x:Envelope>",
         "not_soap"},
    };
    for (const Case& c : cases) {
        std::string why;
        // A refused answer gives a false result and leaves its reason key in why, which the table
        // compares exactly.
        EXPECT_FALSE(onvif::SoapXml::Parse(c.xml, why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
    std::string why;
    // Well-formed two-byte and four-byte UTF-8 sequences pass, so the UTF-8 check refuses only
    // malformed input.
    EXPECT_TRUE(onvif::SoapXml::Parse(Envelope("<x:r>caf\xc3\xa9 \xf0\x9f\x93\xb7</x:r>"), why)) << why;
}

// An accepted URL is written back by Text() with the scheme's default port filled in and "/" for
// an empty path. Refused: other schemes, host names, user info, leading zeros, fewer than four
// parts, hex, port 0 or above 65535, trailing characters after the port, spaces, CR LF, fragments
// and IPv6 literals.
TEST(OnvifDeviceUrl, OnlyHttpToAPlainDottedQuad) {
    struct Case {
        const char* text;
        const char* parsed; // Text() of the result, nullptr when refused
    } cases[] = {
        {"http://10.0.0.7/onvif/device_service", "http://10.0.0.7:80/onvif/device_service"},
        {"http://10.0.0.7:8080/onvif/device_service", "http://10.0.0.7:8080/onvif/device_service"},
        {"https://10.0.0.7/x", "https://10.0.0.7:443/x"},
        {"http://10.0.0.7", "http://10.0.0.7:80/"},
        {"ftp://10.0.0.7/", nullptr},
        {"http://camera.local/onvif/device_service", nullptr},
        {"http://user@10.0.0.7/", nullptr},
        {"http://10.0.0.7@203.0.113.9/", nullptr},
        {"http://010.0.0.7/", nullptr},
        {"http://10.0.7/", nullptr},
        {"http://0x0a000007/", nullptr},
        {"http://10.0.0.7:0/", nullptr},
        {"http://10.0.0.7:65536/", nullptr},
        {"http://10.0.0.7:80x/", nullptr},
        {"http://10.0.0.7/a b", nullptr},
        {"http://10.0.0.7/a\r\nHost: x", nullptr},
        {"http://10.0.0.7/#frag", nullptr},
        {"http://[::1]/", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = onvif::ParseDeviceUrl(c.text);
        if (c.parsed == nullptr) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->Text(), c.parsed);
    }
    // A colon with no port after it is refused, and an address without a colon takes port 80.
    EXPECT_FALSE(onvif::ParseCameraAddress("10.0.0.7:"));
    ASSERT_TRUE(onvif::ParseCameraAddress("10.0.0.7"));
    EXPECT_EQ(onvif::ParseCameraAddress("10.0.0.7")->port, 80);
}

TEST(OnvifDeviceUrl, TheClientCallsNoAddressButTheCamerasOwn) {
    // An XAddr naming another host: refused before any socket is opened.
    const auto url = onvif::ParseDeviceUrl("http://203.0.113.9/onvif/device_service");
    ASSERT_TRUE(url);
    onvif::DeviceClient client(net::InetAddr("10.0.0.7"), *url, onvif::Credentials{"admin", "pw"});
    const auto info = client.GetDeviceInformation();
    EXPECT_FALSE(info.value);
    EXPECT_EQ(info.error.kind, CallFailure::NotAllowed);
    EXPECT_EQ(client.SystemReboot().error.kind, CallFailure::NotAllowed);
}

} // namespace
