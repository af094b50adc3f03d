// The layer's dialogs and controls as built from a template: sizes in dialog units, the font, the
// kinds of control and their styles, texts in the window code page, the list, the combo box and the
// IP-address control, read both through the layer and from the real widgets.
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTableView>
#include <QTest>

#include "tests/ui/UiLayerFixture.h"

namespace uitest {
namespace {

// Fixture giving each test a fresh RecordingDialog built from the sample template. SetUp asserts
// that Create succeeds, so every test body can use the window and its controls at once.
class ControlsTest : public UiTest {
  protected:
    void SetUp() override { ASSERT_TRUE(dlg.Create()); }
    // The dialog is constructed from SampleTemplate() with the fixture, before SetUp creates its
    // window. Tests that need another style build their own RecordingDialog locally.
    RecordingDialog dlg{SampleTemplate()};
};

// Base units computed here from the font the window really uses, independently of the layer.
struct Base {
    // Average character width in pixels, the divisor base for horizontal dialog units.
    int x;
    // Line height in pixels, the divisor base for vertical dialog units.
    int y;
};
// Measures the font directly, so a wrong conversion inside the layer cannot hide itself. The width
// is the advance of all 52 letters divided by 52 and rounded to the nearest pixel: a total of 364
// px gives (364 + 26) / 52 = 7.
Base BaseOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters + 26) / 52, metrics.height()};
}
// Converts dialog units to pixels, rounding halves up. Pass per = 4 for horizontal units and per =
// 8 for vertical ones. With base.x = 7, 200 units give (1400 + 2) / 4 = 350; with base.y = 16, 140
// units give (2240 + 4) / 8 = 280.
int Px(int du, int base, int per) {
    return (du * base + per / 2) / per;
}

// Text beyond ASCII arrives the way an input method commits it.
void Commit(QWidget* widget, const QString& text) {
    // The event carries only a commit string and no preedit, so the widget inserts the text as
    // finished input rather than receiving it as key presses.
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers synchronously, so the text is already in the widget when Commit returns.
    QApplication::sendEvent(widget, &event);
}

TEST_F(ControlsTest, DialogUnitsBecomePixelsFromTheDialogFont) {
    QWidget* window = ui::WidgetOf(dlg);
    ASSERT_NE(window, nullptr);
    // The font the window actually resolved is checked first, because every pixel expectation
    // below is derived from it.
    EXPECT_EQ(QFontInfo(window->font()).family(), "DejaVu Sans") << "MS Shell Dlg maps to a sans face";
    EXPECT_EQ(window->font().pointSize(), 8);
    // Chinese text falls back to the CJK face.
    EXPECT_EQ(QRawFont::fromFont(window->font(), QFontDatabase::SimplifiedChinese).familyName(),
              "WenQuanYi Micro Hei");

    // The bases come from the same font the window uses, so the expected sizes follow that font on
    // any machine.
    const Base base = BaseOf(window->font());
    // These lower bounds catch a font that failed to load; Px would otherwise produce tiny or
    // equal values and the comparisons would prove little.
    ASSERT_GT(base.x, 4);
    ASSERT_GT(base.y, 8);
    // The template's 200 x 140 dialog units, with horizontal units scaled by base.x / 4 and
    // vertical units by base.y / 8.
    EXPECT_EQ(window->size(), QSize(Px(200, base.x, 4), Px(140, base.y, 8)));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";

    // Each row holds a control id and its template rectangle in dialog units. Position and size
    // are each converted separately, exactly as the window lays them out.
    const struct {
        int id;
        int x, y, cx, cy;
    } placed[] = {
        {kLabel, 7, 7, 60, 8},    {kNumberEdit, 7, 20, 50, 12}, {kCheck, 7, 35, 100, 10},
        {kList, 70, 48, 120, 50}, {kIp, 7, 102, 100, 11},       {kGo, 120, 118, 35, 14},
    };
    // The streamed id names the control whose geometry differs when a comparison fails.
    for (const auto& p : placed)
        EXPECT_EQ(ui::ItemWidgetOf(dlg, p.id)->geometry(),
                  QRect(Px(p.x, base.x, 4), Px(p.y, base.y, 8), Px(p.cx, base.x, 4), Px(p.cy, base.y, 8)))
            << p.id;

    // A combo's template height is its dropped list: the closed box is one line high.
    QComboBox* combo = Item<QComboBox>(dlg, kCombo);
    EXPECT_EQ(combo->pos(), QPoint(Px(7, base.x, 4), Px(48, base.y, 8)));
    EXPECT_EQ(combo->width(), Px(60, base.x, 4));
    // Only a bound is checked: the closed box must be well below half of the 80-unit template
    // height, whatever the style makes its exact height.
    EXPECT_LT(combo->height(), Px(80, base.y, 8) / 2);
    // Pictures size themselves: a bitmap to its image, an icon to the desktop's icon size.
    EXPECT_EQ(ui::ItemWidgetOf(dlg, kBitmap)->geometry(),
              QRect(Px(135, base.x, 4), Px(20, base.y, 8), 30, 12));
    EXPECT_EQ(ui::ItemWidgetOf(dlg, kIcon)->size(), QSize(32, 32));
}

