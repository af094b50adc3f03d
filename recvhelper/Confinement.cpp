#include "recvhelper/Confinement.h"

#include <array>
#include <cstdint>

#include <seccomp.h>
#include <sys/capability.h>
#include <sys/prctl.h>

namespace recvhelper {
namespace {

bool DropCapabilities() {
    cap_t none = cap_init();
    if (none == nullptr)
        return false;
    const bool dropped = cap_set_proc(none) == 0;
    cap_free(none);
    return dropped && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// A sanitizer's runtime makes calls of its own (memory maps, its reports): in a sanitizer build a
// call outside the list is logged instead of ending the process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kOtherCalls = SCMP_ACT_LOG;
#else
constexpr std::uint32_t kOtherCalls = SCMP_ACT_KILL_PROCESS;
#endif

bool InstallFilter() {
    scmp_filter_ctx filter = seccomp_init(kOtherCalls);
    if (filter == nullptr)
        return false;
    const std::array allowed{
        SCMP_SYS(read),
        SCMP_SYS(write),
        SCMP_SYS(recvfrom),
        SCMP_SYS(recvmsg),
        SCMP_SYS(sendto),
        SCMP_SYS(sendmsg),
        SCMP_SYS(poll),
        SCMP_SYS(ppoll),
        SCMP_SYS(close),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep),
        SCMP_SYS(restart_syscall),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
        // The heap may grow or shrink; no new mappings.
        SCMP_SYS(brk),
        SCMP_SYS(munmap),
    };
    bool ok = true;
    for (const int call : allowed)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace

bool Confine() {
    return DropCapabilities() && InstallFilter();
}

} // namespace recvhelper
