// The IPv4/UDP reader for what packet sockets hand over: bounded reads, malformed headers, fragments.
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "platform/net/PacketDatagram.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xff);
}

void Checksum(Bytes& b) {
    const std::size_t header = static_cast<std::size_t>(b[0] & 0x0f) * 4;
    Put16(b, 10, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < header && i + 1 < b.size(); i += 2)
        sum += static_cast<std::uint32_t>((b[i] << 8) | b[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    Put16(b, 10, ~sum & 0xffff);
}

// 10.0.0.5:8600 -> 255.255.255.255:4321, payload bytes 1..n, with optionWords 4-byte IP options.
Bytes Packet(std::size_t payload = 6, std::size_t optionWords = 0) {
    const std::size_t header = 20 + optionWords * 4;
    Bytes b(header + 8 + payload, 0);
    b[0] = static_cast<std::uint8_t>(0x40 | (5 + optionWords));
    Put16(b, 2, static_cast<unsigned>(b.size()));
    Put16(b, 6, 0x4000); // don't fragment
    b[8] = 64;
    b[9] = 17;
    const std::uint8_t src[4] = {10, 0, 0, 5};
    std::copy(src, src + 4, b.begin() + 12);
    std::fill(b.begin() + 16, b.begin() + 20, 0xff);
    for (std::size_t i = 20; i < header; ++i)
        b[i] = 1; // NOP options
    Put16(b, header, 8600);
    Put16(b, header + 2, 4321);
    Put16(b, header + 4, static_cast<unsigned>(8 + payload));
    for (std::size_t i = 0; i < payload; ++i)
        b[header + 8 + i] = static_cast<std::uint8_t>(i + 1);
    Checksum(b);
    return b;
}

std::optional<net::PacketDatagram> Parse(const Bytes& b) {
    return net::ParsePacketDatagram(std::span<const std::uint8_t>(b.data(), b.size()));
}

TEST(PacketDatagram, ReadsAWellFormedDatagram) {
    const Bytes b = Packet(6);
    const auto d = Parse(b);
    ASSERT_TRUE(d.has_value());
    in_addr src{d->source};
    EXPECT_EQ(std::string(inet_ntoa(src)), "10.0.0.5");
    EXPECT_EQ(d->destination, 0xffffffffu);
    EXPECT_EQ(d->sourcePort, 8600);
    EXPECT_EQ(d->destinationPort, 4321);
    EXPECT_EQ(Bytes(d->payload.begin(), d->payload.end()), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(PacketDatagram, OptionsAreSkippedPaddingIgnoredEmptyPayloadKept) {
    const Bytes optioned = Packet(3, 2); // the parse result points into it
    const auto withOptions = Parse(optioned);
    ASSERT_TRUE(withOptions.has_value());
    EXPECT_EQ(Bytes(withOptions->payload.begin(), withOptions->payload.end()), (Bytes{1, 2, 3}));

    Bytes padded = Packet(2);
    padded.insert(padded.end(), 20, 0xee); // an Ethernet frame's minimum size
    const auto p = Parse(padded);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->payload.size(), 2u);

    const Bytes bare = Packet(0);
    const auto empty = Parse(bare);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->payload.empty());
}

TEST(PacketDatagram, EveryTruncationIsRefused) {
    const Bytes full = Packet(6, 1);
    for (std::size_t n = 0; n < full.size(); ++n)
        EXPECT_FALSE(Parse(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))).has_value())
            << "length " << n;
}

TEST(PacketDatagram, MalformedHeadersAreRefused) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        bool fixChecksum;
    };
    const Case cases[] = {
        {"IPv6 version", [](Bytes& b) { b[0] = 0x65; }, true},
        {"header length below 20", [](Bytes& b) { b[0] = 0x44; }, true},
        {"header length past the packet", [](Bytes& b) { b[0] = 0x4f; }, true},
        {"total length past the packet", [](Bytes& b) { Put16(b, 2, static_cast<unsigned>(b.size() + 1)); },
         true},
        {"total length without room for UDP", [](Bytes& b) { Put16(b, 2, 27); }, true},
        {"more fragments", [](Bytes& b) { Put16(b, 6, 0x2000); }, true},
        {"a later fragment", [](Bytes& b) { Put16(b, 6, 0x0001); }, true},
        {"TCP", [](Bytes& b) { b[9] = 6; }, true},
        {"wrong header checksum", [](Bytes& b) { b[8] = 63; }, false},
        {"UDP length below its header", [](Bytes& b) { Put16(b, 24, 7); }, true},
        {"UDP length past the IP payload",
         [](Bytes& b) { Put16(b, 24, static_cast<unsigned>(b.size() - 19)); }, true},
    };
    for (const Case& c : cases) {
        Bytes b = Packet(6);
        c.spoil(b);
        if (c.fixChecksum)
            Checksum(b);
        EXPECT_FALSE(Parse(b).has_value()) << c.name;
    }
}

} // namespace
