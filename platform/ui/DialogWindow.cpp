#include "platform/ui/DialogWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace ui {
namespace {

// Modifiers that do not make a key another key: the keypad's arrows are arrows.
constexpr Qt::KeyboardModifiers kIgnoredModifiers = Qt::KeypadModifier;

Qt::KeyboardModifiers Modifiers(const QKeyEvent* event) {
    return event->modifiers() & ~kIgnoredModifiers;
}

} // namespace

DialogWindow::DialogWindow(QWidget* parent, Qt::WindowFlags flags, Handlers handlers, QAccessible::Role role)
    : QWidget(parent, flags), m_handlers(std::move(handlers)), m_role(role) {}

void DialogWindow::WatchKeys(QWidget* control) {
    control->installEventFilter(this);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        if (m_handlers.keyboardMenu)
            m_handlers.keyboardMenu(qobject_cast<QWidget*>(watched));
        return true;
    }
    if (event->type() != QEvent::KeyPress || !m_handlers.arrow)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (Modifiers(key) != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return m_handlers.arrow(qobject_cast<QWidget*>(watched), false);
    case Qt::Key_Right:
    case Qt::Key_Down:
        return m_handlers.arrow(qobject_cast<QWidget*>(watched), true);
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    // Keys arrive here when the focused control did not take them.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_handlers.enter)
            m_handlers.enter();
        return;
    case Qt::Key_Escape:
        event->accept();
        if (m_handlers.escape)
            m_handlers.escape();
        return;
    case Qt::Key_F10:
        if (Modifiers(event) == Qt::ShiftModifier) {
            // Shift+F10 asks for the focused control's context menu, as the Menu key does: an edit
            // shows its own, the other controls are watched (WatchKeys).
            event->accept();
            QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
            const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at),
                                        event->modifiers());
            QApplication::sendEvent(focus, &menuEvent);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The dialog decides whether and when it ends; the window only hides when it does.
    event->ignore();
    if (m_handlers.closeBox)
        m_handlers.closeBox();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The Menu key (the platform turns it into this event) or Shift+F10 with the focus on no
        // watched control: the window itself, or a control that passed the request on.
        event->accept();
        if (m_handlers.keyboardMenu)
            m_handlers.keyboardMenu(focusWidget());
        return;
    }
    if (event->reason() != QContextMenuEvent::Mouse || childAt(event->pos()) != nullptr) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_handlers.backgroundMenu)
        m_handlers.backgroundMenu(event->globalPos());
}

} // namespace ui
