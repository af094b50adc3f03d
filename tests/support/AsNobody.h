#pragma once

#include <functional>
#include <optional>
#include <string>

// Permission bits do not bind root, and the tests run as root: to show what a normal user may not
// do, a piece of a test runs in a child process as user and group 65534 (nobody).
namespace testenv {

inline constexpr const char* kNobodyUnavailable =
    "cannot become user 65534: the tests run neither as root nor with that user mapped in this user "
    "namespace";

// Runs fn in a forked child as nobody and returns the text fn returned; nothing when the child could
// not become nobody (skip the test then, with kNobodyUnavailable). A child that fails otherwise
// returns "child failed: <status>".
std::optional<std::string> AsNobody(const std::function<std::string()>& fn);

// Whether user and group 65534 exist in this user namespace (/proc/self/uid_map and gid_map): under
// `unshare --map-root-user` alone only our own id is mapped, and no process can become nobody.
bool NobodyMapped();

} // namespace testenv
