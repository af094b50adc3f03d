// tavlin-scan explain end to end: addresses and their slots (and those that get none), interfaces that
// are down, what each slot sent and what became of the replies, and the command for a camera outside.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lab/HelperCopy.h"
#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"
#include "tools/lab/UdpPeer.h"

namespace {

using scantest::RunScan;

bool HasLine(const std::string& output, const std::vector<std::string>& words) {
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line =
            output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool all = true;
        std::size_t pos = 0;
        for (const std::string& w : words) {
            pos = line.find(w, pos);
            if (pos == std::string::npos) {
                all = false;
                break;
            }
            pos += w.size();
        }
        if (all)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

TEST(ScanExplainLab, ShowsSlotsCountsAndTheCommandForACameraOutside) {
    lab::Lab lab;
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    for (int i = 2; i <= 6; ++i)
        lab.AddAddress("", pcIf, "10.9." + std::to_string(i) + ".1/24"); // six addresses: one gets no slot
    lab.AddHost("spare");
    const std::string downIf = lab.Link("spare", "10.5.0.1/24", "10.5.0.2/24");
    ASSERT_EQ(lab.Run("", {"ip", "link", "set", downIf, "down"}), 0);
    lab.StartCamsim("cams", {"--camera", "proto=dh,ip=172.16.5.5,p2p=FAR1", "--camera",
                             "proto=moi,ip=10.0.0.7,p2p=NEAR2"});

    const auto run = RunScan(lab, {"explain", "--wait", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, {"10.0.0.1", pcIf, "255.255.255.0", "0"})) << run.output;
    EXPECT_TRUE(HasLine(run.output, {"10.9.6.1", pcIf, "255.255.255.0", "none: beyond the fifth address"}))
        << run.output;
    EXPECT_TRUE(HasLine(run.output, {"Interfaces that are down", downIf})) << run.output;
    // Each burst asks twice, so every camera answers twice: one reply accepted, one duplicate.
    EXPECT_TRUE(HasLine(run.output,
                        {"DH", "0", pcIf, "10.0.0.1", "2 x 4 bytes to 255.255.255.255:8600", "1", "1", "0"}))
        << run.output;
    EXPECT_TRUE(HasLine(
        run.output, {"MO_I", "0", pcIf, "10.0.0.1", "2 x 27 bytes to 255.255.255.255:10000", "1", "1", "0"}))
        << run.output;
    EXPECT_TRUE(HasLine(run.output, {"DH", "1", pcIf, "10.9.2.1", "8600", "0", "2", "0"}))
        << "the camera's answers to slot 1 come after slot 0's: both duplicates\n"
        << run.output;
    EXPECT_TRUE(
        HasLine(run.output, {"FAR1 at 172.16.5.5", "(DH, slot 0 on " + pcIf + "): tavlin-scan match FAR1"}))
        << run.output;
    EXPECT_FALSE(HasLine(run.output, {"tavlin-scan match NEAR2"})) << "a camera in the subnet needs no move";
}

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A DH search reply: header, then the 320-byte record with the address text at its start.
Bytes DhReply(const std::string& ip) {
    Bytes d{0x44, 0x48, 0x01, 0x08};
    d.resize(4 + 320, 0);
    std::copy(ip.begin(), ip.end(), d.begin() + 4);
    return d;
}

// An MO_I datagram: the 23-byte header (command and declared length little-endian), then payload.
Bytes MoiDatagram(std::uint16_t command, std::uint32_t declared, const Bytes& payload) {
    Bytes d{
        0x4D, 0x4F, 0x5F, 0x49, static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8)};
    d.resize(15, 0);
    for (int i = 0; i < 4; ++i)
        d.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
    d.resize(23, 0);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// A 65-byte MO_I search reply payload naming the address a.b.c.d.
Bytes MoiPayload(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    Bytes p(65, 0);
    p[34] = a;
    p[35] = b;
    p[36] = c;
    p[37] = d;
    return p;
}

// A host that answers the first search of each protocol with good replies, repeated ones and
// malformed datagrams of every kind; explain --json must count each exactly.
TEST(ScanExplainLab, CountsEveryDatagramPerSlotByWhatItWas) {
    lab::Lab lab;
    lab.AddHost("rogue");
    const std::string pcIf = lab.Link("rogue", "10.0.0.1/24", "10.0.0.9/24");
    const lab::UdpPeer dhPeer = lab.InHost("rogue", [] { return lab::UdpPeer(8600); });
    const lab::UdpPeer moiPeer = lab.InHost("rogue", [] { return lab::UdpPeer(10000); });

    const std::string outFile = lab.Dir() + "/explain.json";
    const int pid = lab.Spawn("", {TAVLIN_SCAN_PATH, "explain", "--json", "--wait", "1"}, outFile);

    const auto dhSearch = dhPeer.Receive(10s);
    ASSERT_TRUE(dhSearch.has_value());
    const Bytes dhSent[] = {
        DhReply("10.0.0.50"),
        DhReply("10.0.0.50"),                // the same camera again: a duplicate
        Bytes{},                             // too short
        Bytes{0x44, 0x48, 0x01},             // too short: no whole command
        Bytes(1500, 0x44),                   // too long for the receive buffer
        Bytes{0x58, 0x59, 0x01, 0x08, 0, 0}, // wrong header
        Bytes{0x44, 0x48, 0x03, 0x08, 0, 0}, // unknown command
    };
    for (const Bytes& d : dhSent)
        dhPeer.Send(dhSearch->from, dhSearch->fromPort, d);

    const auto moiSearch = moiPeer.Receive(10s);
    ASSERT_TRUE(moiSearch.has_value());
    const Bytes moiSent[] = {
        MoiDatagram(1, 65, MoiPayload(10, 0, 0, 60)),
        MoiDatagram(1, 65, MoiPayload(10, 0, 0, 60)), // duplicates
        MoiDatagram(1, 65, MoiPayload(10, 0, 0, 60)),
        Bytes(10, 0x4D),                              // too short for the header
        MoiDatagram(1, 64, MoiPayload(10, 0, 0, 61)), // declares less than follows: wrong length
        MoiDatagram(2, 65, MoiPayload(10, 0, 0, 62)), // unknown command
        DhReply("10.0.0.63"),                         // wrong header
    };
    for (const Bytes& d : moiSent)
        moiPeer.Send(moiSearch->from, moiSearch->fromPort, d);

    const auto status = lab.WaitExit(pid, 60s);
    ASSERT_TRUE(status.has_value());
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(*status, 0) << text.str();
    const auto report = nlohmann::json::parse(text.str());

    struct Expected {
        const char* protocol;
        std::uint64_t arrived, searchReplies, accepted, duplicates;
        std::uint64_t tooShort, tooLong, wrongHeader, unknownCommand, wrongLength;
    };
    const Expected expected[] = {
        {"DH", 7, 2, 1, 1, 2, 1, 1, 1, 0},
        {"MO_I", 7, 3, 1, 2, 1, 0, 1, 1, 1},
    };
    ASSERT_EQ(report["slots"].size(), 3u) << "DH, MO_I and ONVIF: " << text.str();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.protocol);
        const nlohmann::json* slot = nullptr;
        for (const auto& s : report["slots"])
            if (s["protocol"] == e.protocol)
                slot = &s;
        ASSERT_NE(slot, nullptr) << text.str();
        EXPECT_EQ((*slot)["slot"], 0);
        EXPECT_EQ((*slot)["interface"], pcIf);
        EXPECT_EQ((*slot)["arrived"], e.arrived);
        EXPECT_EQ((*slot)["search_replies"], e.searchReplies);
        EXPECT_EQ((*slot)["set_replies"], 0);
        EXPECT_EQ((*slot)["accepted"], e.accepted);
        EXPECT_EQ((*slot)["duplicates"], e.duplicates);
        EXPECT_EQ((*slot)["over_row_cap"], 0);
        const auto& m = (*slot)["malformed"];
        EXPECT_EQ(m["too_short"], e.tooShort);
        EXPECT_EQ(m["too_long"], e.tooLong);
        EXPECT_EQ(m["wrong_header"], e.wrongHeader);
        EXPECT_EQ(m["unknown_command"], e.unknownCommand);
        EXPECT_EQ(m["wrong_length"], e.wrongLength);
    }
    EXPECT_EQ(report["cameras"], 2);
}

