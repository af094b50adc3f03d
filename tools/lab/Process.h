#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// Starting programs without a shell: every argv element reaches the program as it is, so no text in
// it is ever interpreted. A child inherits the network namespace of the thread that starts it.
class Process {
  public:
    // Full path of a program. A name with a slash is taken as it is; other names are looked up in
    // PATH and then in the sbin folders, where ip lives. Empty when not found.
    static std::string FindProgram(const std::string& name);

    // Full path of a system tool (ip, nft), looked up in the system's own folders only, never in PATH:
    // the lab runs them as root, and PATH may name a user's folder. Empty when not found.
    static std::string FindSystemTool(const std::string& name);

    // Starts argv in the background as the leader of a new process group, stdin from /dev/null and,
    // when outputFile is not empty, stdout and stderr into it: a new file (ScratchFile), so an existing
    // name or a link there makes the start fail. The program gets this process's environment. Throws
    // std::runtime_error when the program cannot be started.
    static int Spawn(const std::vector<std::string>& argv, const std::string& outputFile = "");

    // Waits up to timeout for the child pid to end. Its exit status (128 + signal number when a
    // signal ended it), or nullopt while it still runs. Throws when pid is not a child of ours.
    static std::optional<int> Wait(int pid, std::chrono::milliseconds timeout);

    // Ends the child's process group: SIGTERM, up to grace to end, then SIGKILL. Returns its exit
    // status, or -1 when it had already been reaped. Never throws.
    static int Stop(int pid, std::chrono::milliseconds grace = std::chrono::seconds(2)) noexcept;

    // Spawn, then Wait; a program still running after timeout is stopped. Returns the exit status.
    static int Run(const std::vector<std::string>& argv,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Run for a system tool: argv[0] found by FindSystemTool and run by that path, with an environment
    // of its own (PATH of the system folders and the C locale) instead of this process's, so no LD_*
    // variable or other setting of whoever started the lab reaches it. Throws std::runtime_error when
    // the tool is not found.
    static int RunSystemTool(const std::vector<std::string>& argv,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60));

  private:
    static int SpawnPath(const std::string& path, const std::vector<std::string>& argv,
                         const std::string& outputFile, char* const* environment);
    // The child's exit status once it ends within timeout; otherwise Stop's.
    static int WaitOrStop(int pid, std::chrono::milliseconds timeout);
};

} // namespace lab
