#pragma once

#include <string>

namespace host {

// Directory of the running executable, without a trailing slash; empty when unknown.
std::string ExecutableDirectory();

// Where a settings file named fileName is read and where it is written.
struct SettingsFiles {
    std::string read;
    std::string write;
};

// Beside the executable when that directory is writable and is not an installed program's folder
// (named "bin"): a portable copy or a build tree. Otherwise the per-user file
// $XDG_CONFIG_HOME/tavlin/fileName (default ~/.config/tavlin) is written, and read once it exists; until then
// the file installed beside the executable is read, so a choice installed with the program holds until the
// user makes their own. WriteProfileString creates the folder when it writes.
SettingsFiles ResolveSettingsFiles(const std::string& exeDir, const std::string& fileName);

} // namespace host
