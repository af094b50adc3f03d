/*
 * Implements the public Dialog layer by forwarding to its Impl, which holds the window, the
 * control states, the handler tables and the posting queue. Create and DoModal both build the
 * window through Impl::Build, then run the virtual OnInitDialog, whose default fills the controls
 * through DoDataExchange. DoModal then shows the window modally and runs a nested QEventLoop until
 * EndDialog exits it. Control accessors look a control up by ID and do nothing, or return empty
 * values, when the ID is unknown. One process-wide ModalHook lets tests act on each modal dialog
 * once its loop runs.
 */
#include "platform/ui/Dialog.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>

#include "platform/ui/DialogImpl.h"
#include "platform/ui/DialogWindow.h"
#include "platform/ui/EditValidator.h"
#include "platform/ui/MenuChoice.h"
#include "platform/ui/QtImage.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

// The low four bits of a system command are the desktop's own; commands compare without them.
constexpr unsigned kSysCommandMask = 0xFFF0;

// A function-local static exists on first use, whatever the order of static initialisation;
// SetModalHook and DoModal share this one object.
ModalHook& CurrentModalHook() {
    static ModalHook hook;
    return hook;
}

} // namespace

// Hands the private Impl to code outside Dialog, through the friend declaration in Dialog.
Dialog::Impl* ImplOf(Dialog& dialog) {
    return dialog.m_impl.get();
}

// In saving mode the control's current text overwrites value; otherwise value is written into the
// control. Check and ComboIndex follow the same direction rule.
void DataExchange::Text(int id, std::string& value) {
    if (m_saving)
        value = m_dialog.GetDlgItemText(id);
    else
        m_dialog.SetDlgItemText(id, value);
}

void DataExchange::Check(int id, int& value) {
    if (m_saving)
        value = m_dialog.GetCheck(id);
    else
        m_dialog.SetCheck(id, value);
}

void DataExchange::ComboIndex(int id, int& value) {
    // StateOf returns Impl's fallback state for an unknown ID rather than null, so this wrapper
    // always holds a state.
    ComboBox combo = m_dialog.Combo(id);
    if (m_saving)
        value = combo.GetCurSel();
    else
        combo.SetCurSel(value);
}

Dialog::Dialog(const DialogTemplate& tpl, Dialog* parent)
    : m_template(tpl), m_parent(parent), m_impl(std::make_unique<Impl>(*this)) {}

Dialog::~Dialog() {
    // The derived dialog is gone already: no handler may run from here on.
    m_impl->dying = true;
    // Impl's destructor deletes the poster and the window; with dying set, signals raised during
    // that deletion reach no handler.
    m_impl.reset();
}

// Build replaces any earlier window first. When OnInitDialog returns false, the focus is left
// wherever it set it. Always returns true.
bool Dialog::Create() {
    m_impl->Build();
    if (OnInitDialog())
        m_impl->SetInitialFocus();
    // A window whose template says visible shows once it is initialised, as a modeless dialog does.
    if (m_impl->created && (m_template.style & style::kVisible) != 0)
        m_impl->window->show();
    return true;
}

bool Dialog::IsCreated() const {
    return m_impl->created;
}

int Dialog::DoModal() {
    // A dialog already built by Create keeps its initialisation; focusFirst then stays true and
    // the first tab stop gets the focus again.
    bool focusFirst = true;
    if (!m_impl->created) {
        m_impl->Build();
        focusFirst = OnInitDialog();
    }
    // OnInitDialog may already have called EndDialog; the window is then never shown and the
    // stored result returns at once.
    if (!m_impl->ended) {
        m_impl->ShowModal();
        if (focusFirst)
            m_impl->SetInitialFocus();
        // The hook runs once the loop runs, as a user would act on the dialog just shown.
        m_impl->Post([this] {
            const ModalHook hook = CurrentModalHook(); // the hook may replace itself while it runs
            if (hook)
                hook(*this);
        });
        QEventLoop loop;
        // Storing the loop lets EndDialog exit it. The second ended check catches an EndDialog
        // that ran after the first check, since exec would otherwise wait for an exit that has
        // already happened.
        m_impl->loop = &loop;
        if (!m_impl->ended)
            loop.exec(QEventLoop::DialogExec);
        m_impl->loop = nullptr;
    }
    // Hides the window, drops its modality and discards work still posted to it; the controls keep
    // their contents.
    m_impl->EndWindow();
    return m_impl->result;
}

