#include "recvhelper/LauncherConfinement.h"

#include <array>
#include <cstdint>

#include <linux/capability.h>
#include <seccomp.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>

namespace recvhelper {
namespace {

// As in the helper's own filter: a sanitizer's runtime makes calls of its own, logged there instead
// of ending the process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kOtherCalls = SCMP_ACT_LOG;
#else
constexpr std::uint32_t kOtherCalls = SCMP_ACT_KILL_PROCESS;
#endif

// Takes every capability but keep (CAP_LAST_CAP + 1 for none) out of the bounding set. Only a
// process holding CAP_SETPCAP may; a service's bounding set is already its unit's, so without that
// capability this changes nothing and is not a failure.
void NarrowBoundingSet(int keep) {
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (cap != keep && prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1)
            prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
}

// Only keep (or nothing) in the permitted and effective sets; nothing inheritable, nothing ambient.
bool KeepOnly(int keep) {
    NarrowBoundingSet(keep);
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return false;
    cap_t caps = cap_init();
    if (caps == nullptr)
        return false;
    bool ok = true;
    if (keep <= CAP_LAST_CAP) {
        const cap_value_t kept[] = {keep};
        ok = cap_set_flag(caps, CAP_PERMITTED, 1, kept, CAP_SET) == 0 &&
             cap_set_flag(caps, CAP_EFFECTIVE, 1, kept, CAP_SET) == 0;
    }
    ok = ok && cap_set_proc(caps) == 0;
    cap_free(caps);
    return ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool Allow(scmp_filter_ctx filter, int call) {
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

bool InstallLauncherFilter() {
    scmp_filter_ctx filter = seccomp_init(kOtherCalls);
    if (filter == nullptr)
        return false;
    const std::array allowed{
        // Serving: signals through a descriptor, requests with a descriptor each, forking, reaping,
        // passing a signal on, messages on standard error.
        SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(recvmsg), SCMP_SYS(clone),
        SCMP_SYS(clone3), SCMP_SYS(wait4), SCMP_SYS(waitid), SCMP_SYS(kill), SCMP_SYS(close),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(set_robust_list), SCMP_SYS(getpid),
        SCMP_SYS(gettid), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall),
        SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(madvise), SCMP_SYS(futex),
        SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
        // A forked helper before it confines itself: its parent-death signal, the interface table
        // (netlink), the lent sockets' facts, its packet sockets, then its own drop and filter.
        SCMP_SYS(prctl), SCMP_SYS(getppid), SCMP_SYS(bind), SCMP_SYS(getsockname), SCMP_SYS(getpeername), SCMP_SYS(getsockopt),
        SCMP_SYS(setsockopt), SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(recvfrom), SCMP_SYS(ioctl),
        SCMP_SYS(capget), SCMP_SYS(capset), SCMP_SYS(seccomp)};
    bool ok = true;
    for (const int call : allowed)
        ok = ok && Allow(filter, call);
    // Sockets of the families the helper opens, and no other: packet sockets for relaying and
    // probing, netlink for the interface table, Unix and IPv4 datagram sockets for interface names.
    for (const int family : {AF_PACKET, AF_NETLINK, AF_UNIX, AF_INET}) {
        scmp_arg_cmp firstArgument{};
        firstArgument.arg = 0;
        firstArgument.op = SCMP_CMP_EQ;
        firstArgument.datum_a = static_cast<scmp_datum_t>(family);
        ok = ok && seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, SCMP_SYS(socket), 1, &firstArgument) == 0;
    }
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace

bool ConfineLauncher() {
    // A launcher started without the capability (said on standard error) keeps nothing.
    cap_t caps = cap_get_proc();
    cap_flag_value_t held = CAP_CLEAR;
    if (caps == nullptr || cap_get_flag(caps, CAP_NET_RAW, CAP_PERMITTED, &held) != 0)
        held = CAP_CLEAR;
    cap_free(caps);
    return KeepOnly(held == CAP_SET ? CAP_NET_RAW : CAP_LAST_CAP + 1) && InstallLauncherFilter();
}

bool DropEveryCapability() {
    return KeepOnly(CAP_LAST_CAP + 1);
}

} // namespace recvhelper
