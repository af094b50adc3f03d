// Address helpers: inet_addr rules and the per-thread text buffer.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/InetAddr.h"

namespace {

std::uint32_t Net(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t v = 0;
    std::memcpy(&v, bytes, 4); // network order: first part first in memory
    return v;
}

TEST(InetAddr, Table) {
    struct Case {
        const char* text;
        std::uint32_t addr;
    };
    const Case cases[] = {
        {"192.168.1.10", Net(192, 168, 1, 10)},
        {"0.0.0.0", 0},
        {"255.255.255.0", Net(255, 255, 255, 0)},
        {"255.255.255.255", 0xFFFFFFFF},
        {"10.1", Net(10, 0, 0, 1)},     // the classic short forms
        {"0x7f.1", Net(127, 0, 0, 1)},  // hexadecimal part
        {"010.0.0.1", Net(8, 0, 0, 1)}, // octal part
        {"", 0xFFFFFFFF},
        {"abc", 0xFFFFFFFF},
        {"1.2.3.256", 0xFFFFFFFF},
        {"1.2.3.4.5", 0xFFFFFFFF},
        {"1..2.3", 0xFFFFFFFF},
        {nullptr, 0xFFFFFFFF},
        // The C library reads up to a blank and ignores the rest; here a blank anywhere is no address.
        {"192.168.7.9\t@x.i", 0xFFFFFFFF},
        {"192.168.7.9 @x.i", 0xFFFFFFFF},
        {"192.168.7.9 ", 0xFFFFFFFF},
        {"192.168.7.9\n", 0xFFFFFFFF},
        {"192.168.7.9\r", 0xFFFFFFFF},
        {"192.168.7.9\v", 0xFFFFFFFF},
        {" 192.168.7.9", 0xFFFFFFFF},
        {"192.168.7.9@x.i", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(net::InetAddr(c.text), c.addr);
    }
}

TEST(ParseDottedQuad, PlainDottedQuadsOnly) {
    using Quad = std::array<std::uint8_t, 4>;
    const struct {
        std::string text;
        std::optional<Quad> quad;
    } cases[] = {
        {"192.168.7.9", Quad{192, 168, 7, 9}},
        {"0.0.0.0", Quad{0, 0, 0, 0}},
        {"255.255.255.255", Quad{255, 255, 255, 255}},
        {"192.168.001.010", Quad{192, 168, 1, 10}}, // decimal digits, whatever zeros lead
        {"192.168.7.9\t@x.i", std::nullopt},
        {"192.168.7.9 @x.i", std::nullopt},
        {"192.168.7.9@x.i", std::nullopt},
        {"192.168.7.9 ", std::nullopt},
        {" 192.168.7.9", std::nullopt},
        {"192.168.7.9:81", std::nullopt},
        {"192.168.7.9/x", std::nullopt},
        {"192.168.7.9#", std::nullopt},
        {std::string("192.168.7.9\0x", 13), std::nullopt},
        {"x.i", std::nullopt},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"10.1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {".1.2.3.4", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"1.2.3.-4", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::ParseDottedQuad(c.text), c.quad) << c.text;
}

TEST(InetNtoa, FormatsEveryByteUnsigned) {
    EXPECT_STREQ(net::InetNtoa(Net(192, 168, 1, 10)), "192.168.1.10");
    EXPECT_STREQ(net::InetNtoa(0xFFFFFFFF), "255.255.255.255");
    EXPECT_STREQ(net::InetNtoa(0), "0.0.0.0");
}

TEST(InetNtoa, TextLivesUntilTheNextCallOnTheSameThread) {
    const char* mine = net::InetNtoa(Net(10, 0, 0, 1));
    std::thread other([] {
        for (int i = 0; i < 1000; ++i)
            net::InetNtoa(Net(172, 16, 0, static_cast<std::uint8_t>(i)));
    });
    other.join();
    EXPECT_STREQ(mine, "10.0.0.1");
    net::InetNtoa(Net(1, 2, 3, 4));
    EXPECT_STREQ(mine, "1.2.3.4"); // the same buffer, overwritten by this thread's next call
}

} // namespace
