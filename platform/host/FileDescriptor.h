#pragma once

namespace host {

// An open file descriptor that closes itself; -1 holds none.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and says whether close succeeded: a write may report its failure only there. True
    // when nothing was open.
    bool Close();

  private:
    int m_fd;
};

} // namespace host
