/*
 * Supplies accessibility interfaces for dialog windows and IP-address controls through a Qt
 * accessibility factory, and adds the popup menus a window currently shows to its child list.
 * Child indexes cover the window's own children first, then its visible menus in findChildren
 * order. childCount, child and indexOfChild each rebuild that menu list on every call, so the
 * three agree with one another. MenuAnnouncer raises an ObjectCreated event each time a watched
 * menu shows, so a screen reader learns of the new child.
 */
#include "platform/ui/DialogAccessible.h"

#include <QMenu>

#include "platform/ui/DialogWindow.h"
#include "platform/ui/IpAddressWidget.h"

namespace ui {
namespace {

// The popup menus shown now, owned by window.
QList<QMenu*> OpenMenus(const QWidget* window) {
    QList<QMenu*> open;
    // Only direct children that are visible count; a closed menu, or one owned further down, is
    // left out.
    for (QMenu* menu : window->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (menu->isVisible())
            open.append(menu);
    return open;
}

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Both the class name and qobject_cast must match. Returning null lets Qt use its default
    // interface for every other class.
    if (className == QLatin1String(DialogWindow::staticMetaObject.className())) {
        auto* window = qobject_cast<DialogWindow*>(object);
        return window != nullptr ? new DialogAccessible(window) : nullptr;
    }
    // An address control is one named group of four fields; as a plain frame it would read as a
    // window's frame.
    if (className == QLatin1String(IpAddressWidget::staticMetaObject.className())) {
        auto* ip = qobject_cast<IpAddressWidget*>(object);
        return ip != nullptr ? new QAccessibleWidget(ip, QAccessible::Grouping) : nullptr;
    }
    return nullptr;
}

// Announces the menu it watches as a new child of its window each time the menu shows.
class MenuAnnouncer : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is built only while accessibility is active. It is never consumed, so the menu
        // still shows normally.
        if (event->type() == QEvent::Show && QAccessible::isActive()) {
            QAccessibleEvent created(watched, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

DialogAccessible::DialogAccessible(DialogWindow* window)
    : QAccessibleWidget(window, window->AccessibleRole()) {}

int DialogAccessible::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(OpenMenus(widget()).size());
}

QAccessibleInterface* DialogAccessible::child(int index) const {
    const int controls = QAccessibleWidget::childCount();
    // Indexes past the window's own children select open menus; any index beyond the last open
    // menu yields null.
    if (index < controls)
        return QAccessibleWidget::child(index);
    const QList<QMenu*> menus = OpenMenus(widget());
    const qsizetype menu = index - controls;
    return menu < menus.size() ? QAccessible::queryAccessibleInterface(menus[menu]) : nullptr;
}

int DialogAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr)
        return -1;
    if (auto* menu = qobject_cast<QMenu*>(child->object())) {
        const qsizetype at = OpenMenus(widget()).indexOf(menu);
        // A menu that is no longer open gets -1, in line with childCount, which has already
        // dropped it.
        return at < 0 ? -1 : QAccessibleWidget::childCount() + static_cast<int>(at);
    }
    return QAccessibleWidget::indexOfChild(child);
}

void DialogAccessible::Install() {
    // The function-local static runs the lambda once per process, so the factory is installed only
    // once although every Build calls Install.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void DialogAccessible::AnnounceWhenShown(QMenu* menu) {
    // The announcer is parented to the menu, so it is deleted along with the menu.
    menu->installEventFilter(new MenuAnnouncer(menu));
}

} // namespace ui
