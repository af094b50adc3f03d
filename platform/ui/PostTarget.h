#pragma once

#include <functional>

#include <QObject>

namespace ui {

// The UI-thread end of work posted from other threads. The queued call that wakes it carries nothing
// of ours: the work itself waits in a queue its owner guards with its own mutex, a hand-over that
// ThreadSanitizer can follow (the locking inside Qt's event queue is invisible to it).
class PostTarget : public QObject {
    Q_OBJECT

  public:
    PostTarget(QObject* parent, std::function<void(const PostTarget*)> onWake);

    // Any thread: onWake(this) runs once on the UI thread, unless this object is gone by then.
    void Wake();

  private:
    Q_INVOKABLE void RunWake();

    std::function<void(const PostTarget*)> m_onWake;
};

} // namespace ui
