#include "platform/ui/ReportList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include "platform/ui/Controls.h"

namespace ui {
namespace {
// Room above and below a line of text in a row.
constexpr int kRowPadding = 4;
} // namespace

ReportList::ReportList(QWidget* parent) : QTableView(parent), m_rows(new ReportModel(this)) {
    setModel(m_rows);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    // Tab leaves the list for the next control, as in any dialog; the arrows move between rows.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows of one fixed height, without row headers: the view never measures a row, so any number of
    // rows costs the same to lay out.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    QHeaderView* columns = horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ReportList::ApplyStyle(std::uint32_t style) {
    // Column headers belong to the report view; the other views show the rows alone.
    horizontalHeader()->setVisible((style & ListView::kViewMask) == ListView::kReport);
    setSelectionMode((style & ListView::kSingleSel) != 0 ? QAbstractItemView::SingleSelection
                                                         : QAbstractItemView::ExtendedSelection);
    // Without show-selection-always the selection is not drawn while the list lacks the focus.
    QPalette colours = palette();
    const QPalette inherited = QApplication::palette(this);
    const bool always = (style & ListView::kShowSelAlways) != 0;
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     always ? inherited.color(QPalette::Inactive, QPalette::Highlight)
                            : inherited.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     always ? inherited.color(QPalette::Inactive, QPalette::HighlightedText)
                            : inherited.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

int ReportList::NextSelectedRow(int start) const {
    // The selection is a handful of ranges however many rows there are.
    int next = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        const int candidate = std::max(range.top(), start + 1);
        if (candidate <= range.bottom() && (next < 0 || candidate < next))
            next = candidate;
    }
    return next;
}

void ReportList::SetRowSelected(int row, bool selected) {
    if (row < 0 || row >= m_rows->RowCount())
        return;
    selectionModel()->select(m_rows->index(row, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

bool ReportList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        // The press that opened the context menu has already moved the selection.
        event->accept();
        if (onRightClick)
            onRightClick();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // A press below or beside the rows clears the selection, as on the original list; Qt keeps it.
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!indexAt(press->position().toPoint()).isValid() &&
            (press->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0)
            clearSelection();
    }
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
    return handled;
}

} // namespace ui
