/*
 * Reads option files into command-line tokens and splices them into the arguments after a given
 * subcommand. ReadOptionFile reads at most 64 KiB, splits the text on '\n', trims each line, skips
 * blanks and comments, and turns each line into "--NAME" plus an optional value. ExpandOptionFiles
 * calls it for each --config after the subcommand, in order, and stops at the first failure.
 */
#include "scan/OptionFile.h"

#include <algorithm>
#include <fstream>
#include <ostream>

#include "platform/host/ShownText.h"

namespace scan {
namespace {

constexpr const char* kConfigOption = "--config";
// An option file is a few lines written by hand; anything longer is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{64} * 1024;
constexpr const char* kSpaces = " \t\r";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string::npos)
        return {};
    // Both ends are trimmed: "  port 80 \r" gives "port 80", so files with CRLF line ends read the
    // same.
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

bool IsOptionName(const std::string& name) {
    return !name.empty() && name.front() >= 'a' && name.front() <= 'z' &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

} // namespace

std::optional<std::vector<std::string>> ReadOptionFile(const std::string& path, std::ostream& err) {
    const std::string shown = "tavlin-scan: --config: \"" + host::ShownText(path) + "\"";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << shown << " cannot be read\n";
        return std::nullopt;
    }
    // One byte more than the limit is read, so a file that is too long shows up by its size
    // without being read in full.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
        err << shown << " is longer than " << kMaxFileBytes << " bytes\n";
        return std::nullopt;
    }
    std::vector<std::string> args;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without '\n' runs to the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        // "port 80", "port=80" and "port = 80" all give "--port" and "80". A bare "verbose" gives
        // only "--verbose"; "port=" gives "--port" and an empty value.
        const std::size_t split = line.find_first_of(" \t=");
        const std::string name = line.substr(0, split);
        std::string value = split == std::string::npos ? std::string() : Trimmed(line.substr(split));
        if (!value.empty() && value.front() == '=')
            value = Trimmed(value.substr(1));
        // A nested --config and a line holding a NUL byte are rejected like a bad name, and the
        // whole file fails.
        if (!IsOptionName(name) || "--" + name == kConfigOption || line.find('\0') != std::string::npos) {
            err << shown << " line " << lineNumber << ": \"" << host::ShownText(name)
                << "\" is not an option name of this file\n";
            return std::nullopt;
        }
        args.push_back("--" + name);
        if (split != std::string::npos)
            args.push_back(value);
    }
    return args;
}

std::optional<std::vector<std::string>> ExpandOptionFiles(const std::vector<std::string>& args,
                                                          const std::string& command, std::ostream& err) {
    // Only the first occurrence of the command counts. Everything up to and including it is copied
    // unchanged; without it the arguments come back as they are.
    const auto commandAt = std::find(args.begin(), args.end(), command);
    if (commandAt == args.end())
        return args;
    std::vector<std::string> expanded(args.begin(), commandAt + 1);
    const std::string joined = std::string(kConfigOption) + "=";
    for (auto a = commandAt + 1; a != args.end(); ++a) {
        std::optional<std::string> file;
        // A "--config" at the very end has no file after it, so it is kept as an ordinary
        // argument.
        if (*a == kConfigOption && a + 1 != args.end())
            file = *++a;
        else if (a->rfind(joined, 0) == 0)
            file = a->substr(joined.size());
        if (!file) {
            expanded.push_back(*a);
            continue;
        }
        const auto options = ReadOptionFile(*file, err);
        if (!options)
            return std::nullopt;
        expanded.insert(expanded.end(), options->begin(), options->end());
    }
    return expanded;
}

} // namespace scan
