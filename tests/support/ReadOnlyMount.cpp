#include "tests/support/ReadOnlyMount.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/mount.h>

namespace testenv {

ReadOnlyMount::ReadOnlyMount(const std::string& source) {
    // Where pid 1's namespace cannot be read, this process is in a user namespace of its own, and a
    // mount it may make is in a mount namespace of that user namespace too.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/ns/mnt", ec);
    const auto machine = std::filesystem::read_symlink("/proc/1/ns/mnt", ec);
    if (!ec && self == machine) {
        m_why = "no mount namespace of the test's own (run the tests through scripts/test)";
        return;
    }
    const std::string& target = m_mountPoint.Path();
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_why = std::string("bind mount refused: ") + std::strerror(errno);
        return;
    }
    if (::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        m_why = std::string("read-only remount refused: ") + std::strerror(errno);
        ::umount2(target.c_str(), MNT_DETACH);
        return;
    }
    m_path = target;
}

ReadOnlyMount::~ReadOnlyMount() {
    if (!m_path.empty())
        ::umount2(m_path.c_str(), MNT_DETACH);
}

} // namespace testenv
