#!/usr/bin/env bash
# The agent's service as installed: systemd-analyze verify finds nothing to say about it, and it starts
# the installed receive helper as launcher of the installed tavlin-scan. Installed into a scratch
# prefix (no DESTDIR) so that the programs its ExecStart names exist where it names them.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check-tree.sh"

command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
unit=$prefix/lib/systemd/system/tavlin-agent.service
[ -f "$unit" ] || fail "no unit at $unit"

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$exec_start" = "$prefix/libexec/tavlin/tavlin-recv-helper --launch -- $prefix/bin/tavlin-scan agent --config /etc/tavlin/agent.conf" ] ||
  fail "ExecStart is not the installed launcher running the installed agent: $exec_start"
grep -qx 'CapabilityBoundingSet=CAP_NET_RAW' "$unit" || fail "the bounding set is not CAP_NET_RAW alone"
grep -qx 'AmbientCapabilities=CAP_NET_RAW' "$unit" || fail "the launcher gets no CAP_NET_RAW"

# Verify needs no running systemd; it reports every unknown or misspelt setting, a missing program, a
# bad value and a manual page of Documentation= that man cannot find (here: in the installed tree).
MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$scratch/verify.log" 2>&1 || { cat "$scratch/verify.log" >&2; fail "systemd-analyze verify fails"; }
if [ -s "$scratch/verify.log" ]; then
  cat "$scratch/verify.log" >&2
  fail "systemd-analyze verify is not clean"
fi
echo "systemd-analyze verify: clean"
