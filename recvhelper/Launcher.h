#pragma once

namespace recvhelper {

// Serves one helper request on an answer socket and ends the process: the helper's own work.
using ServeHelper = void (*)(int answerFd);

// tavlin-recv-helper --launch -- PROGRAM ARGS...: for a service whose manager gives CAP_NET_RAW to
// the process it starts (systemd's AmbientCapabilities=) while no-new-privileges switches off the
// helper's file capability. Runs PROGRAM without any capability, with a Unix socket to this
// process on kLauncherFd (named by kLauncherVariable); keeps the capability itself, confines
// itself, and for each helper PROGRAM asks for forks a child that runs serve on the socket that
// came with the request. Signals to end (SIGTERM, SIGINT, SIGHUP) go on to PROGRAM; when PROGRAM
// ends, its helpers are ended and the launcher exits with PROGRAM's status (128 + the signal when
// a signal ended it). 2 for a bad command line, 1 when it cannot start PROGRAM or confine itself.
int RunLauncher(int argc, char** argv, ServeHelper serve);

} // namespace recvhelper
