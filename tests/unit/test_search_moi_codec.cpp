// MO_I wire bytes, the receiver's check with every truncated length, and the reply decoding.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/MoiCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the 23-byte header the tests expect: four magic bytes, the command as two little-endian
// bytes at offsets 4 and 5, zeros up to offset 15, the length as four little-endian bytes at 15 to
// 18, and zeros to the end; Header(2, 61) thus carries 0x02 0x00 and 0x3D 0x00 0x00 0x00.
Bytes Header(std::uint16_t command, std::uint32_t length) {
    Bytes h = {
        0x4D, 0x4F, 0x5F, 0x49, static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8)};
    h.resize(15, 0);
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    // Offsets 19 to 22, after the length, stay zero.
    h.resize(23, 0);
    return h;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Zero-fills to exactly width bytes, so a text as long as the width gets no terminator and a
// longer one is cut to width.
Bytes Text(const std::string& s, std::size_t width) {
    Bytes b(s.begin(), s.end());
    b.resize(width, 0);
    return b;
}

// The 65-byte search reply payload used below; bytes the decoder must not read are 0xEE.
Bytes ReplyPayload() {
    // Payload offsets: P2P id 0 to 12, name 13 to 33, address 34, mask 38, gateway 42, DNS 46,
    // unread 50, versions 54 and 58, port 62 and 63, unread 64; 13 + 21 + 7 × 4 + 2 + 1 = 65.
    Bytes p;
    p = Concat(p, Text("P2P0123456789", 13));         // 13 bytes, no terminator
    p = Concat(p, Text("ABCDEFGHIJKLMNOPQRSTU", 21)); // 21 bytes, no terminator
    p = Concat(p, {0xC0, 0xA8, 0x01, 0x0A});          // address
    p = Concat(p, {0xFF, 0xFF, 0xFF, 0x00});          // mask
    p = Concat(p, {0xC0, 0xA8, 0x01, 0x01});          // gateway
    p = Concat(p, {0x08, 0x08, 0x04, 0x04});          // DNS
    p = Concat(p, {0xEE, 0xEE, 0xEE, 0xEE});          // not read
    p = Concat(p, {200, 1, 2, 255});                  // system version
    p = Concat(p, {0, 0, 0, 7});                      // application version
    p = Concat(p, {0x1F, 0x90});                      // port 8080, big-endian
    p.push_back(0xEE);                                // not read
    return p;
}

