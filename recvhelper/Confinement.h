#pragma once

namespace recvhelper {

// Drops every capability, sets no-new-privs, and confines the process to the system calls relaying
// and probing need (reading and sending on sockets it already holds, waiting, the clock, closing,
// exiting); any other call ends the process. False when any step failed: the caller must not go on.
bool Confine();

} // namespace recvhelper
