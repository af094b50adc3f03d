// The main window's commands, texts and start-up, driven through the layer as the program drives it:
// the context menu's chosen command, the combo's selection, the dialogs each command opens. Rows come
// in through AddCamera as a receiver hands them over. The searchers are real: these tests run inside
// a private network namespace with only loopback, so they open no slot and send nothing anywhere.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/TavlinApp.h"
#include "app/TavlinDlg.h"
#include "config/NetCfgDlg.h"
#include "platform/net/SocketStartup.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtAccess.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"
#include "search/DhSearcher.h"
#include "search/OnvifSearcher.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/PauseGate.h"
#include "tests/support/UiTestEnv.h"
#include "tools/lab/NamespaceGuard.h"

namespace {

constexpr int kBasicInfo = 32776;
constexpr int kNetworkSetting = 32777;
constexpr int kRefreshList = 32778;
constexpr int kClearArp = 32779;
constexpr int kAbout = 32780;

CameraInfo Camera(const char* ip, const char* name = "Cam", const char* sys = "67.1.61.0",
                  const char* app = "2.1.0.3") {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, ip);
    SetFieldText(info.szMask, "255.255.255.0");
    SetFieldText(info.szName, name);
    SetFieldText(info.szP2pId, name);
    SetFieldText(info.szSysVersion, sys);
    SetFieldText(info.szAppVersion, app);
    SetHttpPort(info, 80);
    return info;
}

// What a dialog showed when it opened: its template and the texts of its controls.
struct Opened {
    int id = 0;
    std::string title;
    std::vector<std::pair<int, std::string>> texts; // control ID, text
    std::string Text(int control) const {
        for (const auto& [id, text] : texts)
            if (id == control)
                return text;
        return "<no control " + std::to_string(control) + ">";
    }
};

class WindowCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        lab::NamespaceGuard::Require();
        // Every modal dialog is recorded and closed as a user closes it, without applying anything.
        ui::SetModalHook([this](ui::Dialog& d) {
            Opened o{d.Template().id, d.GetWindowText(), {}};
            for (const ui::ControlTemplate& c : d.Template().controls)
                if (c.id >= 0)
                    o.texts.emplace_back(c.id, d.GetDlgItemText(c.id));
            if (auto* net = dynamic_cast<CNetCfgDlg*>(&d))
                for (int id : {res::kIdcIpAddress, res::kIdcMask, res::kIdcGateway, res::kIdcDns}) {
                    const auto f = net->IpAddress(id).GetFields();
                    char text[32];
                    std::snprintf(text, sizeof text, "%d.%d.%d.%d", f[0], f[1], f[2], f[3]);
                    o.texts.emplace_back(id, text);
                }
            opened.push_back(std::move(o));
            d.EndDialog(ui::kIdCancel);
        });
    }
    void TearDown() override {
        ui::SetModalHook({});
        ui::SetPopupMenuHook({});
        if (m_previousSource)
            CTavlinDlg::SetDeviceInfoSource(*m_previousSource);
    }

    // An ONVIF camera's answer, listed.
    static void ListOnvif(CTavlinDlg& dlg, const OnvifCamera& camera) {
        CTavlinDlg::OnOnvifSearchReply(camera, &dlg, 0);
        testenv::WaitUntil([&] { return dlg.Cameras()->WaitingCount() == 0; });
    }
    // Device-information reads go to source until the test ends.
    void UseDeviceInfoSource(DeviceInfoFetch::Source source) {
        auto previous = CTavlinDlg::SetDeviceInfoSource(std::move(source));
        if (!m_previousSource)
            m_previousSource = std::move(previous);
    }
    std::optional<DeviceInfoFetch::Source> m_previousSource;

    std::unique_ptr<CTavlinDlg> Open() {
        auto dlg = std::make_unique<CTavlinDlg>(dir.Path());
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    static int Rows(CTavlinDlg& dlg) { return dlg.List(res::kIdcCameraList).GetItemCount(); }
    static std::string Cell(CTavlinDlg& dlg, int row, int col) {
        return dlg.List(res::kIdcCameraList).GetItemText(row, col);
    }
    static void Reply(CTavlinDlg& dlg, const CameraInfo& info, int slot = 0,
                      CameraProtocol protocol = CameraProtocol::Dh) {
        dlg.AddCamera(info, slot, protocol);
        testenv::WaitUntil([&] { return dlg.Cameras()->WaitingCount() == 0; });
    }
    static void Select(CTavlinDlg& dlg, const std::vector<int>& rows) {
        ui::ListView list = dlg.List(res::kIdcCameraList);
        for (int r = 0; r < list.GetItemCount(); ++r)
            list.SetItemSelected(r, std::find(rows.begin(), rows.end(), r) != rows.end());
    }
    // Right-click, pick command (0: close the menu); returns the entries the menu showed.
    static std::vector<ui::MenuItem> Menu(CTavlinDlg& dlg, int command) {
        std::vector<ui::MenuItem> shown;
        ui::SetPopupMenuHook([&](const std::vector<ui::MenuItem>& items, int, int) {
            shown = items;
            return command;
        });
        dlg.OnRClickCameraList();
        ui::SetPopupMenuHook({});
        return shown;
    }
    std::vector<int> OpenedIds() const {
        std::vector<int> ids;
        for (const Opened& o : opened)
            ids.push_back(o.id);
        return ids;
    }

    testenv::TempDir dir;
    std::vector<Opened> opened;
};