// Each case gives the template style, whether a minimize button is expected, and how many
// system-menu entries follow from it.
TEST_F(ControlsTest, WindowStylesComeFromTheTemplate) {
    const struct {
        std::uint32_t style;
        bool minimize;
        int menuItems;
    } cases[] = {{0, false, 1}, {ui::style::kMinimizeBox, true, 2}};
    for (const auto& c : cases) {
        // A local dialog is used because the fixture's dialog has only the default style.
        RecordingDialog d(SampleTemplate({c.style}));
        d.Create();
        const Qt::WindowFlags flags = ui::WidgetOf(d)->windowFlags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint)) << "never a maximize box";
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        // This is an ASSERT, so back() and front() below are only reached on a menu with the
        // expected number of entries.
        ASSERT_EQ(static_cast<int>(d.SystemMenu().Items().size()), c.menuItems);
        EXPECT_EQ(d.SystemMenu().Items().back().command, static_cast<int>(ui::kScClose));
        EXPECT_EQ(d.SystemMenu().Items().back().text, "Close");
        // Minimize comes before Close, so with two entries it is the front one.
        if (c.minimize) {
            EXPECT_EQ(d.SystemMenu().Items().front().text, "Minimize");
        }
        EXPECT_FALSE(ui::WidgetOf(d)->isVisible()) << "no visible style: Create does not show it";
    }
    // The fixture's dialog comes from the default template, which does carry the visible style.
    EXPECT_TRUE(ui::WidgetOf(dlg)->isVisible()) << "visible style: shown once created";
}

TEST_F(ControlsTest, ControlsHaveTheirKindsAndStyles) {
    EXPECT_NE(Item<QLabel>(dlg, kLabel), nullptr);
    EXPECT_TRUE(Item<QLabel>(dlg, kLabel)->alignment().testFlag(Qt::AlignLeft));
    QLabel* right = Item<QLabel>(dlg, kRightLabel);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(right->alignment().testFlag(Qt::AlignRight));
    EXPECT_EQ(right->frameShadow(), QFrame::Sunken);

    QLineEdit* number = Item<QLineEdit>(dlg, kNumberEdit);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->hasFrame());
    EXPECT_EQ(number->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Item<QLineEdit>(dlg, kPasswordEdit)->echoMode(), QLineEdit::Password);
    // Letters, the minus sign and the space are all refused, so only the four digits remain.
    QTest::keyClicks(number, "12a-3 4");
    EXPECT_EQ(dlg.GetDlgItemText(kNumberEdit), "1234") << "a number edit takes digits only";

    QPushButton* go = Item<QPushButton>(dlg, kGo);
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->isDefault());
    EXPECT_FALSE(Item<QPushButton>(dlg, kOther)->isDefault());
    EXPECT_NE(Item<QCheckBox>(dlg, kCheck), nullptr);
    EXPECT_NE(Item<QComboBox>(dlg, kCombo), nullptr);
    EXPECT_NE(Item<QTableView>(dlg, kList), nullptr);
    // An id absent from the template gives false and a null widget rather than failing.
    EXPECT_FALSE(dlg.HasItem(4242));
    EXPECT_EQ(ui::ItemWidgetOf(dlg, 4242), nullptr);

    // Visible and disabled styles; a disabled picture still draws its picture.
    EXPECT_FALSE(dlg.IsItemVisible(kHidden));
    EXPECT_FALSE(dlg.IsItemEnabled(kHidden));
    EXPECT_TRUE(dlg.IsItemVisible(kGo));
    EXPECT_TRUE(dlg.IsItemEnabled(kGo));
    // The layer reports the bitmap as disabled while its widget stays enabled, so it is not drawn
    // greyed.
    EXPECT_FALSE(dlg.IsItemEnabled(kBitmap));
    EXPECT_TRUE(ui::ItemWidgetOf(dlg, kBitmap)->isEnabled());
    // EnableItem changes the real widget and the layer's own answer together.
    dlg.EnableItem(kGo, false);
    EXPECT_FALSE(go->isEnabled());
    EXPECT_FALSE(dlg.IsItemEnabled(kGo));
    dlg.ShowItem(kHidden, true);
    EXPECT_TRUE(dlg.IsItemVisible(kHidden));

    // The automatic check box toggles itself on a click anywhere in its rectangle.
    QCheckBox* check = Item<QCheckBox>(dlg, kCheck);
    // The click lands 3 pixels from the right edge, away from the box and its text. It still
    // toggles because the whole widget rectangle is clickable.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() - 3, check->height() / 2));
    // A checked box reads back as 1 and an unchecked one as 0.
    EXPECT_EQ(dlg.GetCheck(kCheck), 1);
    dlg.SetCheck(kCheck, 0);
    EXPECT_FALSE(check->isChecked());
}

