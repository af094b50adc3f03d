// The main window under the offscreen platform, driven through the same layer the program uses.
// The searchers are real: these tests run inside a private network namespace with only loopback, so
// they open no slot and send nothing anywhere.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/TavlinDlg.h"
#include "platform/host/CodePage.h"
#include "platform/ui/QtAccess.h"
#include "res/ResourceIds.h"
#include "search/DhSearcher.h"
#include "search/MoiSearcher.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/UiTestEnv.h"
#include "tools/lab/NamespaceGuard.h"

namespace {

// Runs the main window (CTavlinDlg) over a temporary folder that serves as its settings folder,
// feeding camera replies through AddCamera as a receiver thread would and checking the list, texts
// per language, sys.ini handling, menus, accessibility and the opening of a camera's page. Replies
// are only queued by AddCamera; rows appear once the UI thread takes the waiting records, so Reply
// waits until WaitingCount is zero. Camera builds such a reply from a zeroed CameraInfo with the
// given address, mask, port and system version and a fixed name and P2P id. SetUp demands the
// private network namespace before any window starts its searchers, and TearDown clears the modal
// and popup-menu hooks.
CameraInfo Camera(const char* ip, const char* mask, std::uint16_t port,
                  const char* sysVersion = "67.1.61.0") {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, ip);
    SetFieldText(info.szMask, mask);
    SetFieldText(info.szName, "Cam");
    SetFieldText(info.szP2pId, "P2P-1");
    SetFieldText(info.szSysVersion, sysVersion);
    SetHttpPort(info, port);
    return info;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window starts real searchers: never in the machine's own network namespace.
        lab::NamespaceGuard::Require();
    }
    void TearDown() override {
        ui::SetModalHook({});
        ui::SetPopupMenuHook({});
    }

    // Create is checked with EXPECT so a failing test still gets the window back and reports
    // further.
    std::unique_ptr<CTavlinDlg> Open() {
        auto dlg = std::make_unique<CTavlinDlg>(dir.Path());
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    std::string Row(CTavlinDlg& dlg, int row, int col) {
        return dlg.List(res::kIdcCameraList).GetItemText(row, col);
    }
    int Rows(CTavlinDlg& dlg) { return dlg.List(res::kIdcCameraList).GetItemCount(); }
    // Hands a reply over as a receiver does and waits until the UI thread has taken it.
    void Reply(CTavlinDlg& dlg, const CameraInfo& info, int slot = 0,
               CameraProtocol protocol = CameraProtocol::Dh) {
        // A reply that is dropped as a duplicate also leaves the waiting count at zero, so the
        // wait ends either way; its result is not checked.
        dlg.AddCamera(info, slot, protocol);
        testenv::WaitUntil([&] { return dlg.Cameras()->WaitingCount() == 0; });
    }

    testenv::TempDir dir;
};

