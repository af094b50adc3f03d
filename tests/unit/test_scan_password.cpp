// tavlin-scan's --password-file: what is read from a file or standard input, what is refused, and
// the warning for a file other users may read.
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scan/ArgumentCheck.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::string_literals;

// Collects ReadPassword's result, the password it filled and everything it wrote to err.
struct Outcome {
    bool ok = false;
    std::string password;
    std::string message;
};

// The input string serves as standard input, which ReadPassword reads when the path is "-".
Outcome Read(const std::string& path, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream err;
    Outcome o;
    o.ok = scan::ReadPassword(path, in, o.password, err);
    o.message = err.str();
    return o;
}

// Exactly the limit; the expected messages show that kMaxPasswordFileBytes is 4096.
const std::string kLongest(scan::kMaxPasswordFileBytes, 'p');

// The same rules for a file and for standard input.
TEST(PasswordFile, ContentsTable) {
    struct Case {
        const char* name;
        std::string contents;
        bool ok;
        std::string password; // when ok
        const char* message;  // part of the message when refused
    };
    // Only one trailing LF or CR LF is dropped, so "secret\n\n" keeps one newline. The limit
    // counts the line end: the longest text plus "\n" is refused. A NUL anywhere is refused, even
    // at the very end.
    const Case cases[] = {
        {"one line end dropped", "secret\n", true, "secret", ""},
        {"CR LF dropped", "secret\r\n", true, "secret", ""},
        {"no line end", "secret", true, "secret", ""},
        {"only one line end", "secret\n\n", true, "secret\n", ""},
        {"blanks kept", " se cret \n", true, " se cret ", ""},
        {"empty", "", true, "", ""},
        {"the longest", kLongest, true, kLongest, ""},
        {"too long", kLongest + "\n", false, "", "is longer than 4096 bytes"},
        {"NUL byte", "sec\0ret\n"s, false, "", "holds a NUL byte"},
        {"NUL byte at the end", "secret\0"s, false, "", "holds a NUL byte"},
    };
    testenv::TempDir dir;
    const std::string file = dir.File("pw");
    for (const Case& c : cases) {
        for (const bool fromInput : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromInput ? " (standard input)" : " (file)"));
            // The previous pass left the file read-only for its owner, so it is removed before
            // being written again.
            std::filesystem::remove(file);
            testenv::WriteFile(file, c.contents);
            // With only owner_read set, no permission warning is expected.
            std::filesystem::permissions(file, std::filesystem::perms::owner_read);
            // The same contents go through the file path and through "-".
            const Outcome o = fromInput ? Read("-", c.contents) : Read(file);
            EXPECT_EQ(o.ok, c.ok) << o.message;
            if (c.ok) {
                EXPECT_EQ(o.password, c.password);
                EXPECT_EQ(o.message, "") << "no warning for a file only its owner may read";
            } else {
                EXPECT_NE(o.message.find("tavlin-scan: --password-file: "), std::string::npos) << o.message;
                // A refusal names its source: the file's path or "standard input".
                EXPECT_NE(o.message.find(fromInput ? "standard input" : file), std::string::npos)
                    << o.message;
                EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
                // Several refused texts contain the password word, yet none of it may appear in
                // the message.
                EXPECT_EQ(o.message.find("secret"), std::string::npos) << "the password is never printed";
            }
        }
    }
}

// Reading stops after the limit: an endless file ends at once with a message, not with memory gone.
// Files that are not regular files, or cannot be opened.
TEST(PasswordFile, PathsThatAreNotPasswordFiles) {
    testenv::TempDir dir;
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {"/dev/zero", "\"/dev/zero\" is longer than 4096 bytes"},
        {dir.Path(), "cannot be read"},
        {dir.File("missing"), "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome o = Read(c.path);
        EXPECT_FALSE(o.ok);
        EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
        // A path that fails is refused without any permission warning.
        EXPECT_EQ(o.message.find("warning"), std::string::npos) << o.message;
    }
}

// A regular file its group or others may read or change: a warning, and the password still serves.
TEST(PasswordFile, WarnsWhenOthersMayUseTheFile) {
    namespace fs = std::filesystem;
    using fs::perms;
    testenv::TempDir dir;
    const std::string file = dir.File("pw");
    testenv::WriteFile(file, "secret\n");
    // Any group or others bit, read or write, draws a warning that quotes the mode in octal.
    const struct {
        perms mode;
        const char* warning; // "" for none
    } cases[] = {
        {perms::owner_read | perms::owner_write, ""},
        {perms::owner_read, ""},
        {perms::owner_read | perms::owner_write | perms::group_read, "(mode 0640)"},
        {perms::owner_read | perms::others_read, "(mode 0404)"},
        {perms::owner_read | perms::group_write, "(mode 0420)"},
        {perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, "(mode 0644)"},
    };
    for (const auto& c : cases) {
        fs::permissions(file, c.mode);
        // Shows the mode in octal in the trace, matching the warning's format.
        SCOPED_TRACE(::testing::Message() << std::oct << static_cast<unsigned>(c.mode));
        const Outcome o = Read(file);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.password, "secret");
        // An empty warning string means no message at all is expected.
        if (*c.warning == '\0') {
            EXPECT_EQ(o.message, "");
        } else {
            // The warning names the file and still lets the password through.
            EXPECT_NE(o.message.find("tavlin-scan: warning: --password-file: \"" + file +
                                     "\" may be read or changed by other users"),
                      std::string::npos)
                << o.message;
            EXPECT_NE(o.message.find(c.warning), std::string::npos) << o.message;
        }
    }
}

} // namespace