TEST_F(ControlsTest, TabOrderFollowsTheTemplateThroughTabStops) {
    QWidget* window = ui::WidgetOf(dlg);
    // Focus and Tab handling need an active window, so the test waits for it before reading focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->focusWidget(), FocusTarget(dlg, kNumberEdit)) << "the first tab stop has the focus";
    // Ids missing from this list are not tab stops and are skipped. The final kNumberEdit shows
    // that Tab wraps from the last stop back to the first.
    const int order[] = {kPasswordEdit, kCheck, kCombo, kList, kIp, kGo, kOther, kNumberEdit};
    for (int id : order) {
        // Each Tab goes to whichever widget holds the focus at that moment, as a user's keystroke
        // would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), FocusTarget(dlg, id)) << "after Tab expected " << id;
    }
}

// Each case pairs bytes in the window code page with the Unicode text the widgets are expected to
// display.
TEST_F(ControlsTest, WindowCodePageTextsShowAsUnicodeAndReadBackUnchanged) {
    const struct {
        const char* local;
        QString shown;
    } cases[] = {
        {"\xC9\xE3\xCF\xF1\xBB\xFA", QStringLiteral(u"摄像机")}, // GBK
        {"Schl\xA8\xB9ssel", QStringLiteral(u"Schlüssel")},      // GBK's ü
        {"\xA2\xE3 \x94\x39\xFC\x36", QStringLiteral(u"€ 😀")},   // two- and four-byte GB18030
        {"plain", QStringLiteral("plain")},
    };
    for (const auto& c : cases) {
        // The title must show decoded Unicode, while GetWindowText must return the very bytes that
        // were set, so the round trip loses nothing.
        dlg.SetWindowText(c.local);
        EXPECT_EQ(ui::WidgetOf(dlg)->windowTitle(), c.shown);
        EXPECT_EQ(dlg.GetWindowText(), c.local);
        // A static, an edit, a check box and a push button each go through the same conversion in
        // both directions.
        for (int id : {kRightLabel, kPasswordEdit, kCheck, kGo}) {
            dlg.SetDlgItemText(id, c.local);
            EXPECT_EQ(dlg.GetDlgItemText(id), c.local) << id;
        }
        EXPECT_EQ(Item<QLabel>(dlg, kRightLabel)->text(), c.shown);
        EXPECT_EQ(Item<QLineEdit>(dlg, kPasswordEdit)->text(), c.shown);
        EXPECT_EQ(Item<QPushButton>(dlg, kGo)->text(), c.shown);
    }

    // A byte that starts no character shows as U+FFFD; the rest survives.
    dlg.SetDlgItemText(kRightLabel, "a\xFF"
                                    "b");
    EXPECT_EQ(Item<QLabel>(dlg, kRightLabel)->text(), QStringLiteral(u"a\uFFFDb"));
    // Typed Unicode reads back in the window code page.
    QLineEdit* password = Item<QLineEdit>(dlg, kPasswordEdit);
    // Clearing first makes the committed text the whole content rather than an addition to earlier
    // text.
    password->clear();
    Commit(password, QStringLiteral(u"密码ü"));
    // Unicode entered in the widget comes back through the layer as window code page bytes.
    EXPECT_EQ(dlg.GetDlgItemText(kPasswordEdit), "\xC3\xDC\xC2\xEB\xA8\xB9");
}