TEST_F(MainWindowTest, OpensInEnglishWithoutSysIni) {
    auto dlg = Open();
    EXPECT_EQ(dlg->GetWindowText(), "IP Brenvik");
    ui::ListView list = dlg->List(res::kIdcCameraList);
    ASSERT_EQ(list.GetColumnCount(), 4);
    const struct {
        int width;
        const char* header;
    } columns[] = {{60, "Device"}, {120, "Name"}, {200, "IP Address"}, {200, "P2P-ID"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetColumnWidth(i), columns[i].width);
        EXPECT_EQ(list.GetColumnText(i), columns[i].header);
    }
    EXPECT_EQ(list.GetStyle() & ui::ListView::kViewMask, ui::ListView::kReport);
    // With the single-selection bit clear, the double-click tests can select two rows at once.
    EXPECT_EQ(list.GetStyle() & ui::ListView::kSingleSel, 0u) << "several rows can be selected";
    EXPECT_EQ(list.GetExtendedStyle() & ui::ListView::kFullRowSelect, ui::ListView::kFullRowSelect);
    EXPECT_EQ(list.GetItemCount(), 0);
    // Sizes come from dialog units: the list spans 337 of the window's 351 units and 144 of its 195.
    const QWidget* window = ui::WidgetOf(*dlg);
    const QWidget* listWidget = ui::ItemWidgetOf(*dlg, res::kIdcCameraList);
    // The list is 337 of 351 dialog units wide, so its pixel width times 351 over the window's
    // pixel width must come within 2 of 337; the height is checked the same way against 144 of
    // 195.
    EXPECT_NEAR(listWidget->width() * 351.0 / window->width(), 337.0, 2.0);
    EXPECT_NEAR(listWidget->height() * 195.0 / window->height(), 144.0, 2.0);
    EXPECT_NEAR(listWidget->x() * 351.0 / window->width(), 7.0, 1.0);

    ui::ComboBox combo = dlg->Combo(res::kIdcLanguageCombo);
    ASSERT_EQ(combo.GetCount(), 5);
    EXPECT_EQ(combo.GetLBText(0), "English");
    EXPECT_EQ(combo.GetLBText(2), "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4");
    EXPECT_EQ(combo.GetLBText(4), "Polski");
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(dlg->GetDlgItemText(res::kIdcLanguageLabel), "Language");
    // Our fonts run wider than the template's: the label still shows its whole word, left of the combo.
    QLabel* label = qobject_cast<QLabel*>(ui::ItemWidgetOf(*dlg, res::kIdcLanguageLabel));
    QWidget* comboWidget = ui::ItemWidgetOf(*dlg, res::kIdcLanguageCombo);
    ASSERT_TRUE(label && comboWidget);
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_LT(label->geometry().right(), comboWidget->geometry().left());
    EXPECT_EQ(dlg->GetDlgItemText(res::kIdcIpMatch), "IP Match");
    EXPECT_EQ(dlg->GetDlgItemText(res::kIdcRefresh), "Refresh");
    // Refresh exists with its text but starts hidden and disabled.
    EXPECT_FALSE(dlg->IsItemVisible(res::kIdcRefresh));
    EXPECT_FALSE(dlg->IsItemEnabled(res::kIdcRefresh));
    // Without sys.ini the window uses English and creates no file; SettingsPath still names
    // sys.ini in the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("sys.ini"))) << "nothing is written until the user picks";
    EXPECT_EQ(dlg->SettingsPath(), dir.File("sys.ini"));
}

TEST_F(MainWindowTest, StoredLanguageDecidesTheTexts) {
    struct Case {
        const char* stored;
        int language;
        const char* title;
        const char* ipMatch;
    } cases[] = {
        {"3", 3, "IP Kamera-Tools", "Ein Schl\xA8\xB9sselspiel"},
        {"9", 2, "IP \xC9\xE3\xCF\xF1\xBB\xFA\xB9\xA4\xBE\xDF", "\xD2\xBB\xBC\xFC\xC6\xA5\xC5\xE4"},
        {"4", 4, "Wyszukiwarka", "Szukaj"},
    };
    for (const Case& c : cases) {
        const std::string ini = std::string("[SYSTEM]\nLANGUAGE=") + c.stored + "\n";
        testenv::WriteFile(dir.File("sys.ini"), ini);
        auto dlg = Open();
        EXPECT_EQ(dlg->Language(), c.language);
        EXPECT_EQ(dlg->Combo(res::kIdcLanguageCombo).GetCurSel(), c.language);
        EXPECT_EQ(dlg->GetWindowText(), c.title);
        EXPECT_EQ(dlg->GetDlgItemText(res::kIdcIpMatch), c.ipMatch);
        // Opening compares the whole file with what was written, so even a rewrite with the same
        // value would change nothing, but any reformatting would fail.
        EXPECT_EQ(testenv::ReadFile(dir.File("sys.ini")), ini) << "reading never writes back";
    }
}

