#pragma once

#include <string>

#include "tests/support/TestFiles.h"

// A read-only view of a folder: a read-only bind mount, which binds root too (permission bits do
// not, and the tests run as root). Made only in a mount namespace of the test's own, so nothing
// outside the test run ever sees it.
namespace testenv {

class ReadOnlyMount {
  public:
    // Mounts source read-only at a fresh folder; Path() is empty when that cannot be done here.
    explicit ReadOnlyMount(const std::string& source);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    const std::string& Path() const { return m_path; }
    // Why there is no view, for a skipped test.
    const std::string& Why() const { return m_why; }

  private:
    TempDir m_mountPoint;
    std::string m_path;
    std::string m_why;
};

} // namespace testenv
