#pragma once

#include <cstdint>
#include <functional>

#include <QTableView>

#include "platform/ui/ReportModel.h"

namespace ui {

// The widget behind a list-view control: rows of texts under column headers, drawn from a
// ReportModel, whole rows selected. It reports a left double-click and a right-click anywhere in its
// item area, on a row or not, as the original list does; the handlers read the selection themselves.
class ReportList : public QTableView {
    Q_OBJECT
  public:
    explicit ReportList(QWidget* parent);

    // Shows the list-view style bits (ListView::kReport, kSingleSel, kShowSelAlways, ...).
    void ApplyStyle(std::uint32_t style);

    ReportModel& Rows() { return *m_rows; }
    const ReportModel& Rows() const { return *m_rows; }
    // The next selected row after start (-1: from the top), or -1.
    int NextSelectedRow(int start) const;
    void SetRowSelected(int row, bool selected);

    std::function<void()> onDoubleClick;
    std::function<void()> onRightClick;

  protected:
    bool viewportEvent(QEvent* event) override;

  private:
    ReportModel* m_rows;
};

} // namespace ui