TEST_F(MainWindowTest, PickingALanguageRelabelsRebuildsAndStores) {
    auto dlg = Open();
    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80)); // no interface has this network
    ASSERT_EQ(Rows(*dlg), 1);
    EXPECT_EQ(Row(*dlg, 0, 2), "Submask not match");

    // A real key press on the real combo, as a user changes the language.
    QComboBox* combo = qobject_cast<QComboBox*>(ui::ItemWidgetOf(*dlg, res::kIdcLanguageCombo));
    ASSERT_NE(combo, nullptr);
    // Three Down presses from English at index 0 move the combo to index 3.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    // Lets the change signal reach the window before the checks.
    testenv::ProcessEvents();
    EXPECT_EQ(dlg->Language(), 3);
    EXPECT_EQ(dlg->GetWindowText(), "IP Kamera-Tools");
    EXPECT_EQ(dlg->List(res::kIdcCameraList).GetColumnText(0), "Modell");
    EXPECT_EQ(dlg->List(res::kIdcCameraList).GetColumnWidth(2), 200);
    // The rebuild empties the list, so the same camera must reply again to show in the new
    // language.
    EXPECT_EQ(Rows(*dlg), 0) << "the list is rebuilt";
    EXPECT_NE(testenv::ReadFile(dir.File("sys.ini")).find("LANGUAGE=3"), std::string::npos);

    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    EXPECT_EQ(Row(*dlg, 0, 2), "Die Teilnetzmaske passt nicht") << "mismatch text in the new language";

    // Destroys the first window before opening a second one on the same folder.
    dlg.reset();
    auto next = Open();
    EXPECT_EQ(next->Language(), 3) << "the next start reads the stored choice";
}

// A program installed in a folder the user may not write: the sys.ini installed with it gives the
// language until the user picks one, which goes to the user's own file and is read from there on.
TEST_F(MainWindowTest, LanguageInstalledBesideAReadOnlyProgram) {
    testenv::WriteFile(dir.File("sys.ini"), "[SYSTEM]\nLANGUAGE=3\n");
    const testenv::ReadOnlyMount installed(dir.Path());
    // Skips where no read-only mount can be made, giving the reason.
    if (installed.Path().empty())
        GTEST_SKIP() << "no read-only folder: " << installed.Why();
    testenv::TempDir config;
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = oldXdg ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const std::string perUser = config.File("tavlin/sys.ini");
    {
        CTavlinDlg first(installed.Path());
        ASSERT_TRUE(first.Create());
        EXPECT_EQ(first.Language(), 3) << "the installed choice";
        EXPECT_EQ(first.SettingsPath(), perUser);
        first.Combo(res::kIdcLanguageCombo).SetCurSel(4);
        // SetCurSel is followed by an explicit call to the handler the combo change runs.
        first.OnLanguageChange();
        EXPECT_EQ(first.GetWindowText(), "Wyszukiwarka");
    }
    EXPECT_EQ(testenv::ReadFile(perUser), "[SYSTEM]\nLANGUAGE=4\n");
    // The installed file keeps LANGUAGE=3; only the per-user file takes the new choice.
    EXPECT_EQ(testenv::ReadFile(dir.File("sys.ini")), "[SYSTEM]\nLANGUAGE=3\n");
    {
        CTavlinDlg next(installed.Path());
        ASSERT_TRUE(next.Create());
        EXPECT_EQ(next.Language(), 4) << "the user's own choice from now on";
    }
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// A sys.ini that is a link (to a file only root may write, say) is neither read nor written through:
// the window starts in English, and a change of language holds for this run only.
TEST_F(MainWindowTest, ASysIniThatIsALinkIsNeitherReadNorWrittenThrough) {
    testenv::TempDir elsewhere;
    const std::string target = elsewhere.File("root-only.ini");
    testenv::WriteFile(target, "[SYSTEM]\nLANGUAGE=3\n");
    // sys.ini is a symbolic link to a file in another folder that holds LANGUAGE=3.
    std::filesystem::create_symlink(target, dir.File("sys.ini"));
    {
        auto dlg = Open();
        EXPECT_EQ(dlg->Language(), 0) << "the default, not the linked file's choice";
        dlg->Combo(res::kIdcLanguageCombo).SetCurSel(4);
        dlg->OnLanguageChange();
        EXPECT_EQ(dlg->GetWindowText(), "Wyszukiwarka");
    }
    // The link's target is untouched and the link is still a link after the change of language.
    EXPECT_EQ(testenv::ReadFile(target), "[SYSTEM]\nLANGUAGE=3\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("sys.ini")));
    EXPECT_EQ(Open()->Language(), 0);
}

TEST_F(MainWindowTest, ListRulesThroughTheHandOver) {
    auto dlg = Open();
    Reply(*dlg, Camera("127.0.0.2", "255.0.0.0", 65535, "67.1.61.0"), 2, CameraProtocol::Dh);
    Reply(*dlg, Camera("127.0.0.2", "255.0.0.0", 81, "1.0.0.0"), 3,
          CameraProtocol::Moi); // same address: dropped
    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80, "67.1.60.0"), 0, CameraProtocol::Dh);
    Reply(*dlg, Camera("10.9.9.10", "255.255.255.0", 80), 1, CameraProtocol::Moi);
    ASSERT_EQ(Rows(*dlg), 3);
    EXPECT_EQ(Row(*dlg, 0, 0), "H");
    EXPECT_EQ(Row(*dlg, 0, 1), "Cam");
    EXPECT_EQ(Row(*dlg, 0, 2), "127.0.0.2:65535") << "loopback network counts; port unsigned";
    EXPECT_EQ(Row(*dlg, 0, 3), "P2P-1");
    EXPECT_EQ(Row(*dlg, 1, 0), "J");
    EXPECT_EQ(Row(*dlg, 2, 0), "AJ");
    const CameraItem* first = dlg->Cameras()->Item(0);
    EXPECT_EQ(first->nSlot, 2);
    EXPECT_EQ(first->eProtocol, CameraProtocol::Dh);
    EXPECT_EQ(first->bSubnetMatch, 1);
    EXPECT_EQ(dlg->Cameras()->Item(1)->bSubnetMatch, 0);
}