TEST_F(ControlsTest, StaticPrefixesAndButtonMnemonics) {
    // The widget shows the text with the lone '&' removed, while the layer returns the stored text
    // unchanged.
    EXPECT_EQ(Item<QLabel>(dlg, kLabel)->text(), "Name label") << "a single '&' marks a mnemonic";
    EXPECT_EQ(dlg.GetDlgItemText(kLabel), "Name &label") << "the window text is kept as set";
    // A doubled '&&' displays as a single '&' on a prefix static.
    dlg.SetDlgItemText(kLabel, "R&&D");
    EXPECT_EQ(Item<QLabel>(dlg, kLabel)->text(), "R&D");
    EXPECT_EQ(Item<QLabel>(dlg, kRightLabel)->text(), "A&&B") << "no-prefix static shows '&' as is";
    // The check box keeps '&' in its widget text because QCheckBox handles the mnemonic itself.
    EXPECT_EQ(Item<QCheckBox>(dlg, kCheck)->text(), "&Check") << "Qt's own mnemonic, as on the original";
    EXPECT_EQ(Item<QLabel>(dlg, kLabel)->textFormat(), Qt::PlainText)
        << "markup in a text is shown, not parsed";
}

// The limit counts bytes in the window code page, not characters.
TEST_F(ControlsTest, LimitTextCountsWindowCodePageBytes) {
    QLineEdit* edit = Item<QLineEdit>(dlg, kPasswordEdit);
    dlg.LimitText(kPasswordEdit, 5);
    // Seven letters are typed and only the first five fit.
    QTest::keyClicks(edit, "abcdefg");
    EXPECT_EQ(dlg.GetDlgItemText(kPasswordEdit), "abcde");
    edit->clear();
    // Characters are committed one at a time, so each is tested against the limit. The first two
    // take four bytes; the third would make six, which exceeds five, so it is refused.
    for (const QChar c : QStringLiteral(u"中文字"))
        Commit(edit, QString(c));
    EXPECT_EQ(dlg.GetDlgItemText(kPasswordEdit), "\xD6\xD0\xCE\xC4")
        << "two characters of two bytes fit in five";
    dlg.LimitText(kNumberEdit, 3);
    // The x is rejected by the digits-only rule and 4 and 5 by the three-byte limit, leaving 123.
    QTest::keyClicks(Item<QLineEdit>(dlg, kNumberEdit), "12x345");
    EXPECT_EQ(dlg.GetDlgItemText(kNumberEdit), "123") << "the limit keeps the digits-only rule";
}

TEST_F(ControlsTest, DataExchangeMovesValuesBothWays) {
    // The combo needs items before comboIndex = 1 can select anything.
    ui::ComboBox combo = dlg.Combo(kCombo);
    combo.AddString("zero");
    combo.AddString("one");
    dlg.numberText = "8080";
    dlg.check = 1;
    dlg.comboIndex = 1;
    // UpdateData(false) copies the dialog's members into the widgets; UpdateData(true) copies the
    // widgets back into the members and returns whether that succeeded.
    dlg.UpdateData(false);
    EXPECT_EQ(Item<QLineEdit>(dlg, kNumberEdit)->text(), "8080");
    EXPECT_TRUE(Item<QCheckBox>(dlg, kCheck)->isChecked());
    EXPECT_EQ(Item<QComboBox>(dlg, kCombo)->currentIndex(), 1);

    Item<QLineEdit>(dlg, kNumberEdit)->setText("81");
    Item<QCheckBox>(dlg, kCheck)->setChecked(false);
    // An index of -1 empties the selection, and it reads back as comboIndex -1.
    Item<QComboBox>(dlg, kCombo)->setCurrentIndex(-1);
    EXPECT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.numberText, "81");
    EXPECT_EQ(dlg.check, 0);
    EXPECT_EQ(dlg.comboIndex, -1);
}

