#pragma once

#include <functional>

#include <QAccessible>
#include <QWidget>

namespace ui {

// The top-level widget of a dialog. It paints the dialog's face and turns the window-level input
// into the dialog's commands: Enter, Escape, the caption's close box, a right-click on the
// background, the keyboard's context-menu keys and the arrow keys on buttons. Qt's own handling of
// these (closing, accepting, moving among buttons by their places) never runs.
class DialogWindow : public QWidget {
    Q_OBJECT
  public:
    struct Handlers {
        std::function<void()> enter;
        std::function<void()> escape;
        std::function<void()> closeBox;
        std::function<void(QPoint globalPos)> backgroundMenu;
        // The Menu key or Shift+F10 on a control without a context menu of its own.
        std::function<void(QWidget* focus)> keyboardMenu;
        // An arrow key on a watched control: true when the key was used.
        std::function<bool(QWidget* from, bool forward)> arrow;
    };

    // role: what assistive technology is told the window is (a frame, a dialog or an alert).
    DialogWindow(QWidget* parent, Qt::WindowFlags flags, Handlers handlers, QAccessible::Role role);

    QAccessible::Role AccessibleRole() const { return m_role; }
    // The arrow keys on control go to the arrow handler before the control sees them, and a context
    // menu asked for from the keyboard to the keyboard-menu handler: for controls without a menu of
    // their own (a combo box would swallow the request).
    void WatchKeys(QWidget* control);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    Handlers m_handlers;
    QAccessible::Role m_role;
};

} // namespace ui