TEST_F(MainWindowTest, ACamerasControlCharactersShowVisiblyInItsCells) {
    auto dlg = Open();
    CameraInfo info = Camera("127.0.0.2", "255.0.0.0", 80);
    // Raw name bytes with escape, bell, CR and LF; the cell must show them as \e, \a, \r and \n
    // while the stored record keeps the bytes as sent.
    SetFieldText(info.szName, "\x1B]0;T\x07\xE5\x89\x8D\r\nFAKE");  // UTF-8
    SetFieldText(info.szP2pId, "P\x1B[2J\x81\x36\xA7\x31\xC9\xE3"); // window code page: U+202E, 摄
    Reply(*dlg, info);
    ASSERT_EQ(Rows(*dlg), 1);
    EXPECT_EQ(host::LocalToUtf8(Row(*dlg, 0, 1)), "\\e]0;T\\a\xE5\x89\x8D\\r\\nFAKE");
    EXPECT_EQ(host::LocalToUtf8(Row(*dlg, 0, 3)), "P\\e[2J\\u202e\xE6\x91\x84");
    EXPECT_EQ(FieldText(dlg->Cameras()->Item(0)->info.szName), "\x1B]0;T\x07\xE5\x89\x8D\r\nFAKE")
        << "the record keeps the camera's bytes";
}

