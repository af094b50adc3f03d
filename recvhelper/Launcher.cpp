/*
 * Runs PROGRAM without capabilities and serves it helpers while keeping CAP_NET_RAW. RunLauncher
 * blocks the handled signals, makes a socket pair and a signal descriptor, forks PROGRAM onto
 * kLauncherFd, then confines itself. Launcher then polls the signal descriptor and the control
 * socket: SIGCHLD reaps children, other signals go on to PROGRAM, and each valid one-byte request
 * forks a helper that runs serve. The loop ends once PROGRAM's status is known; remaining helpers
 * are then killed and reaped.
 */
#include "recvhelper/Launcher.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/HelperLauncher.h"
#include "recvhelper/LauncherConfinement.h"
#include "recvhelper/PacketSockets.h"
#include "recvhelper/RequestCheck.h"

namespace recvhelper {
namespace {

constexpr int kBadUsage = 2;
constexpr int kCannotStart = 1;
constexpr int kExecFailed = 127;
constexpr int kSignalStatusBase = 128;
// A request is one byte; anything longer is not one.
constexpr std::size_t kMaxAskBytes = 1;
// The signals the launcher takes through its signal descriptor; all but SIGCHLD go on to PROGRAM.
constexpr std::array kHandledSignals{SIGCHLD, SIGTERM, SIGINT, SIGHUP};

void Say(const std::string& text) {
    std::fputs(("tavlin-recv-helper: " + text + "\n").c_str(), stderr);
}

int Usage() {
    std::fputs("usage: tavlin-recv-helper --launch -- PROGRAM [ARGS...] (PROGRAM runs without any "
               "capability and asks this process for receive helpers)\n",
               stderr);
    return kBadUsage;
}

// Puts fd on target without close-on-exec.
bool MoveTo(int fd, int target) {
    // The socket pair was made close-on-exec; dup2 clears that flag on its copy, but an fd already
    // on target needs it cleared explicitly.
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// In the forked child: PROGRAM with its end on kLauncherFd, every capability gone.
[[noreturn]] void StartProgram(char** program, int programEnd, const sigset_t& oldMask) {
    // The blocked mask would otherwise survive exec and keep PROGRAM from seeing SIGTERM and the
    // others.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    // The program ends with the launcher (which systemd stops by signal or which may be killed).
    const pid_t launcher = getppid();
    // If the launcher died before prctl took effect, the child has a new parent and would never
    // get the signal, so it gives up.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0 || getppid() != launcher)
        _exit(kCannotStart);
    const std::string fdText = std::to_string(kLauncherFd);
    if (!MoveTo(programEnd, kLauncherFd) || setenv(kLauncherVariable, fdText.c_str(), 1) != 0) {
        Say("cannot hand " + std::string(program[0]) + " its socket");
        _exit(kCannotStart);
    }
    if (!DropEveryCapability()) {
        Say("cannot drop the capabilities of " + std::string(program[0]));
        _exit(kCannotStart);
    }
    // Returns only on failure, which gives 127.
    execvp(program[0], program);
    Say("cannot run " + std::string(program[0]) + ": " + std::strerror(errno));
    _exit(kExecFailed);
}

int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return kSignalStatusBase + WTERMSIG(waitStatus);
    return kCannotStart;
}

class Launcher {
  public:
    Launcher(pid_t program, int controlFd, int signalFd, const sigset_t& oldMask, ServeHelper serve)
        : m_program(program), m_control(controlFd), m_signals(signalFd), m_oldMask(oldMask), m_serve(serve) {}

