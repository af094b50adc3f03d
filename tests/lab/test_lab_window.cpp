// End to end through the real window: the program's main window (offscreen) in the lab's pc
// namespace, against camsim cameras in host namespaces.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/TavlinDlg.h"
#include "config/NetCfgDlg.h"
#include "platform/net/UdpSocket.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtAccess.h"
#include "res/ResourceIds.h"
#include "search/DhSearcher.h"
#include "search/MoiSearcher.h"
#include "tests/lab/OnvifLayout.h"
#include "tests/support/PauseGate.h"
#include "tests/support/UiTestEnv.h"
#include "tools/lab/Lab.h"
#include "tools/lab/UdpPeer.h"

namespace {

using namespace std::chrono_literals;

// One datagram from camsim's log.
struct Logged {
    std::string proto;
    std::string cmd;
    std::string iface;
    std::vector<std::uint8_t> bytes;
};

std::vector<Logged> ReadLog(const std::string& path) {
    std::vector<Logged> out;
    static const std::regex field(R"(if=(\S+) .*proto=(\S+) cmd=(\S+) .*hex=([0-9a-f]*))");
    for (const std::string& line : lab::Lab::ReadLines(path)) {
        std::smatch m;
        if (!std::regex_search(line, m, field))
            continue;
        Logged d{m[2], m[3], m[1], {}};
        const std::string hex = m[4];
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            d.bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Logged> Sets(const std::string& path) {
    std::vector<Logged> sets;
    for (Logged& d : ReadLog(path))
        if ((d.proto == "DH" && d.cmd == "0x0102") || (d.proto == "MO_I" && d.cmd == "0x0002"))
            sets.push_back(std::move(d));
    return sets;
}

// The set requests logged once at least count have come (bounded): the window sends them at once,
// camsim logs them a moment later.
std::vector<Logged> WaitForSets(const std::string& path, std::size_t count) {
    testenv::WaitUntil([&] { return Sets(path).size() >= count; }, std::chrono::seconds(3));
    return Sets(path);
}

std::size_t Searches(const std::string& path) {
    std::size_t n = 0;
    for (const Logged& d : ReadLog(path))
        n += (d.cmd == "0x0101" || (d.proto == "MO_I" && d.cmd == "0x0000")) ? 1 : 0;
    return n;
}

class WindowLab : public ::testing::Test {
  protected:
    // The cameras of these tests answer across links without a route back; a pc that filters by
    // reverse path would drop their replies and warn about it. The warning's own tests ask for the
    // filtering they show.
    WindowLab() { lab.SetReversePathFilter("", 0); }
    void TearDown() override {
        ui::SetModalHook({});
        window.reset(); // stop the searchers before the lab removes their interfaces
    }

    // The window lists replies while its first search's bursts still go out; the tests start from
    // a window whose bursts are over, unless they ask for one that is still searching.
    void OpenWindow(bool waitForTheBursts = true) {
        window = std::make_unique<CTavlinDlg>(settings.Path());
        ASSERT_TRUE(window->Create());
        if (waitForTheBursts) {
            ASSERT_TRUE(BurstsOver());
        }
    }
    bool BurstsOver() {
        return testenv::WaitUntil([&] { return !window->Searching(); });
    }
    int Rows() { return window->List(res::kIdcCameraList).GetItemCount(); }
    std::string Cell(int row, int col) { return window->List(res::kIdcCameraList).GetItemText(row, col); }
    int RowOf(const std::string& address) {
        for (int r = 0; r < Rows(); ++r) {
            const CameraItem* item = window->Cameras()->Item(r);
            if (item && FieldText(item->info.szIp) == address)
                return r;
        }
        return -1;
    }
    bool WaitRows(int n, std::chrono::milliseconds t = 5s) {
        return testenv::WaitUntil([&] { return Rows() >= n; }, t);
    }
    bool WaitFor(const std::string& address, std::chrono::milliseconds t = 5s) {
        return testenv::WaitUntil([&] { return RowOf(address) >= 0; }, t);
    }
    // One camera at 10.0.0.5 on the pc's 10.0.0.1/24 link, listed in an open window. moveHost: the
    // camera's host follows a new address.
    lab::Lab::Camsim OneCamera(const std::string& spec, bool moveHost = false) {
        lab.AddHost("cams");
        const std::string pcIf = lab.Link("cams", "10.0.0.1/24", "10.0.0.5/24");
        std::vector<std::string> args = {"--camera", spec};
        if (moveHost)
            args.insert(args.begin(), {"--move-host", lab.PeerOf(pcIf)});
        lab::Lab::Camsim sim = lab.StartCamsim("cams", args);
        OpenWindow();
        EXPECT_TRUE(WaitFor("10.0.0.5"));
        return sim;
    }
    void Select(int row) {
        ui::ListView list = window->List(res::kIdcCameraList);
        for (int r = 0; r < list.GetItemCount(); ++r)
            list.SetItemSelected(r, r == row);
    }

    lab::Lab lab;
    testenv::TempDir settings;
    std::unique_ptr<CTavlinDlg> window;
};

TEST_F(WindowLab, ListsCamerasOfBothProtocols) {
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    lab.StartCamsim("cams",
                    {
                        "--camera",
                        "proto=dh,ip=10.0.0.5,port=80,p2p=DHH0001,name=Front door,sys=67.1.61.0",
                        "--camera",
                        "proto=dh,ip=10.0.0.6,port=8080,p2p=DHJ0002,name=Back yard,sys=67.1.60.0",
                        "--camera",
                        "proto=moi,ip=10.0.0.7,port=81,p2p=MOI000003,name=Garage",
                        "--camera",
                        "proto=dh,ip=172.16.5.5,mask=255.255.255.0,port=80,p2p=FAR0004,name=Far away",
                        "--camera",
                        "proto=dh,ip=10.0.0.8,port=65535,p2p=CN0005,name=\xE5\x89\x8D\xE9\x97\xA8",
                        "--camera",
                        "proto=moi,ip=10.0.0.9,port=80,p2p=PL0006,name=Kamera \xC5\xBC\xC3\xB3\xC5\x82w",
                    });
    OpenWindow();
    ASSERT_TRUE(WaitRows(6)) << Rows();
    struct Expect {
        const char* ip;
        const char* label;
        const char* name; // window code page
        const char* address;
        const char* p2p;
    } expected[] = {
        {"10.0.0.5", "H", "Front door", "10.0.0.5:80", "DHH0001"},
        {"10.0.0.6", "J", "Back yard", "10.0.0.6:8080", "DHJ0002"},
        {"10.0.0.7", "AJ", "Garage", "10.0.0.7:81", "MOI000003"},
        {"172.16.5.5", "H", "Far away", "Submask not match", "FAR0004"},
        {"10.0.0.8", "H", "\xC7\xB0\xC3\xC5", "10.0.0.8:65535", "CN0005"},
        {"10.0.0.9", "AJ", "Kamera \x81\x30\x97\x34\xA8\xAE\x81\x30\x92\x30w", "10.0.0.9:80", "PL0006"},
    };
    for (const Expect& e : expected) {
        const int row = RowOf(e.ip);
        ASSERT_GE(row, 0) << e.ip;
        EXPECT_EQ(Cell(row, 0), e.label) << e.ip;
        EXPECT_EQ(Cell(row, 1), e.name) << e.ip;
        EXPECT_EQ(Cell(row, 2), e.address) << e.ip;
        EXPECT_EQ(Cell(row, 3), e.p2p) << e.ip;
    }
    testenv::ProcessEvents(300);
    EXPECT_EQ(Rows(), 6) << "every camera once, although each search went out twice";
}

TEST_F(WindowLab, ACameraOnTwoInterfacesAndInBothProtocolsIsListedOnce) {
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    lab.Link("cams", "10.1.0.1/24", "10.1.0.2/24");
    lab.StartCamsim("cams", {"--camera", "proto=both,ip=10.0.0.5,p2p=BOTH01,sys=1.2.3.4"});
    OpenWindow();
    ASSERT_TRUE(WaitFor("10.0.0.5"));
    testenv::ProcessEvents(500);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), "J") << "the DH burst goes first, so its reply wins";
    EXPECT_EQ(window->Cameras()->Item(0)->eProtocol, CameraProtocol::Dh);
}

TEST_F(WindowLab, ACameraOnTheSecondInterfaceIsSetThroughIt) {
    lab.AddHost("empty");
    lab.Link("empty", "10.0.0.1/24", "10.0.0.2/24");
    lab.AddHost("cams");
    lab.Link("cams", "10.1.0.1/24", "10.1.0.5/24");
    const auto sim = lab.StartCamsim("cams", {"--camera", "proto=dh,ip=10.1.0.5,p2p=SLOT1"});
    OpenWindow();
    ASSERT_TRUE(WaitFor("10.1.0.5"));
    const int row = RowOf("10.1.0.5");
    EXPECT_EQ(window->Cameras()->Item(row)->nSlot, 1);

    CameraInfo record = window->Cameras()->Item(row)->info;
    SetHttpPort(record, 8081);
    window->ApplyNetworkSettings(record, row);
    const auto sets = lab.WaitForLines(sim.log, "cmd=0x0102", 1, 3s);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find("to=255.255.255.255:8600"), std::string::npos) << sets[0];
    EXPECT_NE(sets[0].find("from=10.1.0.1:"), std::string::npos)
        << "left through the second interface: " << sets[0];
}