TEST_F(MainWindowTest, RepliesWaitingForTheUiThreadAreBoundedAndFirstWins) {
    auto dlg = Open();
    // Many repeats from receiver threads while the UI thread is busy: one waiting record per address.
    std::vector<std::thread> receivers;
    receivers.reserve(4);
    // Four threads send 2000 replies each, cycling through 50 addresses, so 8000 replies name only
    // 50 distinct cameras.
    for (int t = 0; t < 4; ++t)
        receivers.emplace_back([&dlg, t] {
            for (int i = 0; i < 2000; ++i) {
                char ip[16];
                std::snprintf(ip, sizeof ip, "10.7.0.%d", i % 50);
                CameraInfo info = Camera(ip, "255.255.255.0", static_cast<std::uint16_t>(t + 1));
                dlg->AddCamera(info, t, CameraProtocol::Dh);
            }
        });
    for (auto& r : receivers)
        r.join();
    // This thread is the UI thread and runs no events while joining, so all 50 records are still
    // waiting here.
    EXPECT_EQ(dlg->Cameras()->WaitingCount(), 50u);
    testenv::WaitUntil([&] { return dlg->Cameras()->WaitingCount() == 0; });
    EXPECT_EQ(Rows(*dlg), 50);

    // A clear forgets what was waiting: a reply handed over before the clear never shows.
    dlg->AddCamera(Camera("10.8.0.1", "255.255.255.0", 80), 0, CameraProtocol::Dh);
    // The reply sent just before the clear must not surface later; 50 ms of events gives it the
    // chance to.
    dlg->ClearCameraList();
    testenv::ProcessEvents(50);
    EXPECT_EQ(Rows(*dlg), 0);
}

TEST_F(MainWindowTest, TheWindowServesItsLoopWhileAReceiverHoldsTheListLock) {
    auto dlg = Open();
    dlg->AddCamera(Camera("10.7.0.1", "255.255.255.0", 80), 0, CameraProtocol::Dh);
    // A receiver holds the hand-over lock (on a loaded machine one can be preempted holding it). The
    // UI thread must not wait for it; the holder lets go by itself after a while so that a UI thread
    // that does wait shows up as a failure, not a hang.
    std::atomic<bool> releasedByItself{false};
    // held tells this thread the lock is taken; release tells the receiver to let go, and if
    // release never comes it gives up after 3 seconds and records that.
    std::promise<void> held, release;
    std::thread receiver([&] {
        const auto lock = dlg->Cameras()->Model().HoldHandOverLock();
        held.set_value();
        if (release.get_future().wait_for(std::chrono::seconds(3)) == std::future_status::timeout)
            releasedByItself = true;
    });
    held.get_future().wait();
    // If the UI thread blocked on the lock, this would only return after the receiver's 3 s
    // timeout, and releasedByItself would be true.
    testenv::ProcessEvents(100);
    EXPECT_FALSE(releasedByItself) << "the UI thread waited for the receiver";
    // While the lock is held the waiting record is not taken, so no row yet.
    EXPECT_EQ(Rows(*dlg), 0);
    release.set_value();
    receiver.join();
    testenv::WaitUntil([&] { return Rows(*dlg) == 1; });
    EXPECT_EQ(Rows(*dlg), 1) << "the row comes once the lock is free";
}

