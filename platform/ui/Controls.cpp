/*
 * Carries out list, combo and address control calls on whatever widget a ControlState holds at the
 * time. Each call casts that widget to the class it needs, and when there is none it does nothing
 * or mostly returns -1, 0, false or an empty value. List style, extended style and the count of
 * inserted columns live in the state and outlive the widget. Rows, header texts, widths and combo
 * items live only in the widget. Selections the program makes in a combo box are made with its
 * signals blocked, so they are not reported as changes.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QComboBox>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVariant>

#include "platform/ui/ControlState.h"
#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ReportList.h"

namespace ui {
namespace {

// A null state and a widget of another class both give null, as does a destroyed widget, since
// QPointer then holds null; every method below treats that as having no window.
ReportList* ListOf(const ControlState* state) {
    return state != nullptr ? state->As<ReportList>() : nullptr;
}

QComboBox* ComboOf(const ControlState* state) {
    return state != nullptr ? state->As<QComboBox>() : nullptr;
}

IpAddressWidget* IpOf(const ControlState* state) {
    return state != nullptr ? state->As<IpAddressWidget>() : nullptr;
}

} // namespace

std::uint32_t ListView::GetStyle() const {
    return m_state->listStyle;
}

// Stored before the widget is touched, so GetStyle returns the new style even when no widget
// exists.
void ListView::SetStyle(std::uint32_t style) {
    m_state->listStyle = style;
    if (ReportList* list = ListOf(m_state))
        list->ApplyStyle(style);
}

std::uint32_t ListView::GetExtendedStyle() const {
    return m_state->listExStyle;
}

// For example, a stored 0x6 with mask 0x3 and value 0x1 keeps bit 0x4, clears 0x2 and sets 0x1,
// giving 0x5.
void ListView::SetExtendedStyle(std::uint32_t mask, std::uint32_t value) {
    // Rows are always selected whole here; the full-row-select bit is kept for the program to read.
    m_state->listExStyle = (m_state->listExStyle & ~mask) | (value & mask);
}

int ListView::InsertColumn(int pos, const std::string& text, int width) {
    ReportList* list = ListOf(m_state);
    if (list == nullptr || pos < 0)
        return -1;
    // pos is clamped: with two columns inserted, pos 5 becomes 2. The widget always shows column
    // 0, so the first call only names and sizes it, and later ones add a model column at pos.
    const int count = m_state->listColumns;
    pos = std::min(pos, count);
    // The list always has the item's own column: the first inserted column is that one.
    if (count > 0)
        list->Rows().InsertColumn(pos);
    list->Rows().SetHeaderText(pos, ToQt(text));
    list->setColumnWidth(pos, width);
    m_state->listColumns = count + 1;
    return pos;
}

void ListView::SetColumnText(int pos, const std::string& text) {
    ReportList* list = ListOf(m_state);
    // Only columns counted by InsertColumn can be renamed; other positions are ignored.
    if (list != nullptr && pos >= 0 && pos < m_state->listColumns)
        list->Rows().SetHeaderText(pos, ToQt(text));
}

std::string ListView::GetColumnText(int pos) const {
    const ReportList* list = ListOf(m_state);
    if (list == nullptr || pos < 0 || pos >= m_state->listColumns)
        return {};
    return FromQt(list->Rows().HeaderText(pos));
}

int ListView::GetColumnWidth(int pos) const {
    const ReportList* list = ListOf(m_state);
    return list != nullptr && pos >= 0 && pos < m_state->listColumns ? list->columnWidth(pos) : 0;
}

int ListView::GetColumnCount() const {
    // Zero while no widget exists, even though listColumns keeps its count.
    return ListOf(m_state) != nullptr ? m_state->listColumns : 0;
}

int ListView::GetItemCount() const {
    const ReportList* list = ListOf(m_state);
    return list != nullptr ? list->Rows().RowCount() : 0;
}

int ListView::InsertItem(int pos, const std::string& text) {
    // One item with just a first-column text and null data.
    return InsertItems(pos, {ListItem{{text}, nullptr}});
}

int ListView::InsertItems(int pos, const std::vector<ListItem>& items) {
    ReportList* list = ListOf(m_state);
    if (list == nullptr || pos < 0)
        return -1;
    // A pos past the last row appends, e.g. pos 9 with 4 rows inserts at 4.
    pos = std::min(pos, list->Rows().RowCount());
    const std::size_t columns = static_cast<std::size_t>(list->Rows().columnCount());
    std::vector<ReportModel::Row> rows(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        rows[i].texts.reserve(columns);
        // Texts beyond the model's column count are dropped; an item with fewer texts gives a
        // shorter row.
        for (std::size_t col = 0; col < std::min(columns, items[i].texts.size()); ++col)
            rows[i].texts.push_back(ToQt(items[i].texts[col]));
        rows[i].data = items[i].data;
    }
    list->Rows().InsertRows(pos, std::move(rows));
    return pos;
}

bool ListView::SetItemText(int row, int col, const std::string& text) {
    ReportList* list = ListOf(m_state);
    return list != nullptr && list->Rows().SetText(row, col, ToQt(text));
}

std::string ListView::GetItemText(int row, int col) const {
    const ReportList* list = ListOf(m_state);
    return list != nullptr ? FromQt(list->Rows().Text(row, col)) : std::string();
}

bool ListView::SetItemData(int row, void* data) {
    ReportList* list = ListOf(m_state);
    return list != nullptr && list->Rows().SetData(row, data);
}

void* ListView::GetItemData(int row) const {
    const ReportList* list = ListOf(m_state);
    return list != nullptr ? list->Rows().Data(row) : nullptr;
}

void ListView::DeleteAllItems() {
    if (ReportList* list = ListOf(m_state))
        list->Rows().Clear();
}

int ListView::GetNextSelectedItem(int start) const {
    const ReportList* list = ListOf(m_state);
    return list != nullptr ? list->NextSelectedRow(start) : -1;
}

void ListView::SetItemSelected(int row, bool selected) {
    if (ReportList* list = ListOf(m_state))
        list->SetRowSelected(row, selected);
}

int ComboBox::AddString(const std::string& text) {
    QComboBox* combo = ComboOf(m_state);
    if (combo == nullptr)
        return -1;
    // Adding never selects, nor reports a selection change.
    const QSignalBlocker quiet(combo);
    // An empty combo box makes its first added item current, so when nothing was selected before,
    // the selection is cleared again and adding leaves it unchanged.
    const int selected = combo->currentIndex();
    combo->addItem(ToQt(text));
    if (selected < 0)
        combo->setCurrentIndex(-1);
    // addItem appends, so the new item's index is the last one.
    return combo->count() - 1;
}

int ComboBox::GetCount() const {
    const QComboBox* combo = ComboOf(m_state);
    return combo != nullptr ? combo->count() : 0;
}

std::string ComboBox::GetLBText(int index) const {
    const QComboBox* combo = ComboOf(m_state);
    if (combo == nullptr || index < 0 || index >= combo->count())
        return {};
    return FromQt(combo->itemText(index));
}

int ComboBox::GetCurSel() const {
    const QComboBox* combo = ComboOf(m_state);
    return combo != nullptr ? combo->currentIndex() : -1;
}

void ComboBox::SetCurSel(int index) {
    QComboBox* combo = ComboOf(m_state);
    if (combo == nullptr)
        return;
    // A selection the program makes is not reported as a change; an index out of range clears it.
    const QSignalBlocker quiet(combo);
    // With three items, 3 or -2 both leave nothing selected.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void IpAddressCtrl::SetAddress(std::uint32_t addrNetworkOrder) {
    IpAddressWidget* ip = IpOf(m_state);
    if (ip == nullptr)
        return;
    // Network byte order: the address's bytes lie in memory first part first.
    unsigned char bytes[IpAddressWidget::kFields];
    std::memcpy(bytes, &addrNetworkOrder, sizeof bytes);
    ip->SetFields({bytes[0], bytes[1], bytes[2], bytes[3]});
}

std::array<int, 4> IpAddressCtrl::GetFields() const {
    const IpAddressWidget* ip = IpOf(m_state);
    // Four zeros when no widget exists.
    if (ip == nullptr)
        return {};
    return {ip->Value(0), ip->Value(1), ip->Value(2), ip->Value(3)};
}

void IpAddressCtrl::SetFieldText(int field, const std::string& text) {
    if (IpAddressWidget* ip = IpOf(m_state))
        ip->SetFieldText(field, ToQt(text));
}

bool IpAddressCtrl::IsFieldBlank(int field) const {
    const IpAddressWidget* ip = IpOf(m_state);
    // Without a widget every field counts as blank.
    return ip == nullptr || ip->IsBlank(field);
}

void IpAddressCtrl::ClearAddress() {
    if (IpAddressWidget* ip = IpOf(m_state))
        ip->Clear();
}

} // namespace ui
