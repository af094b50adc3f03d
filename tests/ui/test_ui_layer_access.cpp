// What a screen reader and a keyboard user meet in the layer's windows: window roles and names,
// controls named by their labels, open menus in the tree, context menus from the keyboard, arrow
// keys within a group, pasting past an edit's limit, and labels that widen instead of being cut.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/ui/Application.h"
#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBoxDialog.h"
#include "tests/ui/UiLayerFixture.h"

namespace uitest {
namespace {

using Calls = std::vector<std::string>;

// A form: labels before their fields on three lines, then two groups of buttons.
enum : int {
    kUserLabel = 200, // right-aligned, before kUser
    // Labels and fields take interleaved IDs, but the template lists all three labels before any
    // field and puts the group box after the address field, so a label cannot be paired with its
    // field by template order.
    kUser = 201,
    kAddressLabel = 202, // right-aligned, inside a group box, before kAddress
    kAddress = 203,
    kLanguageLabel = 204, // left-aligned, before kLanguage
    kLanguage = 205,
    kLoneEdit = 206, // nothing on its line
    // kOne through kFour form one arrow-key group: the group runs from this kGroup control up to
    // the next control carrying kGroup, which is kFive.
    kOne = 210,      // group start: kOne, kTwo, kHiddenThree, kFour
    kTwo = 211,
    kHiddenThree = 212,
    kFour = 213, // check box
    // kNote follows kFive without kGroup, yet the arrow test expects Right on kFive to leave the
    // focus where it is.
    kFive = 214, // group start, alone
    kNote = 215, // a static after the group, starting none
};

// Coordinates are template units. Each label ends just left of its field and lies within the
// field's height. The user label spans x 40..70 and y 10..18; its field spans x 74..154 and y
// 8..20.
ui::DialogTemplate FormTemplate() {
    using namespace ui::style;
    using ui::ControlKind;
    ui::DialogTemplate tpl;
    tpl.id = 777;
    tpl.cx = 200;
    tpl.cy = 120;
    tpl.fontName = "MS Shell Dlg";
    tpl.pointSize = 8;
    tpl.style = kPopup | kCaption | kSysMenu | kVisible;
    tpl.title = "Form";
    // The address control is built without kBorder, so it does not use this style.
    const std::uint32_t field = kVisible | kTabStop | kBorder;
    const std::uint32_t button = kVisible | kTabStop;
    tpl.controls = {
        {kUserLabel, ControlKind::Static, 40, 10, 30, 8, kVisible | kRightAlign | kGroup, "&User", 0},
        {kAddressLabel, ControlKind::Static, 30, 26, 40, 8, kVisible | kRightAlign | kGroup, "Address", 0},
        {kLanguageLabel, ControlKind::Static, 5, 42, 20, 8, kVisible, "Language", 0},
        {kUser, ControlKind::Edit, 74, 8, 80, 12, field, "", 0},
        {kAddress, ControlKind::IpAddress, 74, 24, 80, 12, kVisible | kTabStop, "", 0},
        {-1, ControlKind::GroupBox, 20, 20, 160, 20, kVisible, "", 0},
        {kLanguage, ControlKind::ComboBox, 74, 40, 60, 60, kVisible | kTabStop | kDropDownList, "", 0},
        {kLoneEdit, ControlKind::Edit, 74, 58, 80, 12, field, "", 0},
        {kOne, ControlKind::PushButton, 10, 80, 30, 14, button | kGroup, "One", 0},
        {kTwo, ControlKind::PushButton, 45, 80, 30, 14, button, "Two", 0},
        {kHiddenThree, ControlKind::PushButton, 80, 80, 30, 14, kTabStop, "Three", 0},
        {kFour, ControlKind::CheckBox, 115, 80, 40, 14, button, "Four", 0},
        {kFive, ControlKind::PushButton, 10, 100, 30, 14, button | kGroup, "Five", 0},
        {kNote, ControlKind::Static, 45, 100, 60, 8, kVisible, "Note", 0},
    };
    return tpl;
}

// Qt returns null when no accessible interface exists for the widget.
QAccessibleInterface* Access(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

QString NameOf(QWidget* widget) {
    QAccessibleInterface* access = Access(widget);
    return access != nullptr ? access->text(QAccessible::Name) : QStringLiteral("<none>");
}

// Adds nothing to UiTest; it only gives these tests their own suite name.
class AccessTest : public UiTest {};

TEST_F(AccessTest, WindowsAreAFrameADialogOrAnAlertNamedByTheirCaptions) {
    RecordingDialog main(SampleTemplate());
    main.Create();
    QAccessibleInterface* frame = Access(ui::WidgetOf(main));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window) << "the program's own window: a frame";
    // The name follows the window's caption and changes when SetWindowText is called.
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral(u"摄像机"));
    main.SetWindowText("IP Brenvik");
    EXPECT_EQ(frame->text(QAccessible::Name), "IP Brenvik");