TEST_F(MainWindowTest, AboutOpensFromTheWindowMenu) {
    auto dlg = Open();
    const ui::PopupMenu& menu = dlg->SystemMenu();
    ASSERT_FALSE(menu.Items().empty());
    // The last system-menu entry is command 16, with a separator (command 0) before it.
    EXPECT_EQ(menu.Items().back().command, 16);
    EXPECT_EQ(menu.Items().back().text, "About Brenvik(&A)...");
    EXPECT_EQ(menu.Items()[menu.Items().size() - 2].command, 0) << "a separator before the entry";

    std::vector<int> opened;
    ui::SetModalHook([&](ui::Dialog& d) {
        opened.push_back(d.Template().id);
        EXPECT_EQ(d.GetWindowText(), "IP Brenvik");
        // No buttons: Escape ends the box, as a user would close it.
        QTest::keyClick(ui::WidgetOf(d), Qt::Key_Escape);
    });
    // 16 and 31 differ only in the low four bits, and both open the same box.
    for (unsigned command : {16u, 16u + 15u})
        dlg->SendSysCommand(command);
    dlg->OnAbout(); // the context menu's entry opens the same box
    // Two system commands plus OnAbout give three openings of template 100.
    EXPECT_EQ(opened, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(std::string(ui::FindImage(res::kIdrMainFrame) ? "icon" : ""), "icon");
}

TEST_F(MainWindowTest, CloseStopsBothSearchersAndEmptiesTheList) {
    auto dlg = Open();
    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    ASSERT_EQ(Rows(*dlg), 1);
    ASSERT_NE(dlg->DhSearcher(), nullptr);
    // Closing through the system command drops both searchers and empties the list.
    dlg->SendSysCommand(ui::kScClose);
    EXPECT_EQ(dlg->DhSearcher(), nullptr);
    EXPECT_EQ(dlg->MoiSearcher(), nullptr);
    EXPECT_EQ(Rows(*dlg), 0);
}

TEST_F(MainWindowTest, EscapeAlsoStopsTheSearchers) {
    auto dlg = Open();
    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    // Escape on the main window ends it the same way as the close command.
    QTest::keyClick(ui::WidgetOf(*dlg), Qt::Key_Escape);
    EXPECT_EQ(dlg->DhSearcher(), nullptr);
    EXPECT_EQ(dlg->MoiSearcher(), nullptr);
    EXPECT_EQ(Rows(*dlg), 0);
}

// The window as a screen reader and a keyboard user meet it: a frame with its title, the language
// box labelled, and the context menu opened from the keyboard on the selected row.
TEST_F(MainWindowTest, ReachableByScreenReaderAndKeyboard) {
    auto dlg = Open();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(ui::WidgetOf(*dlg));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), "IP Brenvik");
    auto* combo = ui::ItemWidgetOf(*dlg, res::kIdcLanguageCombo);
    // The label's buddy is the combo, which is what lets the combo carry the label's text as its
    // name.
    EXPECT_EQ(qobject_cast<QLabel*>(ui::ItemWidgetOf(*dlg, res::kIdcLanguageLabel))->buddy(), combo);
    EXPECT_EQ(combo->accessibleName(), "Language");

    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    Reply(*dlg, Camera("10.9.9.10", "255.255.255.0", 80));
    dlg->List(res::kIdcCameraList).SetItemSelected(1, true);
    std::vector<std::size_t> shown;
    // Records how many entries each popup shows; returning 0 picks no entry.
    ui::SetPopupMenuHook([&](const std::vector<ui::MenuItem>& items, int, int) {
        shown.push_back(items.size());
        return 0;
    });
    QWidget* list = ui::ItemWidgetOf(*dlg, res::kIdcCameraList);
    list->setFocus();
    // Shift+F10 is pressed as a key; the Menu key is sent as a keyboard context-menu event, since
    // QTest has no key for it.
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(list, &menuKey);
    EXPECT_EQ(shown, (std::vector<std::size_t>{5, 5})) << "Shift+F10 and the Menu key, on the selected row";
}

TEST_F(MainWindowTest, ContextMenuEntriesFollowSelectionAndLanguage) {
    auto dlg = Open();
    std::vector<std::vector<ui::MenuItem>> shown;
    ui::SetPopupMenuHook([&](const std::vector<ui::MenuItem>& items, int, int) {
        shown.push_back(items);
        return 0;
    });
    dlg->OnRClickCameraList();
    ASSERT_EQ(shown.size(), 1u);
    // Without a selected row the menu offers three entries.
    ASSERT_EQ(shown[0].size(), 3u) << "no row selected: refresh, clear ARP, about";
    EXPECT_EQ(shown[0][0].command, 32778);
    EXPECT_EQ(shown[0][0].text, "Refresh Camera List");
    EXPECT_EQ(shown[0][1].text, "Clear Arp Buffer");
    EXPECT_EQ(shown[0][2].text, "About Brenvik");

    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    dlg->List(res::kIdcCameraList).SetItemSelected(0, true);
    // The language change empties the list, so the camera replies again and its row is reselected
    // before the second menu.
    dlg->Combo(res::kIdcLanguageCombo).SetCurSel(4);
    dlg->OnLanguageChange();
    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    dlg->List(res::kIdcCameraList).SetItemSelected(0, true);
    dlg->OnRClickCameraList();
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(shown[1].size(), 5u);
    const int commands[] = {32776, 32777, 32778, 32779, 32780};
    const char* polish[] = {"Informacje podstawowe", "Ustawienia sieciowe", "Odswiez liste",
                            "Wyczysc bufor ARP", "O aplikacji"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[1][static_cast<std::size_t>(i)].command, commands[i]);
        EXPECT_EQ(shown[1][static_cast<std::size_t>(i)].text, polish[i]);
    }
}

