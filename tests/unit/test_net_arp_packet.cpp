// ARP packets of the address-conflict probe: the bytes sent, what is read back from outside input
// (short and garbled frames included), and which packets mean that an address is taken.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "platform/net/ArpPacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const net::MacAddress kOwn = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const net::MacAddress kOther = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// An ARP packet of any operation, laid out by hand.
Bytes Packet(std::uint16_t op, const net::MacAddress& sha, const std::array<std::uint8_t, 4>& spa,
             const std::array<std::uint8_t, 4>& tpa) {
    Bytes b(28, 0);
    const std::uint8_t head[8] = {
        0x00, 0x01, 0x08, 0x00, 6, 4, static_cast<std::uint8_t>(op >> 8), static_cast<std::uint8_t>(op)};
    for (std::size_t i = 0; i < 8; ++i)
        b[i] = head[i];
    for (std::size_t i = 0; i < 6; ++i)
        b[8 + i] = sha[i];
    for (std::size_t i = 0; i < 4; ++i) {
        b[14 + i] = spa[i];
        b[24 + i] = tpa[i];
    }
    return b;
}

Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

Bytes Cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

TEST(ArpPacket, ProbeBytes) {
    const auto probe = net::BuildArpProbe(kOwn, Ip("10.0.0.10"));
    const Bytes expected = Packet(1, kOwn, {0, 0, 0, 0}, {10, 0, 0, 10});
    EXPECT_EQ(Bytes(probe.begin(), probe.end()), expected);
}

TEST(ArpPacket, ParseTable) {
    const Bytes reply = Packet(2, kOther, {10, 0, 0, 10}, {0, 0, 0, 0});
    Bytes padded = reply;
    padded.resize(60, 0xEE); // Ethernet's minimum frame: padding after the packet
    struct Case {
        const char* name;
        Bytes bytes;
        bool valid;
    };
    const Case cases[] = {
        {"reply", reply, true},
        {"request", Packet(1, kOther, {10, 0, 0, 3}, {10, 0, 0, 10}), true},
        {"padded to 60 bytes", padded, true},
        {"empty", Bytes{}, false},
        {"header only", Cut(reply, 8), false},
        {"27 bytes", Cut(reply, 27), false},
        {"hardware type 6", With(reply, 1, 6), false},
        {"protocol 0x86DD", With(With(reply, 2, 0x86), 3, 0xDD), false},
        {"hardware length 8", With(reply, 4, 8), false},
        {"protocol length 16", With(reply, 5, 16), false},
        {"operation 0", With(reply, 7, 0), false},
        {"operation 3 (reverse ARP)", With(reply, 7, 3), false},
        {"operation 0x0102", With(With(reply, 6, 1), 7, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is its own heap buffer of exactly its length: a read past it is a sanitizer error.
        const auto parsed = net::ParseArpPacket(c.bytes);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->senderMac, kOther);
    }
    const auto r = net::ParseArpPacket(reply);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->operation, net::kArpReply);
    EXPECT_EQ(r->senderIp, Ip("10.0.0.10"));
    EXPECT_EQ(r->targetIp, 0u);
}

TEST(ArpPacket, ConflictTable) {
    const std::uint32_t target = Ip("10.0.0.10");
    struct Case {
        const char* name;
        Bytes bytes;
        bool conflict;
    };
    const Case cases[] = {
        {"reply from the holder", Packet(2, kOther, {10, 0, 0, 10}, {0, 0, 0, 0}), true},
        {"the holder's own request (gratuitous or not)", Packet(1, kOther, {10, 0, 0, 10}, {10, 0, 0, 1}),
         true},
        {"another host probing for it too", Packet(1, kOther, {0, 0, 0, 0}, {10, 0, 0, 10}), true},
        {"our own probe", Packet(1, kOwn, {0, 0, 0, 0}, {10, 0, 0, 10}), false},
        {"a reply for another address", Packet(2, kOther, {10, 0, 0, 11}, {0, 0, 0, 0}), false},
        {"a request for it from a host with an address", Packet(1, kOther, {10, 0, 0, 3}, {10, 0, 0, 10}),
         false},
        {"a probe for another address", Packet(1, kOther, {0, 0, 0, 0}, {10, 0, 0, 11}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = net::ParseArpPacket(c.bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(net::ArpShowsConflict(*parsed, target, kOwn), c.conflict);
    }
}

} // namespace
