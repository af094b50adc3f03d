// Cameras behind the PC's reverse-path filter and host firewall: what the searchers' UDP sockets
// receive on the set-ups installers meet, from a camera outside the PC's subnet and one inside it.
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cameras/CameraInfo.h"
#include "platform/net/HostFirewall.h"
#include "platform/net/PacketDatagram.h"
#include "platform/net/ReversePath.h"
#include "recvhelper/PacketSockets.h"
#include "search/DhCodec.h"
#include "search/DhSearcher.h"
#include "search/MoiCodec.h"
#include "search/MoiSearcher.h"
#include "tests/lab/HelperCopy.h"
#include "tools/lab/Lab.h"
#include "tools/lab/UdpPeer.h"

namespace {

using namespace std::chrono_literals;

// How long replies are awaited after a search. Bounded; the count is read when it ends.
constexpr auto kReplyWindow = 1500ms;

// The addresses (szIp) of every reply a searcher handed on, per protocol.
class Seen {
  public:
    static int OnDh(std::uint32_t /*code*/, std::int32_t length, const std::uint8_t* payload, void* context,
                    std::int32_t /*slot*/) {
        CameraInfo info = ZeroCameraInfo();
        std::memcpy(&info, payload, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof info));
        static_cast<Seen*>(context)->Add("dh " + std::string(FieldText(info.szIp)));
        return 0;
    }
    static int OnMoi(std::uint32_t /*code*/, std::int32_t length, const std::uint8_t* payload, void* context,
                     std::int32_t /*slot*/) {
        const CameraInfo info =
            DecodeMoiSearchReply(std::span<const std::uint8_t>(payload, static_cast<std::size_t>(length)));
        static_cast<Seen*>(context)->Add("moi " + std::string(FieldText(info.szIp)));
        return 0;
    }
    std::set<std::string> Get() {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

  private:
    void Add(const std::string& what) {
        const std::lock_guard lock(m_mutex);
        m_seen.insert(what);
    }
    std::mutex m_mutex;
    std::set<std::string> m_seen;
};

// The PC's set-up around the camera segment.
struct PcSetup {
    const char* name;
    int rpFilter;        // the pc's reverse-path filtering, on every interface
    bool otherDefault;   // a second interface (Wi-Fi) holds the default route
    bool cameraDefault;  // the default route leaves by the camera segment
    int firewall;        // 0 none, 1 desktop default zone, 2 the same plus the camera-reply rule
    bool outsideArrives; // the camera at 10.0.0.5 (outside 192.168.1.0/24) is received
    bool insideArrives;  // the camera at 192.168.1.30 is received
};

void PrintTo(const PcSetup& s, std::ostream* os) {
    *os << s.name;
}

// What the kernel does, measured on these set-ups: strict drops a source whose route back leaves by
// another interface (or has none), loose one without any route back, the firewall every reply.
const PcSetup kSetups[] = {
    {"StrictDefaultRouteElsewhere", 1, true, false, 0, false, true},
    {"StrictNoRoute", 1, false, false, 0, false, true},
    {"StrictDefaultRouteOnCameraSegment", 1, false, true, 0, true, true},
    {"LooseNoRoute", 2, false, false, 0, false, true},
    {"LooseDefaultRouteElsewhere", 2, true, false, 0, true, true},
    {"Open", 0, true, false, 0, true, true},
    {"Firewall", 0, false, false, 1, false, false},
    {"FirewallWithCameraRule", 0, false, false, 2, true, true},
};

class ReversePathLab : public ::testing::TestWithParam<PcSetup> {
  protected:
    // The pc at 192.168.1.20/24 on a segment with two camera hosts: "far" at 10.0.0.5/24, answering
    // from outside the pc's subnet, and "near" at 192.168.1.30/24. Both speak both protocols and answer
    // by broadcast. Returns the pc's interface on the segment.
    std::string Build(const PcSetup& s) {
        const std::string lan = m_lab.AddSegment("lan");
        std::string pcIf = m_lab.Attach(lan, "", "192.168.1.20/24");
        m_lab.AddHost("far");
        m_lab.Attach(lan, "far", "10.0.0.5/24");
        m_lab.AddHost("near");
        m_lab.Attach(lan, "near", "192.168.1.30/24");
        if (s.otherDefault) {
            m_lab.AddHost("wifi");
            const std::string wifi = m_lab.Link("wifi", "172.20.0.2/24", "172.20.0.1/24");
            EXPECT_EQ(m_lab.Run("", {"ip", "route", "add", "default", "via", "172.20.0.1", "dev", wifi}), 0);
        }
        if (s.cameraDefault) {
            EXPECT_EQ(m_lab.Run("", {"ip", "route", "add", "default", "via", "192.168.1.1", "dev", pcIf}), 0);
        }
        m_lab.SetReversePathFilter("", s.rpFilter);
        if (s.firewall > 0)
            m_lab.AddFirewall("", s.firewall == 2);
        m_lab.StartCamsim("far", {"--camera", "proto=both,ip=10.0.0.5,p2p=FAR"});
        m_nearCamsim = m_lab.StartCamsim("near", {"--camera", "proto=both,ip=192.168.1.30,p2p=NEAR"}).pid;
        return pcIf;
    }