TEST_F(ControlsTest, ListColumnsRowsItemDataAndSelection) {
    ui::ListView list = dlg.List(kList);
    auto* table = Item<QTableView>(dlg, kList);
    // A new list starts in list view, which has no visible header.
    EXPECT_EQ(list.GetStyle() & ui::ListView::kViewMask, ui::ListView::kList) << "a new list is in list view";
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    // Only the view bits are replaced: clearing kViewMask first keeps every other style bit, and
    // kShowSelAlways is added at the same time.
    list.SetStyle((list.GetStyle() & ~ui::ListView::kViewMask) | ui::ListView::kReport |
                  ui::ListView::kShowSelAlways);
    list.SetExtendedStyle(ui::ListView::kFullRowSelect, ui::ListView::kFullRowSelect);
    EXPECT_FALSE(table->horizontalHeader()->isHidden()) << "the report view shows its headers";
    // Extended selection applies while kSingleSel is unset; it is added at the end of the test.
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection) << "several rows selectable";
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.GetExtendedStyle(), ui::ListView::kFullRowSelect);

    // InsertColumn returns the index the column really takes.
    EXPECT_EQ(list.InsertColumn(0, "Model", 60), 0);
    EXPECT_EQ(list.InsertColumn(1, "IP", 200), 1);
    EXPECT_EQ(list.InsertColumn(1, "\xC3\xFB\xB3\xC6", 120), 1) << "insert between: later columns move right";
    // Three columns exist, so index 9 is placed at 3.
    EXPECT_EQ(list.InsertColumn(9, "P2P", 90), 3) << "past the end appends";
    const struct {
        const char* text;
        int width;
    } columns[] = {{"Model", 60}, {"\xC3\xFB\xB3\xC6", 120}, {"IP", 200}, {"P2P", 90}};
    ASSERT_EQ(list.GetColumnCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetColumnText(i), columns[i].text);
        EXPECT_EQ(list.GetColumnWidth(i), columns[i].width) << "pixel widths, whatever the font";
        EXPECT_EQ(table->horizontalHeader()->sectionSize(i), columns[i].width);
    }
    // The header model holds the decoded Unicode, not the bytes passed to InsertColumn.
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral(u"名称"));

    int records[3] = {};
    for (int row = 0; row < 3; ++row) {
        // Each row is appended. Column 2 is the IP column after the inserts above.
        ASSERT_EQ(list.InsertItem(row, "H"), row);
        EXPECT_TRUE(list.SetItemText(row, 2, "10.0.0." + std::to_string(row)));
        EXPECT_TRUE(list.SetItemData(row, &records[row]));
    }
    // Inserting at 0 shifts rows 0 to 2 down to 1 to 3, so row 3 now carries the old row 2's text
    // and data.
    EXPECT_EQ(list.InsertItem(0, "first"), 0) << "a row inserted at the top moves the others down";
    // Four columns mean the valid column indexes are 0 to 3, and only 4 rows exist, so both calls
    // fail and change nothing.
    EXPECT_FALSE(list.SetItemText(0, 4, "no such column"));
    EXPECT_FALSE(list.SetItemText(7, 0, "no such row"));
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetItemText(0, 0), "first");
    // A freshly inserted row has no data and reads null.
    EXPECT_EQ(list.GetItemData(0), nullptr);
    EXPECT_EQ(list.GetItemText(3, 2), "10.0.0.2");
    EXPECT_EQ(list.GetItemData(3), &records[2]) << "item data follows its row";
    // Read straight from the model: row 1 is the old row 0.
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), "10.0.0.0");
    // An out-of-range row reads null instead of failing.
    EXPECT_EQ(list.GetItemData(9), nullptr);

    // GetNextSelectedItem returns the first selected row after the given one, or -1 if there is
    // none. A start of -1 scans from row 0.
    EXPECT_EQ(list.GetNextSelectedItem(-1), -1);
    list.SetItemSelected(3, true);
    list.SetItemSelected(1, true);
    // With rows 1 and 3 selected, successive calls return 1, then 3, then -1.
    EXPECT_EQ(list.GetNextSelectedItem(-1), 1) << "from -1: the lowest selected row";
    EXPECT_EQ(list.GetNextSelectedItem(1), 3);
    EXPECT_EQ(list.GetNextSelectedItem(3), -1);

    // The user extends the selection with Ctrl+click on a real row.
    const QPoint row0(10, table->visualRect(table->model()->index(0, 0)).center().y());
    // Under extended selection, Ctrl adds row 0 and keeps rows 1 and 3 selected.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, row0);
    EXPECT_EQ(list.GetNextSelectedItem(-1), 0);
    EXPECT_EQ(list.GetNextSelectedItem(0), 1);

    // Only rows are removed; the columns and the caller's records are left as they were.
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetColumnCount(), 4) << "columns stay";
    EXPECT_EQ(records[0], 0) << "the list never touches item data";

    // Adding kSingleSel switches the widget to single selection.
    list.SetStyle(list.GetStyle() | ui::ListView::kSingleSel);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(ControlsTest, ListTakesRowsInBulk) {
    ui::ListView list = dlg.List(kList);
    list.SetStyle(ui::ListView::kReport);
    for (int c = 0; c < 3; ++c)
        list.InsertColumn(c, "c" + std::to_string(c), 50);
    auto* table = Item<QTableView>(dlg, kList);
    int inserts = 0;
    // One count is taken per rowsInserted signal, which shows whether a batch arrives as one
    // insert or as several.
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    int records[4] = {};
    ASSERT_EQ(list.InsertItem(0, "old0"), 0);
    ASSERT_EQ(list.InsertItem(1, "old1"), 1);
    // Row 1 is selected before the batch so its movement can be observed.
    list.SetItemSelected(1, true);
    const std::vector<ui::ListItem> batch = {
        {{"a", "a1", "a2"}, &records[0]},
        {{"b"}, &records[1]},                      // fewer texts than columns: the rest are empty
        {{"c", "c1", "c2", "no column"}, nullptr}, // texts beyond the columns are dropped
    };
    // The return value is the first row index of the batch. Rows 1 to 3 receive the batch and old1
    // moves to 4.
    EXPECT_EQ(list.InsertItems(1, batch), 1);
    EXPECT_EQ(inserts, 3) << "two single rows, then the batch in one insert";
    ASSERT_EQ(list.GetItemCount(), 5);
    const char* firstColumn[] = {"old0", "a", "b", "c", "old1"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list.GetItemText(row, 0), firstColumn[row]);
    EXPECT_EQ(list.GetItemText(1, 2), "a2");
    EXPECT_EQ(list.GetItemText(2, 1), "");
    // There are only three columns, so column 3 does not exist and reads empty, like the text
    // dropped from the batch.
    EXPECT_EQ(list.GetItemText(3, 3), "");
    EXPECT_EQ(list.GetItemData(1), &records[0]);
    EXPECT_EQ(list.GetItemData(2), &records[1]);
    EXPECT_EQ(list.GetItemData(3), nullptr);
    EXPECT_EQ(list.GetNextSelectedItem(-1), 4) << "the selection moves with its row";

    // Five rows exist, so index 99 is placed at 5.
    EXPECT_EQ(list.InsertItems(99, {{{"end"}, &records[2]}}), 5) << "past the end appends";
    EXPECT_EQ(list.GetItemData(5), &records[2]);
    // An empty batch returns its index and adds no rows.
    EXPECT_EQ(list.InsertItems(0, {}), 0);
    EXPECT_EQ(list.GetItemCount(), 6);
    EXPECT_EQ(list.InsertItems(-1, batch), -1);
    EXPECT_EQ(inserts, 4);
}

