/*
 * Keeps a popup menu's items as a plain list and turns that list into one command:
 * ChoosePopupCommand either asks an installed hook or builds and runs a modal QMenu at the given
 * point. Command 0 marks a separator among the items and means no choice in the result. The hook
 * lives in one static slot shared by every call, and SetPopupMenuHook swaps it and hands back the
 * previous hook so the caller can restore it.
 */
#include "platform/ui/Menu.h"

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QVariant>

#include "platform/ui/DialogAccessible.h"
#include "platform/ui/MenuChoice.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

PopupMenuHook& Hook() {
    static PopupMenuHook hook;
    return hook;
}

} // namespace

// Out-of-range positions are ignored, and the replaced item is always enabled.
void PopupMenu::ModifyItem(std::size_t pos, int command, const std::string& text) {
    if (pos < m_items.size())
        m_items[pos] = MenuItem{command, text, true};
}

void PopupMenu::DeleteItem(std::size_t pos) {
    if (pos < m_items.size())
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(pos));
}

void PopupMenu::AppendItem(int command, const std::string& text) {
    m_items.push_back(MenuItem{command, text, true});
}

void PopupMenu::AppendSeparator() {
    // Command 0 with empty text is the separator marker that ChoosePopupCommand checks for.
    m_items.push_back(MenuItem{0, {}, true});
}

PopupMenuHook SetPopupMenuHook(PopupMenuHook hook) {
    PopupMenuHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void GetCursorPos(int& x, int& y) {
    const QPoint pos = QCursor::pos();
    x = pos.x();
    y = pos.y();
}

int ChoosePopupCommand(QWidget* owner, const std::vector<MenuItem>& items, int x, int y, bool fromKeyboard) {
    if (Hook()) {
        // The copy keeps the function alive even if the running hook installs a replacement.
        const PopupMenuHook hook = Hook(); // the hook may replace itself while it runs
        const int command = hook(items, x, y);
        const bool offered = std::any_of(items.begin(), items.end(), [command](const MenuItem& item) {
            // Example: if the hook returns 5 while item 5 is disabled, or returns a command not in
            // the list, the result is 0.
            return item.command != 0 && item.command == command && item.enabled;
        });
        return offered ? command : 0;
    }
    QMenu menu(owner);
    for (const MenuItem& item : items) {
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        // A tab in the text separates the accelerator column, on both platforms.
        QAction* action = menu.addAction(ToQt(item.text));
        action->setEnabled(item.enabled);
        // The command rides in the action's data and is read back once exec returns.
        action->setData(item.command);
    }
    DialogAccessible::AnnounceWhenShown(&menu);
    if (fromKeyboard) {
        // Highlighted once it shows: the keyboard user (and a screen reader) starts on an item.
        const QList<QAction*> actions = menu.actions();
        const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
            return !action->isSeparator() && action->isEnabled();
        });
        if (first != actions.end())
            QTimer::singleShot(0, &menu, [&menu, action = *first] { menu.setActiveAction(action); });
    }
    const QAction* chosen = menu.exec(QPoint(x, y));
    // exec returns null when the menu is dismissed without a choice, which gives 0.
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

} // namespace ui
