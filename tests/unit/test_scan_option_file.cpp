// tavlin-scan agent --config FILE: the lines a service's option file may hold, what they become on the
// command line, and what is refused.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/OptionFile.h"
#include "tests/support/TestFiles.h"

namespace {

using Args = std::vector<std::string>;

// Each line is a name and a value, split by spaces or '=', or a name alone for a flag, and becomes
// "--name" followed by the value. Blank lines and '#' comments drop out, and trailing spaces and a
// CR are trimmed. Refusals name the line; dashes, capitals and a nested config are refused.
TEST(OptionFile, LinesTable) {
    struct Case {
        const char* name;
        std::string contents;
        std::optional<Args> args; // nullopt: refused
        const char* says;         // in the message, where refused
    };
    const Case cases[] = {
        {"Empty", "", Args{}, ""},
        {"CommentsAndBlanks", "# a comment\n\n   \n  # indented\n", Args{}, ""},
        {"SpaceSeparated", "broker mqtt://10.0.0.1\nsite b1\n",
         Args{"--broker", "mqtt://10.0.0.1", "--site", "b1"}, ""},
        {"EqualsSeparated", "every=10\nmisses = 4\n", Args{"--every", "10", "--misses", "4"}, ""},
        {"FlagAlone", "homeassistant\n", Args{"--homeassistant"}, ""},
        {"ValueKeepsInnerSpaces", "name  Building A \r\n", Args{"--name", "Building A"}, ""},
        {"NoFinalNewline", "protocol dh", Args{"--protocol", "dh"}, ""},
        {"DashesGiven", "--broker mqtt://x\n", std::nullopt, "line 1: \"--broker\" is not an option name"},
        {"UpperCase", "Broker mqtt://x\n", std::nullopt, "line 1"},
        {"Nested", "# ok\nconfig /etc/other\n", std::nullopt, "line 2: \"config\""},
        {"NoName", "= value\n", std::nullopt, "line 1"},
        {"TooLong", std::string(64 * 1024 + 1, '#'), std::nullopt, "longer than 65536 bytes"},
    };
    // Each case writes its own file, named after the case.
    testenv::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".conf");
        testenv::WriteFile(path, c.contents);
        std::ostringstream err;
        const auto args = scan::ReadOptionFile(path, err);
        // nullopt equals nullopt, so a refusal that was expected also passes this check.
        EXPECT_EQ(args, c.args);
        if (!c.args)
            EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        else
            EXPECT_EQ(err.str(), "");
    }
    std::ostringstream err;
    // A missing file is refused, not read as empty.
    EXPECT_FALSE(scan::ReadOptionFile(dir.File("missing.conf"), err));
    EXPECT_NE(err.str().find("cannot be read"), std::string::npos) << err.str();
}

// Replaced where it stands, after the subcommand only; a later option still follows it.
TEST(OptionFile, ExpandsAfterTheCommandInPlace) {
    testenv::TempDir dir;
    const std::string path = dir.File("agent.conf");
    testenv::WriteFile(path, "broker mqtt://10.0.0.1\nsite b1\n");
    std::ostringstream err;
    // --config and its path are replaced where they stand by the file's options, and the --every
    // that follows them stays after them.
    const Args given{"tavlin-scan", "agent", "--name", "a1", "--config", path, "--every", "5"};
    EXPECT_EQ(scan::ExpandOptionFiles(given, "agent", err),
              Args({"tavlin-scan", "agent", "--name", "a1", "--broker", "mqtt://10.0.0.1", "--site", "b1",
                    "--every", "5"}));
    // The --config=PATH form expands in the same way.
    EXPECT_EQ(scan::ExpandOptionFiles({"tavlin-scan", "agent", "--config=" + path}, "agent", err),
              Args({"tavlin-scan", "agent", "--broker", "mqtt://10.0.0.1", "--site", "b1"}));
    const Args otherCommand{"tavlin-scan", "site", "--config", path};
    // --config is expanded only after the command named, here agent.
    EXPECT_EQ(scan::ExpandOptionFiles(otherCommand, "agent", err), otherCommand);
    // The stream has been shared by every call so far, so this shows that no successful expansion
    // wrote anything.
    EXPECT_EQ(err.str(), "");
    // A --config file that cannot be read makes the whole expansion fail.
    EXPECT_FALSE(
        scan::ExpandOptionFiles({"tavlin-scan", "agent", "--config", dir.File("none")}, "agent", err));
}

} // namespace
