/*
 * Builds a modal message box as a dialog template. The text is measured in the dialog font and
 * wrapped at a fixed width, converted to dialog units, and laid out above a single centred OK
 * button. The constructor hands that template to Dialog and then flags its implementation as a
 * message box.
 */
#include "platform/ui/MessageBoxDialog.h"

#include <algorithm>

#include <QFontMetrics>

#include "platform/ui/DialogImpl.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

constexpr char kFace[] = "MS Shell Dlg";
constexpr int kPointSize = 9;
// Layout in dialog units.
constexpr int kMargin = 10;
constexpr int kGap = 8;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kMaxTextWidth = 280;
constexpr char kOkText[] = "OK";

DialogTemplate MessageBoxTemplate(const std::string& text, const std::string& caption) {
    const QFont font = DialogFont(kFace, kPointSize);
    const DialogUnits units(font);
    // The height of 1<<20 pixels leaves only the width to limit wrapping, and that width is 280
    // dialog units converted to pixels.
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, units.X(kMaxTextWidth), 1 << 20),
                                                         Qt::TextWordWrap | Qt::TextExpandTabs, ToQt(text));
    const int textWidth = std::max(units.UnitsX(bounds.width()), 1);
    // Empty text still gets a line of 8 units and a width of at least 1.
    const int textHeight = std::max(units.UnitsY(bounds.height()), 8);
    // Example: text 120 units wide gives 120 + 20 = 140; text 30 units wide gives 50 + 20 = 70, so
    // the button still fits.
    const int width = std::max(textWidth, kButtonWidth) + 2 * kMargin;

    DialogTemplate tpl;
    tpl.cx = width;
    // The top margin, then the text, a gap, the button, and a gap that serves as the bottom
    // margin.
    tpl.cy = kMargin + textHeight + kGap + kButtonHeight + kGap;
    tpl.fontName = kFace;
    tpl.pointSize = kPointSize;
    tpl.style = style::kPopup | style::kCaption | style::kSysMenu | style::kModalFrame;
    tpl.title = caption;
    tpl.controls.push_back({-1, ControlKind::Static, kMargin, kMargin, textWidth, textHeight,
                            style::kVisible | style::kNoPrefix, text, 0});
    // Centred: in a dialog 70 units wide, the button starts at (70 - 50) / 2 = 10.
    tpl.controls.push_back({kIdOk, ControlKind::PushButton, (width - kButtonWidth) / 2,
                            kMargin + textHeight + kGap, kButtonWidth, kButtonHeight,
                            style::kVisible | style::kTabStop | style::kDefPushButton, kOkText, 0});
    return tpl;
}

} // namespace

MessageBoxDialog::MessageBoxDialog(Dialog* owner, const std::string& text, const std::string& caption)
    : Dialog(MessageBoxTemplate(text, caption), owner) {
    ImplOf(*this)->messageBox = true;
}

} // namespace ui
