/*
 * Finds a helper program's executable by checking candidate paths in a fixed order and returning
 * the first one that is an executable regular file. HelperPath feeds FindHelper the running
 * program's folder and the install folders configured at build time.
 */
#include "platform/host/HelperPath.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/host/SettingsPath.h"

namespace host {
namespace {

namespace fs = std::filesystem;

bool IsExecutableFile(const fs::path& path) {
    std::error_code ec;
    // The error_code overload means a missing or unreadable path counts as not found instead of
    // throwing.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindHelper(const std::string& exeDir, const std::string& name, const HelperDirs& dirs) {
    // A name with a folder in it could leave the helpers' folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    std::vector<fs::path> candidates;
    // For example, exeDir "/opt/x/bin", binDir "/usr/bin" and helperDir "/usr/libexec/tavlin" give
    // "/opt/x/bin/../libexec/tavlin/name".
    if (!exeDir.empty() && !dirs.binDir.empty() && !dirs.helperDir.empty())
        candidates.push_back(fs::path(exeDir) / fs::path(dirs.helperDir).lexically_relative(dirs.binDir) /
                             name);
    if (!dirs.helperDir.empty())
        candidates.push_back(fs::path(dirs.helperDir) / name);
    if (!exeDir.empty())
        candidates.push_back(fs::path(exeDir) / name);
    for (const fs::path& candidate : candidates)
        if (IsExecutableFile(candidate))
            return candidate.lexically_normal().string();
    return {};
}

std::string HelperPath(const std::string& name) {
    static const HelperDirs kInstalled{TAVLIN_INSTALL_BINDIR, TAVLIN_INSTALL_HELPERDIR};
    return FindHelper(ExecutableDirectory(), name, kInstalled);
}

} // namespace host