    // Passing &main as the owner is what makes this window a dialog rather than a frame.
    RecordingDialog owned(SampleTemplate({0}), &main);
    owned.Create();
    EXPECT_EQ(Access(ui::WidgetOf(owned))->role(), QAccessible::Dialog) << "a window it opens: a dialog";

    QAccessible::Role boxRole = QAccessible::NoRole;
    QString boxName;
    // MessageBox runs modally, so the hook reads the box's role and name while it is open. Ending
    // it with OK lets MessageBox return.
    ui::SetModalHook([&](ui::Dialog& box) {
        boxRole = Access(ui::WidgetOf(box))->role();
        boxName = Access(ui::WidgetOf(box))->text(QAccessible::Name);
        box.EndDialog(ui::kIdOk);
    });
    ui::MessageBox(&main, "Failed.", "Caption");
    EXPECT_EQ(boxRole, QAccessible::AlertMessage);
    EXPECT_EQ(boxName, "Caption");
}

TEST_F(AccessTest, FieldsAreNamedByTheLabelOnTheirLine) {
    RecordingDialog dlg(FormTemplate());
    dlg.Create();
    auto* address = Item<ui::IpAddressWidget>(dlg, kAddress);
    ASSERT_NE(address, nullptr);
    // The '&' of "&User" is dropped from the name.
    EXPECT_EQ(NameOf(ui::ItemWidgetOf(dlg, kUser)), "User") << "the label's '&' marks a mnemonic";
    EXPECT_EQ(NameOf(address), "Address");
    // Every one of the address widget's fields carries the label's name, so a screen reader
    // landing on any field hears it.
    for (int i = 0; i < ui::IpAddressWidget::kFields; ++i)
        EXPECT_EQ(NameOf(address->Field(i)), "Address") << "field " << i;
    EXPECT_EQ(Access(address)->role(), QAccessible::Grouping)
        << "one group of four fields, not a window frame";
    EXPECT_EQ(Item<QLabel>(dlg, kLanguageLabel)->buddy(), ui::ItemWidgetOf(dlg, kLanguage))
        << "the label relation a screen reader follows for a combo box";
    EXPECT_EQ(NameOf(ui::ItemWidgetOf(dlg, kLanguage)), "Language");
    EXPECT_EQ(NameOf(ui::ItemWidgetOf(dlg, kLoneEdit)), "") << "no label on its line";

    // A new text of the label (another language) renames the field.
    dlg.SetDlgItemText(kUserLabel, "Benutzername");
    EXPECT_EQ(NameOf(ui::ItemWidgetOf(dlg, kUser)), "Benutzername");
    dlg.SetDlgItemText(kAddressLabel, "IP-Adressen");
    EXPECT_EQ(NameOf(address->Field(3)), "IP-Adressen");
}

TEST_F(AccessTest, RightAlignedLabelsWidenToTheLeftIntoFreeSpace) {
    RecordingDialog dlg(FormTemplate());
    dlg.Create();
    auto* user = Item<QLabel>(dlg, kUserLabel);
    auto* address = Item<QLabel>(dlg, kAddressLabel);
    const QRect userBox = user->geometry();
    const QRect addressBox = address->geometry();
    // Pixel width the label's current text needs in its own font.
    const auto needed = [](const QLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text());
    };