// Where the kernel refuses to tie a socket to a device (a normal user before Linux 5.7), and where it
// does: cameras in both protocols on two interfaces, inside and outside each subnet, are each listed
// once on the slot of their own interface, and a set request for each leaves through that interface
// with its address as source.
class TwoInterfacesLab : public WindowLab, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            m_oldHook = net::SetDeviceBindHook([this](unsigned) {
                ++m_refused;
                return false;
            });
        }
    }
    void TearDown() override {
        WindowLab::TearDown();
        if (GetParam()) {
            net::SetDeviceBindHook(m_oldHook);
            EXPECT_GT(m_refused.load(), 0);
        }
    }
    std::atomic<int> m_refused{0};
    net::DeviceBindHook m_oldHook;
};

TEST_P(TwoInterfacesLab, EveryCameraOnceOnItsSlotAndSetThroughIt) {
    lab.AddHost("cams-a");
    lab.Link("cams-a", "10.0.0.1/24", "10.0.0.2/24");
    lab.AddHost("cams-b");
    lab.Link("cams-b", "10.1.0.1/24", "10.1.0.2/24");
    const auto simA = lab.StartCamsim("cams-a", {"--camera", "proto=dh,ip=10.0.0.5,p2p=A-DH", "--camera",
                                                 "proto=moi,ip=10.0.0.6,p2p=A-MOI", "--camera",
                                                 "proto=dh,ip=172.16.5.5,p2p=A-FAR"});
    const auto simB = lab.StartCamsim("cams-b", {"--camera", "proto=dh,ip=10.1.0.5,p2p=B-DH", "--camera",
                                                 "proto=moi,ip=10.1.0.6,p2p=B-MOI", "--camera",
                                                 "proto=moi,ip=172.16.6.6,p2p=B-FAR"});
    OpenWindow();
    const std::vector<std::pair<std::string, int>> expected = {{"10.0.0.5", 0},   {"10.0.0.6", 0},
                                                               {"172.16.5.5", 0}, {"10.1.0.5", 1},
                                                               {"10.1.0.6", 1},   {"172.16.6.6", 1}};
    ASSERT_TRUE(WaitRows(static_cast<int>(expected.size()))) << Rows();
    testenv::ProcessEvents(300);
    EXPECT_EQ(Rows(), static_cast<int>(expected.size())) << "every camera once";
    for (const auto& [ip, slot] : expected) {
        const int row = RowOf(ip);
        ASSERT_GE(row, 0) << ip;
        EXPECT_EQ(window->Cameras()->Item(row)->nSlot, slot) << ip;
    }

    struct SetCase {
        const char* ip;
        const char* needle; // the set request's command in camsim's log
        const lab::Lab::Camsim& sim;
        const lab::Lab::Camsim& other;
        const char* from;
    };
    const SetCase sets[] = {{"10.0.0.5", "cmd=0x0102", simA, simB, "from=10.0.0.1:"},
                            {"10.1.0.6", "cmd=0x0002", simB, simA, "from=10.1.0.1:"}};
    for (const SetCase& c : sets) {
        ASSERT_TRUE(WaitFor(c.ip)) << c.ip; // each apply rebuilds the list
        const int row = RowOf(c.ip);
        ASSERT_GE(row, 0) << c.ip;
        CameraInfo record = window->Cameras()->Item(row)->info;
        SetHttpPort(record, 8081);
        window->ApplyNetworkSettings(record, row);
        const auto got = lab.WaitForLines(c.sim.log, c.needle, 1, 3s);
        ASSERT_EQ(got.size(), 1u) << c.ip;
        EXPECT_NE(got[0].find(c.from), std::string::npos) << got[0];
        EXPECT_NE(got[0].find("to=255.255.255.255:"), std::string::npos) << got[0];
    }
    testenv::ProcessEvents(300);
    for (const SetCase& c : sets)
        EXPECT_EQ(lab.WaitForLines(c.other.log, c.needle, 1, 0ms).size(), 0u)
            << c.ip << " left by another interface";
}

INSTANTIATE_TEST_SUITE_P(Binding, TwoInterfacesLab, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "DeviceBindingRefused" : "DeviceBound");
});

TEST_F(WindowLab, LanguageChangeRebuildsTheListInTheNewLanguage) {
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    lab.StartCamsim("cams", {"--camera", "proto=dh,ip=172.16.5.5,p2p=FAR"});
    OpenWindow();
    ASSERT_TRUE(WaitFor("172.16.5.5"));
    EXPECT_EQ(Cell(0, 2), "Submask not match");
    window->Combo(res::kIdcLanguageCombo).SetCurSel(3);
    window->OnLanguageChange();
    ASSERT_TRUE(WaitFor("172.16.5.5"));
    EXPECT_EQ(Cell(0, 2), "Die Teilnetzmaske passt nicht");
}

// The network-setting dialog driven with real input: the IP field, the port, OK.
void EditAndOk(CNetCfgDlg& d, const char* lastIpField, const char* port) {
    d.IpAddress(res::kIdcIpAddress).SetFieldText(3, lastIpField);
    auto* edit = qobject_cast<QLineEdit*>(ui::ItemWidgetOf(d, res::kIdcHttpPort));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, port);
    QTest::mouseClick(ui::ItemWidgetOf(d, res::kIdcNetOk), Qt::LeftButton);
}

