// Pairing the two copies of a reply that reach a slot through its UDP socket and its packet socket.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/ReplyPairing.h"

namespace {

using Way = ReplyPairing::Way;
using std::chrono::milliseconds;

// One copy as the test feeds it: the socket it came through, its digest, and its arrival in ms
// after a fixed start.
struct Copy {
    Way way;
    std::uint64_t digest;
    int atMs;
};

// 'h' for a copy handed on, 'd' for a copy dropped as the partner of another.
std::string Pair(const std::vector<Copy>& copies) {
    ReplyPairing pairing;
    // A default time point serves as the start; only the gaps between copies matter.
    const ReplyPairing::Clock::time_point start{};
    std::string out;
    for (const Copy& c : copies)
        out += pairing.SecondCopy(c.way, c.digest, start + milliseconds(c.atMs)) ? 'd' : 'h';
    return out;
}

constexpr Way U = Way::Udp;
constexpr Way P = Way::Packet;

TEST(ReplyPairing, EachTransmissionIsHandedOnOnceWhicheverWayItCame) {
    struct Case {
        const char* name;
        std::vector<Copy> copies;
        const char* expected;
    };
    // A copy is dropped only when an earlier copy with the same digest came the other way within
    // the window. Copies that come the same way never pair, so in the 'search behind' case the two
    // waiting UDP copies are each matched by one packet copy.
    const std::vector<Case> cases = {
        {"udp first", {{U, 1, 0}, {P, 1, 1}}, "hd"},
        {"packet first", {{P, 1, 0}, {U, 1, 1}}, "hd"},
        {"one way only: the other is filtered", {{P, 1, 0}, {P, 1, 100}, {P, 1, 200}}, "hhh"},
        {"two searches answered alike", {{U, 1, 0}, {P, 1, 1}, {U, 1, 100}, {P, 1, 101}}, "hdhd"},
        {"one receiver a search behind", {{U, 1, 0}, {U, 1, 100}, {P, 1, 300}, {P, 1, 301}}, "hhdd"},
        {"other bytes do not pair", {{U, 1, 0}, {P, 2, 1}, {P, 1, 2}, {U, 2, 3}}, "hhdd"},
        {"a partner later than two seconds is a transmission of its own", {{U, 1, 0}, {P, 1, 2500}}, "hh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pair(c.copies), c.expected) << c.name;
}

// A receiver that falls thousands of datagrams behind the other (a flood on a busy machine) still
// pairs every copy, and nothing is counted twice.
TEST(ReplyPairing, AReceiverFarBehindStillPairsEveryCopy) {
    constexpr int kCopies = 4000; // as many as one socket's queue holds
    ReplyPairing pairing;
    const ReplyPairing::Clock::time_point start{};
    int handed = 0;
    for (int i = 0; i < kCopies; ++i)
        handed += pairing.SecondCopy(U, static_cast<std::uint64_t>(i), start) ? 0 : 1;
    for (int i = 0; i < kCopies; ++i)
        handed += pairing.SecondCopy(P, static_cast<std::uint64_t>(i), start + milliseconds(500)) ? 0 : 1;
    // Only the 4000 UDP copies are handed on; each packet copy finds its waiting partner 500 ms
    // later, and none is left waiting.
    EXPECT_EQ(handed, kCopies);
    EXPECT_EQ(pairing.Waiting(), 0u);
}

TEST(ReplyPairing, ResetForgetsEveryCopyWaitingForItsPartner) {
    ReplyPairing pairing;
    const ReplyPairing::Clock::time_point start{};
    EXPECT_FALSE(pairing.SecondCopy(U, 1, start));
    EXPECT_FALSE(pairing.SecondCopy(P, 2, start));
    pairing.Reset();
    EXPECT_EQ(pairing.Waiting(), 0u);
    // After Reset the earlier copies are gone, so these two are handed on and start waiting
    // themselves.
    EXPECT_FALSE(pairing.SecondCopy(P, 1, start + milliseconds(1)));
    EXPECT_FALSE(pairing.SecondCopy(U, 2, start + milliseconds(1)));
    // This UDP copy pairs with the digest-1 packet copy from 1 ms earlier.
    EXPECT_TRUE(pairing.SecondCopy(U, 1, start + milliseconds(2))) << "pairing goes on as before";
}

TEST(ReplyPairing, CopiesWithoutPartnerAreBoundedAndForgotten) {
    ReplyPairing pairing;
    const ReplyPairing::Clock::time_point start{};
    for (std::uint64_t i = 0; i < 3 * ReplyPairing::kMaxWaiting; ++i)
        EXPECT_FALSE(pairing.SecondCopy(P, i, start));
    // However many copies arrive without a partner, at most one more than kMaxWaiting stay
    // waiting.
    EXPECT_LE(pairing.Waiting(), ReplyPairing::kMaxWaiting + 1);
    // Arriving later than kForget after the others, this copy finds them all forgotten and is the
    // only one left waiting.
    EXPECT_FALSE(pairing.SecondCopy(P, 1ULL << 40U, start + ReplyPairing::kForget + milliseconds(1)));
    EXPECT_EQ(pairing.Waiting(), 1u);
}

TEST(ReplyPairing, DigestTellsSourcesAndBytesApart) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    const std::vector<std::uint8_t> other{1, 2, 4};
    const net::Endpoint camera{0x0A000005, 8600};
    const auto d = ReplyPairing::Digest(camera, bytes);
    EXPECT_EQ(d, ReplyPairing::Digest(camera, bytes));
    EXPECT_NE(d, ReplyPairing::Digest(camera, other));
    // The digest covers the sender's address and port as well as the bytes, and changing any one
    // of the three changes it.
    EXPECT_NE(d, ReplyPairing::Digest({0x0A000006, 8600}, bytes));
    EXPECT_NE(d, ReplyPairing::Digest({0x0A000005, 10000}, bytes));
}

} // namespace