    // One search on both protocols; the replies the searchers handed on within the window.
    std::set<std::string> Search() {
        Seen seen;
        CDhSearcher dh;
        CMoiSearcher moi;
        dh.m_callback = &Seen::OnDh;
        dh.m_context = &seen;
        moi.m_callback = &Seen::OnMoi;
        moi.m_context = &seen;
        EXPECT_TRUE(dh.Init());
        EXPECT_TRUE(moi.Init());
        dh.SendSearch();
        moi.SendSearch();
        std::this_thread::sleep_for(kReplyWindow);
        dh.Stop();
        moi.Stop();
        return seen.Get();
    }

    lab::Lab m_lab;
    int m_nearCamsim = 0;
};

TEST_P(ReversePathLab, WhatTheUdpSocketsReceive) {
    const PcSetup& s = GetParam();
    Build(s);
    std::set<std::string> expected;
    for (const char* proto : {"dh ", "moi "}) {
        if (s.outsideArrives)
            expected.insert(std::string(proto) + "10.0.0.5");
        if (s.insideArrives)
            expected.insert(std::string(proto) + "192.168.1.30");
    }
    EXPECT_EQ(Search(), expected);
}

// The program's own reading of the set-up agrees with what the kernel did above: the reverse-path
// check about the outside camera (the firewall rows filter nothing by reverse path), and the firewall.
TEST_P(ReversePathLab, TheProgramTellsTheSameFromRoutesAndFilters) {
    const PcSetup& s = GetParam();
    const std::string pcIf = Build(s);
    const net::OutsideReplies outside = net::CheckOutsideReplies(pcIf);
    EXPECT_EQ(outside.mode, s.rpFilter);
    EXPECT_EQ(outside.arrive, s.firewall > 0 || s.outsideArrives);
    EXPECT_EQ(net::DetectActiveFirewall(),
              s.firewall > 0 ? net::FirewallState::Active : net::FirewallState::None);
}

// Every datagram a packet socket queues within a short window, as read by the program's parser.
std::vector<net::PacketDatagram> ReadPackets(int fd, std::vector<std::vector<std::uint8_t>>& store) {
    std::vector<net::PacketDatagram> got;
    constexpr int kQuietMs = 500;
    constexpr std::size_t kBuffer = 2048;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kQuietMs) == 1) {
        store.emplace_back(kBuffer);
        const ssize_t n = recv(fd, store.back().data(), kBuffer, 0);
        if (n <= 0)
            break;
        const auto d = net::ParsePacketDatagram(
            std::span<const std::uint8_t>(store.back().data(), static_cast<std::size_t>(n)));
        EXPECT_TRUE(d.has_value()) << "the kernel filter let through what the parser refuses";
        if (d)
            got.push_back(*d);
    }
    return got;
}

std::string Dotted(std::uint32_t address) {
    in_addr a{address};
    return inet_ntoa(a);
}