// The result is stored first, so DoModal returns it whether or not its loop is running. Outside a
// modal loop, as after Create, the window ends right here.
void Dialog::EndDialog(int result) {
    m_impl->result = result;
    m_impl->ended = true;
    if (m_impl->loop != nullptr)
        m_impl->loop->exit(result); // DoModal ends the window once the loop returns
    else if (m_impl->created)
        m_impl->EndWindow();
}

void Dialog::PostClose() {
    m_impl->Post([this] { OnClose(); });
}

void Dialog::PostToUiThread(std::function<void()> fn) {
    m_impl->Post(std::move(fn));
}

// Always returns true, so OnOK's check never keeps the dialog open.
bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return true;
}

void Dialog::SetWindowText(const std::string& text) {
    if (m_impl->window)
        m_impl->window->setWindowTitle(ToQt(text));
}

std::string Dialog::GetWindowText() const {
    return m_impl->window ? FromQt(m_impl->window->windowTitle()) : std::string();
}

void Dialog::SetDlgItemText(int id, const std::string& text) {
    if (ControlState* state = m_impl->Find(id))
        m_impl->SetText(*state, text);
}

std::string Dialog::GetDlgItemText(int id) const {
    const ControlState* state = m_impl->Find(id);
    return state != nullptr ? m_impl->Text(*state) : std::string();
}

void Dialog::EnableItem(int id, bool enable) {
    if (ControlState* state = m_impl->Find(id))
        m_impl->Enable(*state, enable);
}

bool Dialog::IsItemEnabled(int id) const {
    const ControlState* state = m_impl->Find(id);
    // Reads the recorded enabled flag, not the widget's. A picture control, whose widget Enable
    // never disables, still reports the state last asked for.
    return state != nullptr && state->widget && state->enabled;
}

bool Dialog::IsItemVisible(int id) const {
    const ControlState* state = m_impl->Find(id);
    return state != nullptr && state->widget && !state->widget->isHidden();
}

void Dialog::ShowItem(int id, bool show) {
    const ControlState* state = m_impl->Find(id);
    if (state != nullptr && state->widget)
        state->widget->setVisible(show);
}

void Dialog::LimitText(int id, int maxChars) {
    ControlState* state = m_impl->Find(id);
    if (state == nullptr || state->tpl.kind != ControlKind::Edit)
        return;
    // Zero and negative values both mean no limit. The new validator replaces the one Build
    // installed and keeps the template's number-only rule.
    state->limitBytes = maxChars > 0 ? maxChars : 0;
    if (auto* edit = state->As<QLineEdit>())
        edit->setValidator(
            new EditValidator(edit, (state->tpl.style & style::kNumber) != 0, state->limitBytes));
}