TEST_F(WindowLab, NetworkSettingsOfADhCameraTravelWithItsOwnBytes) {
    const auto sim =
        OneCamera("proto=dh,ip=10.0.0.5,extra=10.0.0.99,p2p=DHSET,name=Lobby,sys=67.1.61.0,app=9.8.7.6,"
                  "res1=010203040506,res2=07,res3=08090a0b0c0d0e0f101112131415161718191a1b1c1d,dhcp=1,user="
                  "root,password=pw",
                  true);
    ASSERT_GE(RowOf("10.0.0.5"), 0);
    Select(RowOf("10.0.0.5"));
    const CameraInfo reported = window->Cameras()->Item(RowOf("10.0.0.5"))->info;

    ui::SetModalHook([](ui::Dialog& d) {
        auto& dlg = dynamic_cast<CNetCfgDlg&>(d);
        EXPECT_EQ(dlg.GetCheck(res::kIdcDhcp), 1);
        QTest::mouseClick(ui::ItemWidgetOf(dlg, res::kIdcDhcp), Qt::LeftButton); // DHCP off
        EditAndOk(dlg, "50", "8080");
    });
    window->OnNetworkSetting();

    const auto sets = WaitForSets(sim.log, 1);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].bytes.size(), 324u);
    CameraInfo sent;
    std::memcpy(&sent, sets[0].bytes.data() + 4, sizeof sent);
    EXPECT_EQ(FieldText(sent.szIp), "10.0.0.50");
    EXPECT_EQ(HttpPort(sent), 8080);
    EXPECT_EQ(sent.bDhcp, 0);
    EXPECT_EQ(FieldText(sent.szUser), "admin");
    EXPECT_EQ(FieldText(sent.szPassword), "");
    // Everything the dialog does not edit is the camera's own, byte for byte.
    EXPECT_EQ(0, std::memcmp(sent.szExtraAddr, reported.szExtraAddr, 16));
    EXPECT_EQ(0, std::memcmp(sent.abReserved1, reported.abReserved1, 6));
    EXPECT_EQ(0, std::memcmp(sent.szP2pId, reported.szP2pId, 32 + 80 + 16 + 16));
    EXPECT_EQ(sent.byReserved2, reported.byReserved2);
    EXPECT_EQ(0, std::memcmp(sent.abReserved3, reported.abReserved3, 22));
    EXPECT_EQ(reported.abReserved3[21], 0x1d) << "camsim's reserved bytes reached the tool";

    ASSERT_TRUE(WaitFor("10.0.0.50")) << "the camera moved and answers the new search";
    EXPECT_EQ(Cell(RowOf("10.0.0.50"), 2), "10.0.0.50:8080");
}

TEST_F(WindowLab, NetworkSettingsOfAnMoiCamera) {
    const auto sim = OneCamera("proto=moi,ip=10.0.0.5,dns=10.0.0.2,port=80,p2p=MOIABCDEFGHIJKL");
    ASSERT_GE(RowOf("10.0.0.5"), 0);

    for (int dhcp : {0, 1}) {
        Select(RowOf("10.0.0.5"));
        ui::SetModalHook([dhcp](ui::Dialog& d) {
            auto& dlg = dynamic_cast<CNetCfgDlg&>(d);
            if (dhcp)
                QTest::mouseClick(ui::ItemWidgetOf(dlg, res::kIdcDhcp), Qt::LeftButton);
            dlg.IpAddress(res::kIdcIpAddress).SetFieldText(3, "5");
            QTest::mouseClick(ui::ItemWidgetOf(dlg, res::kIdcNetOk), Qt::LeftButton);
        });
        window->OnNetworkSetting();
        const auto sets =
            lab.WaitForLines(sim.log, "proto=MO_I cmd=0x0002", static_cast<std::size_t>(dhcp) + 1, 3s);
        ASSERT_EQ(sets.size(), static_cast<std::size_t>(dhcp) + 1);
        ASSERT_TRUE(WaitFor("10.0.0.5"));
    }
    const auto sets = Sets(sim.log);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].bytes.size(), 84u);
    EXPECT_EQ(sets[0].bytes, sets[1].bytes) << "the DHCP box makes no difference on the wire";
    const std::vector<std::uint8_t> tail(sets[0].bytes.begin() + 23 + 43, sets[0].bytes.end());
    EXPECT_EQ(tail,
              (std::vector<std::uint8_t>{10, 0, 0, 5, 255, 255, 255, 0, 10, 0, 0, 1, 10, 0, 0, 2, 0, 80}));
    const std::string p2p(sets[0].bytes.begin() + 23 + 4, sets[0].bytes.begin() + 23 + 17);
    EXPECT_EQ(p2p, "MOIABCDEFGHIJ") << "the first 13 bytes of the identifier";
    const std::string user(sets[0].bytes.begin() + 23 + 17, sets[0].bytes.begin() + 23 + 22);
    EXPECT_EQ(user, "admin");
}

TEST_F(WindowLab, CancelEscapeAndCloseBoxSendNothing) {
    const auto sim = OneCamera("proto=dh,ip=10.0.0.5,p2p=KEEP");
    ASSERT_GE(RowOf("10.0.0.5"), 0);
    const std::function<void(CNetCfgDlg&)> ways[] = {
        [](CNetCfgDlg& d) { QTest::mouseClick(ui::ItemWidgetOf(d, res::kIdcNetCancel), Qt::LeftButton); },
        [](CNetCfgDlg& d) { QTest::keyClick(ui::WidgetOf(d), Qt::Key_Escape); },
        [](CNetCfgDlg& d) { d.SendSysCommand(ui::kScClose); },
    };
    for (const auto& way : ways) {
        Select(RowOf("10.0.0.5"));
        ui::SetModalHook([&](ui::Dialog& d) {
            auto& dlg = dynamic_cast<CNetCfgDlg&>(d);
            dlg.IpAddress(res::kIdcIpAddress).SetFieldText(3, "99");
            way(dlg);
        });
        window->OnNetworkSetting();
    }
    testenv::ProcessEvents(300);
    EXPECT_TRUE(Sets(sim.log).empty());
    EXPECT_EQ(Rows(), 1) << "the list stays as it was";
}

class IpMatchLab : public WindowLab {
  protected:
    // The PC at 192.168.1.20/24; on the same link a camera at 10.0.0.5/24 and the in-subnet cameras
    // given.
    void Start(const std::vector<std::string>& inSubnetHosts) {
        lab.AddHost("cams");
        const std::string pcIf = lab.Link("cams", "192.168.1.20/24", "10.0.0.5/24");
        // The camera answers from outside the pc's subnet, and the pc has no route back to it: a pc
        // that filters by reverse path (strict or loose) never sees the answer.
        lab.SetReversePathFilter("", 0);
        std::vector<std::string> args = {
            "--move-host", lab.PeerOf(pcIf), "--camera",
            "proto=dh,ip=10.0.0.5,mask=255.255.255.0,gw=10.0.0.1,dns=10.0.0.2,port=81,"
            "p2p=MOVE,user=root,password=x,dhcp=1"};
        for (const std::string& h : inSubnetHosts) {
            args.emplace_back("--camera");
            args.push_back("proto=moi,ip=192.168.1." + h);
            args.back() += ",p2p=IN" + h;
        }
        sim = lab.StartCamsim("cams", args);
        OpenWindow();
        ASSERT_TRUE(WaitRows(static_cast<int>(inSubnetHosts.size()) + 1));
    }
    lab::Lab::Camsim sim;
};

