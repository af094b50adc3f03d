#pragma once

namespace recvhelper {

// The launcher's own confinement: every capability but CAP_NET_RAW dropped (from every set, the
// ambient one included), no-new-privs, and a system call filter that leaves only what serving
// needs (waiting for requests and signals, forking helpers, reaping them, passing signals on) and
// what a forked helper does before it confines itself further (Confine): reading the interfaces,
// checking the lent sockets, opening packet sockets. No exec, no file opened by name. False when
// any step failed.
bool ConfineLauncher();

// Takes every capability from the calling process, the bounding set too where it may (it needs
// CAP_SETPCAP for that), and sets no-new-privs: for the program the launcher starts, before exec.
bool DropEveryCapability();

} // namespace recvhelper
