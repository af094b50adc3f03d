// The network-setting and basic-information dialogs, driven with real input events on the real
// widgets (offscreen), against an owner that records what OK hands it.
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "config/BaseParamDlg.h"
#include "config/NetCfgDlg.h"
#include "platform/ui/QtAccess.h"
#include "res/ResourceIds.h"
#include "tests/support/UiTestEnv.h"

namespace {

// Drives the network-setting dialog (CNetCfgDlg) and the basic-information dialog (CBaseParamDlg)
// modally: a modal hook fires once the dialog is up and runs a script that reads the controls,
// acts through QTest key and mouse events, and ends the dialog itself. RecordingOwner keeps, in
// call order, every record and row that ApplyNetworkSettings receives, so after DoModal returns a
// test checks what OK handed over. An empty records vector is how a test shows that a way of
// leaving applied nothing. TearDown clears the hook, whose lambda refers to a dialog and script
// that live only inside Run.
struct RecordingOwner final : NetCfgOwner {
    virtual ~RecordingOwner() = default;
    void ApplyNetworkSettings(CameraInfo record, int row) override {
        records.push_back(record);
        rows.push_back(row);
    }
    std::vector<CameraInfo> records;
    std::vector<int> rows;
};

class NetCfgDialogTest : public ::testing::Test {
  protected:
    // The hook set in Run captures the stack dialog and the script by reference; clearing it keeps
    // any later dialog from calling into objects that are gone.
    void TearDown() override { ui::SetModalHook({}); }