TEST_F(ControlsTest, ListReportsDoubleAndRightClicks) {
    std::vector<std::string> events;
    // Both handlers record the selected row at the moment of the notification, so the results show
    // the order of selection and notification.
    dlg.OnDblClk(kList,
                 [&] { events.push_back("dbl:" + std::to_string(dlg.List(kList).GetNextSelectedItem(-1))); });
    dlg.OnRClick(kList,
                 [&] { events.push_back("r:" + std::to_string(dlg.List(kList).GetNextSelectedItem(-1))); });
    ui::ListView list = dlg.List(kList);
    list.SetStyle(ui::ListView::kReport);
    list.InsertColumn(0, "A", 100);
    list.InsertItem(0, "row0");
    list.InsertItem(1, "row1");
    auto* table = Item<QTableView>(dlg, kList);
    const QPoint row1(10, table->visualRect(table->model()->index(1, 0)).center().y());

    // A real double-click: press and release, then the double-click in place of the second press.
    const auto doubleClick = [&](QPoint pos) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, pos);
    };
    doubleClick(row1);
    // A right-click reaches the list as the context-menu event the window system derives from it.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, row1, table->viewport()->mapToGlobal(row1));
    QApplication::sendEvent(table->viewport(), &rightClick);
    // Below the rows: still the list's double-click; the press has cleared the selection.
    const QPoint empty(5, table->viewport()->height() - 3);
    doubleClick(empty);
    // Exactly these three notifications, in this order.
    EXPECT_EQ(events, (std::vector<std::string>{"dbl:1", "r:1", "dbl:-1"}));
}

