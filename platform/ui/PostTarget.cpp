/*
 * Turns a call made from any thread into one queued run of RunWake on the object's own thread,
 * which passes this object to onWake.
 */
#include "platform/ui/PostTarget.h"

#include <utility>

namespace ui {

PostTarget::PostTarget(QObject* parent, std::function<void(const PostTarget*)> onWake)
    : QObject(parent), m_onWake(std::move(onWake)) {}

void PostTarget::Wake() {
    QMetaObject::invokeMethod(this, "RunWake", Qt::QueuedConnection);
}

void PostTarget::RunWake() {
    m_onWake(this);
}

} // namespace ui