    dlg.SetDlgItemText(kUserLabel, "Benutzername");
    EXPECT_GT(needed(user), userBox.width()) << "the text does not fit its template box";
    EXPECT_EQ(user->geometry().right(), userBox.right()) << "it stays against its field";
    EXPECT_GE(user->geometry().width(), needed(user)) << "and shows whole";

    // The window's edge, and a group box around the label, bound it.
    dlg.SetDlgItemText(kUserLabel, std::string(200, 'W'));
    EXPECT_EQ(user->geometry().left(), 0);
    EXPECT_EQ(user->geometry().right(), userBox.right());
    dlg.SetDlgItemText(kAddressLabel, std::string(200, 'W'));
    const auto* group = ui::WidgetOf(dlg)->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    // The label grew to the left but stops short of the group box's left edge.
    EXPECT_LT(address->geometry().left(), addressBox.left());
    EXPECT_GT(address->geometry().left(), group->geometry().left()) << "kept inside its group box";
    EXPECT_EQ(address->geometry().right(), addressBox.right());

    // With a text that fits, the label returns to its template box.
    dlg.SetDlgItemText(kUserLabel, "Id");
    EXPECT_EQ(user->geometry(), userBox);
}

TEST_F(AccessTest, ArrowKeysMoveThroughTheControlsOfAGroup) {
    RecordingDialog dlg(FormTemplate());
    dlg.Create();
    QWidget* window = ui::WidgetOf(dlg);
    // Key clicks and focus checks need an active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    dlg.ShowItem(kHiddenThree, false);
    const auto focusOn = [&](int id) { return FocusTarget(dlg, id)->hasFocus(); };
    FocusTarget(dlg, kOne)->setFocus();

    const struct {
        Qt::Key key;
        int to;
    } steps[] = {
        {Qt::Key_Right, kTwo}, {Qt::Key_Down, kFour}, // the hidden button is passed over
        {Qt::Key_Right, kOne},                        // round within the group, not on to the next group
        {Qt::Key_Left, kFour},                        // and back round
        {Qt::Key_Up, kTwo},                           //
        {Qt::Key_Left, kOne},                         //
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_TRUE(focusOn(step.to)) << "key " << step.key << " should reach " << step.to;
    }
    EXPECT_TRUE(dlg.calls.size() == 1) << "arrows click nothing";

    // A button alone in its group keeps the focus; in an edit the arrows move the cursor.
    FocusTarget(dlg, kFive)->setFocus();
    QTest::keyClick(FocusTarget(dlg, kFive), Qt::Key_Right);
    EXPECT_TRUE(focusOn(kFive));
    auto* user = Item<QLineEdit>(dlg, kUser);
    user->setFocus();
    // setText leaves the cursor at the end, position 2, so Left moves it to 1 and the focus stays
    // in the edit.
    user->setText("ab");
    QTest::keyClick(user, Qt::Key_Left);
    EXPECT_TRUE(focusOn(kUser));
    EXPECT_EQ(user->cursorPosition(), 1);
}

