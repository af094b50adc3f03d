#pragma once

#include <string>

namespace host {

// Where the installed layout keeps a helper program, as the build configured it: the folder of the
// programs (bin) and the helpers' folder (libexec/tavlin), both absolute.
struct HelperDirs {
    std::string binDir;
    std::string helperDir;
};

// The full path of the helper program `name` for a program running from exeDir: the first executable
// file among the helpers' folder placed relative to exeDir as the helpers' folder lies to the bin
// folder (an install moved elsewhere, an unpacked package), the configured helpers' folder, and
// exeDir itself (the build tree). Empty when none is found.
std::string FindHelper(const std::string& exeDir, const std::string& name, const HelperDirs& dirs);

// FindHelper for the running program, with the folders this build installs to.
std::string HelperPath(const std::string& name);

} // namespace host