TEST_F(IpMatchLab, MovesTheCameraIntoThePcsNetwork) {
    Start({});
    EXPECT_EQ(Cell(RowOf("10.0.0.5"), 2), "Submask not match");
    Select(RowOf("10.0.0.5"));
    // Enter in the main window runs IP Match: IP Match is the default button.
    QTest::keyClick(ui::WidgetOf(*window), Qt::Key_Return);

    const auto sets = WaitForSets(sim.log, 1);
    ASSERT_EQ(sets.size(), 1u);
    CameraInfo sent;
    std::memcpy(&sent, sets[0].bytes.data() + 4, sizeof sent);
    EXPECT_EQ(FieldText(sent.szIp), "192.168.1.10");
    EXPECT_EQ(FieldText(sent.szMask), "255.255.255.0");
    EXPECT_EQ(FieldText(sent.szGateway), "192.168.1.1");
    EXPECT_EQ(FieldText(sent.szUser), "admin");
    EXPECT_EQ(FieldText(sent.szPassword), "");
    EXPECT_EQ(sent.bDhcp, 0);
    EXPECT_EQ(FieldText(sent.szDns), "10.0.0.2");
    EXPECT_EQ(HttpPort(sent), 81);
    EXPECT_EQ(window->m_localAddr[3], 20);

    ASSERT_TRUE(WaitFor("192.168.1.10"));
    EXPECT_EQ(Cell(RowOf("192.168.1.10"), 2), "192.168.1.10:81") << "now in the PC's subnet";
}

TEST_F(IpMatchLab, TakesTheFirstFreeHostNumber) {
    Start({"10", "11", "13"});
    Select(RowOf("10.0.0.5"));
    window->OnIpMatch();
    const auto sets = WaitForSets(sim.log, 1);
    ASSERT_EQ(sets.size(), 1u);
    CameraInfo sent;
    std::memcpy(&sent, sets[0].bytes.data() + 4, sizeof sent);
    EXPECT_EQ(FieldText(sent.szIp), "192.168.1.12");
}

TEST_F(IpMatchLab, ACameraInSubnetIsNotMovedButTheListIsRebuilt) {
    Start({"10"});
    const std::size_t searchesBefore = Searches(sim.log);
    Select(RowOf("192.168.1.10"));
    window->OnIpMatch();
    EXPECT_EQ(Rows(), 0) << "cleared at once";
    EXPECT_TRUE(WaitRows(2));
    EXPECT_TRUE(Sets(sim.log).empty());
    EXPECT_GT(Searches(sim.log), searchesBefore);
}

TEST_F(IpMatchLab, WithoutSelectionNothingHappens) {
    Start({});
    Select(-1);
    testenv::ProcessEvents(300);
    const std::size_t searchesBefore = Searches(sim.log);
    window->OnIpMatch();
    testenv::ProcessEvents(300);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(Sets(sim.log).empty());
    EXPECT_EQ(Searches(sim.log), searchesBefore);
}

// A moved camera answers from its new address only seconds later; a second camera matched meanwhile
// must not be given the same address.
TEST_F(WindowLab, TwoCamerasMatchedInQuickSuccessionGetTwoAddresses) {
    using namespace std::chrono_literals;
    lab.AddHost("cams");
    lab.Link("cams", "192.168.1.20/24", "10.0.0.5/24");
    const auto sim = lab.StartCamsim("cams", {"--camera", "proto=dh,ip=10.0.0.5,p2p=SLOW,delay=4000",
                                              "--camera", "proto=dh,ip=10.0.0.6,p2p=QUICK"});
    OpenWindow();
    ASSERT_TRUE(WaitFor("10.0.0.5", 10s));
    ASSERT_TRUE(WaitFor("10.0.0.6"));
    testenv::ProcessEvents(1000); // the slow camera's answer to the burst's second search, too
    Select(RowOf("10.0.0.5"));
    window->OnIpMatch();
    ASSERT_TRUE(WaitFor("10.0.0.6")) << "the quick camera is back; the slow one has not answered yet";
    ASSERT_EQ(RowOf("192.168.1.10"), -1);
    Select(RowOf("10.0.0.6"));
    window->OnIpMatch();

    const auto sets = WaitForSets(sim.log, 2);
    ASSERT_EQ(sets.size(), 2u);
    std::vector<std::string> given;
    for (const Logged& set : sets) {
        CameraInfo sent;
        std::memcpy(&sent, set.bytes.data() + 4, sizeof sent);
        given.push_back(std::string(FieldText(sent.szP2pId)) + " " + std::string(FieldText(sent.szIp)));
    }
    EXPECT_EQ(given, (std::vector<std::string>{"SLOW 192.168.1.10", "QUICK 192.168.1.11"}));
    EXPECT_TRUE(WaitFor("192.168.1.10", 10s));
    EXPECT_TRUE(WaitFor("192.168.1.11", 10s));
}

TEST_F(WindowLab, ClearArpBufferEmptiesTheNeighbourCache) {
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    const struct {
        const char* ip;
        const char* nud;
    } entries[] = {{"10.0.0.77", "stale"}, {"10.0.0.78", "reachable"}, {"10.0.0.79", "permanent"}};
    for (const auto& e : entries)
        ASSERT_EQ(lab.Run("", {"ip", "neigh", "replace", e.ip, "lladdr", "02:00:00:00:00:77", "dev", pcIf,
                               "nud", e.nud}),
                  0);
    OpenWindow();
    window->OnClearArpBuffer();
    const std::string out = lab.Dir() + "/neigh.txt";
    const int pid = lab.Spawn("", {"ip", "-4", "neigh", "show", "dev", pcIf}, out);
    ASSERT_EQ(lab.WaitExit(pid, 5s), 0);
    const std::string table = testenv::ReadFile(out);
    EXPECT_EQ(table.find("10.0.0.77"), std::string::npos) << table;
    EXPECT_EQ(table.find("10.0.0.78"), std::string::npos) << table;
    // An entry an administrator configured by hand is not part of the cache.
    EXPECT_NE(table.find("10.0.0.79"), std::string::npos) << table;
}

} // namespace