TEST_F(AccessTest, PastingPastTheLimitKeepsWhatFits) {
    RecordingDialog dlg(FormTemplate());
    dlg.Create();
    // The limit is counted in bytes of the text GetDlgItemText returns, not in characters: the
    // cases below fit two-byte and four-byte characters whole.
    dlg.LimitText(kUser, 8);
    auto* edit = Item<QLineEdit>(dlg, kUser);
    const auto paste = [&](const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keySequence(edit, QKeySequence::Paste);
    };
    const struct {
        const char* before;
        int cursor;
        QString pasted;
        const char* after;
    } cases[] = {
        {"", 0, QStringLiteral("administrator"), "administ"},
        {"ab", 1, QStringLiteral("0123456789"), "a012345b"},            // cut where the paste ends
        {"abcd", 4, QStringLiteral(u"中文字"), "abcd\xD6\xD0\xCE\xC4"}, // whole two-byte characters
        {"abcdefgh", 8, QStringLiteral("x"), "abcdefgh"},               // full: nothing more
        {"", 0, QStringLiteral(u"a\U0001F600bcdefgh"),
         "a\x94\x39\xFC\x36"
         "bcd"}, // four bytes
    };
    for (const auto& c : cases) {
        // The before texts are plain ASCII, so Latin-1 decoding is exact.
        edit->setText(QString::fromLatin1(c.before));
        edit->setCursorPosition(c.cursor);
        paste(c.pasted);
        EXPECT_EQ(dlg.GetDlgItemText(kUser), c.after) << c.before << " + " << c.pasted.toStdString();
    }

    // A text the program set past the limit stands; the user may shorten it but not lengthen it.
    dlg.SetDlgItemText(kUser, "0123456789");
    EXPECT_EQ(dlg.GetDlgItemText(kUser), "0123456789");
    edit->setCursorPosition(10);
    // Typing at the end of the over-long text is refused, but Backspace still removes a character.
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(dlg.GetDlgItemText(kUser), "0123456789");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(dlg.GetDlgItemText(kUser), "012345678");
}

// The Menu key: the platform turns it into a context-menu request from the keyboard.
void MenuKey(QWidget* target) {
    // A keyboard-reason context-menu event at the widget's (1, 1) is delivered directly, without a
    // key press.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), target->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(target, &request);
}

// Unlike MenuKey, this goes through key handling, which must turn Shift+F10 into the context-menu
// request.
void ShiftF10(QWidget* target) {
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
}

