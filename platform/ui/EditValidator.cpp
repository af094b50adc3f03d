#include "platform/ui/EditValidator.h"

#include <algorithm>

#include <QLineEdit>

#include "platform/ui/QtText.h"

namespace ui {

EditValidator::EditValidator(QLineEdit* edit, bool digitsOnly, int maxBytes)
    : QValidator(edit), m_digitsOnly(digitsOnly), m_maxBytes(static_cast<std::size_t>(std::max(0, maxBytes))),
      m_lastBytes(FromQt(edit->text()).size()) {
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_lastBytes = FromQt(text).size(); });
}

QValidator::State EditValidator::validate(QString& input, int& pos) const {
    if (m_digitsOnly && std::any_of(input.begin(), input.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
        return Invalid;
    std::size_t bytes = FromQt(input).size();
    if (m_maxBytes == 0 || bytes <= m_maxBytes || bytes <= m_lastBytes)
        return Acceptable;
    if (m_lastBytes > m_maxBytes)
        return Invalid; // nothing more fits into a text the program made too long
    // The new characters end at the cursor. The text fitted before them, so dropping characters from
    // the cursor backwards until it fits again drops only new ones.
    while (bytes > m_maxBytes && pos > 0) {
        const int width =
            pos > 1 && input[pos - 1].isLowSurrogate() && input[pos - 2].isHighSurrogate() ? 2 : 1;
        pos -= width;
        input.remove(pos, width);
        bytes = FromQt(input).size();
    }
    return bytes <= m_maxBytes ? Acceptable : Invalid;
}

} // namespace ui