// Each context-menu entry reaches its own handler, seen by what it does: the dialog it opens, whether
// the list is rebuilt.
TEST_F(WindowCommands, EveryMenuCommandReachesItsOwnHandler) {
    const struct {
        int command;
        std::vector<int> dialogs;
        bool listCleared;
    } cases[] = {
        {kBasicInfo, {130}, false}, {kNetworkSetting, {131}, false}, {kRefreshList, {}, true},
        {kClearArp, {}, false},     {kAbout, {100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto dlg = Open();
        Reply(*dlg, Camera("10.9.9.9"));
        Select(*dlg, {0});
        opened.clear();
        const auto shown = Menu(*dlg, c.command);
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(OpenedIds(), c.dialogs);
        EXPECT_EQ(Rows(*dlg), c.listCleared ? 0 : 1);
    }
}

// The hidden Refresh button runs the same command as the menu's entry.
TEST_F(WindowCommands, HiddenRefreshButtonRebuildsTheList) {
    auto dlg = Open();
    Reply(*dlg, Camera("10.9.9.9"));
    auto* button = qobject_cast<QAbstractButton*>(ui::ItemWidgetOf(*dlg, res::kIdcRefresh));
    ASSERT_NE(button, nullptr);
    dlg->EnableItem(res::kIdcRefresh, true); // a disabled button takes no click
    button->click();
    EXPECT_EQ(Rows(*dlg), 0);
    EXPECT_TRUE(opened.empty());
}

// Every search of the window pauses on the sender's thread, never on the UI thread: the window
// comes up, and each command that searches again returns, while the last burst still waits in its
// first pause. Each new search ends the waiting burst, and so does closing the window.
TEST_F(WindowCommands, SearchesPauseOffTheUiThreadAndEndWithTheNextOrTheClose) {
    PauseGate gate(false); // here only MO_I pauses: without an address it sends nothing and pauses
    auto dlg = Open();
    const auto waitingBursts = [&](std::size_t n) {
        return testenv::WaitUntil([&] { return gate.Count() >= n; }) && dlg->Searching();
    };
    ASSERT_TRUE(waitingBursts(1));
    const std::function<void()> searches[] = {
        [&] { Menu(*dlg, kRefreshList); },
        [&] {
            dlg->Combo(res::kIdcLanguageCombo).SetCurSel(3);
            dlg->OnLanguageChange();
        },
        [&] {
            Reply(*dlg, Camera("10.9.9.9"));
            Select(*dlg, {0});
            dlg->OnIpMatch();
        },
        [&] {
            Reply(*dlg, Camera("10.9.9.9"));
            dlg->ApplyNetworkSettings(Camera("10.9.9.10"), 0);
        },
    };
    std::size_t expected = 1;
    for (const auto& search : searches) {
        search();
        EXPECT_EQ(Rows(*dlg), 0);
        EXPECT_TRUE(waitingBursts(++expected)) << "search " << expected;
    }
    ui::WidgetOf(*dlg)->close(); // the close box
    dlg.reset();
    EXPECT_EQ(gate.Count(), expected) << "each search's burst waited once, in its first pause";
    EXPECT_EQ(gate.Stuck(), 0u) << "a burst was not ended by the next search or the close";
    for (const PauseGate::Entry& e : gate.Entries())
        EXPECT_NE(e.thread, std::this_thread::get_id()) << "a pause on the UI thread";
}

// After each change of language every text of the window is the new language's: the four headers,
// the label, both buttons, the title, the menu, a row's mismatch text, and the two dialogs the menu
// opens.
TEST_F(WindowCommands, EveryTextFollowsEachLanguageChange) {
    auto dlg = Open();
    for (int language : {3, 1, 4, 2, 0, 2}) {
        SCOPED_TRACE(language);
        const auto& t = testenv::kMainTexts[language];
        dlg->Combo(res::kIdcLanguageCombo).SetCurSel(language);
        dlg->OnLanguageChange();
        ui::ListView list = dlg->List(res::kIdcCameraList);
        EXPECT_EQ(list.GetColumnText(0), t[0]);
        EXPECT_EQ(list.GetColumnText(1), t[2]);
        EXPECT_EQ(list.GetColumnText(2), t[1]);
        EXPECT_EQ(list.GetColumnText(3), t[3]);
        const int widths[] = {60, 120, 200, 200};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(list.GetColumnWidth(c), widths[c]);
        EXPECT_EQ(dlg->GetWindowText(), t[4]);
        EXPECT_EQ(dlg->GetDlgItemText(res::kIdcLanguageLabel), t[5]);
        EXPECT_EQ(dlg->GetDlgItemText(res::kIdcRefresh), t[6]);
        EXPECT_EQ(dlg->GetDlgItemText(res::kIdcIpMatch), t[7]);
        EXPECT_EQ(dlg->Combo(res::kIdcLanguageCombo).GetLBText(3), "Deutsch") << "never relabelled";

        Reply(*dlg, Camera("10.9.9.9"));
        EXPECT_EQ(Cell(*dlg, 0, 2), t[8]);
        Select(*dlg, {0});
        const auto shown = Menu(*dlg, 0);
        ASSERT_EQ(shown.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(shown[i].text, t[9 + i]);

        opened.clear();
        Menu(*dlg, kNetworkSetting);
        Menu(*dlg, kBasicInfo);
        ASSERT_EQ(OpenedIds(), (std::vector<int>{131, 130}));
        const auto& net = testenv::kNetCfgTexts[language];
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(opened[0].Text(testenv::kNetCfgTextIds[i]), net[i]) << testenv::kNetCfgTextIds[i];
        EXPECT_EQ(opened[0].title, net[10]);
        if (const auto& base = testenv::kBaseParamTexts[language]; base[0] != nullptr) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(opened[1].Text(testenv::kBaseParamTextIds[i]), base[i]);
            EXPECT_EQ(opened[1].title, base[3]);
        } else {
            EXPECT_EQ(opened[1].title, "Grundlegende Eigenschaften");
        }
    }
}

// Basic Information and Network Setting act on the first selected row, as the double-click does;
// the network-setting dialog opens with that row's addresses.
TEST_F(WindowCommands, CommandsActOnTheUpperSelectedRow) {
    auto dlg = Open();
    CameraInfo upper = Camera("10.9.9.21", "Upper", "67.1.61.7", "2.200.0.21");
    SetFieldText(upper.szMask, "255.255.0.0");
    SetFieldText(upper.szGateway, "10.9.0.254");
    SetFieldText(upper.szDns, "8.8.4.4");
    SetHttpPort(upper, 8081);
    Reply(*dlg, Camera("10.9.9.20", "First", "1.0.0.20", "3.0.0.20"));
    Reply(*dlg, upper);
    Reply(*dlg, Camera("10.9.9.22", "Lower", "1.0.0.22", "3.0.0.22"));
    Select(*dlg, {2, 1});

    Menu(*dlg, kBasicInfo);
    Menu(*dlg, kNetworkSetting);
    ASSERT_EQ(OpenedIds(), (std::vector<int>{130, 131}));
    EXPECT_EQ(opened[0].Text(res::kIdcSysVersion), "67.1.61.7");
    EXPECT_EQ(opened[0].Text(res::kIdcAppVersion), "2.200.0.21");
    EXPECT_EQ(opened[1].Text(res::kIdcIpAddress), "10.9.9.21");
    EXPECT_EQ(opened[1].Text(res::kIdcMask), "255.255.0.0");
    EXPECT_EQ(opened[1].Text(res::kIdcGateway), "10.9.0.254");
    EXPECT_EQ(opened[1].Text(res::kIdcDns), "8.8.4.4");
    EXPECT_EQ(opened[1].Text(res::kIdcHttpPort), "8081");
    EXPECT_EQ(opened[1].Text(res::kIdcUser), "admin");
}

// An ONVIF camera is listed under the same rules, labelled "ONVIF"; its settings change over HTTP, so
// Network Setting and IP Match tell where instead of opening the setting dialog or sending anything.
TEST_F(WindowCommands, OnvifRowsTellWhereTheirSettingsChange) {
    auto dlg = Open();
    OnvifCamera camera{Camera("10.9.9.30", "Yard"), std::make_shared<OnvifFacts>()};
    SetHttpPort(camera.info, 8080);
    ListOnvif(*dlg, camera);
    Reply(*dlg, Camera("10.9.9.30", "Same address, DH"));
    ASSERT_EQ(Rows(*dlg), 1) << "the first protocol to answer keeps the address";
    EXPECT_EQ(Cell(*dlg, 0, 0), "ONVIF");
    EXPECT_EQ(dlg->Cameras()->Item(0)->eProtocol, CameraProtocol::Onvif);

    std::vector<std::string> texts;
    ui::SetModalHook([&](ui::Dialog& d) {
        opened.push_back({d.Template().id, d.GetWindowText(), {}});
        for (const ui::ControlTemplate& c : d.Template().controls)
            if (c.kind == ui::ControlKind::Static)
                texts.push_back(c.text);
        d.EndDialog(ui::kIdOk);
    });
    Select(*dlg, {0});
    Menu(*dlg, kNetworkSetting);
    dlg->OnIpMatch();
    ASSERT_EQ(opened.size(), 2u);
    for (const Opened& o : opened)
        EXPECT_NE(o.id, 131) << "no network setting dialog";
    ASSERT_EQ(texts.size(), 2u);
    for (const std::string& text : texts) {
        EXPECT_NE(text.find("ONVIF"), std::string::npos) << text;
        EXPECT_NE(text.find("10.9.9.30:8080"), std::string::npos) << text;
        EXPECT_NE(text.find("tavlin-scan set"), std::string::npos) << text;
    }
    EXPECT_EQ(Rows(*dlg), 1) << "nothing sent, no new search";
}

// Basic Information on an ONVIF row shows what discovery told at once, and the device information
// when the camera gives it without a login; the read runs off the UI thread, on the row's address and
// port only. A refusal leaves discovery's lines and opens no message. Camera texts show as data.
TEST_F(WindowCommands, OnvifBasicInformationFromTheDeviceOrDiscovery) {
    struct Case {
        const char* what;
        std::optional<onvif::DeviceInformation> answer;
        std::string sys, app; // what the dialog shows last
    };
    const Case cases[] = {
        {"answered", onvif::DeviceInformation{"Acme", "Dome\x1b[2J", "5.1.2", "SN1", "HW"}, "5.1.2",
         "Acme Dome\\e[2J"},
        {"answered without firmware", onvif::DeviceInformation{"Acme", "", "", "", ""}, "Yard, Gate 2",
         "Acme"},
        {"refused", std::nullopt, "Yard, Gate 2", "HW-9\\e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        auto dlg = Open();
        auto facts = std::make_shared<OnvifFacts>();
        facts->hardware = "HW-9\x1b";
        facts->name = "Yard";
        facts->location = "Gate 2";
        OnvifCamera camera{Camera("10.9.9.30", "Yard"), facts};
        SetHttpPort(camera.info, 8080);
        ListOnvif(*dlg, camera);

        std::atomic<int> calls{0};
        std::atomic<bool> seen{false}; // the dialog's first lines were read: the camera may answer
        std::string url;
        std::thread::id readOn;
        UseDeviceInfoSource([&](const onvif::DeviceUrl& u, const std::stop_token&) {
            while (!seen.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            url = u.Text();
            readOn = std::this_thread::get_id();
            ++calls;
            return c.answer;
        });
        std::string firstSys, firstApp;
        ui::SetModalHook([&](ui::Dialog& d) {
            firstSys = d.GetDlgItemText(res::kIdcSysVersion);
            firstApp = d.GetDlgItemText(res::kIdcAppVersion);
            seen = true;
            testenv::WaitUntil([&] { return calls.load() == 1; });
            testenv::WaitUntil([&] { return d.GetDlgItemText(res::kIdcSysVersion) == c.sys; },
                               std::chrono::milliseconds(500));
            testenv::ProcessEvents(50);
            opened.push_back({d.Template().id,
                              d.GetWindowText(),
                              {{res::kIdcSysVersion, d.GetDlgItemText(res::kIdcSysVersion)},
                               {res::kIdcAppVersion, d.GetDlgItemText(res::kIdcAppVersion)}}});
            d.EndDialog(ui::kIdCancel);
        });
        Select(*dlg, {0});
        Menu(*dlg, kBasicInfo);
        ASSERT_EQ(OpenedIds(), (std::vector<int>{130})) << "the dialog alone, no message";
        EXPECT_EQ(firstSys, "Yard, Gate 2") << "discovery's lines show at once";
        EXPECT_EQ(firstApp, "HW-9\\e");
        EXPECT_EQ(opened[0].Text(res::kIdcSysVersion), c.sys);
        EXPECT_EQ(opened[0].Text(res::kIdcAppVersion), c.app);
        EXPECT_EQ(url, "http://10.9.9.30:8080/onvif/device_service");
        EXPECT_NE(readOn, std::this_thread::get_id()) << "read off the UI thread";
    }
}

// The dialog closed before the camera answers: the answer comes later and touches nothing.
TEST_F(WindowCommands, OnvifBasicInformationClosedBeforeTheAnswer) {
    auto dlg = Open();
    ListOnvif(*dlg, {Camera("10.9.9.31", "Porch"), std::make_shared<OnvifFacts>()});
    std::atomic<bool> closed{false};
    std::atomic<bool> answered{false};
    UseDeviceInfoSource([&](const onvif::DeviceUrl&, const std::stop_token&) {
        while (!closed.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answered = true;
        return std::optional(onvif::DeviceInformation{"Late", "Late", "9.9", "", ""});
    });
    Select(*dlg, {0});
    Menu(*dlg, kBasicInfo);
    closed = true;
    ASSERT_TRUE(testenv::WaitUntil([&] { return answered.load(); }));
    testenv::ProcessEvents(100);
    EXPECT_EQ(OpenedIds(), (std::vector<int>{130}));
    EXPECT_EQ(opened[0].Text(res::kIdcSysVersion), "");
    dlg.reset(); // waits for the read's thread
}

// The window closed while a camera is slow to answer: the read is asked to stop, and the window goes
// without waiting for the camera and without the late answer.
TEST_F(WindowCommands, ClosingTheWindowStopsAReadStillWaiting) {
    auto dlg = Open();
    ListOnvif(*dlg, {Camera("10.9.9.32", "Shed"), std::make_shared<OnvifFacts>()});
    std::atomic<bool> reading{false};
    std::atomic<bool> stopped{false};
    UseDeviceInfoSource([&](const onvif::DeviceUrl&, const std::stop_token& stop) {
        reading = true;
        // A camera that never answers, as long as a client's time-out and more.
        for (int i = 0; i < 2000 && !stop.stop_requested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = stop.stop_requested();
        return std::optional(onvif::DeviceInformation{"Late", "Late", "9.9", "", ""});
    });
    Select(*dlg, {0});
    Menu(*dlg, kBasicInfo);
    ASSERT_TRUE(testenv::WaitUntil([&] { return reading.load(); }));
    dlg.reset();
    EXPECT_TRUE(stopped.load()) << "the read was left to run out its time";
}

TEST_F(WindowCommands, WithoutSelectionNoDialogOpens) {
    auto dlg = Open();
    Reply(*dlg, Camera("10.9.9.9"));
    Select(*dlg, {});
    dlg->OnBasicInfo();
    dlg->OnNetworkSetting();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Menu(*dlg, 0).size(), 3u);
    EXPECT_EQ(Rows(*dlg), 1);
}

// Rows keep the order in which replies were handed over, and of replies naming one address the
// first handed over wins, also when they come from several receiver threads at once. Addresses are
// compared as text.
TEST_F(WindowCommands, ConcurrentRepliesKeepArrivalOrderAndFirstWins) {
    auto dlg = Open();
    constexpr int kThreads = 4;
    constexpr int kReplies = 120;
    // Reply i names address i / 2 (every address twice), is handed over by thread i % kThreads, and
    // only after reply i - 1: a known order across threads.
    std::atomic<int> next{0};
    std::vector<std::thread> receivers;
    receivers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        receivers.emplace_back([&, t] {
            for (int i = t; i < kReplies; i += kThreads) {
                while (next.load() != i)
                    std::this_thread::yield();
                char ip[32];
                std::snprintf(ip, sizeof ip, "10.7.%d.%d", i / 2 / 100, i / 2 % 100);
                CameraInfo info = Camera(ip);
                SetHttpPort(info, static_cast<std::uint16_t>(1000 + i));
                dlg->AddCamera(info, t, CameraProtocol::Dh);
                next.store(i + 1);
            }
        });
    for (auto& r : receivers)
        r.join();
    ASSERT_TRUE(testenv::WaitUntil([&] { return dlg->Cameras()->WaitingCount() == 0; }));
    ASSERT_EQ(Rows(*dlg), kReplies / 2);
    for (int row = 0; row < kReplies / 2; ++row) {
        const CameraItem* item = dlg->Cameras()->Item(row);
        ASSERT_NE(item, nullptr);
        char ip[32];
        std::snprintf(ip, sizeof ip, "10.7.%d.%d", row / 100, row % 100);
        EXPECT_EQ(FieldText(item->info.szIp), ip) << row;
        EXPECT_EQ(HttpPort(item->info), 1000 + 2 * row) << "the first of the two replies";
        EXPECT_EQ(item->nSlot, (2 * row) % kThreads);
    }

    dlg->ClearCameraList();
    Reply(*dlg, Camera("192.168.1.10"));
    Reply(*dlg, Camera("192.168.001.010"));
    Reply(*dlg, Camera("192.168.1.10"));
    ASSERT_EQ(Rows(*dlg), 2) << "two texts of one address are two cameras";
    EXPECT_EQ(Cell(*dlg, 1, 1), "Cam");
    EXPECT_EQ(FieldText(dlg->Cameras()->Item(1)->info.szIp), "192.168.001.010");
}

// Where the searcher has no row for the camera's slot (here: a namespace without any address, not
// even loopback's), IP match takes the network 192.168.1.1/24.
TEST_F(WindowCommands, IpMatchWithoutTheSlotsNetworkTakesTheFallback) {
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(home);
        GTEST_SKIP() << "cannot make a network namespace here";
    }
    {
        auto dlg = Open();
        Reply(*dlg, Camera("10.9.9.9"));
        Select(*dlg, {0});
        dlg->OnIpMatch();
        EXPECT_EQ((std::array<int, 4>{dlg->m_localAddr[0], dlg->m_localAddr[1], dlg->m_localAddr[2],
                                      dlg->m_localAddr[3]}),
                  (std::array<int, 4>{192, 168, 1, 1}));
        EXPECT_EQ((std::array<int, 4>{dlg->m_localMask[0], dlg->m_localMask[1], dlg->m_localMask[2],
                                      dlg->m_localMask[3]}),
                  (std::array<int, 4>{255, 255, 255, 0}));
        EXPECT_EQ(Rows(*dlg), 0) << "the list is rebuilt";
    }
    ASSERT_EQ(::setns(home, CLONE_NEWNET), 0);
    ::close(home);
}

// The template of the main window, control by control, as the window is built from it.
TEST_F(WindowCommands, MainWindowTemplateAndWindow) {
    const ui::DialogTemplate& tpl = res::MainTemplate();
    using namespace ui::style;
    EXPECT_EQ(tpl.id, 102);
    EXPECT_EQ(tpl.cx, 351);
    EXPECT_EQ(tpl.cy, 195);
    EXPECT_EQ(tpl.fontName, "MS Shell Dlg");
    EXPECT_EQ(tpl.pointSize, 9);
    EXPECT_EQ(tpl.style, kPopup | kVisible | kCaption | kSysMenu | kMinimizeBox | kModalFrame);
    EXPECT_EQ(tpl.title, "IP \xC9\xE3\xCF\xF1\xBB\xFA\xB9\xA4\xBE\xDF");
    const struct {
        int id;
        ui::ControlKind kind;
        int x, y, cx, cy;
        std::uint32_t style;
        const char* text;
    } controls[] = {
        {1001, ui::ControlKind::ListView, 7, 29, 337, 144, kVisible | kTabStop | kClientEdge, ""},
        {1004, ui::ControlKind::ComboBox, 41, 178, 84, 147, kVisible | kDropDownList | kVScroll | kTabStop,
         ""},
        {1014, ui::ControlKind::Static, 7, 182, 31, 8, kVisible, "\xD3\xEF\xD1\xD4"},
        {1005, ui::ControlKind::PushButton, 268, 177, 76, 14, kVisible | kDefPushButton | kTabStop,
         "\xD2\xBB\xBC\xFC\xC6\xA5\xC5\xE4"},
        {136, ui::ControlKind::Bitmap, 7, 5, 111, 19, kVisible | kDisabled, ""},
        {1006, ui::ControlKind::PushButton, 201, 177, 57, 14, kDisabled | kTabStop, "\xCB\xA2\xD0\xC2"},
    };
    ASSERT_EQ(tpl.controls.size(), std::size(controls));
    auto dlg = Open();
    const QWidget* window = ui::WidgetOf(*dlg);
    const double unitX = window->width() / 351.0;
    const double unitY = window->height() / 195.0;
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const auto& c = controls[i];
        const ui::ControlTemplate& t = tpl.controls[i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(t.id, c.id);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ((std::array<int, 4>{t.x, t.y, t.cx, t.cy}), (std::array<int, 4>{c.x, c.y, c.cx, c.cy}));
        EXPECT_EQ(t.style, c.style);
        EXPECT_EQ(t.text, c.text);
        // The widget stands where its units say; lists and buttons take their size from them too (a
        // combo's height is its drop-down's, a label may widen into free space, a picture takes its
        // image's size).
        const QWidget* w = ui::ItemWidgetOf(*dlg, c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->x() / unitX, c.x, 1.0);
        if (c.kind == ui::ControlKind::ListView || c.kind == ui::ControlKind::PushButton) {
            EXPECT_NEAR(w->y() / unitY, c.y, 1.0);
            EXPECT_NEAR(w->width() / unitX, c.cx, 1.5);
            EXPECT_NEAR(w->height() / unitY, c.cy, 1.5);
        }
    }
    EXPECT_EQ(tpl.controls[4].resourceId, 136);
}

// The About box: template 100, its icon and its one line, shown as they are.
TEST_F(WindowCommands, AboutBoxContents) {
    const ui::DialogTemplate& tpl = res::AboutTemplate();
    using namespace ui::style;
    EXPECT_EQ(tpl.id, 100);
    EXPECT_EQ(tpl.cx, 141);
    EXPECT_EQ(tpl.cy, 35);
    EXPECT_EQ(tpl.style & (kPopup | kCaption | kSysMenu | kModalFrame),
              kPopup | kCaption | kSysMenu | kModalFrame);
    EXPECT_EQ(tpl.style & kMinimizeBox, 0u);
    EXPECT_EQ(tpl.title, "IP Brenvik");
    ASSERT_EQ(tpl.controls.size(), 2u);
    EXPECT_EQ(tpl.controls[0].kind, ui::ControlKind::Icon);
    EXPECT_EQ(tpl.controls[0].resourceId, 128);
    EXPECT_EQ(
        (std::array<int, 4>{tpl.controls[0].x, tpl.controls[0].y, tpl.controls[0].cx, tpl.controls[0].cy}),
        (std::array<int, 4>{14, 4, 20, 20}));
    EXPECT_EQ(tpl.controls[1].kind, ui::ControlKind::Static);
    EXPECT_EQ(tpl.controls[1].text, "Version 13.1.0.1");
    EXPECT_NE(tpl.controls[1].style & kNoPrefix, 0u);
    EXPECT_EQ(
        (std::array<int, 4>{tpl.controls[1].x, tpl.controls[1].y, tpl.controls[1].cx, tpl.controls[1].cy}),
        (std::array<int, 4>{39, 5, 82, 8}));
    for (const auto& c : tpl.controls)
        EXPECT_NE(c.kind, ui::ControlKind::PushButton) << "no buttons";

    auto dlg = Open();
    std::string shown;
    ui::SetModalHook([&](ui::Dialog& d) {
        for (QWidget* child : ui::WidgetOf(d)->findChildren<QWidget*>())
            if (const QString text = child->property("text").toString(); !text.isEmpty())
                shown += text.toStdString() + "|";
        d.EndDialog(ui::kIdCancel);
    });
    dlg->OnAbout();
    EXPECT_EQ(shown, "Version 13.1.0.1|");
}

// The program's start: the main window runs modally, initialised and searching, and the start ends
// when it ends.
TEST_F(WindowCommands, StartUpRunsTheMainWindowModally) {
    bool searching = false;
    ui::SetModalHook([&](ui::Dialog& d) {
        opened.push_back({d.Template().id, d.GetWindowText(), {}});
        if (auto* main = dynamic_cast<CTavlinDlg*>(&d))
            searching = main->DhSearcher() != nullptr && main->MoiSearcher() != nullptr;
        d.SendSysCommand(ui::kScClose);
    });
    CTavlinApp app;
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(OpenedIds(), std::vector<int>{102});
    EXPECT_FALSE(opened[0].title.empty());
    EXPECT_NE(opened[0].title, res::MainTemplate().title) << "initialised: the title is the language's";
    EXPECT_TRUE(searching);
}

// Without sockets the start shows the one message the program has, and no window.
TEST_F(WindowCommands, StartUpWithoutSocketsShowsTheMessage) {
    std::vector<std::string> texts;
    ui::SetModalHook([&](ui::Dialog& d) {
        opened.push_back({d.Template().id, d.GetWindowText(), {}});
        for (const ui::ControlTemplate& c : d.Template().controls)
            if (c.kind == ui::ControlKind::Static)
                texts.push_back(c.text);
        d.EndDialog(ui::kIdOk);
    });
    // The host answers that it has no IPv4 sockets (the real check is a test of its own).
    const net::SocketStartupHook old = net::SetSocketStartupHook([] { return false; });
    CTavlinApp app;
    const bool result = app.InitInstance();
    net::SetSocketStartupHook(old);
    EXPECT_FALSE(result);
    ASSERT_EQ(opened.size(), 1u) << "the message only, no main window";
    EXPECT_NE(opened[0].id, 102);
    // "Windows 套接字初始化失败。" in GBK.
    EXPECT_EQ(texts, std::vector<std::string>{
                         "Windows \xCC\xD7\xBD\xD3\xD7\xD6\xB3\xF5\xCA\xBC\xBB\xAF\xCA\xA7\xB0\xDC\xA1\xA3"});
}

} // namespace