int Dialog::GetCheck(int id) const {
    const ControlState* state = m_impl->Find(id);
    const auto* box = state != nullptr ? state->As<QCheckBox>() : nullptr;
    if (box == nullptr)
        return 0;
    // Qt's three states map to 0, 1 and 2; a missing control, or one that is not a check box,
    // reads as 0.
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void Dialog::SetCheck(int id, int state) {
    const ControlState* control = m_impl->Find(id);
    auto* box = control != nullptr ? control->As<QCheckBox>() : nullptr;
    if (box == nullptr)
        return;
    // Tristate is switched on only when the third state is asked for, and nothing here switches it
    // off again. Any value other than 1 or 2 unchecks.
    if (state == 2)
        box->setTristate(true);
    box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

bool Dialog::HasItem(int id) const {
    return m_impl->Find(id) != nullptr;
}

ListView Dialog::List(int id) {
    // The wrapper keeps only a pointer to the control's state; for an unknown ID that is Impl's
    // fallback state.
    return ListView(&m_impl->StateOf(id));
}

ComboBox Dialog::Combo(int id) {
    return ComboBox(&m_impl->StateOf(id));
}

IpAddressCtrl Dialog::IpAddress(int id) {
    return IpAddressCtrl(&m_impl->StateOf(id));
}

bool Dialog::HasSystemMenu() const {
    return (m_template.style & style::kSysMenu) != 0;
}

void Dialog::AppendSystemMenuSeparator() {
    m_impl->systemMenu.AppendSeparator();
}

void Dialog::AppendSystemMenuItem(unsigned command, const std::string& text) {
    m_impl->systemMenu.AppendItem(static_cast<int>(command), text);
}

const PopupMenu& Dialog::SystemMenu() const {
    return m_impl->systemMenu;
}

void Dialog::SetIcon(int imageResourceId, bool) {
    // One picture serves as both the large and the small icon: Qt scales it to each use.
    const QImage image = RegisteredQImage(imageResourceId);
    // An unregistered or unreadable image leaves the current icon unchanged.
    if (image.isNull())
        return;
    // Kept in Impl so that a window built later by Build gets the icon too.
    m_impl->icon = QIcon(QPixmap::fromImage(image));
    if (m_impl->window)
        m_impl->window->setWindowIcon(m_impl->icon);
}

void Dialog::TrackPopupMenu(const PopupMenu& menu, int x, int y) {
    // A menu asked for from the keyboard opens where the keyboard is, not under the mouse.
    const bool fromKeyboard = m_impl->keyboardMenuAt.has_value();
    // keyboardMenuAt is set only while KeyboardMenu runs a list's right-click handler, so the x
    // and y passed in are ignored then.
    if (fromKeyboard) {
        x = m_impl->keyboardMenuAt->x();
        y = m_impl->keyboardMenuAt->y();
    }
    // The chosen command runs before this returns, as the program expects of its menus.
    const int command = ChoosePopupCommand(m_impl->window, menu.Items(), x, y, fromKeyboard);
    // 0 means the menu was dismissed. Passing fromMenu as true lets OnCommand handlers answer
    // before OnClicked ones.
    if (command != 0)
        m_impl->Command(command, true);
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    if (UpdateData(true))
        EndDialog(kIdOk);
}

void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

void Dialog::OnClose() {
    EndDialog(kIdCancel);
}

void Dialog::OnSysCommand(unsigned command) {
    // Masking first lets a command with desktop bits in its low nibble still match: 0xF061 &
    // 0xFFF0 is 0xF060, kScClose.
    switch (command & kSysCommandMask) {
    case kScMinimize:
        if (m_impl->window)
            m_impl->window->showMinimized();
        break;
    case kScClose:
        OnClose();
        break;
    default:
        break;
    }
}

void Dialog::OnClicked(int id, std::function<void()> handler) {
    // Registering the same ID again replaces the earlier handler; Impl looks these tables up by ID
    // when the control fires.
    m_impl->clicked[id] = std::move(handler);
}

void Dialog::OnSelChange(int id, std::function<void()> handler) {
    m_impl->selChange[id] = std::move(handler);
}

void Dialog::OnDblClk(int id, std::function<void()> handler) {
    m_impl->dblClk[id] = std::move(handler);
}

void Dialog::OnRClick(int id, std::function<void()> handler) {
    m_impl->rClick[id] = std::move(handler);
}

void Dialog::OnCommand(int id, std::function<void()> handler) {
    m_impl->commands[id] = std::move(handler);
}

ModalHook SetModalHook(ModalHook hook) {
    // The previous hook is returned so that a caller can put it back when done.
    ModalHook previous = std::move(CurrentModalHook());
    CurrentModalHook() = std::move(hook);
    return previous;
}

} // namespace ui
