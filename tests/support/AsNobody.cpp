/*
 * Runs a test callback in a forked child that drops to user and group 65534, and carries its
 * string result back through a pipe. It also reads the /proc id maps to tell whether that id
 * exists here. The parent reads the pipe to end of file before waiting, so a child with a large
 * answer never blocks on a full pipe. Exit code 2 marks a child that could not switch, and any
 * other failure becomes a "child failed" text.
 */
#include "tests/support/AsNobody.h"

#include <fstream>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {
namespace {
constexpr uid_t kNobody = 65534;
constexpr int kCannotBecomeNobody = 2;
constexpr int kWriteFailed = 3;

// Each line of an id map: first id inside, first id outside, count.
bool Mapped(const char* mapFile, unsigned id) {
    std::ifstream map(mapFile);
    unsigned long inside = 0;
    unsigned long outside = 0;
    unsigned long count = 0;
    while (map >> inside >> outside >> count)
        if (id >= inside && id - inside < count)
            return true;
    return false;
}
} // namespace

bool NobodyMapped() {
    return Mapped("/proc/self/uid_map", kNobody) && Mapped("/proc/self/gid_map", kNobody);
}

std::optional<std::string> AsNobody(const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "child failed: no pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "child failed: no fork";
    }
    if (child == 0) {
        ::close(fds[0]);
        // Groups and gid are dropped before uid, because once uid is no longer root the other two
        // calls would be refused.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kCannotBecomeNobody);
        const std::string answer = fn();
        const bool written =
            ::write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : kWriteFailed);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only this exit code means "could not become nobody"; the caller skips the test instead of
    // failing it.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotBecomeNobody)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + std::to_string(status);
    return answer;
}

} // namespace testenv