TEST_F(MainWindowTest, MenuCommandReachesItsHandler) {
    auto dlg = Open();
    Reply(*dlg, Camera("10.9.9.9", "255.255.255.0", 80));
    // Returning kIdmRefresh acts as the user choosing Refresh Camera List from the popup.
    ui::SetPopupMenuHook([](const std::vector<ui::MenuItem>&, int, int) { return res::kIdmRefresh; });
    dlg->OnRClickCameraList();
    EXPECT_EQ(Rows(*dlg), 0) << "Refresh Camera List cleared the list";
}

class OpenerTest : public MainWindowTest {
  protected:
    // Records each run the window starts through the opener and the arguments it passed.
    testenv::RecordingOpener opener;
};

TEST_F(OpenerTest, DoubleClickOpensTheUpperSelectedCamerasPage) {
    const struct {
        const char* ip;
        const char* mask;
        std::uint16_t port;
        const char* url;
    } cases[] = {
        {"127.0.0.5", "255.0.0.0", 80, "http://127.0.0.5:80"},
        {"127.0.0.6", "255.0.0.0", 65535, "http://127.0.0.6:65535"},
        {"10.9.9.9", "255.255.255.0", 8080, "http://10.9.9.9:8080"}, // out of subnet: still opened
    };
    for (const auto& c : cases) {
        const int runs = opener.Runs();
        auto dlg = Open();
        // Three rows with rows 1 and 2 selected: the page opened is row 1's, the upper of the two,
        // whatever order the selection was made in.
        Reply(*dlg, Camera("127.0.0.99", "255.0.0.0", 1)); // row 0, not selected
        Reply(*dlg, Camera(c.ip, c.mask, c.port));
        Reply(*dlg, Camera("127.0.0.98", "255.0.0.0", 2));
        dlg->List(res::kIdcCameraList).SetItemSelected(2, true);
        dlg->List(res::kIdcCameraList).SetItemSelected(1, true);
        dlg->OnDblClkCameraList();
        // The opener runs asynchronously, so the test waits for the run count to rise by exactly
        // one.
        EXPECT_TRUE(testenv::WaitUntil([&] { return opener.Runs() == runs + 1; }));
        EXPECT_EQ(opener.Arguments(), std::vector<std::string>{c.url});
    }
}

TEST_F(OpenerTest, DoubleClickOnAHostileAddressOpensNothing) {
    auto dlg = Open();
    // The address holds a tab and an @; the row still shows, but the double click must open
    // nothing.
    Reply(*dlg, Camera("127.0.0.5\t@x.i", "255.0.0.0", 80));
    ASSERT_EQ(Rows(*dlg), 1);
    EXPECT_EQ(Row(*dlg, 0, 2), "Submask not match") << "no local camera: the blank is not skipped";
    dlg->List(res::kIdcCameraList).SetItemSelected(0, true);
    dlg->OnDblClkCameraList();
    // 200 ms of events leave time for any run to appear before checking that none did.
    testenv::ProcessEvents(200);
    EXPECT_EQ(opener.Runs(), 0);
}

TEST_F(OpenerTest, DoubleClickWithoutSelectionOpensNothing) {
    auto dlg = Open();
    Reply(*dlg, Camera("127.0.0.5", "255.0.0.0", 80));
    // No row is selected, so the double click has no camera to open.
    dlg->OnDblClkCameraList();
    testenv::ProcessEvents(200);
    EXPECT_EQ(opener.Runs(), 0);
}

} // namespace