namespace {

// Searches camsim received, by protocol.
std::size_t SearchesOf(const std::string& path, const std::string& proto) {
    std::size_t n = 0;
    for (const Logged& d : ReadLog(path))
        n += d.proto == proto && (d.cmd == "0x0101" || (d.proto == "MO_I" && d.cmd == "0x0000")) ? 1 : 0;
    return n;
}

// The source address of each set request camsim received.
std::vector<std::string> SetSources(const std::string& path) {
    static const std::regex set(R"(from=([0-9.]+):.*cmd=(0x0102|0x0002))");
    std::vector<std::string> out;
    for (const std::string& line : lab::Lab::ReadLines(path)) {
        std::smatch m;
        if (std::regex_search(line, m, set))
            out.push_back(m[1]);
    }
    return out;
}

// A refresh sends both search bursts again, from the menu and from the hidden button alike, and
// starts from an empty list.
TEST_F(WindowLab, RefreshSendsBothBurstsAgain) {
    const auto sim = OneCamera("proto=both,ip=10.0.0.5,p2p=AGAIN");
    const std::function<void()> ways[] = {
        [&] {
            ui::SetPopupMenuHook([](const std::vector<ui::MenuItem>&, int, int) { return 32778; });
            window->OnRClickCameraList();
            ui::SetPopupMenuHook({});
        },
        [&] {
            window->EnableItem(res::kIdcRefresh, true); // hidden and disabled: let its click through
            qobject_cast<QAbstractButton*>(ui::ItemWidgetOf(*window, res::kIdcRefresh))->click();
            window->EnableItem(res::kIdcRefresh, false);
        },
    };
    for (const auto& way : ways) {
        ASSERT_TRUE(BurstsOver());
        testenv::ProcessEvents(300);
        const std::size_t dh = SearchesOf(sim.log, "DH");
        const std::size_t moi = SearchesOf(sim.log, "MO_I");
        ASSERT_GE(dh, 2u);
        way();
        EXPECT_EQ(Rows(), 0) << "cleared first";
        // Each burst sends its search twice on the one slot.
        EXPECT_TRUE(testenv::WaitUntil(
            [&] { return SearchesOf(sim.log, "DH") >= dh + 2 && SearchesOf(sim.log, "MO_I") >= moi + 2; }));
        testenv::ProcessEvents(200);
        EXPECT_EQ(SearchesOf(sim.log, "DH"), dh + 2);
        EXPECT_EQ(SearchesOf(sim.log, "MO_I"), moi + 2);
        EXPECT_TRUE(WaitFor("10.0.0.5"));
    }
}

// The datagrams of one refresh as they reach the cameras' links: the DH burst, then the MO_I burst;
// in each of their two passes every slot's request from its own interface and address, then 50 ms
// before the next, and 50 ms more after the pass. The gaps are the kernel's arrival times: a pause
// is never shorter than its length (less 2 ms for the clock); how much longer the load made it is
// printed, not judged.
TEST_F(WindowLab, ARefreshSendsItsDatagramsInTheirOrderWithTheirPauses) {
    const std::vector<std::uint8_t> dhRequest = {0x44, 0x48, 0x01, 0x01};
    const std::vector<std::uint8_t> moiRequest = {0x4D, 0x4F, 0x5F, 0x49, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0,    4,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 1};
    struct Peer {
        std::string pcAddress;
        bool dh;
        ::lab::UdpPeer peer;
    };
    std::vector<Peer> peers;
    for (int i = 0; i < 2; ++i) {
        const std::string host = "cams-" + std::to_string(i);
        const std::string net = "10." + std::to_string(i) + ".0.";
        lab.AddHost(host);
        lab.Link(host, net + "1/24", net + "2/24");
        for (const bool dh : {true, false})
            peers.push_back({net + "1", dh, lab.InHost(host, [dh] {
                                 return ::lab::UdpPeer(dh ? 8600 : 10000, "tvl-eth0");
                             })});
    }
    OpenWindow();
    for (const Peer& p : peers)
        p.peer.ReceiveMany(100, 200ms, 2s); // the first search's
    const CDhSearcher& dh = *window->DhSearcher();
    const CMoiSearcher& moi = *window->MoiSearcher();
    ASSERT_EQ(dh.m_addresses.size(), 2u);
    ASSERT_EQ(moi.m_addresses, dh.m_addresses);

    window->OnRefresh();
    ASSERT_TRUE(BurstsOver());
    struct Seen {
        ::lab::Datagram d;
        bool dh;
        std::string pcAddress;
    };
    std::vector<Seen> seen;
    for (const Peer& p : peers)
        for (::lab::Datagram& d : p.peer.ReceiveMany(100, 200ms, 2s))
            seen.push_back({std::move(d), p.dh, p.pcAddress});
    std::sort(seen.begin(), seen.end(),
              [](const Seen& a, const Seen& b) { return a.d.arrived < b.d.arrived; });

    // Slot k of each searcher sends from address k of its list, out of that address's link.
    struct Expected {
        bool dh;
        int slot;
        int gapMs; // since the datagram before
    };
    const Expected expected[] = {{true, 0, 0},    {true, 1, 50},  {true, 0, 100},  {true, 1, 50},
                                 {false, 0, 100}, {false, 1, 50}, {false, 0, 100}, {false, 1, 50}};
    ASSERT_EQ(seen.size(), std::size(expected));
    constexpr auto kClock = 2ms;
    std::string gaps;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        const SearcherEngine& s = e.dh ? static_cast<const SearcherEngine&>(dh) : moi;
        EXPECT_EQ(seen[i].dh, e.dh);
        EXPECT_EQ(seen[i].pcAddress, s.m_addresses[static_cast<std::size_t>(e.slot)])
            << "out of the slot's link";
        EXPECT_EQ(seen[i].d.from, s.m_addresses[static_cast<std::size_t>(e.slot)]);
        EXPECT_EQ(seen[i].d.fromPort, s.m_sockets[static_cast<std::size_t>(e.slot)].LocalPort());
        EXPECT_EQ(seen[i].d.to, "255.255.255.255");
        EXPECT_EQ(seen[i].d.bytes, e.dh ? dhRequest : moiRequest);
        if (i == 0)
            continue;
        const auto gap = seen[i].d.arrived - seen[i - 1].d.arrived;
        EXPECT_GE(gap, std::chrono::milliseconds(e.gapMs) - kClock) << "a pause cut short";
        char text[16];
        std::snprintf(text, sizeof text, " %.1f", std::chrono::duration<double, std::milli>(gap).count());
        gaps += text;
    }
    std::printf("refresh over 2 interfaces, gaps in ms (pauses 50, 50+50, ...):%s\n", gaps.c_str());
}

// The sequence of search and set requests one camera received, in order: "DH search", "DH set", ...
std::vector<std::string> Requests(const std::string& path) {
    std::vector<std::string> out;
    for (const Logged& d : ReadLog(path)) {
        const bool dh = d.proto == "DH";
        if ((dh && d.cmd == "0x0101") || (!dh && d.cmd == "0x0000"))
            out.push_back(d.proto + " search");
        else if ((dh && d.cmd == "0x0102") || (!dh && d.cmd == "0x0002"))
            out.push_back(d.proto + " set");
    }
    return out;
}

// Whatever searches again while the last search's bursts still go out ends them where they are: not
// one datagram of the old bursts leaves after the new search began, a set request included; and
// closing the window ends them without waiting for them. The bursts are held in their first pause
// (gated) until the command has run.
enum class NewSearch { Refresh, LanguageChange, IpMatch, NetworkSettings, Close };

class SearchDuringTheBursts : public WindowLab, public ::testing::WithParamInterface<NewSearch> {};

