#include "platform/host/SettingsPath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace host {
namespace {

constexpr char kAppFolder[] = "tavlin";
// The folder name of installed programs (/usr/bin, /usr/local/bin, ~/.local/bin): shared with other
// programs and not a place for one program's settings, even where the user may write it.
constexpr char kProgramsFolder[] = "bin";

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

} // namespace

std::string ExecutableDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return {};
    return exe.parent_path().string();
}

SettingsFiles ResolveSettingsFiles(const std::string& exeDir, const std::string& fileName) {
    std::error_code ec;
    const bool exeDirUsable = !exeDir.empty() && std::filesystem::is_directory(exeDir, ec);
    const std::string besideExe = (std::filesystem::path(exeDir) / fileName).string();
    const bool installed = std::filesystem::path(exeDir).filename() == kProgramsFolder;
    if (exeDirUsable && !installed && ::access(exeDir.c_str(), W_OK) == 0)
        return {besideExe, besideExe};

    // XDG base directories: a relative $XDG_CONFIG_HOME is invalid and ignored.
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = std::filesystem::path(HomeDirectory()) / ".config";
    const std::string perUser = (base / kAppFolder / fileName).string();
    // Anything under the per-user name counts, a link included (which is then refused, not read).
    if (!exeDirUsable || std::filesystem::exists(std::filesystem::symlink_status(perUser, ec)))
        return {perUser, perUser};
    return {besideExe, perUser};
}

} // namespace host
