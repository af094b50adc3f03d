#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <QIcon>
#include <QPoint>
#include <QPointer>

#include "platform/ui/ControlState.h"
#include "platform/ui/Dialog.h"

class QEventLoop;

namespace ui {

class PostTarget;

class DialogUnits;
class DialogWindow;

// The widget side of a dialog: the window, its controls, the handler table and the routing of
// input to the dialog's handlers. Everything here runs on the UI thread except Post.
struct Dialog::Impl {
    explicit Impl(Dialog& owner);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Window life. Build makes the window and its controls from the template (replacing an earlier
    // window); EndWindow hides it and drops work posted to it. The widgets of an ended window stay
    // until the next Build or the dialog's end, so the program can still read its controls.
    void Build();
    void EndWindow();
    void ShowModal();
    void SetInitialFocus();
    // Any thread: runs fn later on the UI thread, unless the window has ended or gone by then.
    void Post(std::function<void()> fn);

    ControlState* Find(int id);
    ControlState& StateOf(int id); // the control, or a stand-in that acts on no widget
    ControlState* ControlOf(const QWidget* widget);
    void SetText(ControlState& state, const std::string& text);
    std::string Text(const ControlState& state) const;
    void Enable(ControlState& state, bool enable);

    // Input, routed as the original dialog manager routes it.
    void Command(int id, bool fromMenu);
    void Notify(const std::map<int, std::function<void()>>& table, int id);
    void Enter();
    void ShowSystemMenu(QPoint globalPos, bool fromKeyboard = false);
    // The Menu key or Shift+F10 with focus on widget: a list's context menu on its selected row,
    // or else the window menu at the window's top-left corner.
    void KeyboardMenu(QWidget* focus);
    // An arrow key on a push button or check box: the focus moves to the next (or previous)
    // control of its group that can take it, round within the group.
    bool MoveInGroup(QWidget* from, bool forward);
    void ResetSystemMenu();

    Dialog& owner;
    std::deque<ControlState> controls; // template order
    ControlState none;
    std::map<int, std::function<void()>> clicked, selChange, dblClk, rClick, commands;
    PopupMenu systemMenu;
    QIcon icon;
    QPointer<DialogWindow> window;
    QEventLoop* loop = nullptr; // the modal loop while DoModal runs
    // While a context menu asked for from the keyboard is being shown: where it opens, in place of
    // the mouse position the program reads.
    std::optional<QPoint> keyboardMenuAt;
    bool messageBox = false; // the window is an alert for assistive technology
    bool created = false;    // from Build until the dialog ends
    bool ended = false;
    bool dying = false;
    int result = 0;

  private:
    void CreateControl(ControlState& state, const DialogUnits& units);
    void FitLabel(ControlState& state);
    void PairLabels();
    void NameFromLabel(ControlState& state);
    void SetTabOrder();
    void SetPoster(PostTarget* poster);
    void RunPosted(const PostTarget* poster);

    std::mutex m_postLock;
    // Guarded by m_postLock: the target that wakes the UI thread for posted work, and the work posted
    // to it, oldest first (one wake-up for each).
    PostTarget* m_poster = nullptr;
    std::deque<std::function<void()>> m_posted;
};

} // namespace ui