TEST_P(SearchDuringTheBursts, EndsTheOldBurstsBeforeAnythingNewLeaves) {
    lab.AddHost("cams");
    lab.Link("cams", "192.168.1.20/24", "10.0.0.5/24");
    const auto sim = lab.StartCamsim("cams", {"--camera", "proto=dh,ip=10.0.0.5,p2p=OLD"});
    PauseGate gate(false);
    OpenWindow(false);
    // The first search sent its first datagram and waits in the pause after it; the camera's answer
    // is listed meanwhile.
    ASSERT_TRUE(WaitFor("10.0.0.5"));
    ASSERT_TRUE(window->Searching());
    ASSERT_EQ(Requests(sim.log), std::vector<std::string>{"DH search"});

    std::vector<std::string> expected = {"DH search"};
    switch (GetParam()) {
    case NewSearch::Refresh:
        window->OnRefresh();
        break;
    case NewSearch::LanguageChange:
        window->Combo(res::kIdcLanguageCombo).SetCurSel(3);
        window->OnLanguageChange();
        break;
    case NewSearch::IpMatch:
        Select(RowOf("10.0.0.5"));
        window->OnIpMatch();
        expected.emplace_back("DH set");
        break;
    case NewSearch::NetworkSettings:
        Select(RowOf("10.0.0.5"));
        ui::SetModalHook([](ui::Dialog& d) { EditAndOk(dynamic_cast<CNetCfgDlg&>(d), "50", "8080"); });
        window->OnNetworkSetting();
        expected.emplace_back("DH set");
        break;
    case NewSearch::Close:
        ui::WidgetOf(*window)->close(); // the close box
        window.reset();
        break;
    }
    if (GetParam() != NewSearch::Close)
        expected.insert(expected.end(), {"DH search", "DH search", "MO_I search", "MO_I search"});
    gate.Open();
    testenv::WaitUntil([&] { return Requests(sim.log).size() >= expected.size(); });
    testenv::ProcessEvents(300); // room for what should not come
    EXPECT_EQ(Requests(sim.log), expected);
    EXPECT_EQ(gate.Stuck(), 0u) << "a burst was not ended";
    window.reset(); // before the gate goes
}

std::string NewSearchName(const ::testing::TestParamInfo<NewSearch>& info) {
    static const char* const names[] = {"Refresh", "LanguageChange", "IpMatch", "NetworkSettings", "Close"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Commands, SearchDuringTheBursts,
                         ::testing::Values(NewSearch::Refresh, NewSearch::LanguageChange, NewSearch::IpMatch,
                                           NewSearch::NetworkSettings, NewSearch::Close),
                         NewSearchName);

const std::string kP2pFull(32, 'P');                      // fills szP2pId
const std::string kNameFull = std::string(79, 'N') + "Z"; // fills szName
const std::string kSysFull = "67.1.61.0-build1";          // fills szSysVersion
const std::string kAppFull = "2.200.0.3-beta.7";          // fills szAppVersion

// Basic Information shows the selected camera's versions as its protocol carries them: a DH text as
// it is, also one that fills its field; an MO_I camera's four bytes as four numbers.
TEST_F(WindowLab, BasicInformationShowsTheSelectedCamerasVersions) {
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    lab.StartCamsim("cams", {"--camera",
                             "proto=dh,ip=10.0.0.5,p2p=" + kP2pFull + ",sys=" + kSysFull + ",app=" + kAppFull,
                             "--camera", "proto=moi,ip=10.0.0.6,p2p=MOIVERS,sys=1.2.250.4,app=9.0.0.255"});
    OpenWindow();
    ASSERT_TRUE(WaitRows(2));
    const struct {
        const char* ip;
        std::string sys;
        std::string app;
    } cases[] = {{"10.0.0.5", kSysFull, kAppFull}, {"10.0.0.6", "1.2.250.4", "9.0.0.255"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        Select(RowOf(c.ip));
        std::vector<std::string> shown;
        ui::SetModalHook([&](ui::Dialog& d) {
            shown = {std::to_string(d.Template().id), d.GetDlgItemText(res::kIdcSysVersion),
                     d.GetDlgItemText(res::kIdcAppVersion)};
            d.EndDialog(ui::kIdCancel);
        });
        ui::SetPopupMenuHook([](const std::vector<ui::MenuItem>&, int, int) { return 32776; });
        window->OnRClickCameraList();
        ui::SetPopupMenuHook({});
        EXPECT_EQ(shown, (std::vector<std::string>{"130", c.sys, c.app}));
    }
}

// Text fields a camera filled to their width, without a terminator, go back in the set request as
// the camera sent them, byte for byte.
TEST_F(WindowLab, ADhRecordWithoutTerminatorsGoesBackByteForByte) {
    const auto sim =
        OneCamera("proto=dh,ip=10.0.0.5,p2p=" + kP2pFull + ",name=" + kNameFull + ",sys=" + kSysFull +
                  ",app=" + kAppFull + ",user=" + std::string(32, 'u') + ",password=" + std::string(32, 'w'));
    Select(RowOf("10.0.0.5"));
    ui::SetModalHook([](ui::Dialog& d) { EditAndOk(dynamic_cast<CNetCfgDlg&>(d), "5", "8080"); });
    window->OnNetworkSetting();
    const auto sets = WaitForSets(sim.log, 1);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].bytes.size(), 324u);
    const auto field = [&](std::size_t offset, std::size_t width) {
        return std::string(sets[0].bytes.begin() + 4 + static_cast<std::ptrdiff_t>(offset),
                           sets[0].bytes.begin() + 4 + static_cast<std::ptrdiff_t>(offset + width));
    };
    EXPECT_EQ(field(88, 32), kP2pFull);
    EXPECT_EQ(field(120, 80), kNameFull);
    EXPECT_EQ(field(200, 16), kSysFull);
    EXPECT_EQ(field(216, 16), kAppFull);
    EXPECT_EQ(field(232, 32), std::string("admin") + std::string(27, '\0')) << "the dialog's user";
    EXPECT_EQ(field(0, 16), std::string("10.0.0.5") + std::string(8, '\0'));
}

// IP match through the window, one lab per case.
struct IpMatchCase {
    const char* name;
    struct LinkSpec {
        const char* host;
        const char* pc;
        const char* camera;
    };
    std::vector<LinkSpec> links;
    std::vector<std::pair<std::string, std::vector<std::string>>> camsims; // host, arguments
    int rows;                                                              // listed before the match
    std::vector<std::string> select;
    // What is sent; no ip: nothing.
    const char* proto;
    const char* ip;
    const char* mask;
    const char* gateway;
    const char* from; // the PC address the request leaves from
};

void PrintTo(const IpMatchCase& c, std::ostream* os) {
    *os << c.name;
}

class IpMatchThroughTheWindow : public WindowLab, public ::testing::WithParamInterface<IpMatchCase> {
  protected:
    std::vector<std::string> hosts;
};

const char* kMover = "proto=dh,ip=10.0.0.5,mask=255.255.255.0,dns=10.0.0.2,port=81,p2p=MOVEME,user=root,"
                     "password=pw,dhcp=1";

