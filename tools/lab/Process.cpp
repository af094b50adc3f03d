/*
 * Starts programs with posix_spawn and waits for or ends them. Spawn finds a program through PATH
 * plus the sbin folders; RunSystemTool accepts only the fixed system folders and hands the tool a
 * fixed environment. Both go through SpawnPath, which places each child at the head of its own
 * process group, so Stop can signal everything the child started. Waiting is by polling waitpid
 * with WNOHANG, so a timeout never blocks; Run and RunSystemTool end with WaitOrStop, which kills
 * a child that outlives its timeout.
 */
#include "tools/lab/Process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/lab/ScratchFile.h"

extern char** environ;

namespace lab {
namespace {

// Where iproute2 and friends live; PATH of a non-root shell often lacks them.
constexpr const char* kSbinDirs = "/usr/local/sbin:/usr/sbin:/sbin";
// The folders of the system's own tools, which only root may change; also the PATH those tools get.
constexpr std::array<const char*, 4> kSystemToolDirs = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
constexpr const char* kSystemToolPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* kSystemToolLocale = "LC_ALL=C";

bool IsExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// Example: a normal exit with code 3 gives 3, death by SIGKILL (9) gives 137; any other state,
// such as a stopped child, gives -1.
int DecodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

enum class ReapResult { Ended, Running, NotChild };

ReapResult TryReap(int pid, int& exitStatus) {
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exitStatus = DecodeStatus(status);
            return ReapResult::Ended;
        }
        if (r == 0)
            return ReapResult::Running;
        // EINTR retries the waitpid; any other error, such as ECHILD for a pid that is not or no
        // longer our child, is reported as NotChild.
        if (errno != EINTR)
            return ReapResult::NotChild;
    }
}

// Polls the child until it ends or the deadline passes; short sleeps first, as most waits are brief.
std::optional<int> WaitUntil(int pid, std::chrono::steady_clock::time_point deadline, bool& notChild) {
    auto pause = std::chrono::milliseconds(1);
    constexpr auto kLongestPause = std::chrono::milliseconds(20);
    notChild = false;
    for (;;) {
        int exitStatus = 0;
        switch (TryReap(pid, exitStatus)) {
        case ReapResult::Ended:
            return exitStatus;
        case ReapResult::NotChild:
            notChild = true;
            return std::nullopt;
        case ReapResult::Running:
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        // The pause doubles from 1 ms (1, 2, 4, 8, 16, then 20 ms each time) and is cut short so
        // the last sleep ends at the deadline.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attr{};
    posix_spawn_file_actions_t actions{};
};

} // namespace

std::string Process::FindProgram(const std::string& name) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsExecutable(name) ? name : std::string();
    const char* envPath = std::getenv("PATH");
    // An unset PATH leaves only the sbin folders; the leading empty entry that ":" then creates is
    // skipped by the dir.empty() check.
    std::string dirs = envPath != nullptr ? envPath : "";
    dirs += std::string(":") + kSbinDirs;
    std::size_t start = 0;
    // <= rather than < so that the last entry, which has no ':' after it, is still read.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir;
            candidate += '/';
            candidate += name;
            if (IsExecutable(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string Process::FindSystemTool(const std::string& name) {
    // Names with a slash are refused so a caller cannot step outside the fixed folders; the
    // caller's PATH is never consulted.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    for (const char* dir : kSystemToolDirs) {
        std::string candidate = std::string(dir) + "/" + name;
        if (IsExecutable(candidate))
            return candidate;
    }
    return {};
}

int Process::Spawn(const std::vector<std::string>& argv, const std::string& outputFile) {
    if (argv.empty())
        throw std::runtime_error("Process::Spawn: empty argv");
    const std::string path = FindProgram(argv[0]);
    if (path.empty())
        throw std::runtime_error("Process::Spawn: program not found: " + argv[0]);
    return SpawnPath(path, argv, outputFile, environ);
}

int Process::SpawnPath(const std::string& path, const std::vector<std::string>& argv,
                       const std::string& outputFile, char* const* environment) {
    SpawnSetup setup;
    // Own process group, so Stop reaches whatever the program starts; default signal handling and an
    // empty signal mask, whatever the parent has set for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // Group 0 makes the child's own pid its process group id.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!outputFile.empty()) {
        // The file is opened with ScratchFile's flags and mode; the dup2 comes after the open, so
        // stderr joins the same file. Without outputFile the child inherits both streams.
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, outputFile.c_str(),
                                         ScratchFile::kCreateFlags, ScratchFile::kMode);
        posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    }

    // The pointers refer into argv's strings, which outlive the posix_spawn call; the trailing
    // nullptr ends the array.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, args.data(), environment);
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0)
        throw std::runtime_error("Process::Spawn: cannot start " + path + ": " + std::strerror(rc));
    return pid;
}

std::optional<int> Process::Wait(int pid, std::chrono::milliseconds timeout) {
    bool notChild = false;
    auto status = WaitUntil(pid, std::chrono::steady_clock::now() + timeout, notChild);
    // Thrown, for example, when the pid was already reaped by an earlier Wait or Stop.
    if (notChild)
        throw std::runtime_error("Process::Wait: " + std::to_string(pid) + " is not a child of this process");
    return status;
}

int Process::Stop(int pid, std::chrono::milliseconds grace) noexcept {
    // Guards kill(-pid): a pid of 0 would signal the caller's own process group.
    if (pid <= 0)
        return -1;
    bool notChild = false;
    // The child leads its own group (Spawn); signal the group so its own children end too.
    kill(-pid, SIGTERM);
    auto status = WaitUntil(pid, std::chrono::steady_clock::now() + grace, notChild);
    if (notChild)
        return -1;
    if (!status) {
        kill(-pid, SIGKILL);
        constexpr auto kAfterKill = std::chrono::seconds(5);
        status = WaitUntil(pid, std::chrono::steady_clock::now() + kAfterKill, notChild);
    }
    // -1 when the child is not ours or is still alive five seconds after SIGKILL.
    return status.value_or(-1);
}

int Process::Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    return WaitOrStop(Spawn(argv), timeout);
}

int Process::RunSystemTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    if (argv.empty())
        throw std::runtime_error("Process::RunSystemTool: empty argv");
    const std::string path = FindSystemTool(argv[0]);
    if (path.empty())
        throw std::runtime_error("Process::RunSystemTool: not in the system's folders: " + argv[0]);
    // posix_spawn takes char* const[] for historical reasons; it does not write the strings.
    std::array<char*, 3> environment = {const_cast<char*>(kSystemToolPath),
                                        const_cast<char*>(kSystemToolLocale), nullptr};
    return WaitOrStop(SpawnPath(path, argv, "", environment.data()), timeout);
}

int Process::WaitOrStop(int pid, std::chrono::milliseconds timeout) {
    // A timeout leads to Stop with its default grace; Stop's status, or -1, is returned instead.
    if (auto status = Wait(pid, timeout))
        return *status;
    return Stop(pid);
}

} // namespace lab