// How the PC receives replies from a camera outside its subnets, and what explain says about it.
struct ReplyPathCase {
    const char* name;
    int rpFilter;        // the pc's reverse-path filtering, everywhere
    bool asUser;         // run as user 65534 instead of root
    int helper;          // the receive helper named: 0 none there, 1 a copy without, 2 with cap_net_raw
    bool arrive;         // the filter lets the outside camera's replies in
    bool packetSockets;  // every slot receives by a packet socket too
    bool grant;          // the setcap line is given
    std::size_t cameras; // what the search lists: the outside camera, or nothing
};

void PrintTo(const ReplyPathCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanExplainReplyPathLab : public ::testing::TestWithParam<ReplyPathCase> {};

// The pc at 192.168.1.20/24 on the camera cable, a camera outside its subnet at 10.0.0.5, and the
// default route on a second interface (Wi-Fi): strict filtering drops the camera's replies on the
// cable, loose filtering would let them in.
TEST_P(ScanExplainReplyPathLab, SaysWhetherOutsideRepliesArriveTheRemedyAndTheHelper) {
    const ReplyPathCase& c = GetParam();
    lab::Lab lab;
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "192.168.1.20/24", "10.0.0.5/24");
    lab.AddHost("wifi");
    const std::string wifi = lab.Link("wifi", "172.20.0.2/24", "172.20.0.1/24");
    ASSERT_EQ(lab.Run("", {"ip", "route", "add", "default", "via", "172.20.0.1", "dev", wifi}), 0);
    lab.SetReversePathFilter("", c.rpFilter);
    lab.StartCamsim("cams", {"--camera", "proto=dh,ip=10.0.0.5,p2p=FAR"});

    if (c.asUser && !scantest::CanRunAsNobody(lab))
        GTEST_SKIP() << "no other user to run as here";
    std::string helper = lab.Dir() + "/no-such-helper";
    if (c.helper > 0)
        helper = labhelper::HelperCopy(lab, c.helper == 2);
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";

    const auto run = scantest::RunScanWith(lab, {"explain", "--json", "--protocol", "dh", "--wait", "1"},
                                           helper, c.asUser);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto report = nlohmann::json::parse(run.output);
    const std::string& text = run.output;

    const nlohmann::json* path = nullptr;
    for (const auto& r : report["reverse_path"])
        if (r["interface"] == pcIf)
            path = &r;
    ASSERT_NE(path, nullptr) << text;
    EXPECT_EQ((*path)["rp_filter"], c.rpFilter);
    EXPECT_EQ((*path)["outside_replies_arrive"], c.arrive);
    EXPECT_EQ((*path)["route_back"], wifi);
    if (c.arrive)
        EXPECT_TRUE((*path)["remedy"].is_null()) << text;
    else
        EXPECT_EQ((*path)["remedy"], "sysctl -w net.ipv4.conf." + pcIf + ".rp_filter=2");
    EXPECT_EQ((*path)["packet_sockets"], c.packetSockets);
    // No firewall here; a normal user cannot read nftables and says so.
    EXPECT_EQ(report["firewall"], c.asUser ? "unknown" : "none");

    const auto& h = report["receive_helper"];
    EXPECT_EQ(h["path"], helper);
    EXPECT_EQ(h["found"], c.helper > 0);
    EXPECT_EQ(h["cap_net_raw"], c.helper == 2);
    EXPECT_EQ(h["process_holds_cap_net_raw"], !c.asUser);
    EXPECT_EQ(h["packet_sockets"], c.packetSockets);
    if (c.grant)
        EXPECT_EQ(h["grant"], "setcap cap_net_raw+ep " + helper);
    else
        EXPECT_TRUE(h["grant"].is_null()) << text;

    // The window's warning, where the replies are lost: both remedies.
    const bool lost = !c.arrive && !c.packetSockets;
    ASSERT_EQ(report["warning"].is_string(), lost) << text;
    if (lost) {
        const std::string warning = report["warning"];
        EXPECT_NE(warning.find("setcap cap_net_raw+ep " + helper), std::string::npos) << warning;
        EXPECT_NE(warning.find("sysctl -w net.ipv4.conf." + pcIf + ".rp_filter=2"), std::string::npos)
            << warning;
    }
    EXPECT_EQ(report["cameras"], c.cameras) << text;
}

const ReplyPathCase kReplyPathCases[] = {
    {"OpenAsRoot", 0, false, 0, true, true, false, 1},
    {"StrictAsRoot", 1, false, 0, false, true, false, 1},
    {"StrictAsUserWithoutHelper", 1, true, 0, false, false, true, 0},
    {"StrictAsUserHelperWithoutCapability", 1, true, 1, false, false, true, 0},
    {"StrictAsUserCapableHelper", 1, true, 2, false, true, false, 1},
    {"OpenAsUserWithoutHelper", 0, true, 0, true, false, true, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, ScanExplainReplyPathLab, ::testing::ValuesIn(kReplyPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
