#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace scan {

// A file of long options, one a line, for a command started by a service manager
// (/etc/tavlin/agent.conf): "NAME VALUE", "NAME=VALUE", or "NAME" alone for a flag. Blank lines and
// lines whose first character other than a space is '#' are skipped; the value runs to the end of
// the line (spaces at its ends removed, nothing unquoted). NAME is lower-case letters, digits and
// '-'. The arguments ("--NAME", "VALUE"), or nullopt with a message on err naming the file and line
// (unreadable, too long, a bad name, a nested config).
std::optional<std::vector<std::string>> ReadOptionFile(const std::string& path, std::ostream& err);

// args (the whole command line, the program first) with each "--config FILE" or "--config=FILE"
// that follows the subcommand `command` replaced by FILE's options, in place: options given before
// it can be repeated only where the command accepts that. nullopt (said on err) when a file fails.
std::optional<std::vector<std::string>> ExpandOptionFiles(const std::vector<std::string>& args,
                                                          const std::string& command, std::ostream& err);

} // namespace scan
