// camsim as a program: help, command-line errors, bounded run time, stopping, many cameras.
#include <fstream>
#include <set>

#include "test_camsim_fixture.h"

using namespace camsimtest;

// Each case runs camsim directly with its arguments. Help exits with 0, and a bad command line
// exits with 2 and a message that says why.
TEST_F(CamsimTest, HelpAndBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output; // part of what it prints
    };
    const std::vector<Case> cases{
        {{"--help"}, 0, "Usage: camsim [options]"},
        {{"--camera", "ip=10.0.0.5", "--reply", "sideways"}, 2, "--reply expects broadcast or unicast"},
        {{"--camera", "name=no address"}, 2, "every camera needs an address"},
        {{}, 2, "no camera"},
    };
    // n numbers the output files, so each case reads only what it printed itself.
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = m_lab.Dir() + "/cli-" + std::to_string(n++) + ".out";
        std::vector<std::string> argv{lab::Lab::CamsimPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int pid = m_lab.Spawn("", argv, out);
        // WaitExit gives an empty optional when the process has not ended within the wait, so a
        // hang fails this comparison.
        EXPECT_EQ(m_lab.WaitExit(pid, kWait), std::optional<int>(c.status)) << argv.back();
        EXPECT_NE(ReadAll(out).find(c.output), std::string::npos) << ReadAll(out);
    }
}

TEST_F(CamsimTest, EndsByItselfAfterItsRunTime) {
    // --count 1 with no --camera still gives camsim a camera to run. --max-seconds 1 must end it
    // well within the 10 seconds waited here.
    Start({"--max-seconds", "1", "--count", "1"});
    EXPECT_EQ(m_lab.WaitExit(m_sim.pid, 10s), std::optional<int>(0));
}

TEST_F(CamsimTest, StopsOnSigtermAndCountsWhatItReceived) {
    Start({"--camera", "ip=10.0.0.5"});
    ASSERT_TRUE(Ask(DhSearch(), kDhPort).has_value());
    // "HD" is the DH magic with its bytes swapped, so it counts as ignored. The MO_I search is
    // counted as a search even though no camera answers it.
    m_searcher.Send(kBroadcast, kDhPort, Bytes{0x48, 0x44, 0x01, 0x01});
    m_searcher.Send(kBroadcast, kMoiPort, MoiSearch()); // no MO_I camera: logged, not answered
    // All three log lines must be in before the stop, or the summary could be printed before they
    // are counted.
    ASSERT_EQ(Logged(" act=", 3).size(), 3u);
    EXPECT_EQ(m_lab.Stop(m_sim.pid), 0);
    EXPECT_NE(
        ReadAll(m_sim.output)
            .find("received 3 datagram(s): DH search 1, DH set 0, MO_I search 1, MO_I set 0, ignored 1; "
                  "sent 1 answer(s), 0 failed"),
        std::string::npos)
        << ReadAll(m_sim.output);
}

TEST_F(CamsimTest, ManyCamerasAnswerEachSearch) {
    constexpr int kCameras = 40;
    Start({"--count", std::to_string(kCameras), "--base-ip", "10.0.0.100", "--defaults", "proto=both",
           "--spread", "200", "--jitter", "20"});
    std::set<std::string> expected;
    for (int i = 0; i < kCameras; ++i)
        expected.insert("10.0.0." + std::to_string(100 + i));

    m_searcher.Send(kBroadcast, kDhPort, DhSearch());
    std::set<std::string> dh;
    for (const auto& d : m_searcher.ReceiveMany(kCameras, kWait, kWait))
        dh.insert(Text(d.bytes, 4, 16));
    EXPECT_EQ(dh, expected);

    m_searcher.Send(kBroadcast, kMoiPort, MoiSearch());
    std::set<std::string> moi;
    for (const auto& d : m_searcher.ReceiveMany(kCameras, kWait, kWait)) {
        // The MO_I answer holds the address as four bytes at 23 + 34, which are put back into
        // dotted text to compare.
        const Bytes a = Slice(d.bytes, 23 + 34, 4);
        moi.insert(std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                   std::to_string(a[3]));
    }
    EXPECT_EQ(moi, expected);
}

