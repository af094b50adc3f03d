#pragma once

#include <QAccessibleWidget>

class QMenu;

namespace ui {

class DialogWindow;

// What assistive technology sees of a dialog's window: the role the window was given (a frame for
// the program's main window, a dialog for the windows it opens), named by the caption. A popup menu the
// window has open (the context menu, the window menu) is one more child while it shows: Qt leaves popups out
// of the application's tree, so without this a screen reader could not reach the menu's items.
class DialogAccessible : public QAccessibleWidget {
  public:
    explicit DialogAccessible(DialogWindow* window);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // Makes Qt ask for this interface for every dialog window (and for the address controls' own);
    // once per process is enough.
    static void Install();
    // Tells assistive technology that menu, owned by a dialog window, joined its tree when it shows.
    static void AnnounceWhenShown(QMenu* menu);
};

} // namespace ui