    // Fills the dialog as the main window does for a camera, runs it modally and lets script act as
    // the user. Returns the modal result.
    int Run(const std::function<void(CNetCfgDlg&)>& script, int dhcp = 0, int language = 0) {
        // Run fills only the network fields, the port, the row and the language; user and password
        // are never set, so what the dialog shows for them comes from the dialog itself.
        CNetCfgDlg dlg(&owner, nullptr);
        dlg.m_bDhcp = dhcp;
        std::snprintf(dlg.m_szIp, sizeof dlg.m_szIp, "10.0.0.5");
        std::snprintf(dlg.m_szMask, sizeof dlg.m_szMask, "255.255.255.0");
        std::snprintf(dlg.m_szGateway, sizeof dlg.m_szGateway, "10.0.0.1");
        std::snprintf(dlg.m_szDns, sizeof dlg.m_szDns, "not an address");
        dlg.m_strPort = "80";
        // The row is passed through unchanged to ApplyNetworkSettings, which the edit test checks
        // as 4.
        dlg.m_nRow = 4;
        dlg.m_nLanguage = language;
        ui::SetModalHook([&](ui::Dialog& d) {
            // The hook sees every dialog that goes modal; only the one built here runs the script.
            if (&d == &dlg)
                script(dlg);
        });
        return dlg.DoModal();
    }
    QWidget* W(CNetCfgDlg& d, int id) { return ui::ItemWidgetOf(d, id); }
    // Clears through real key events (select all, Delete) before typing, so the field ends holding
    // exactly text; an empty text leaves it blank. A failing ASSERT here returns from Type only,
    // not from the test.
    void Type(CNetCfgDlg& d, int id, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(W(d, id));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void Click(CNetCfgDlg& d, int id) { QTest::mouseClick(W(d, id), Qt::LeftButton); }

    RecordingOwner owner;
};

// Leaves with Cancel, so the empty records at the end also show that merely opening and reading
// applies nothing.
TEST_F(NetCfgDialogTest, OpensWithTheCamerasSettingsAndFixedCredentials) {
    Run([&](CNetCfgDlg& d) {
        EXPECT_EQ(d.IpAddress(res::kIdcIpAddress).GetFields(), (std::array<int, 4>{10, 0, 0, 5}));
        EXPECT_EQ(d.IpAddress(res::kIdcMask).GetFields(), (std::array<int, 4>{255, 255, 255, 0}));
        EXPECT_EQ(d.IpAddress(res::kIdcDns).GetFields(), (std::array<int, 4>{255, 255, 255, 255}))
            << "a text that is not an address shows as 255.255.255.255";
        EXPECT_EQ(d.GetDlgItemText(res::kIdcHttpPort), "80");
        EXPECT_EQ(d.GetDlgItemText(res::kIdcUser), "admin");
        EXPECT_EQ(d.GetDlgItemText(res::kIdcPassword), "");
        EXPECT_EQ(d.GetCheck(res::kIdcDhcp), 0);
        EXPECT_TRUE(d.IsItemEnabled(res::kIdcIpAddress));
        EXPECT_EQ(d.GetDlgItemText(res::kIdcLabelDns), "DNS ");
        EXPECT_EQ(d.GetWindowText(), "Network Setting");
        d.EndDialog(ui::kIdCancel);
    });
    EXPECT_TRUE(owner.records.empty());
}

TEST_F(NetCfgDialogTest, TextsPerLanguage) {
    const struct {
        int language;
        const char* dhcp;
        const char* title;
    } cases[] = {
        {3, "Automatische IP-Einstellungen erhalten", "Netzwerkkonfiguration"},
        {4, "DHCP", "Ustawienia sieci"},
        {1, "\xD7\xD4\x84\xD3\xAB\x40\xC8\xA1 IP \xD4\x4F\xB6\xA8", "\xBE\x57\xBD\x6A\xD4\x4F\xB6\xA8"},
        {7, "\xD7\xD4\xB6\xAF\xBB\xF1\xC8\xA1 IP \xC9\xE8\xD6\xC3",
         "\xCD\xF8\xC2\xE7\xC5\xE4\xD6\xC3"}, // template
    };
    // Each case builds a fresh dialog with DHCP off and the given language, and checks the DHCP
    // box text and the title.
    for (const auto& c : cases)
        Run(
            [&](CNetCfgDlg& d) {
                EXPECT_EQ(d.GetDlgItemText(res::kIdcDhcp), c.dhcp) << c.language;
                EXPECT_EQ(d.GetWindowText(), c.title) << c.language;
                d.EndDialog(ui::kIdCancel);
            },
            0, c.language);
}

// A screen reader reads each field by the label before it, in the dialog's language; and no label
// is cut by our wider fonts (German "Benutzername" lost its first letter).
TEST_F(NetCfgDialogTest, FieldsAreNamedByTheirLabelsAndLabelsShowWhole) {
    const struct {
        int field;
        int label;
        const char* english;
        const char* german;
    } fields[] = {
        {res::kIdcIpAddress, res::kIdcLabelIp, "IP Addr", "IP-Adressen"},
        {res::kIdcMask, res::kIdcLabelMask, "Submask", "Subnet Mask"},
        {res::kIdcGateway, res::kIdcLabelGateway, "Gateway", "Tor"},
        {res::kIdcDns, res::kIdcLabelDns, "DNS ", "DNS Server"},
        {res::kIdcHttpPort, res::kIdcLabelPort, "Http Port", "Http Port"},
        {res::kIdcUser, res::kIdcLabelUser, "User", "Benutzername"},
        {res::kIdcPassword, res::kIdcLabelPassword, "Password", "Passwort"},
    };
    // 0 and 3 are the languages whose names fill the english and german columns of the table
    // above.
    for (const int language : {0, 3})
        Run(
            [&](CNetCfgDlg& d) {
                for (const auto& f : fields) {
                    const char* name = language == 0 ? f.english : f.german;
                    // The address controls take the keyboard in their first field.
                    QWidget* field = W(d, f.field);
                    if (auto* first = field->findChild<QLineEdit*>())
                        field = first;
                    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
                    ASSERT_NE(access, nullptr);
                    EXPECT_EQ(access->text(QAccessible::Name), QString::fromLatin1(name)) << f.field;
                    const auto* label = qobject_cast<QLabel*>(W(d, f.label));
                    ASSERT_NE(label, nullptr);
                    // A label whose content area is at least as wide as its text's advance shows
                    // the text without clipping.
                    EXPECT_GE(label->contentsRect().width(),
                              label->fontMetrics().horizontalAdvance(label->text()))
                        << name << " shows whole";
                    // The field's origin is mapped into the label's window so both sides of the
                    // comparison are in window coordinates.
                    EXPECT_LT(label->geometry().right(), field->mapTo(label->window(), QPoint(0, 0)).x())
                        << name << " stays before its field";
                }
                d.EndDialog(ui::kIdCancel);
            },
            0, language);
}

// Arrow keys move between OK and Cancel (one group with the fields above them), and Enter on the
// button the arrows reached clicks it.
TEST_F(NetCfgDialogTest, ArrowKeysMoveBetweenOkAndCancel) {
    // Focus calls only take effect in the active window, so the script waits for it first. Right
    // then Left must land back on OK before Return is pressed.
    const int result = Run([&](CNetCfgDlg& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(ui::WidgetOf(d)));
        W(d, res::kIdcNetOk)->setFocus();
        QTest::keyClick(W(d, res::kIdcNetOk), Qt::Key_Right);
        EXPECT_TRUE(W(d, res::kIdcNetCancel)->hasFocus());
        QTest::keyClick(W(d, res::kIdcNetCancel), Qt::Key_Left);
        ASSERT_TRUE(W(d, res::kIdcNetOk)->hasFocus());
        QTest::keyClick(W(d, res::kIdcNetOk), Qt::Key_Return);
    });
    // OK applied through the owner, yet the modal result is kIdCancel, so tests judge OK by
    // records and not by the result.
    EXPECT_EQ(owner.records.size(), 1u) << "OK applied";
    EXPECT_EQ(result, ui::kIdCancel);
}

TEST_F(NetCfgDialogTest, DhcpBoxDisablesTheAddresses) {
    // The trailing 1 opens the dialog with DHCP ticked; two clicks toggle it off and back on.
    Run(
        [&](CNetCfgDlg& d) {
            EXPECT_EQ(d.GetCheck(res::kIdcDhcp), 1);
            for (int id : {res::kIdcIpAddress, res::kIdcMask, res::kIdcGateway, res::kIdcDns})
                EXPECT_FALSE(d.IsItemEnabled(id));
            Click(d, res::kIdcDhcp);
            for (int id : {res::kIdcIpAddress, res::kIdcMask, res::kIdcGateway, res::kIdcDns})
                EXPECT_TRUE(d.IsItemEnabled(id));
            EXPECT_TRUE(d.IsItemEnabled(res::kIdcHttpPort));
            Click(d, res::kIdcDhcp);
            EXPECT_FALSE(d.IsItemEnabled(res::kIdcGateway));
            Click(d, res::kIdcNetOk); // OK with the box ticked still sends the shown addresses
        },
        1);
    ASSERT_EQ(owner.records.size(), 1u);
    EXPECT_EQ(owner.records[0].bDhcp, 1);
    EXPECT_EQ(FieldText(owner.records[0].szIp), "10.0.0.5");
}

TEST_F(NetCfgDialogTest, OkHandsTheEditedRecordToTheOwner) {
    Run([&](CNetCfgDlg& d) {
        d.IpAddress(res::kIdcIpAddress).SetFieldText(3, "77");
        d.IpAddress(res::kIdcGateway).SetFieldText(3, "");
        Type(d, res::kIdcHttpPort, "70000");
        Type(d, res::kIdcUser, "operator");
        Type(d, res::kIdcPassword, "pw");
        Click(d, res::kIdcNetOk);
    });
    ASSERT_EQ(owner.records.size(), 1u);
    const CameraInfo& r = owner.records[0];
    EXPECT_EQ(owner.rows[0], 4);
    EXPECT_EQ(FieldText(r.szIp), "10.0.0.77");
    EXPECT_EQ(FieldText(r.szGateway), "10.0.0.0") << "a blank field reads 0";
    EXPECT_EQ(FieldText(r.szDns), "255.255.255.255");
    // 70000 - 65536 = 4464, the value left in 16 bits.
    EXPECT_EQ(HttpPort(r), 4464) << "70000 keeps its low 16 bits";
    EXPECT_EQ(FieldText(r.szUser), "operator");
    EXPECT_EQ(FieldText(r.szPassword), "pw");
    EXPECT_EQ(r.bDhcp, 0);
    EXPECT_EQ(FieldText(r.szName), "") << "fields the dialog does not edit stay zero";
}

TEST_F(NetCfgDialogTest, BlankFieldsAndEmptyPortGiveZero) {
    Run([&](CNetCfgDlg& d) {
        for (int f = 0; f < 4; ++f)
            d.IpAddress(res::kIdcIpAddress).SetFieldText(f, "");
        Type(d, res::kIdcHttpPort, "");
        Click(d, res::kIdcNetOk);
    });
    ASSERT_EQ(owner.records.size(), 1u);
    EXPECT_EQ(FieldText(owner.records[0].szIp), "0.0.0.0");
    EXPECT_EQ(HttpPort(owner.records[0]), 0);
}

TEST_F(NetCfgDialogTest, CredentialsNeverOverrunTheirFields) {
    Run([&](CNetCfgDlg& d) {
        // 40 characters are typed; only 31 reach the record and the 32nd byte stays the
        // terminator.
        Type(d, res::kIdcUser, QString(40, 'u'));
        Type(d, res::kIdcPassword, QString(40, 'p'));
        Click(d, res::kIdcNetOk);
    });
    ASSERT_EQ(owner.records.size(), 1u);
    EXPECT_EQ(FieldText(owner.records[0].szUser), std::string(31, 'u'));
    EXPECT_EQ(FieldText(owner.records[0].szPassword), std::string(31, 'p'));
    EXPECT_EQ(owner.records[0].szUser[31], 0);
}

TEST_F(NetCfgDialogTest, CancelEscapeEnterAndCloseBoxApplyNothing) {
    // Cancel, Escape, Enter inside the user edit and the close command; each run first types a new
    // port, so an apply would show a record.
    const std::function<void(CNetCfgDlg&)> ways[] = {
        [&](CNetCfgDlg& d) { Click(d, res::kIdcNetCancel); },
        [&](CNetCfgDlg& d) { QTest::keyClick(ui::WidgetOf(d), Qt::Key_Escape); },
        [&](CNetCfgDlg& d) { QTest::keyClick(W(d, res::kIdcUser), Qt::Key_Return); },
        [&](CNetCfgDlg& d) { d.SendSysCommand(ui::kScClose); },
    };
    for (const auto& way : ways) {
        Run([&](CNetCfgDlg& d) {
            Type(d, res::kIdcHttpPort, "81");
            way(d);
        });
    }
    EXPECT_TRUE(owner.records.empty());
}

// Enter on a focused push button clicks that button: OK applies, Cancel does not.
TEST_F(NetCfgDialogTest, EnterOnAFocusedButtonClicksIt) {
    const struct {
        int button;
        std::size_t applied;
    } cases[] = {{res::kIdcNetOk, 1}, {res::kIdcNetCancel, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared per case because the fixture's owner outlives each Run.
        owner.records.clear();
        Run([&](CNetCfgDlg& d) {
            Type(d, res::kIdcHttpPort, "81");
            W(d, c.button)->setFocus();
            // setFocus may not hold at once, so the test waits until the button really has focus
            // before pressing Return.
            ASSERT_TRUE(testenv::WaitUntil([&] { return W(d, c.button)->hasFocus(); }));
            QTest::keyClick(W(d, c.button), Qt::Key_Return);
        });
        ASSERT_EQ(owner.records.size(), c.applied);
        if (c.applied) {
            EXPECT_EQ(HttpPort(owner.records[0]), 81);
        }
    }
}

// No owner is needed here; the fixture only clears the modal hook afterwards.
class BaseParamDialogTest : public ::testing::Test {
  protected:
    void TearDown() override { ui::SetModalHook({}); }
};

TEST_F(BaseParamDialogTest, ShowsVersionsInEachLanguage) {
    const struct {
        int language;
        const char* label;
        const char* ok;
        const char* title;
    } cases[] = {
        {0, "System Version", "OK", "Basic Infomation"},
        {2, "\xCF\xB5\xCD\xB3\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE", "\xC8\xB7\xB6\xA8",
         "\xBB\xF9\xB1\xBE\xCA\xF4\xD0\xD4"},
        {3, "Systemversion", "OK", "Grundlegende Eigenschaften"},
        {4, "Wersja systemu", "OK", "Informacje"},
    };
    for (const auto& c : cases) {
        // A new dialog per case, with fixed version strings that must show unchanged in every
        // language.
        CBaseParamDlg dlg(nullptr);
        std::snprintf(dlg.m_szSysVersion, sizeof dlg.m_szSysVersion, "67.1.61.0");
        std::snprintf(dlg.m_szAppVersion, sizeof dlg.m_szAppVersion, "2.200.0.3");
        dlg.m_nLanguage = c.language;
        bool shown = false;
        // The hook does not filter by dialog, since this is the only one shown in the loop.
        ui::SetModalHook([&](ui::Dialog& d) {
            shown = true;
            EXPECT_EQ(d.GetDlgItemText(res::kIdcSysVersion), "67.1.61.0");
            EXPECT_EQ(d.GetDlgItemText(res::kIdcAppVersion), "2.200.0.3");
            EXPECT_EQ(d.GetDlgItemText(res::kIdcSysVersionLabel), c.label);
            EXPECT_EQ(d.GetDlgItemText(res::kIdcBaseOk), c.ok);
            EXPECT_EQ(d.GetWindowText(), c.title);
            QTest::mouseClick(ui::ItemWidgetOf(d, res::kIdcBaseOk), Qt::LeftButton);
        });
        // Clicking OK still makes DoModal return kIdCancel.
        EXPECT_EQ(dlg.DoModal(), ui::kIdCancel) << "OK posts a close request";
        EXPECT_TRUE(shown);
    }
}

} // namespace