    // Serves until PROGRAM has ended; its exit status.
    int Serve() {
        while (!m_programStatus) {
            // Once PROGRAM closed its end m_control is -1 and only signals are watched.
            std::array<pollfd, 2> waits{pollfd{m_signals, POLLIN, 0}, pollfd{m_control, POLLIN, 0}};
            const nfds_t count = m_control >= 0 ? 2 : 1;
            // A poll error other than EINTR ends serving without a status, so 1 is returned after
            // the helpers are ended.
            if (poll(waits.data(), count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if ((waits[0].revents & POLLIN) != 0)
                TakeSignals();
            // Any event, hang-up included, goes to TakeRequest, which sees the closed end.
            if (count == 2 && waits[1].revents != 0)
                TakeRequest();
        }
        EndHelpers();
        return m_programStatus ? *m_programStatus : kCannotStart;
    }

  private:
    void TakeSignals() {
        signalfd_siginfo info{};
        // The descriptor is nonblocking, so this drains every queued signal and stops at EAGAIN.
        while (read(m_signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (info.ssi_signo == SIGCHLD)
                Reap();
            else if (!m_programStatus)
                kill(m_program, static_cast<int>(info.ssi_signo));
        }
    }

    void Reap() {
        int status = 0;
        // One SIGCHLD may stand for several exits, so this loops until none is left; helpers
        // reaped here free their place under kMaxLauncherHelpers.
        for (pid_t done = waitpid(-1, &status, WNOHANG); done > 0; done = waitpid(-1, &status, WNOHANG)) {
            if (done == m_program)
                m_programStatus = StatusOf(status);
            else
                m_helpers.erase(done);
        }
    }

    void TakeRequest() {
        ReceivedMessage message = ReceiveWithDescriptors(m_control, kMaxAskBytes);
        if (message.ended) {
            // PROGRAM closed its end: it asks for nothing more, and the launcher waits for its end.
            close(m_control);
            m_control = -1;
            return;
        }
        // A request of two bytes, a second descriptor, a socket IsAnswerSocket rejects, or a
        // seventeenth running helper are all turned away alike.
        if (message.truncated || message.bytes.size() != 1 || message.bytes[0] != kLauncherAsk ||
            message.fds.size() != 1 || !IsAnswerSocket(message.fds[0]) || m_helpers.size() >= kMaxLauncherHelpers)
            return; // the descriptors close with the message: the asker sees its helper end
        // A failed fork leaves the request unserved and its descriptor closes with the message.
        const pid_t helper = fork();
        if (helper == 0)
            RunHelper(message.fds[0]);
        if (helper > 0)
            m_helpers.insert(helper);
    }

    [[noreturn]] void RunHelper(int answerFd) {
        // The helper gives up the launcher's channels and blocked mask, and is killed outright if
        // the launcher dies.
        sigprocmask(SIG_SETMASK, &m_oldMask, nullptr);
        close(m_control);
        close(m_signals);
        const pid_t launcher = getppid();
        if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != launcher)
            _exit(kCannotStart);
        m_serve(answerFd);
        // Reached only if serve returns.
        _exit(0);
    }

    // A helper relays until its asker closes its end; PROGRAM has ended, so they all go now.
    void EndHelpers() {
        // All are killed before any is waited for, so no wait is spent on a helper still running.
        for (const pid_t helper : m_helpers)
            kill(helper, SIGKILL);
        for (const pid_t helper : m_helpers) {
            int status = 0;
            while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_helpers.clear();
    }

    pid_t m_program;
    int m_control;
    int m_signals;
    sigset_t m_oldMask;
    ServeHelper m_serve;
    std::optional<int> m_programStatus;
    std::set<pid_t> m_helpers;
};

} // namespace

int RunLauncher(int argc, char** argv, ServeHelper serve) {
    // tavlin-recv-helper --launch -- PROGRAM [ARGS...]
    if (argc < 4 || std::string_view(argv[1]) != "--launch" || std::string_view(argv[2]) != "--" ||
        *argv[3] == '\0')
        return Usage();
    // Only a warning: PROGRAM still runs, but its helpers cannot open packet sockets.
    if (!HoldsNetRaw())
        Say("--launch: this process does not hold CAP_NET_RAW: " + std::string(argv[3]) +
            "'s helpers will open no packet sockets");

    sigset_t handled;
    sigset_t oldMask;
    sigemptyset(&handled);
    for (const int signal : kHandledSignals)
        sigaddset(&handled, signal);
    int pair[2] = {-1, -1};
    // Signals are blocked before signalfd and fork, so none takes its default action before the
    // descriptor exists and the child starts with them blocked until StartProgram restores
    // oldMask.
    if (sigprocmask(SIG_BLOCK, &handled, &oldMask) != 0 ||
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        Say("--launch: cannot set up: " + std::string(std::strerror(errno)));
        return kCannotStart;
    }
    const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        Say("--launch: cannot set up: " + std::string(std::strerror(errno)));
        return kCannotStart;
    }
    const pid_t program = fork();
    if (program < 0) {
        Say("--launch: cannot fork: " + std::string(std::strerror(errno)));
        return kCannotStart;
    }
    if (program == 0) {
        close(pair[0]);
        close(signalFd);
        StartProgram(argv + 3, pair[1], oldMask);
    }
    // With the launcher's copy of PROGRAM's end closed, PROGRAM's exit shows as an ended message
    // on pair[0].
    close(pair[1]);
    // Confinement comes after the fork so that PROGRAM is not under the launcher's filter; on
    // failure PROGRAM is killed and reaped before returning 1.
    if (!ConfineLauncher()) {
        Say("--launch: cannot drop its other capabilities or confine itself");
        kill(program, SIGKILL);
        int status = 0;
        waitpid(program, &status, 0);
        return kCannotStart;
    }
    Launcher launcher(program, pair[0], signalFd, oldMask, serve);
    return launcher.Serve();
}

} // namespace recvhelper
