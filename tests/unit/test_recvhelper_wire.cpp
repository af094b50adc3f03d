// What the receive helper reads from any local account (its request) and what it sends back (its
// frames), and which addresses it agrees to probe.
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "recvhelper/InterfaceFacts.h"
#include "recvhelper/RelayFrame.h"
#include "recvhelper/RelayRequest.h"

namespace {

// Returns the address in network byte order, as inet_pton writes it, which is the form the
// helper's structures are compared in.
std::uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Copies the text into bytes for ParseRelayRequest, which returns nothing on refusal and sets
// error.
std::optional<recvhelper::RelayRequest> Parse(const std::string& text, std::string& error) {
    return recvhelper::ParseRelayRequest(std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

// Builds one line: head, then count copies each after a single space, then a newline;
// Repeat("relay", "1", 2) gives "relay 1 1\n".
std::string Repeat(const std::string& head, const std::string& item, int count) {
    std::string text = head;
    for (int i = 0; i < count; ++i)
        text += " " + item;
    return text + "\n";
}

// A relay line lists interface indexes; a probe line gives an interface, a wait in milliseconds
// and IPv4 addresses, and FormatRelayRequest writes it back byte for byte.
TEST(RelayRequest, SoundRequestsReadAsWritten) {
    std::string error;
    const auto relay = Parse("relay 2 17\n", error);
    ASSERT_TRUE(relay) << error;
    EXPECT_EQ(relay->kind, recvhelper::RelayRequest::Kind::Relay);
    EXPECT_EQ(relay->ifindexes, (std::vector<unsigned>{2, 17}));

    const auto probe = Parse("probe 3 1000 192.168.1.64 10.0.0.1\n", error);
    ASSERT_TRUE(probe) << error;
    EXPECT_EQ(probe->kind, recvhelper::RelayRequest::Kind::Probe);
    EXPECT_EQ(probe->ifindex, 3u);
    EXPECT_EQ(probe->waitMs, 1000u);
    EXPECT_EQ(probe->addresses, (std::vector<std::uint32_t>{Ip("192.168.1.64"), Ip("10.0.0.1")}));
    EXPECT_EQ(recvhelper::FormatRelayRequest(*probe), "probe 3 1000 192.168.1.64 10.0.0.1\n");

    // These pass, and the same lines with 9 indexes or 65 addresses are refused below, so the caps
    // are exactly 8 and 64.
    EXPECT_TRUE(Parse(Repeat("relay", "1", 8), error));
    EXPECT_TRUE(Parse(Repeat("probe 1 30", "10.0.0.1", 64), error));
}

// The grammar is strict: a single line ending in a bare "\n", a lowercase verb, single spaces,
// decimal numbers with no sign or leading zero, a nonzero index, a wait of at least 30 (29 fails,
// 30 passes) and not over 10000, and four decimal octets from 0 to 255 with no leading zero.
TEST(RelayRequest, EverythingElseIsRefusedWithAReason) {
    const std::string cases[] = {
        "",
        "relay 2",     // no newline
        "relay 2\n\n", // a second line
        "relay 2\nrelay 3\n",
        "relay\n",    // no interface
        "relay 0\n",  // no interface has index 0
        "relay 02\n", // leading zero
        "relay -2\n",
        "relay +2\n",
        "relay 2  3\n", // empty field
        " relay 2\n",
        "relay 2 \n",
        "relay 99999999999\n", // out of range
        "relay 4294967296\n",
        "RELAY 2\n",
        "relay 2\r\n",
        std::string("relay 2\0\n", 9),
        "relay eth0\n",
        Repeat("relay", "1", 9), // too many sockets
        "probe 2 1000\n",        // no address
        "probe 2 29 10.0.0.1\n", // wait out of range
        "probe 2 10001 10.0.0.1\n",
        "probe 0 100 10.0.0.1\n",
        "probe 2 100 10.0.0\n",
        "probe 2 100 10.0.0.1.2\n",
        "probe 2 100 10.0.0.256\n",
        "probe 2 100 10.0.0.01\n",
        "probe 2 100 10..0.1\n",
        "probe 2 100 10.0.0.\n",
        Repeat("probe 1 30", "10.0.0.1", 65), // too many addresses
        "open 2 8600\n",
        "2:8600\n",
        std::string(1025, '1'),
    };
    // Each refusal must also fill error, so any new refusal path has to set a reason.
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// A datagram longer than kRelayedPayloadMax loses its tail but keeps its true size in length, so
// the reader knows how much was cut. The sizes tried are empty, small, exactly the limit and 100
// over it.
TEST(RelayFrame, ADatagramIsCutAtTheLimitAndKeepsItsLength) {
    std::vector<std::uint8_t> payload(recvhelper::kRelayedPayloadMax + 100);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{324}, recvhelper::kRelayedPayloadMax, payload.size()}) {
        SCOPED_TRACE(size);
        recvhelper::RelayedDatagram d;
        d.slot = 3;
        d.source = Ip("10.0.0.5");
        d.destination = Ip("255.255.255.255");
        d.sourcePort = 8600;
        d.destinationPort = 31000;
        d.length = static_cast<std::uint32_t>(size);
        d.payload = std::span<const std::uint8_t>(payload.data(), size);
        std::vector<std::uint8_t> frame(recvhelper::kMaxFrameSize);
        // The buffer starts at kMaxFrameSize and is shrunk to what was written, so even the
        // longest datagram's frame must fit in that size.
        frame.resize(recvhelper::WriteDatagramFrame(d, frame));
        const auto back = recvhelper::ReadDatagramFrame(frame);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->slot, 3);
        EXPECT_EQ(back->source, d.source);
        EXPECT_EQ(back->destination, d.destination);
        EXPECT_EQ(back->sourcePort, 8600);
        EXPECT_EQ(back->destinationPort, 31000);
        EXPECT_EQ(back->length, size);
        // For the size 100 over the limit, kept is the limit itself while back->length is still
        // the full size.
        const std::size_t kept = std::min(size, recvhelper::kRelayedPayloadMax);
        EXPECT_EQ(
            std::vector<std::uint8_t>(back->payload.begin(), back->payload.end()),
            std::vector<std::uint8_t>(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(kept)));
        // A frame whose payload does not match its length is not a datagram.
        frame.pop_back();
        EXPECT_EQ(recvhelper::ReadDatagramFrame(frame).has_value(), false);
    }
}

// Ready and probed frames are read only with the count the caller expects: one flag or answer per
// socket or address, and a wrong count or a different frame type gives nothing. A refused frame
// gives back its text.
TEST(RelayFrame, AnswersReadBackOnlyWhole) {
    EXPECT_EQ(recvhelper::ReadReadyFrame(recvhelper::ReadyFrame({true, false}), 2),
              (std::vector<bool>{true, false}));
    EXPECT_FALSE(recvhelper::ReadReadyFrame(recvhelper::ReadyFrame({true, false}), 3));
    EXPECT_FALSE(recvhelper::ReadReadyFrame(recvhelper::RefusedFrame("no"), 1));
    EXPECT_EQ(recvhelper::ReadRefusedFrame(recvhelper::RefusedFrame("interface x is down")),
              "interface x is down");
    recvhelper::ProbeAnswer claimed;
    claimed.address = Ip("192.168.1.64");
    claimed.claimed = true;
    claimed.claimedBy = {0x02, 0, 0, 0, 0, 0x05};
    recvhelper::ProbeAnswer silent;
    silent.address = Ip("192.168.1.65");
    const auto answers = recvhelper::ReadProbedFrame(recvhelper::ProbedFrame({claimed, silent}), 2);
    ASSERT_TRUE(answers);
    EXPECT_TRUE((*answers)[0].claimed);
    EXPECT_EQ((*answers)[0].claimedBy, claimed.claimedBy);
    EXPECT_EQ((*answers)[1].address, silent.address);
    EXPECT_FALSE((*answers)[1].claimed);
    EXPECT_FALSE(recvhelper::ReadProbedFrame(recvhelper::ProbedFrame({claimed}), 2));
}

TEST(InterfaceFacts, OnlyHostAddressesInsideTheNetworksMayBeProbed) {
    recvhelper::InterfaceFacts facts;
    facts.networks = {{Ip("192.168.1.20"), Ip("255.255.255.0")}, {Ip("10.1.2.3"), Ip("255.255.255.254")}};
    const struct {
        const char* address;
        bool inside;
    } cases[] = {
        {"192.168.1.64", true}, {"192.168.1.1", true},      {"192.168.1.254", true},
        {"192.168.1.0", false}, {"192.168.1.255", false},   {"192.168.2.64", false},
        {"10.1.2.2", true},     {"10.1.2.3", true}, // a /31 has no network or broadcast address
        {"10.1.2.4", false},    {"255.255.255.255", false}, {"0.0.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recvhelper::InsideNetworks(facts, Ip(c.address)), c.inside) << c.address;
}

} // namespace