const IpMatchCase kIpMatchCases[] = {
    {"MoiCamera",
     {{"cams", "192.168.1.20/24", "10.0.0.5/24"}},
     {{"cams",
       {"--camera", "proto=moi,ip=10.0.0.5,dns=10.0.0.2,port=81,p2p=MOIMATCH1234567,user=root,password=pw"}}},
     1,
     {"10.0.0.5"},
     "MO_I",
     "192.168.1.10",
     "255.255.255.0",
     "192.168.1.1",
     "192.168.1.20"},
    {"SecondSlot",
     {{"empty", "10.1.0.1/24", "10.1.0.2/24"}, {"cams", "192.168.1.20/24", "10.0.0.5/24"}},
     {{"cams", {"--camera", kMover}}},
     1,
     {"10.0.0.5"},
     "DH",
     "192.168.1.10",
     "255.255.255.0",
     "192.168.1.1",
     "192.168.1.20"},
    {"InterfaceMaskDiffersFromTheCameras",
     {{"cams", "172.16.5.20/16", "10.0.0.5/24"}},
     {{"cams", {"--camera", kMover}}},
     1,
     {"10.0.0.5"},
     "DH",
     "172.16.5.10",
     "255.255.0.0",
     "172.16.5.1",
     "172.16.5.20"},
    {"MaskLongerThan24",
     {{"cams", "192.168.1.200/25", "10.0.0.5/24"}},
     {{"cams", {"--camera", kMover}}},
     1,
     {"10.0.0.5"},
     "DH",
     "192.168.1.130",
     "255.255.255.128",
     "192.168.1.129",
     "192.168.1.200"},
    {"ThePcsOwnNumberIsSkipped",
     {{"cams", "192.168.1.10/24", "10.0.0.5/24"}},
     {{"cams", {"--camera", kMover}}},
     1,
     {"10.0.0.5"},
     "DH",
     "192.168.1.11",
     "255.255.255.0",
     "192.168.1.1",
     "192.168.1.10"},
    {"InSubnetCameraOnAnotherInterfaceBlocksItsNumber",
     {{"cams", "192.168.1.20/24", "10.0.0.5/24"}, {"other", "172.16.0.1/24", "172.16.0.2/24"}},
     {{"cams", {"--camera", kMover}}, {"other", {"--camera", "proto=moi,ip=172.16.0.10,p2p=OTHER10"}}},
     2,
     {"10.0.0.5"},
     "DH",
     "192.168.1.11",
     "255.255.255.0",
     "192.168.1.1",
     "192.168.1.20"},
    {"UpperOfTwoSelectedRows",
     {{"cams", "192.168.1.20/24", "10.0.0.5/24"}},
     {{"cams", {"--camera", kMover, "--camera", "proto=dh,ip=10.0.0.6,p2p=LOWER"}}},
     2,
     {"10.0.0.5", "10.0.0.6"},
     "DH",
     "192.168.1.10",
     "255.255.255.0",
     "192.168.1.1",
     "192.168.1.20"},
    {"FullSubnet",
     {{"cams", "192.168.1.20/24", "10.0.0.5/24"}},
     {{"cams",
       {"--camera", kMover, "--count", "245", "--base-ip", "192.168.1.10", "--defaults", "proto=moi"}}},
     246,
     {"10.0.0.5"},
     "",
     nullptr,
     nullptr,
     nullptr,
     nullptr},
};

