#pragma once

#include <string>

namespace host {

// Profile (INI) files. Reading returns def when the file or the key is missing; a value is read as a
// decimal integer with an optional sign (trailing text ignored; no digits give 0). A symbolic link, a
// folder, a FIFO or a device in the file's place reads like a missing file.
int GetProfileInt(const std::string& section, const std::string& key, int def, const std::string& path);

// Writes key=value into section, creating the file and the section when missing and keeping every
// other line of the file as it was: the whole file is written anew beside it and renamed over it.
// False when the file cannot be written, and when anything but a regular file stands in its place
// (a symbolic link is never written through).
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path);

} // namespace host
