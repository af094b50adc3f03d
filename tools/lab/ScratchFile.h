#pragma once

#include <string>

#include <fcntl.h>

namespace lab {

// Files the lab creates for itself, mostly as root: never through a symbolic link and never over a
// name that is there already, whoever put it there. A name that exists is an error, not a file to
// reuse.
class ScratchFile {
  public:
    // open(2) flags for a new file: created here or not at all; a link in its place is refused.
    static constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    static constexpr mode_t kMode = 0644;

    // A new file at path holding text. Throws std::runtime_error when path exists (a dangling link
    // included) or the file cannot be written.
    static void Write(const std::string& path, const std::string& text);
};

} // namespace lab
