#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QString>

namespace ui {

// The rows and column headers behind a list-view control. Rows are kept in one vector, each with its
// texts (one per column) and its item data; a batch of rows is announced to the view at once.
class ReportModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Where the view finds a row's item data.
    static constexpr int kItemDataRole = Qt::UserRole;

    struct Row {
        std::vector<QString> texts;
        void* data = nullptr;
    };

    explicit ReportModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A new column at pos: the texts from pos on move one column right.
    void InsertColumn(int pos);
    void SetHeaderText(int col, const QString& text);
    QString HeaderText(int col) const;

    // rows go in before row pos (0..RowCount()), in their order, announced as one insert.
    void InsertRows(int pos, std::vector<Row> rows);
    bool SetText(int row, int col, const QString& text);
    QString Text(int row, int col) const;
    bool SetData(int row, void* data);
    void* Data(int row) const;
    void Clear();
    int RowCount() const { return static_cast<int>(m_rows.size()); }

  private:
    std::vector<QString> m_headers;
    std::vector<Row> m_rows;
};

} // namespace ui