TEST_P(IpMatchThroughTheWindow, SendsTheRequestTheCaseNames) {
    const IpMatchCase& c = GetParam();
    for (const auto& link : c.links) {
        if (std::find(hosts.begin(), hosts.end(), link.host) == hosts.end()) {
            lab.AddHost(link.host);
            hosts.emplace_back(link.host);
        }
        lab.Link(link.host, link.pc, link.camera);
    }
    std::vector<std::string> logs;
    for (const auto& [host, args] : c.camsims)
        logs.push_back(lab.StartCamsim(host, args).log);
    OpenWindow();
    ASSERT_TRUE(WaitRows(c.rows, 10s)) << Rows();
    testenv::ProcessEvents(300);
    ASSERT_EQ(Rows(), c.rows);

    // The upper selected row is the camera expected to move.
    ui::ListView list = window->List(res::kIdcCameraList);
    int upper = Rows();
    for (int r = 0; r < list.GetItemCount(); ++r)
        list.SetItemSelected(r, false);
    for (const std::string& ip : c.select) {
        ASSERT_GE(RowOf(ip), 0) << ip;
        list.SetItemSelected(RowOf(ip), true);
        upper = std::min(upper, RowOf(ip));
    }
    const CameraInfo moved = window->Cameras()->Item(upper)->info;
    const std::size_t searches = Searches(logs[0]);
    window->OnIpMatch();
    EXPECT_EQ(Rows(), 0) << "the list is rebuilt in every case";
    EXPECT_TRUE(testenv::WaitUntil([&] { return Searches(logs[0]) >= searches + 4; }));

    if (c.ip == nullptr) {
        testenv::ProcessEvents(300);
        for (const std::string& log : logs)
            EXPECT_TRUE(Sets(log).empty());
        return;
    }
    const auto sets = WaitForSets(logs[0], 1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].proto, c.proto);
    EXPECT_EQ(SetSources(logs[0]), std::vector<std::string>{c.from}) << "left through the camera's slot";
    if (std::string(c.proto) == "DH") {
        ASSERT_EQ(sets[0].bytes.size(), 324u);
        CameraInfo sent;
        std::memcpy(&sent, sets[0].bytes.data() + 4, sizeof sent);
        EXPECT_EQ(FieldText(sent.szP2pId), FieldText(moved.szP2pId));
        EXPECT_EQ(FieldText(sent.szIp), c.ip);
        EXPECT_EQ(FieldText(sent.szMask), c.mask);
        EXPECT_EQ(FieldText(sent.szGateway), c.gateway);
        EXPECT_EQ(FieldText(sent.szUser), "admin");
        EXPECT_EQ(FieldText(sent.szPassword), "");
        EXPECT_EQ(sent.bDhcp, 0);
        EXPECT_EQ(FieldText(sent.szDns), FieldText(moved.szDns));
        EXPECT_EQ(HttpPort(sent), HttpPort(moved));
        return;
    }
    // MO_I: 23-byte header, then identifier, user and password of 13 bytes each, four addresses of
    // four bytes and the port, big-endian.
    const std::vector<std::uint8_t>& b = sets[0].bytes;
    ASSERT_EQ(b.size(), 84u);
    const auto text = [&](std::ptrdiff_t offset) {
        return std::string(b.begin() + 23 + offset, b.begin() + 23 + offset + 13);
    };
    EXPECT_EQ(text(4), "MOIMATCH12345");
    EXPECT_EQ(text(17), std::string("admin\0\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(text(30), std::string(13, '\0'));
    const auto dotted = [&](std::size_t offset) {
        char out[20];
        std::snprintf(out, sizeof out, "%u.%u.%u.%u", b[23 + offset], b[24 + offset], b[25 + offset],
                      b[26 + offset]);
        return std::string(out);
    };
    EXPECT_EQ(dotted(43), c.ip);
    EXPECT_EQ(dotted(47), c.mask);
    EXPECT_EQ(dotted(51), c.gateway);
    EXPECT_EQ(dotted(55), "10.0.0.2");
    EXPECT_EQ(b[23 + 59] * 256 + b[23 + 60], 81);
}

INSTANTIATE_TEST_SUITE_P(Cases, IpMatchThroughTheWindow, ::testing::ValuesIn(kIpMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every message box the window shows, by its text; each is closed with Enter.
class MessageBoxes {
  public:
    MessageBoxes() {
        ui::SetModalHook([this](ui::Dialog& d) {
            std::string text;
            for (const QLabel* label : ui::WidgetOf(d)->findChildren<QLabel*>())
                text += label->text().toStdString();
            m_texts.push_back(text);
            QTest::keyClick(ui::WidgetOf(d), Qt::Key_Return);
        });
    }
    const std::vector<std::string>& Texts() const { return m_texts; }

  private:
    std::vector<std::string> m_texts;
};

// ONVIF cameras on two interfaces (labhelper::BuildOnvifLayout): "near" in the pc's subnet, its
// device service on port 8080 without a login, "far" outside the pc's subnets behind strict
// reverse-path filtering, and "other" on a second interface. Each is listed once, labelled "ONVIF"; Basic
// Information on "near" shows what its device service tells.
TEST_F(WindowLab, OnvifCamerasOnEveryInterfaceAndTheDeviceInformationOfOne) {
    labhelper::BuildOnvifLayout(lab, {"--onvif", "192.168.1.30:8080"});
    OpenWindow();
    for (const char* ip : {"192.168.1.30", "10.0.0.5", "10.9.0.5"})
        EXPECT_TRUE(WaitFor(ip)) << ip;
    testenv::ProcessEvents(500);
    ASSERT_EQ(Rows(), 3);
    for (int r = 0; r < Rows(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(r, 0), "ONVIF");
        EXPECT_EQ(window->Cameras()->Item(r)->eProtocol, CameraProtocol::Onvif);
    }

    std::string sys, app;
    ui::SetModalHook([&](ui::Dialog& d) {
        testenv::WaitUntil([&] { return d.GetDlgItemText(res::kIdcSysVersion) == "1.0.7"; });
        sys = d.GetDlgItemText(res::kIdcSysVersion);
        app = d.GetDlgItemText(res::kIdcAppVersion);
        d.EndDialog(ui::kIdCancel);
    });
    Select(RowOf("192.168.1.30"));
    window->OnBasicInfo();
    EXPECT_EQ(sys, "1.0.7");
    EXPECT_EQ(app, "Tavlin Lab camsim ONVIF");
}

class ReplyPathWindowLab : public WindowLab {
  protected:
    // The pc at 192.168.1.20/24 on the camera cable, a camera outside its subnet at 10.0.0.5; the
    // default route on a second interface (Wi-Fi); filtering as given.
    std::string Start(int rpFilter, bool firewall) {
        lab.AddHost("cams");
        std::string pcIf = lab.Link("cams", "192.168.1.20/24", "10.0.0.5/24");
        lab.AddHost("wifi");
        const std::string wifi = lab.Link("wifi", "172.20.0.2/24", "172.20.0.1/24");
        EXPECT_EQ(lab.Run("", {"ip", "route", "add", "default", "via", "172.20.0.1", "dev", wifi}), 0);
        lab.SetReversePathFilter("", rpFilter);
        if (firewall)
            lab.AddFirewall("", true);
        sim = lab.StartCamsim("cams", {"--camera", "proto=dh,ip=10.0.0.5,p2p=FAR"});
        OpenWindow();
        return pcIf;
    }

    lab::Lab::Camsim sim;
};

// No packet socket: neither the receive helper nor the capability.
class WithoutPacketSockets {
  public:
    WithoutPacketSockets()
        : m_old(CTavlinDlg::SetPacketSocketOpener([](const std::vector<recvhelper::PacketSocketRequest>&) {
              return recvhelper::PacketSources();
          })) {}
    ~WithoutPacketSockets() { CTavlinDlg::SetPacketSocketOpener(m_old); }
    WithoutPacketSockets(const WithoutPacketSockets&) = delete;
    WithoutPacketSockets& operator=(const WithoutPacketSockets&) = delete;

  private:
    CTavlinDlg::PacketSocketOpener m_old;
};

TEST_F(ReplyPathWindowLab, WarnsOnceWhereRepliesFromOutsideAreDropped) {
    const WithoutPacketSockets none;
    MessageBoxes boxes;
    const std::string pcIf = Start(1, true);
    testenv::ProcessEvents(1000);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    const std::string& text = boxes.Texts()[0];
    EXPECT_NE(
        text.find("reverse-path filter drops replies from cameras outside this PC's networks on " + pcIf),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("setcap cap_net_raw+ep /"), std::string::npos) << text;
    EXPECT_NE(text.find("tavlin-recv-helper"), std::string::npos) << text;
    // Loose filtering is enough: the route back to the camera leaves by Wi-Fi. "all" (1) stays.
    EXPECT_NE(text.find("sysctl -w net.ipv4.conf." + pcIf + ".rp_filter=2"), std::string::npos) << text;
    EXPECT_NE(text.find("A firewall is also active on this PC"), std::string::npos) << text;
    EXPECT_EQ(RowOf("10.0.0.5"), -1) << "the kernel dropped its reply indeed";

    window->OnRefresh();
    testenv::ProcessEvents(500);
    EXPECT_EQ(boxes.Texts().size(), 1u) << "once per start";
}

TEST_F(ReplyPathWindowLab, NoWarningWhereRepliesArrive) {
    const WithoutPacketSockets none;
    MessageBoxes boxes;
    Start(2, false); // loose, and a route back exists by Wi-Fi
    EXPECT_TRUE(WaitFor("10.0.0.5"));
    testenv::ProcessEvents(300);
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

// The program holds CAP_NET_RAW here (root), so it opens the packet sockets itself: under strict
// filtering behind a firewall the camera is listed, once, and nothing warns.
TEST_F(ReplyPathWindowLab, WithPacketSocketsTheCameraBehindTheFiltersIsListedOnce) {
    MessageBoxes boxes;
    Start(1, true);
    ASSERT_TRUE(WaitFor("10.0.0.5"));
    testenv::ProcessEvents(500);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_TRUE(window->DhSearcher()->ReceivesBesideTheFilters());
}

// Where the reply reaches both the UDP socket and the packet socket, the pair is handed on once and
// counted as such.
TEST_F(ReplyPathWindowLab, AReplyThatComesBothWaysIsOneCamera) {
    MessageBoxes boxes;
    Start(0, false);
    ASSERT_TRUE(WaitFor("10.0.0.5"));
    testenv::ProcessEvents(500);
    EXPECT_EQ(Rows(), 1);
    std::uint32_t pairs = 0;
    for (const auto& n : window->DhSearcher()->m_bothWays)
        pairs += n.load();
    EXPECT_GE(pairs, 1u);
    EXPECT_TRUE(boxes.Texts().empty());

    // Each reply the camera sent arrived once, whichever way it came first. Stopped, the receivers
    // count no more.
    window->DhSearcher()->Stop();
    std::size_t replies = 0;
    for (const std::string& line : lab::Lab::ReadLines(sim.log))
        replies += line.find("proto=DH cmd=0x0101") != std::string::npos ? 1 : 0;
    std::uint64_t arrived = 0;
    for (const SlotTraffic& t : window->DhSearcher()->m_traffic) {
        arrived += t.arrived.load();
        EXPECT_EQ(t.arrived.load(), t.Of(DatagramKind::SearchReply));
    }
    EXPECT_EQ(arrived, replies);
}

} // namespace
