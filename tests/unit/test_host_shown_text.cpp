// Texts from the network shown as data: every character that does not print made visible, in UTF-8
// and in the window code page; words and commands quoted for a POSIX shell, checked by a real one.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/CodePage.h"
#include "platform/host/ShownText.h"

namespace {

// True when text holds a C0 control or DEL, or is no valid UTF-8.
bool CanSteerATerminal(const std::string& text) {
    // The cast to unsigned char keeps bytes from 0x80 up from turning negative and being mistaken
    // for controls.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            return true;
    // Text counts as valid UTF-8 only when ValidUtf8 hands it back unchanged; any byte it alters
    // means invalid.
    return host::ValidUtf8(text) != text;
}

// Each case checks the exact escaped form and also that the result holds no raw control and is
// valid UTF-8.
TEST(ShownText, MakesEveryCharacterThatDoesNotPrintVisible) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Cam-01 (gate) 10.0.0.5", "Cam-01 (gate) 10.0.0.5"},
        {"empty", "", ""},
        {"Chinese", "\xE5\x89\x8D\xE9\x97\xA8", "\xE5\x89\x8D\xE9\x97\xA8"},
        {"Polish",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"outside the BMP", "\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
        {"no-break space and U+FFFD print", "a\xC2\xA0z\xEF\xBF\xBD", "a\xC2\xA0z\xEF\xBF\xBD"},
        {"a backslash cannot pass for an escape", "\\e[2J", "\\\\e[2J"},
        {"terminal title", "\x1B]0;owned\x07", "\\e]0;owned\\a"},
        {"clear and colour", "\x1B[2J\x1B[31mred\x1B[0m", "\\e[2J\\e[31mred\\e[0m"},
        {"a forged row", "cam\r\nH  FAKE  10.6.6.6:80", "cam\\r\\nH  FAKE  10.6.6.6:80"},
        {"the other short escapes", "\t\v\f\b", "\\t\\v\\f\\b"},
        {"other C0 controls and DEL", "\x01\x1F\x7F", "\\x01\\x1f\\x7f"},
        {"C1 controls written as UTF-8",
         "\xC2\x9B"
         "2J\xC2\x85\xC2\x80",
         "\\u009b2J\\u0085\\u0080"},
        {"a raw C1 byte is no UTF-8",
         "\x9B"
         "2J",
         "\\x9b2J"},
        {"bidi override",
         "\xE2\x80\xAE"
         "gpj.exe",
         "\\u202egpj.exe"},
        {"bidi isolates and marks", "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F", "\\u2066x\\u2069\\u200f"},
        {"zero-width space, byte order mark",
         "a\xE2\x80\x8B"
         "b\xEF\xBB\xBF",
         "a\\u200bb\\ufeff"},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
        {"soft hyphen",
         "a\xC2\xAD"
         "b",
         "a\\u00adb"},
        {"range ends print", "\xC2\xA0\xE2\x80\xAF", "\xC2\xA0\xE2\x80\xAF"}, // U+00A0, U+202F
        {"tag character", "\xF3\xA0\x81\x81", "\\U000e0041"},
        {"noncharacters", "\xEF\xBF\xBF\xEF\xB7\x90", "\\uffff\\ufdd0"},
        {"an invalid byte in a mask", "255.255.255.\xFF", "255.255.255.\\xff"},
        {"a cut sequence", "cut \xE5\x89", "cut \\xe5\\x89"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = host::ShownText(c.bytes);
        EXPECT_EQ(shown, c.shown);
        // A shown text must never be able to move the cursor, retitle the window or clear the
        // screen when printed.
        EXPECT_FALSE(CanSteerATerminal(shown)) << shown;
    }
}

// ShownLocalText works on bytes in the window code page. Printable characters keep their local
// bytes, controls are escaped as in ShownText, and an invalid sequence becomes that code page's
// encoding of U+FFFD.
TEST(ShownText, InTheWindowCodePage) {
    struct Case {
        const char* what;
        std::string local; // GB18030
        std::string shown;
    };
    const Case cases[] = {
        {"ASCII", "Cam 1", "Cam 1"},
        {"Chinese (GBK bytes)", "\xC9\xE3\xCF\xF1\xBB\xFA", "\xC9\xE3\xCF\xF1\xBB\xFA"},
        {"four-byte form", "\x81\x30\x91\x39", "\x81\x30\x91\x39"}, // U+0141
        {"escape and line break", "\xC9\xE3\x1B[2J\r\n", "\xC9\xE3\\e[2J\\r\\n"},
        {"bidi override", "\x81\x36\xA7\x31", "\\u202e"}, // U+202E
        {"no valid GB18030 becomes U+FFFD", "a\xFF", "a\x84\x31\xA4\x37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::ShownLocalText(c.local), c.shown);
    }
}

// What a POSIX shell (/bin/sh) makes of a command line: each argument of printf on a line of its own.
std::vector<std::string> ShellArguments(const std::string& words) {
    // printf repeats its format for each argument, so every argument the shell produced ends in a
    // NUL byte. An argument holding a newline therefore stays whole. An empty word quoted as ''
    // yields one NUL and so one empty argument.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("printf '%s\\0' " + words).c_str(), "r"), pclose);
    // EXPECT is used because ASSERT cannot return a vector. With no pipe the loop does not run,
    // and the empty result then fails the caller's comparison.
    EXPECT_NE(pipe, nullptr);
    std::vector<std::string> arguments;
    std::string current;
    // fgetc returns int so that EOF stays apart from a 0xFF byte.
    for (int c = 0; pipe && (c = std::fgetc(pipe.get())) != EOF;) {
        if (c == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    return arguments;
}

// Words made only of the characters in the first five cases pass unquoted. Anything else, the
// empty word included, is wrapped in single quotes, and each inner quote becomes '\'', as in it's
// → 'it'\''s'.
TEST(ShellWord, QuotesWhatTheShellWouldReadAndNothingElse) {
    struct Case {
        std::string word;
        std::string quoted;
    };
    const Case cases[] = {
        {"FAR1", "FAR1"},
        {"172.16.5.5", "172.16.5.5"},
        {"net.ipv4.conf.eth0.rp_filter=2", "net.ipv4.conf.eth0.rp_filter=2"},
        {"cap_net_raw+ep", "cap_net_raw+ep"},
        {"/usr/lib/tavlin/x-y,z@1%", "/usr/lib/tavlin/x-y,z@1%"},
        {"", "''"},
        {"x;id>pwned;#", "'x;id>pwned;#'"},
        {"$(reboot)`id`", "'$(reboot)`id`'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"a b\tc\nd", "'a b\tc\nd'"},
        {"~root *.txt {a,b} [x] !1 &|<", "'~root *.txt {a,b} [x] !1 &|<'"},
        {"\\e]0;T\\a", "'\\e]0;T\\a'"},
        {"\xE5\x89\x8D", "'\xE5\x89\x8D'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string quoted = host::ShellWord(c.word);
        EXPECT_EQ(quoted, c.quoted);
        // Reading the quoted text back through /bin/sh shows the quoting works, not only that it
        // matches.
        EXPECT_EQ(ShellArguments(quoted), std::vector<std::string>{c.word})
            << "the shell reads it back whole";
    }
}

TEST(ShellWord, ACommandIsItsWordsQuotedAndJoined) {
    const std::vector<std::string> words{"setcap", "cap_net_raw+ep", "/opt/my tools/it's"};
    // Each word is quoted by ShellWord and joined with single blanks; only the third word needs
    // quotes here.
    const std::string command = host::ShellCommand(words);
    EXPECT_EQ(command, "setcap cap_net_raw+ep '/opt/my tools/it'\\''s'");
    EXPECT_EQ(ShellArguments(command), words);
}

} // namespace