TEST_F(ControlsTest, ComboAddsWithoutSelectingAndReportsOnlyTheUsersChanges) {
    int changes = 0;
    dlg.OnSelChange(kCombo, [&] { ++changes; });
    ui::ComboBox combo = dlg.Combo(kCombo);
    // AddString returns each new index in order.
    EXPECT_EQ(combo.AddString("English"), 0);
    EXPECT_EQ(combo.AddString("\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4"), 1); // "简体中文"
    EXPECT_EQ(combo.AddString("Polski"), 2);
    EXPECT_EQ(combo.GetCount(), 3);
    // The selection stays at -1 until it is set.
    EXPECT_EQ(combo.GetCurSel(), -1) << "adding selects nothing";
    EXPECT_EQ(combo.GetLBText(1), "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4");
    EXPECT_EQ(Item<QComboBox>(dlg, kCombo)->itemText(1), QStringLiteral(u"简体中文"));
    // Index 3 is past the last item and reads as an empty string.
    EXPECT_EQ(combo.GetLBText(3), "");
    combo.SetCurSel(0);
    // A selection made by the program does not fire the handler.
    EXPECT_EQ(changes, 0) << "the program's own selection is no change notification";
    // The Down key moves from item 0 to item 1 and fires the handler once.
    QTest::keyClick(Item<QComboBox>(dlg, kCombo), Qt::Key_Down);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    // The combo's item text returns the selected item in the window code page.
    EXPECT_EQ(dlg.GetDlgItemText(kCombo), "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4");
    // Only three items exist, so index 7 leaves no selection.
    combo.SetCurSel(7);
    EXPECT_EQ(combo.GetCurSel(), -1) << "an index out of range clears the selection";
    EXPECT_FALSE(Item<QComboBox>(dlg, kCombo)->isEditable());
}

TEST_F(ControlsTest, IpAddressFieldsByteOrderBlanksAndTyping) {
    ui::IpAddressCtrl ip = dlg.IpAddress(kIp);
    const unsigned char bytes[4] = {192, 168, 1, 20}; // as the address lies in network byte order
    std::uint32_t addr = 0;
    // The bytes are copied in memory order, so the control is expected to read the four fields in
    // that order whatever the host's endianness.
    std::memcpy(&addr, bytes, 4);
    ip.SetAddress(addr);
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{192, 168, 1, 20}));
    EXPECT_EQ(dlg.GetDlgItemText(kIp), "192.168.1.20");
    // All ones gives the same fields in any byte order.
    ip.SetAddress(0xFFFFFFFFu);
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{255, 255, 255, 255}));

    // A blank field reads 0 through GetFields, so only IsFieldBlank can tell it apart from a typed
    // 0.
    ip.SetFieldText(1, "");
    EXPECT_TRUE(ip.IsFieldBlank(1));
    EXPECT_FALSE(ip.IsFieldBlank(0));
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{255, 0, 255, 255})) << "a blank field reads 0";
    // "300" reads back as 255, and "12x" as 12.
    ip.SetFieldText(2, "300");
    ip.SetFieldText(3, "12x");
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{255, 0, 255, 12})) << "above 255 becomes 255";
    // Every field is blank again, not 0.
    ip.ClearAddress();
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(ip.IsFieldBlank(f));

    // Typing: a dot or a third digit moves on, and a value above 255 is cut to 255.
    QWidget* window = ui::WidgetOf(dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Each key goes where the focus is when it is pressed, as a user's keys do.
    const auto type = [](const char* keys) {
        for (const char* k = keys; *k != '\0'; ++k)
            QTest::keyClick(QApplication::focusWidget(), *k);
    };
    // The focus is placed in the control before each typed run.
    FocusTarget(dlg, kIp)->setFocus();
    // 10 then a dot, 0 then a dot, 192 moves on after its third digit, and 7 lands in the last
    // field.
    type("10.0.1927");
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{10, 0, 192, 7}));
    ip.ClearAddress();
    FocusTarget(dlg, kIp)->setFocus();
    // 999 is cut to 255 and moves on after its third digit. The dot that follows does not advance
    // a second time, so 1 lands in field 1.
    type("999.1.2.3");
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{255, 1, 2, 3}));
    EXPECT_EQ(dlg.GetDlgItemText(kIp), "255.1.2.3");

    // Disabling the control does not stop it from being read.
    dlg.EnableItem(kIp, false);
    EXPECT_FALSE(dlg.IsItemEnabled(kIp));
    EXPECT_EQ(ip.GetFields(), (std::array<int, 4>{255, 1, 2, 3})) << "a disabled control still reads";
}