// The set-ups where the UDP socket misses the camera outside the subnet.
class PacketSocketLab : public ReversePathLab {
  protected:
    // A copy of the receive helper in the lab's folder that any user may run, given CAP_NET_RAW as an
    // installed one is; "" where file capabilities cannot be granted here.
    std::string CapableHelperCopy() { return labhelper::HelperCopy(m_lab, true); }

    // The lines test_lab_recv_user printed, run as user 65534 in the pc with args; expects status 0.
    std::vector<std::string> RunAsUser(const std::vector<std::string>& args) {
        const std::string out = m_lab.Dir() + "/user-" + args[0] + ".out";
        std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      TAVLIN_RECV_USER_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const int pid = m_lab.Spawn("", argv, out);
        const auto status = m_lab.WaitExit(pid, 10s);
        std::vector<std::string> lines = lab::Lab::ReadLines(out);
        std::string printed;
        for (const std::string& line : lines)
            printed += line + "\n";
        EXPECT_TRUE(status.has_value());
        EXPECT_EQ(status.value_or(-1), 0) << printed;
        return lines;
    }
};

// Where the UDP socket gets nothing from the camera outside the subnet, a packet socket opened in
// the program (root holds CAP_NET_RAW) gets its reply, and its kernel filter queues nothing but UDP
// from the cameras' ports to the slot's port.
TEST_P(PacketSocketLab, GetsWhatTheUdpSocketMisses) {
    const PcSetup& s = GetParam();
    const std::string pcIf = Build(s);
    lab::UdpPeer slot(0, pcIf);
    const recvhelper::PacketSources sources = recvhelper::OpenPacketSources(
        {{if_nametoindex(pcIf.c_str()), -1, slot.Port()}}, TAVLIN_RECV_HELPER_PATH);
    const std::vector<int>& fds = sources.sockets;
    ASSERT_EQ(fds.size(), 1u);
    ASSERT_GE(fds[0], 0) << "root opens the packet socket itself";
    EXPECT_FALSE(sources.relay) << "root needs no helper";
    const int zero = 0;
    EXPECT_NE(setsockopt(fds[0], SOL_SOCKET, SO_DETACH_FILTER, &zero, sizeof zero), 0)
        << "the filter is locked";

    // Noise first: another source port, and a camera port to another destination port.
    const std::vector<std::uint8_t> noise = {1, 2, 3};
    m_lab.InHost("far", [&] {
        lab::UdpPeer(9999, "tvl-eth0").Send("255.255.255.255", slot.Port(), noise);
        lab::UdpPeer(10001, "tvl-eth0")
            .Send("255.255.255.255", static_cast<std::uint16_t>(slot.Port() + 1), noise);
    });
    slot.Send("255.255.255.255", kDhPort, BuildDhSearchRequest());

    std::set<std::string> viaUdp;
    for (const lab::Datagram& d : slot.ReceiveMany(10, 500ms, 2s))
        viaUdp.insert(d.from + ":" + std::to_string(d.fromPort));
    std::vector<std::vector<std::uint8_t>> store;
    std::set<std::string> viaPacket;
    for (const net::PacketDatagram& d : ReadPackets(fds[0], store)) {
        EXPECT_EQ(d.destinationPort, slot.Port());
        viaPacket.insert(Dotted(d.source) + ":" + std::to_string(d.sourcePort));
    }
    close(fds[0]);

    EXPECT_EQ(viaPacket, (std::set<std::string>{"10.0.0.5:8600", "192.168.1.30:8600"}));
    EXPECT_EQ(viaUdp.count("10.0.0.5:8600"), s.outsideArrives ? 1u : 0u);
}