// Keeps the first n bytes, here to cut a datagram at or below the 23-byte header.
Bytes Prefix(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// Overwrites one byte of a copy, here to spoil the magic.
Bytes WithByte(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

TEST(MoiCodec, SearchRequestBytes) {
    const auto req = BuildMoiSearchRequest();
    // A header with command 0 and length 4 at byte 15, then a four-byte payload: 27 bytes, the
    // size the engine test expects of an MO_I request.
    const Bytes expected = {0x4D, 0x4F, 0x5F, 0x49, 0x00, 0x00, 0, 0, 0, 0,    0,    0,    0,   0,
                            0,    0x04, 0x00, 0x00, 0x00, 0,    0, 0, 0, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(Bytes(req.begin(), req.end()), expected);
}

TEST(MoiCodec, SetNetworkRequestBytes) {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, "192.168.1.10");
    SetFieldText(info.szMask, "255.255.255.0");
    SetFieldText(info.szGateway, "192.168.1.1");
    SetFieldText(info.szDns, "192.168.1.2");
    SetFieldText(info.szP2pId, "ABCD1234");
    SetFieldText(info.szUser, "admin");
    SetFieldText(info.szPassword, "secret12345678901"); // 17 characters: cut to 13, no terminator
    SetFieldText(info.szName, "not sent");
    SetFieldText(info.szExtraAddr, "9.9.9.9");
    SetFieldText(info.szSysVersion, "1.2.3.4");
    info.bDhcp = 1;
    SetHttpPort(info, 80);

    // The 61-byte payload is four zero bytes, P2P id, user and password at 13 bytes each, four
    // addresses and the port: 4 + 39 + 16 + 2 = 61. Name, extra address, versions and bDhcp are
    // set above only to show they are not sent.
    Bytes expected = Header(2, 61);
    expected = Concat(expected, {0, 0, 0, 0});
    expected = Concat(expected, Text("ABCD1234", 13));
    expected = Concat(expected, Text("admin", 13));
    expected = Concat(expected, Text("secret1234567", 13));
    // Address bytes in field order ip, mask, gateway, DNS, then port 80 big-endian as 0x00 0x50.
    expected = Concat(expected, {0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01, 0xC0,
                                 0xA8, 0x01, 0x02, 0x00, 0x50});
    ASSERT_EQ(expected.size(), 84u);
    const auto req = BuildMoiSetNetworkRequest(info);
    EXPECT_EQ(Bytes(req.begin(), req.end()), expected);
}

TEST(MoiCodec, SetNetworkCutsLongTextsToThirteenBytes) {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szUser, "abcdefghijklmnopqrst"); // 20 characters
    const auto req = BuildMoiSetNetworkRequest(info);
    // The user field starts after the four zero bytes and the 13-byte P2P id, at payload offset
    // 17, and runs to 30.
    EXPECT_EQ(Bytes(req.begin() + 23 + 17, req.begin() + 23 + 30), Text("abcdefghijklm", 13));
    EXPECT_EQ(req[23 + 30], 0); // the password field starts right after, not a terminator of the user
}

TEST(MoiCodec, AddressTextToBytes) {
    struct Case {
        const char* text;
        std::array<std::uint8_t, 4> bytes;
    };
    // Each part is read as a signed number and only its low 8 bits are kept: -1 gives 255, and 300
    // gives 300 - 256 = 44.
    const Case cases[] = {
        {"192.168.1.10", {192, 168, 1, 10}},
        {"", {0, 0, 0, 0}},
        {"10.1", {10, 1, 0, 0}},
        {"1..2.3.4", {1, 2, 3, 4}}, // empty parts are skipped
        {".1.2.3.4.", {1, 2, 3, 4}},
        {"1.2.3.4.5.6", {1, 2, 3, 4}},      // parts after the fourth are ignored
        {" 7. +8.-1.300", {7, 8, 255, 44}}, // blanks, signs, low 8 bits
        {"12ab.x.3z.4", {12, 0, 3, 4}},     // reading stops at a non-digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MoiAddressBytes(c.text), c.bytes);
    }
}

TEST(MoiCodec, CheckTable) {
    const Bytes payload = ReplyPayload();
    struct Case {
        const char* name;
        Bytes datagram;
        DatagramKind kind; // what the slot's counters call it; accepted when SearchReply
    };
    // The cases separate the checks: under 23 bytes is too short; a spoiled magic or a foreign
    // header is wrong; the whole 16-bit command counts, so 0x0101 fails though its low byte is 1;
    // a header length of 64, or of 0 with a payload, is wrong, while 1000 and a bare header with
    // length 0 are accepted.
    const Case cases[] = {
        {"reply, length 65", Concat(Header(1, 65), payload), DatagramKind::SearchReply},
        {"reply, length 64", Concat(Header(1, 64), payload), DatagramKind::WrongLength},
        {"reply, length 0", Concat(Header(1, 0), payload), DatagramKind::WrongLength},
        {"reply, length 1000", Concat(Header(1, 1000), payload), DatagramKind::SearchReply},
        {"command 0", Concat(Header(0, 65), payload), DatagramKind::UnknownCommand},
        {"command 2", Concat(Header(2, 65), payload), DatagramKind::UnknownCommand},
        {"command 0x0101", Concat(Header(0x0101, 65), payload), DatagramKind::UnknownCommand},
        {"bare header, length 0", Header(1, 0), DatagramKind::SearchReply},
        {"wrong magic", WithByte(Concat(Header(1, 65), payload), 2, 0x2D), DatagramKind::WrongHeader},
        {"magic in lower case", WithByte(Concat(Header(1, 65), payload), 0, 0x6D), DatagramKind::WrongHeader},
        {"DH reply on the MO_I port", Concat(Bytes{0x44, 0x48, 0x01, 0x08}, Bytes(320, 0)),
         DatagramKind::WrongHeader},
        {"22 bytes", Prefix(Header(1, 0), 22), DatagramKind::TooShort},
        {"magic only", Prefix(Header(1, 0), 4), DatagramKind::TooShort},
        {"empty", Bytes{}, DatagramKind::TooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MoiCheckResult r = CheckMoiDatagram(c.datagram);
        // Only SearchReply is accepted, and every other kind in the table counts as malformed.
        EXPECT_EQ(r.accepted, c.kind == DatagramKind::SearchReply);
        EXPECT_STREQ(DatagramKindName(r.kind), DatagramKindName(c.kind));
        EXPECT_EQ(IsMalformed(r.kind), !r.accepted);
        if (r.accepted) {
            // An accepted datagram reports length 65 even when its header said 0 or 1000, and its
            // payload pointer lies just past the 23-byte header.
            EXPECT_EQ(r.code, 1u);
            EXPECT_EQ(r.length, 65);
            EXPECT_EQ(r.payload, c.datagram.data() + 23);
        }
    }
}

// Each cut is a heap buffer of exactly that length: the check and the span decoder must not read
// past it, and missing payload bytes decode as zero.
TEST(MoiCodec, EveryTruncatedReply) {
    const Bytes full = Concat(Header(1, 65), ReplyPayload());
    // The 23-byte header plus the 65-byte payload.
    ASSERT_EQ(full.size(), 88u);
    for (std::size_t len = 0; len <= full.size(); ++len) {
        SCOPED_TRACE(len);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
        const MoiCheckResult r = CheckMoiDatagram(cut);
        // Acceptance here depends only on having the whole header: a header that says 65 over
        // fewer payload bytes is still accepted.
        ASSERT_EQ(r.accepted, len >= 23);
        if (!r.accepted)
            continue;
        // The payload bytes the cut kept, zero-filled to 65, give the pointer overload a full
        // buffer to read.
        Bytes padded(full.begin() + 23, full.begin() + static_cast<std::ptrdiff_t>(len));
        padded.resize(65, 0);
        // The span is exactly the received payload, len - 23 bytes, so a read beyond it would
        // leave this heap buffer.
        const CameraInfo fromCut = DecodeMoiSearchReply(std::span(r.payload, len - 23));
        const CameraInfo fromPadded = DecodeMoiSearchReply(padded.data());
        // The whole records are compared byte for byte, so every field must agree, not only the
        // texts.
        EXPECT_EQ(std::memcmp(&fromCut, &fromPadded, sizeof(CameraInfo)), 0);
    }
}

TEST(MoiCodec, DecodeReply) {
    const Bytes payload = ReplyPayload();
    const CameraInfo info = DecodeMoiSearchReply(payload.data());
    EXPECT_EQ(FieldText(info.szIp), "192.168.1.10");
    EXPECT_EQ(FieldText(info.szMask), "255.255.255.0");
    EXPECT_EQ(FieldText(info.szGateway), "192.168.1.1");
    EXPECT_EQ(FieldText(info.szDns), "8.8.4.4");
    // Payload bytes 50 to 53 hold 0xEE, yet the extra address comes out as zeros, so the decoder
    // does not take it from them.
    EXPECT_EQ(FieldText(info.szExtraAddr), "0.0.0.0");
    EXPECT_EQ(FieldText(info.szSysVersion), "200.1.2.255"); // unsigned, never negative
    EXPECT_EQ(FieldText(info.szAppVersion), "0.0.0.7");
    // 0x1F 0x90 read big-endian is 31 × 256 + 144 = 8080.
    EXPECT_EQ(HttpPort(info), 8080);
    EXPECT_EQ(FieldText(info.szP2pId), "P2P0123456789");
    // The 21 name bytes arrive without a terminator; the loop below checks that the rest of szName
    // is zero.
    EXPECT_EQ(FieldText(info.szName), "ABCDEFGHIJKLMNOPQRSTU"); // exactly the 21 bytes
    // Everything the reply does not fill is zero.
    CameraInfo zero = ZeroCameraInfo();
    EXPECT_EQ(std::memcmp(info.szUser, zero.szUser, sizeof info.szUser), 0);
    EXPECT_EQ(std::memcmp(info.szPassword, zero.szPassword, sizeof info.szPassword), 0);
    EXPECT_EQ(std::memcmp(info.abReserved1, zero.abReserved1, sizeof info.abReserved1), 0);
    EXPECT_EQ(std::memcmp(info.abReserved3, zero.abReserved3, sizeof info.abReserved3), 0);
    EXPECT_EQ(info.byReserved2, 0);
    EXPECT_EQ(info.bDhcp, 0);
    const auto* name = reinterpret_cast<const std::uint8_t*>(info.szName);
    for (std::size_t i = 21; i < sizeof info.szName; ++i)
        EXPECT_EQ(name[i], 0) << i;
}

TEST(MoiCodec, BareHeaderGivesAnEmptyCamera) {
    const Bytes header = Header(1, 0);
    const MoiCheckResult r = CheckMoiDatagram(header);
    ASSERT_TRUE(r.accepted);
    const CameraInfo info = DecodeMoiSearchReply(std::span(r.payload, std::size_t{0}));
    EXPECT_EQ(FieldText(info.szIp), "0.0.0.0");
    EXPECT_EQ(FieldText(info.szSysVersion), "0.0.0.0");
    EXPECT_EQ(HttpPort(info), 0);
    EXPECT_EQ(FieldText(info.szName), "");
    EXPECT_EQ(FieldText(info.szP2pId), "");
}

// What goes out in a set-network request comes back through a reply's fields unchanged.
TEST(MoiCodec, AddressesSurviveSetAndReply) {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, "10.20.30.40");
    SetFieldText(info.szMask, "255.255.0.0");
    SetFieldText(info.szGateway, "10.20.0.1");
    SetFieldText(info.szDns, "1.1.1.1");
    SetHttpPort(info, 65535);
    const auto req = BuildMoiSetNetworkRequest(info);
    Bytes reply(65, 0);
    // The addresses sit at request payload offset 43 (4 + 3 × 13) and at reply payload offset 34.
    std::memcpy(reply.data() + 34, req.data() + 23 + 43, 16); // the four addresses, same order
    // The port moves from request payload offset 59 (43 + 16) to reply offset 62; 65535 shows that
    // both bytes survive.
    std::memcpy(reply.data() + 62, req.data() + 23 + 59, 2);  // the port, big-endian both ways
    const CameraInfo back = DecodeMoiSearchReply(reply.data());
    EXPECT_EQ(FieldText(back.szIp), "10.20.30.40");
    EXPECT_EQ(FieldText(back.szMask), "255.255.0.0");
    EXPECT_EQ(FieldText(back.szGateway), "10.20.0.1");
    EXPECT_EQ(FieldText(back.szDns), "1.1.1.1");
    EXPECT_EQ(HttpPort(back), 65535);
}

} // namespace
