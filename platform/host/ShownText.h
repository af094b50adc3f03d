#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// A host on the camera segment chooses every byte of the texts in its reply. Printed raw, a text can
// steer a terminal (escape sequences set its title, clear it, colour it), forge lines (CR, LF) or
// turn around the order in which text is shown (bidirectional overrides). These functions show such
// texts as data.

// Bytes read as UTF-8, shown with every character that does not print made visible, as printf %q
// and ls do:
//   \\                       a backslash, so that no text can pass for an escape
//   \a \b \t \n \v \f \r \e  those C0 controls
//   \xHH                     any other C0 control, DEL, and each byte that is not valid UTF-8
//   \uHHHH, \UHHHHHHHH       a character that does not print: C1 controls (U+0080 to U+009F),
//                            format characters (Unicode category Cf: bidirectional controls such as
//                            U+202E and U+2066 to U+2069, zero-width characters, the byte order mark,
//                            tag characters), the line and paragraph separators, and noncharacters
// Hex digits are lower-case. Everything else, UTF-8 of any script, stays as it is. The result is
// valid UTF-8 and holds no control character.
std::string ShownText(std::string_view bytes);

// The same for a text in the window code page (GB18030): the text shown as ShownText shows it, back
// in the window code page. Bytes that are no valid GB18030 become U+FFFD, as the window shows them.
std::string ShownLocalText(std::string_view local);

// One word for a POSIX shell: as it is when it consists only of letters, digits and _@%+=:,./- (and
// is not empty), else in single quotes, each single quote in it written as '\''.
std::string ShellWord(std::string_view word);

// A command line for a POSIX shell: the words, each made a ShellWord, joined by spaces. Every command
// the programs suggest to be pasted into a shell is built by this.
std::string ShellCommand(const std::vector<std::string>& words);

} // namespace host