// The same as a normal user, through a copy of the receive helper that holds CAP_NET_RAW: the helper
// relays the reply to the user's own port, and the user holds no packet socket.
TEST_P(PacketSocketLab, ANormalUserGetsItThroughTheHelper) {
    const std::string pcIf = Build(GetParam());
    const std::string helper = CapableHelperCopy();
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";
    // Only the camera outside the subnet answers here, so the first datagram is its reply.
    m_lab.Stop(m_nearCamsim);
    const std::vector<std::string> lines =
        RunAsUser({"relay", helper, std::to_string(if_nametoindex(pcIf.c_str()))});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "relayed yes");
    EXPECT_EQ(lines[1], "own packet sockets 0");
    EXPECT_EQ(lines[2].rfind("from 10.0.0.5:8600 to ", 0), 0u) << lines[2];
}

// A normal user's searcher, its packet path relayed by the helper copy: the camera behind the
// filters is listed, once, while no packet socket sits among the searcher's own descriptors.
TEST_P(PacketSocketLab, ANormalUsersSearcherListsTheCameraOnce) {
    Build(GetParam());
    const std::string helper = CapableHelperCopy();
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";
    std::vector<std::string> lines = RunAsUser({"search", helper});
    std::erase_if(lines, [](const std::string& l) { return l.rfind("Error", 0) == 0; });
    EXPECT_EQ(lines, (std::vector<std::string>{"packet sockets yes", "own packet sockets 0",
                                               "camera 10.0.0.5", "camera 192.168.1.30"}));
}

// Run the way it could be run before it relayed (asked for IFINDEX:PORT), the helper hands over no
// packet socket: it refuses the command line.
TEST_P(PacketSocketLab, TheHelperRunAsBeforeHandsOverNothing) {
    const std::string pcIf = Build(GetParam());
    const std::string helper = CapableHelperCopy();
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";
    const std::vector<std::string> lines =
        RunAsUser({"old", helper, std::to_string(if_nametoindex(pcIf.c_str())), "8600"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit 2 descriptors 0"); // after the helper's usage message
    EXPECT_NE(lines.front().find("usage: tavlin-recv-helper FD"), std::string::npos);
}

// While it relays, the helper holds no capability and is confined; killed, its caller takes the
// helper with it.
TEST_P(PacketSocketLab, TheHelperIsConfinedAndEndsWithItsCaller) {
    const std::string pcIf = Build(GetParam());
    const std::string helper = CapableHelperCopy();
    if (helper.empty())
        GTEST_SKIP() << "setcap cannot grant file capabilities here";
    const std::string ready = m_lab.SharedDir() + "/hold.ready";
    const int caller =
        m_lab.Spawn("",
                    {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TAVLIN_RECV_USER_PROGRAM,
                     "hold", helper, std::to_string(if_nametoindex(pcIf.c_str())), ready},
                    m_lab.Dir() + "/hold.out");
    ASSERT_TRUE(lab::Lab::WaitForFile(ready, 5s));
    std::this_thread::sleep_for(100ms); // the file is written whole before the caller sleeps
    const std::vector<std::string> pidLine = lab::Lab::ReadLines(ready);
    ASSERT_EQ(pidLine.size(), 1u);
    const std::string proc = "/proc/" + pidLine[0];
    std::map<std::string, std::string> status;
    for (const std::string& line : lab::Lab::ReadLines(proc + "/status")) {
        const std::size_t colon = line.find(':');
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        if (colon != std::string::npos && value != std::string::npos)
            status[line.substr(0, colon)] = line.substr(value);
    }
    EXPECT_EQ(status["CapEff"], "0000000000000000");
    EXPECT_EQ(status["CapPrm"], "0000000000000000");
    EXPECT_EQ(status["NoNewPrivs"], "1");
    EXPECT_EQ(status["Seccomp"], "2");

    kill(caller, SIGKILL);
    m_lab.WaitExit(caller, 5s);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        std::ifstream stat(proc + "/stat");
        std::string pid, name, state;
        stat >> pid >> name >> state;
        ended = !stat || state == "Z" || state == "X";
        if (!ended)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended) << "the helper outlived its caller";
}

const PcSetup kDropping[] = {kSetups[0], kSetups[3], kSetups[6]};
INSTANTIATE_TEST_SUITE_P(Dropping, PacketSocketLab, ::testing::ValuesIn(kDropping),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Setups, ReversePathLab, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
