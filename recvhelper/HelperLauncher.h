#pragma once

#include <cstddef>

namespace recvhelper {

// A program started by the receive helper's launcher (tavlin-recv-helper --launch -- PROGRAM) finds
// a Unix socket to the launcher on the descriptor this variable names. The launcher holds
// CAP_NET_RAW; the program holds no capability and asks the launcher for helpers instead of
// starting them itself.
inline constexpr const char* kLauncherVariable = "TAVLIN_HELPER_LAUNCHER";
// The descriptor the launcher gives its program.
inline constexpr int kLauncherFd = 3;
// Helpers a launcher runs at once: the agent keeps one relay and asks for a probe now and then; more
// than this is a program gone wrong, and its further requests are closed unserved.
inline constexpr std::size_t kMaxLauncherHelpers = 16;
// The one byte of a request for a helper; the helper's end of a fresh socket pair rides beside it.
inline constexpr unsigned char kLauncherAsk = 'H';

// The launcher's socket when this process was started by one (the variable names a Unix socket of
// type SOCK_SEQPACKET), made close-on-exec so that no program this one starts inherits it; -1
// otherwise. Read once.
int LauncherSocket();

// Asks the launcher on launcherFd for a helper serving helperEnd (a SOCK_SEQPACKET socket; the
// caller keeps its copy and closes it). False when the request could not be sent. The launcher
// reaps the helper; a launcher that has too many helpers running closes helperEnd unserved.
bool AskLauncher(int launcherFd, int helperEnd);

} // namespace recvhelper
