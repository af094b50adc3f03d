// IPv4 fragments put back together for the packet path: order, repeats, overlaps, bounds, lifetime.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/FragmentReassembly.h"
#include "platform/net/PacketDatagram.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using R = net::FragmentReassembly::Result;
using Clock = net::FragmentReassembly::Clock;

void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xff);
}

// The IP payload of a UDP datagram 10.0.0.5:3702 -> 10.0.0.20:4321 with size payload bytes.
Bytes UdpBody(std::size_t size) {
    Bytes b(8 + size);
    Put16(b, 0, 3702);
    Put16(b, 2, 4321);
    Put16(b, 4, static_cast<unsigned>(b.size()));
    for (std::size_t i = 0; i < size; ++i)
        b[8 + i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// One fragment: bytes [begin, end) of body, with the more-fragments flag as given.
Bytes Fragment(const Bytes& body, std::size_t begin, std::size_t end, bool more, unsigned id = 0x1234,
               std::uint8_t sourceLast = 5) {
    Bytes b(20 + (end - begin), 0);
    b[0] = 0x45;
    Put16(b, 2, static_cast<unsigned>(b.size()));
    Put16(b, 4, id);
    Put16(b, 6, (more ? 0x2000U : 0U) | static_cast<unsigned>(begin / 8));
    b[8] = 64;
    b[9] = 17;
    const std::uint8_t src[4] = {10, 0, 0, sourceLast}, dst[4] = {10, 0, 0, 20};
    std::copy(src, src + 4, b.begin() + 12);
    std::copy(dst, dst + 4, b.begin() + 16);
    std::copy(body.begin() + static_cast<std::ptrdiff_t>(begin),
              body.begin() + static_cast<std::ptrdiff_t>(std::min(end, body.size())), b.begin() + 20);
    Put16(b, 10, net::Ipv4HeaderChecksum(std::span<const std::uint8_t>(b.data(), 20)));
    return b;
}

struct Step {
    std::size_t begin, end;
    bool more;
    unsigned id = 0x1234;
    int atMs = 0;
    R expect = R::Kept;
};

struct Case {
    const char* name;
    std::size_t payload; // UDP payload size of the datagram being cut
    std::vector<Step> steps;
    bool delivered; // the last Complete gives back the datagram whole
};

TEST(FragmentReassembly,
     Table) { // The datagram's IP payload is 8 + payload bytes; pieces are cut at multiples of 8.
    const std::vector<Case> cases = {
        {"in order", 2000, {{0, 1480, true}, {1480, 2008, false, 0x1234, 0, R::Complete}}, true},
        {"out of order",
         2992,
         {{2960, 3000, false}, {1480, 2960, true}, {0, 1480, true, 0x1234, 0, R::Complete}},
         true},
        {"a repeat is ignored",
         2000,
         {{0, 1480, true}, {0, 1480, true}, {1480, 2008, false, 0x1234, 0, R::Complete}},
         true},
        {"an overlap drops the datagram",
         2000,
         {{0, 1480, true}, {1472, 2008, false, 0x1234, 0, R::Refused}, {1480, 2008, false}},
         false},
        {"a second last fragment drops it",
         2000,
         {{1480, 2008, false}, {1480, 2000, false, 0x1234, 0, R::Refused}},
         false},
        {"a piece past the end drops it",
         2000,
         {{1480, 2008, false}, {2008, 2400, true, 0x1234, 0, R::Refused}},
         false},
        {"too big for one IPv4 packet",
         65600,
         {{0, 1480, true}, {65512, 65528, false, 0x1234, 0, R::Refused}},
         false},
        {"a middle piece not a multiple of 8", 2000, {{0, 1001, true, 0x1234, 0, R::Refused}}, false},
        {"other ids are other datagrams",
         2000,
         {{0, 1480, true}, {1480, 2008, false, 0x9999}, {1480, 2008, false, 0x1234, 0, R::Complete}},
         true},
        {"a datagram times out",
         2000,
         {{0, 1480, true, 0x1234, 0}, {1480, 2008, false, 0x1234, 2000, R::Kept}},
         false},
        {"within its lifetime",
         2000,
         {{0, 1480, true, 0x1234, 0}, {1480, 2008, false, 0x1234, 1999, R::Complete}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = UdpBody(c.payload);
        net::FragmentReassembly reassembly;
        const Clock::time_point start{};
        bool completed = false;
        for (const Step& s : c.steps) {
            const Bytes f = Fragment(body, s.begin, s.end, s.more, s.id);
            const R got = reassembly.Add(f, start + std::chrono::milliseconds(s.atMs));
            EXPECT_EQ(static_cast<int>(got), static_cast<int>(s.expect)) << s.begin << ".." << s.end;
            completed = got == R::Complete;
        }
        ASSERT_EQ(completed, c.delivered);
        if (!c.delivered)
            continue;
        const auto d = net::ParsePacketDatagram(reassembly.Completed());
        ASSERT_TRUE(d.has_value()) << "the whole packet reads as any other";
        EXPECT_EQ(d->sourcePort, 3702);
        EXPECT_EQ(d->destinationPort, 4321);
        EXPECT_EQ(Bytes(d->payload.begin(), d->payload.end()), Bytes(body.begin() + 8, body.end()));
    }
}

TEST(FragmentReassembly, WholePacketsAndBrokenHeadersPassOrAreRefused) {
    net::FragmentReassembly reassembly;
    const Bytes body = UdpBody(100);
    Bytes whole = Fragment(body, 0, body.size(), false);
    EXPECT_EQ(reassembly.Add(whole, Clock::time_point{}), R::NotFragment);
    Bytes broken = Fragment(body, 0, 96, true);
    broken[10] ^= 0x01; // checksum no longer right
    EXPECT_EQ(reassembly.Add(broken, Clock::time_point{}), R::Refused);
    EXPECT_EQ(reassembly.InProgress(), 0u);
}

TEST(FragmentReassembly, AtMostSoManyDatagramsInProgressTheOldestGoes) {
    net::FragmentReassembly reassembly;
    const Bytes body = UdpBody(2000);
    const Clock::time_point t{};
    for (unsigned id = 0; id < net::FragmentReassembly::kMaxInProgress + 10; ++id)
        EXPECT_EQ(reassembly.Add(Fragment(body, 0, 1480, true, id), t), R::Kept);
    EXPECT_EQ(reassembly.InProgress(), net::FragmentReassembly::kMaxInProgress);
    EXPECT_EQ(reassembly.Add(Fragment(body, 1480, 2008, false, 0), t), R::Kept) << "pushed out";
    EXPECT_EQ(reassembly.Add(Fragment(body, 1480, 2008, false, 70), t), R::Complete);
}

TEST(FragmentReassembly, AFloodOfTinyPiecesIsDropped) {
    net::FragmentReassembly reassembly;
    const Bytes body = UdpBody(4000);
    R last = R::Kept;
    for (std::size_t at = 0; at + 8 <= body.size() && last == R::Kept; at += 8)
        last = reassembly.Add(Fragment(body, at, at + 8, true), Clock::time_point{});
    EXPECT_EQ(last, R::Refused);
    EXPECT_EQ(reassembly.InProgress(), 0u);
}

} // namespace