TEST_F(ControlsTest, ControlObjectsOutliveTheWindowHarmlessly) {
    ui::ListView list = dlg.List(kList);
    list.InsertColumn(0, "A", 50);
    list.InsertItem(0, "kept");
    // Ending the dialog destroys its window, as IsCreated then shows.
    dlg.EndDialog(ui::kIdOk);
    EXPECT_FALSE(dlg.IsCreated());
    // The ListView obtained earlier still reads its row after the dialog has ended.
    EXPECT_EQ(list.GetItemText(0, 0), "kept") << "an ended dialog's controls can still be read";
    {
        // A second dialog lives only within this block; the lookups below still go to the ended
        // dialog.
        RecordingDialog gone(SampleTemplate());
        gone.Create();
        // An id with no control gives an object whose calls return -1.
        ui::ListView orphan = dlg.List(4242); // no such control: acts on nothing
        EXPECT_EQ(orphan.InsertItem(0, "x"), -1);
        EXPECT_EQ(orphan.GetNextSelectedItem(-1), -1);
        // Asking for a combo on the list's id yields one that reports zero items.
        EXPECT_EQ(dlg.Combo(kList).GetCount(), 0) << "a control of another kind is no combo";
    }
}

TEST_F(ControlsTest, FaceColourIconAndAPicture) {
    QWidget* window = ui::WidgetOf(dlg);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(241, 240, 240));
    // The same image is set with both flag values; the window icon is expected to be set
    // afterwards.
    dlg.SetIcon(kIconImage, true);
    dlg.SetIcon(kIconImage, false);
    EXPECT_FALSE(window->windowIcon().isNull());

    ui::ListView list = dlg.List(kList);
    list.SetStyle(ui::ListView::kReport | ui::ListView::kShowSelAlways);
    list.InsertColumn(0, "\xC9\xE8\xB1\xB8", 60); // "设备"
    list.InsertColumn(1, "IP", 100);
    list.InsertItem(0, "H");
    list.SetItemText(0, 1, "10.0.0.2:80");
    dlg.Combo(kCombo).AddString("\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4");
    dlg.Combo(kCombo).SetCurSel(0);
    dlg.IpAddress(kIp).SetAddress(0xFFFFFFFFu);
    dlg.SetDlgItemText(kLabel, "\xD3\xEF\xD1\xD4 Schl\xA8\xB9ssel"); // "语言 Schlüssel"

    // grab renders the window together with its children into one image.
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The image is in device pixels, so its size is the window size multiplied by the device pixel
    // ratio.
    EXPECT_EQ(shot.size(), window->size() * shot.devicePixelRatio());
    // The face colour shows where no control lies: the bottom-left corner.
    EXPECT_EQ(QColor(shot.pixel(1, shot.height() - 2)), QColor(241, 240, 240));
    // The bitmap shows its pixels, disabled or not.
    const QPoint bitmap = ui::ItemWidgetOf(dlg, kBitmap)->geometry().center() * shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(bitmap)), QColor(0xCC, 0x20, 0x20));
    // The image is saved only when the environment variable names a directory; otherwise nothing
    // is written.
    if (const char* dir = std::getenv("TAVLIN_UI_SCREENSHOTS"))
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/ui-layer-sample.png"));
}

} // namespace
} // namespace uitest
