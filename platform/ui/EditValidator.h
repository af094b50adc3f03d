#pragma once

#include <cstddef>

#include <QValidator>

class QLineEdit;

namespace ui {

// What an edit accepts from the keyboard, the clipboard or a drop: digits only for a number edit,
// and at most a number of bytes in the window code page once a limit is set. The limit counts bytes
// because the program copies the text into fixed-size byte fields, where a Chinese character takes
// two or four. Text that goes past the limit is cut to fit (a paste keeps the characters that fit);
// a text the program set longer than the limit may shrink but not grow. Texts the program sets
// itself are not checked, as on the original platform: the layer sets them past the validator.
class EditValidator : public QValidator {
    Q_OBJECT
  public:
    EditValidator(QLineEdit* edit, bool digitsOnly, int maxBytes);
    State validate(QString& input, int& pos) const override;

  private:
    bool m_digitsOnly;
    std::size_t m_maxBytes;  // 0: no limit
    std::size_t m_lastBytes; // the edit's text as it stands, before the change being checked
};

} // namespace ui