TEST_F(CamsimTest, FloodsForItsTimeFromTheFirstSearchThenAnswersNormally) {
    struct Case {
        const char* kind;
        bool repeats; // every datagram is one of the camera's two answers
    };
    // camsim is started afresh for each kind of flood and stopped at the end of the loop, so the
    // two runs do not share a process.
    for (const Case& c : {Case{"repeat", true}, Case{"junk", false}}) {
        SCOPED_TRACE(c.kind);
        Start({"--camera", "ip=10.0.0.5,proto=both", "--flood", c.kind, "--flood-rate", "2000",
               "--flood-seconds", "1"});
        m_searcher.Send(kBroadcast, kDhPort, DhSearch());
        m_searcher.Send(kBroadcast, kMoiPort, MoiSearch());
        // 300 datagrams are enough to tell repeated answers from junk. Junk must give more than
        // 150 distinct datagrams.
        constexpr std::size_t kEnough = 300;
        const std::vector<lab::Datagram> got = m_searcher.ReceiveMany(kEnough, kWait, kWait);
        ASSERT_EQ(got.size(), kEnough);
        std::set<Bytes> distinct;
        std::set<std::uint16_t> fromPorts;
        for (const lab::Datagram& d : got) {
            distinct.insert(d.bytes);
            fromPorts.insert(d.fromPort);
            EXPECT_LE(d.bytes.size(), 1400u);
        }
        // The flood comes from both the DH port 8600 and the MO_I port 10000, the ports the two
        // searches reached.
        EXPECT_EQ(fromPorts, (std::set<std::uint16_t>{kDhPort, kMoiPort})) << "both searchers' ports";
        if (c.repeats)
            EXPECT_EQ(distinct.size(), 2u) << "the DH answer and the MO_I answer, over and over";
        else
            EXPECT_GT(distinct.size(), kEnough / 2);

        ASSERT_TRUE(lab::Lab::WaitForLine(m_sim.output, "flood over", kWait).has_value());
        EXPECT_NE(ReadAll(m_sim.output).find("to 2 port(s)"), std::string::npos) << ReadAll(m_sim.output);
        // Asking for SIZE_MAX datagrams lets only the time limits end the read, which takes in
        // whatever of the flood is still on its way.
        m_searcher.ReceiveMany(SIZE_MAX, kSilence, kWait); // what is still on its way
        m_searcher.Send(kBroadcast, kDhPort, DhSearch());
        // Once the flood is over, a search gets exactly one answer again.
        EXPECT_EQ(m_searcher.ReceiveMany(SIZE_MAX, kSilence, kWait).size(), 1u)
            << "a later search: one answer";
        EXPECT_EQ(m_lab.Stop(m_sim.pid), 0);
    }
}

TEST_F(CamsimTest, CamerasFromAFile) {
    const std::string file = m_lab.Dir() + "/cameras.txt";
    {
        std::ofstream out(file);
        // Comment lines and blank lines are skipped, and "\," keeps a comma inside a value. The
        // second camera has no name and gets "Camera 2".
        out << "# two cameras\nip=10.0.0.21,p2p=F1,name=Gate\\, north\n\nproto=both,ip=10.0.0.22,p2p=F2\n";
    }
    Start({"--file", file});
    m_searcher.Send(kBroadcast, kDhPort, DhSearch());
    std::set<std::string> names;
    for (const auto& d : m_searcher.ReceiveMany(2, kWait, kWait))
        names.insert(Text(d.bytes, 4 + 120, 80));
    EXPECT_EQ(names, (std::set<std::string>{"Gate, north", "Camera 2"}));
}

TEST(CamsimSegment, SeveralCameraHostsShareOneSegmentWithThePc) {
    lab::Lab lab;
    const std::string lan = lab.AddSegment("lan");
    const std::string pcIf = lab.Attach(lan, "", "10.0.0.1/24");
    // cam-b answers from outside the pc's subnet: heard only without reverse-path filtering.
    lab.SetReversePathFilter("", 0);
    std::vector<lab::Lab::Camsim> sims;
    for (const std::string name : {"cam-a", "cam-b"}) {
        const std::string host = lab.AddHost(name);
        const std::string base = name == "cam-a" ? "10.0.0.20" : "192.168.8.20"; // cam-b is out of subnet
        lab.Attach(lan, host, base + "/24");
        // Each host runs two cameras, at its base address and the next one up.
        sims.push_back(lab.StartCamsim(host, {"--count", "2", "--base-ip", base}));
    }
    const lab::UdpPeer searcher(0, pcIf);
    searcher.Send(kBroadcast, kDhPort, DhSearch());
    std::set<std::string> found;
    std::set<std::string> senders;
    for (const auto& d : searcher.ReceiveMany(4, kWait, kWait)) {
        found.insert(Text(d.bytes, 4, 16));
        senders.insert(d.from);
    }
    EXPECT_EQ(found, (std::set<std::string>{"10.0.0.20", "10.0.0.21", "192.168.8.20", "192.168.8.21"}));
    // Four cameras answer, but each host sends from its own attached address, so only two senders
    // appear.
    EXPECT_EQ(senders, (std::set<std::string>{"10.0.0.20", "192.168.8.20"}));
}