// The list of the sample dialog with three rows, the second selected.
class KeyboardMenuTest : public AccessTest {
  protected:
    void SetUp() override {
        dlg.Create();
        // The appended entry is the last item of the window menu, which is what the popup hook
        // records.
        dlg.AppendSystemMenuItem(0x0010, "About");
        ui::ListView list = dlg.List(kList);
        list.SetStyle(ui::ListView::kReport);
        list.InsertColumn(0, "Name", 60);
        for (const char* row : {"one", "two", "three"})
            list.InsertItem(list.GetItemCount(), row);
        list.SetItemSelected(1, true);
        // The list's handler places its menu wherever GetCursorPos reports, so the row-position
        // checks depend on what that returns for a keyboard request.
        dlg.OnRClick(kList, [this] {
            int x = 0;
            int y = 0;
            ui::GetCursorPos(x, y);
            dlg.TrackPopupMenu(ui::PopupMenu({{32777, "Open", true}}), x, y);
        });
        // The hook records the last item's text and the position, and returns 0, so no command
        // runs and no real menu shows.
        ui::SetPopupMenuHook([this](const std::vector<ui::MenuItem>& items, int x, int y) {
            opened.push_back(items.back().text);
            at.push_back(QPoint(x, y));
            return 0;
        });
        QWidget* window = ui::WidgetOf(dlg);
        window->activateWindow();
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Constructed before SetUp runs, which only creates and fills it.
    RecordingDialog dlg{SampleTemplate()};
    std::vector<std::string> opened;
    std::vector<QPoint> at;
};

TEST_F(KeyboardMenuTest, OnTheListTheMenuOpensOnTheSelectedRow) {
    auto* list = Item<QAbstractItemView>(dlg, kList);
    ASSERT_NE(list, nullptr);
    list->setFocus();
    // Row 1's rectangle is in viewport coordinates and is mapped to screen coordinates for
    // comparison with the hook's position.
    const QRect row = list->visualRect(list->model()->index(1, 0));
    const QRect rowOnScreen(list->viewport()->mapToGlobal(row.topLeft()), row.size());
    for (const auto& press : {&MenuKey, &ShiftF10}) {
        opened.clear();
        at.clear();
        press(list);
        ProcessEvents();
        ASSERT_EQ(opened, (std::vector<std::string>{"Open"})) << "the list's own menu, once";
        // The one-pixel extension at the bottom also accepts a point on the line just below the
        // row.
        EXPECT_TRUE(rowOnScreen.adjusted(0, 0, 0, 1).contains(at[0]))
            << "at " << at[0].x() << "," << at[0].y();
    }

    // With no row selected it opens at the top of the list.
    dlg.List(kList).SetItemSelected(1, false);
    opened.clear();
    at.clear();
    ShiftF10(list);
    ASSERT_EQ(opened.size(), 1u);
    // With no selection the menu's position is the viewport's origin, not the list frame's.
    EXPECT_EQ(at[0], list->viewport()->mapToGlobal(QPoint(0, 0)));
}

TEST_F(KeyboardMenuTest, ElsewhereTheWindowMenuOpensAtTheWindowsCorner) {
    QWidget* window = ui::WidgetOf(dlg);
    // None of these controls has its own menu, so both presses open the window menu, whose last
    // entry is "About", at the window's top-left corner.
    for (const int id : {kGo, kCombo, kCheck}) {
        for (const auto& press : {&MenuKey, &ShiftF10}) {
            opened.clear();
            at.clear();
            FocusTarget(dlg, id)->setFocus();
            press(FocusTarget(dlg, id));
            ProcessEvents();
            ASSERT_EQ(opened, (std::vector<std::string>{"About"})) << "control " << id;
            EXPECT_EQ(at[0], window->mapToGlobal(QPoint(0, 0)));
        }
    }
}

TEST_F(AccessTest, AnOpenMenuIsInItsWindowsTreeWithItsFirstItemHighlightedFromTheKeyboard) {
    RecordingDialog dlg(SampleTemplate());
    dlg.Create();
    QAccessibleInterface* window = Access(ui::WidgetOf(dlg));
    // The number of children before the menu opens; the menu must appear at this index.
    const int controls = window->childCount();
    QStringList items;
    QString highlighted;
    int whileOpen = 0;
    // Showing the real menu blocks the key click in the menu's own event loop. This timer fires
    // inside that loop, inspects the tree, then closes the menu so the key click returns.
    QTimer::singleShot(50, [&] {
        whileOpen = window->childCount();
        QAccessibleInterface* menu = window->child(controls);
        if (menu != nullptr && menu->role() == QAccessible::PopupMenu) {
            EXPECT_EQ(window->indexOfChild(menu), controls);
            for (int i = 0; i < menu->childCount(); ++i)
                items << menu->child(i)->text(QAccessible::Name);
        }
        if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            highlighted = open->activeAction() != nullptr ? open->activeAction()->text() : QString();
            open->close();
        }
    });
    // With the hook cleared the test expects a real popup, found below through
    // QApplication::activePopupWidget.
    ui::SetPopupMenuHook({});
    QWidget* list = ui::ItemWidgetOf(dlg, kList);
    dlg.OnRClick(kList, [&] {
        // The middle entry has ID 0 and no text, and appears in the tree as a child with an empty
        // name.
        dlg.TrackPopupMenu(ui::PopupMenu({{32777, "Open", true}, {0, "", true}, {32778, "Close", true}}), 0,
                           0);
    });
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    // Checked after the key click returns, with the values the timer captured while the menu was
    // open.
    EXPECT_EQ(whileOpen, controls + 1);
    EXPECT_EQ(items, (QStringList{"Open", "", "Close"}));
    EXPECT_EQ(highlighted, "Open") << "a keyboard user starts on the first item";
    EXPECT_EQ(window->childCount(), controls) << "gone once closed";
}

} // namespace
} // namespace uitest
