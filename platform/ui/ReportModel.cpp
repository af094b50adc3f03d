/*
 * Stores list-view rows as a vector of per-column texts plus one opaque pointer each, and presents
 * them to Qt views as a flat table. The column count comes from the header vector, and the
 * mutators keep every row's texts exactly as long as the headers, so that column indexes stay
 * valid. Changes are wrapped in Qt's begin/end calls or change signals so that attached views
 * update, and Clear resets the whole model.
 */
#include "platform/ui/ReportModel.h"

#include <iterator>

namespace ui {
namespace {
bool InRange(int i, std::size_t size) {
    // Negative indexes fail here, before the cast could turn them into huge sizes.
    return i >= 0 && static_cast<std::size_t>(i) < size;
}
} // namespace

// A list always has one column, the item's own text, also before any column is inserted.
ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent), m_headers(1) {}

int ReportModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no item has children.
    return parent.isValid() ? 0 : RowCount();
}

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !InRange(index.row(), m_rows.size()))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    // A column with no text in this row gives an empty variant instead of an out-of-range read.
    if (role == Qt::DisplayRole && InRange(index.column(), row.texts.size()))
        return row.texts[static_cast<std::size_t>(index.column())];
    if (role == kItemDataRole && index.column() == 0)
        return QVariant::fromValue(row.data);
    return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && InRange(section, m_headers.size()))
        return m_headers[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReportModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ReportModel::InsertColumn(int pos) {
    // pos is not checked here and must lie in 0..columnCount().
    beginInsertColumns(QModelIndex(), pos, pos);
    m_headers.insert(m_headers.begin() + pos, QString());
    for (Row& row : m_rows)
        row.texts.insert(row.texts.begin() + pos, QString());
    endInsertColumns();
}

void ReportModel::SetHeaderText(int col, const QString& text) {
    if (!InRange(col, m_headers.size()))
        return;
    m_headers[static_cast<std::size_t>(col)] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

QString ReportModel::HeaderText(int col) const {
    return InRange(col, m_headers.size()) ? m_headers[static_cast<std::size_t>(col)] : QString();
}

void ReportModel::InsertRows(int pos, std::vector<Row> rows) {
    if (rows.empty())
        return;
    for (Row& row : rows)
        row.texts.resize(m_headers.size());
    // Example: 3 rows inserted at pos 2 are announced as rows 2 to 4.
    beginInsertRows(QModelIndex(), pos, pos + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + pos, std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    endInsertRows();
}

bool ReportModel::SetText(int row, int col, const QString& text) {
    if (!InRange(row, m_rows.size()) || !InRange(col, m_headers.size()))
        return false;
    m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(col)] = text;
    const QModelIndex cell = index(row, col);
    // Only the display role is reported; item data set through SetData sends no signal.
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return true;
}

QString ReportModel::Text(int row, int col) const {
    if (!InRange(row, m_rows.size()) || !InRange(col, m_headers.size()))
        return {};
    return m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(col)];
}

bool ReportModel::SetData(int row, void* data) {
    if (!InRange(row, m_rows.size()))
        return false;
    m_rows[static_cast<std::size_t>(row)].data = data;
    return true;
}

void* ReportModel::Data(int row) const {
    // Gives nullptr both for an out-of-range row and for a row whose data was never set.
    return InRange(row, m_rows.size()) ? m_rows[static_cast<std::size_t>(row)].data : nullptr;
}

void ReportModel::Clear() {
    beginResetModel();
    m_rows.clear();
    // Also releases the vector's storage, so that a large list, once cleared, keeps no memory; the
    // headers stay.
    m_rows.shrink_to_fit();
    endResetModel();
}

} // namespace ui
