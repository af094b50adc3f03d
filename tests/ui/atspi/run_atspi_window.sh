#!/usr/bin/env bash
# Reads Tavlin's window through the accessibility bus (AT-SPI), as a screen reader does: the program
# runs on a virtual X display under a window manager that keeps Alt+Space for itself (openbox), with
# a private D-Bus session, its accessibility bus and registry, next to two simulated cameras in a
# private lab network; check_window.py reads the tree and drives the keyboard.
#
#   run_atspi_window.sh TAVLIN TAVLIN_LAB     (the two programs as built)
#
# Must run in a private network namespace (./scripts/test enters one); refuses otherwise. Everything
# it starts runs in a process namespace of its own, so nothing outlives it, also on failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

case "${1:-}" in
--inside-private-pids)
  tavlin=$2
  lab=$3
  mkdir -p /run/netns
  mount -t tmpfs -o size=1m tavlin-atspi /run/netns
  ip link set lo up
  exec "$lab" run --pc 192.168.1.20/24 --host-address 192.168.1.2/24 \
    --camera "proto=dh,ip=192.168.1.101,port=80,p2p=DH7F3A0001,name=Entrance,sys=67.1.61.0,app=3.2.0.8" \
    --camera "proto=moi,ip=192.168.1.102,port=81,p2p=MOIA10000002,name=Garage" \
    -- "$0" --in-lab "$tavlin"
  ;;
--in-lab) tavlin=$2 ;; # below: in the lab's pc; tavlin-lab ends whatever this starts
*)
  [ $# -eq 2 ] && [ -x "$1" ] && [ -x "$2" ] || { echo "usage: run_atspi_window.sh TAVLIN TAVLIN_LAB" >&2; exit 2; }
  "$2" check || exit 3
  # A network namespace of its own, as every lab test has (the other tests in the one that
  # ./scripts/test made must not see these cameras), and a process namespace: when its first
  # process ends, the kernel ends every other one in it.
  exec unshare --net --mount --propagation private --pid --fork --kill-child \
    "$0" --inside-private-pids "$(realpath "$1")" "$(realpath "$2")"
  ;;
esac
export LAB_DIR=$TAVLIN_LAB_DIR
# Each wait below is bounded; the whole run is bounded too.
bounded() { timeout --kill-after=5 "$@"; }

# A free display number, chosen by the server itself and written to a file.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$LAB_DIR/display" >"$LAB_DIR/xvfb.log" 2>&1 &
display=""
for _ in $(seq 100); do
  display=$(cat "$LAB_DIR/display")
  [ -n "$display" ] && break
  sleep 0.2
done
[ -n "$display" ] || { echo "atspi: Xvfb did not start" >&2; cat "$LAB_DIR/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display

# A user's private places: the program keeps its language beside a copy of itself.
export HOME=$LAB_DIR/home XDG_CONFIG_HOME=$LAB_DIR/home/.config XDG_RUNTIME_DIR=$LAB_DIR/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$LAB_DIR/app"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$tavlin" "$LAB_DIR/app/tavlin"

openbox >"$LAB_DIR/openbox.log" 2>&1 &

status=0
bounded 150 dbus-run-session -- bash -c '
  set -u
  # The accessibility bus and its registry first, then the program, which finds them at start.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
  QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$LAB_DIR/app/tavlin" >"$LAB_DIR/tavlin.out" 2>&1 &
  app=$!
  /usr/bin/python3 "$0" --app-pid "$app"
  status=$?
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  exit $status
' "$here/check_window.py" || status=$?
if [ "$status" -ne 0 ]; then
  echo "atspi: the check failed ($status); the program said:" >&2
  cat "$LAB_DIR/tavlin.out" >&2 || true
fi
exit "$status"
