#!/usr/bin/env bash
# The installed tavlin, run by a normal user from a folder that user cannot write, keeps its language
# in ~/.config/tavlin/sys.ini: it starts in the language stored there, stores a new choice there, and
# writes nothing beside itself. The window runs on a virtual display; its title, read from the
# display, tells its language.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check-tree.sh"
[ "${TAVLIN_PRIVATE_NETNS:-}" = 1 ] || fail "tavlin opens sockets: run this test through ./scripts/test"

user=65534
if ! setpriv --reuid=$user --regid=$user --clear-groups true 2>/dev/null; then
  echo "SKIP: user $user cannot be entered here (no mapped ids)"
  exit 77
fi

scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr >/dev/null
home=$scratch/home
mkdir -p "$home/.config/tavlin"
printf '[SYSTEM]\nLANGUAGE=3\n' >"$home/.config/tavlin/sys.ini"
chown -R $user:$user "$home"

# A display of its own: the server writes its number once it listens.
Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp >"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$scratch/display")

env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  setpriv --reuid=$user --regid=$user --clear-groups "$scratch/dest/usr/bin/tavlin" >"$scratch/tavlin.log" 2>&1 &
pids+=($!)

german="IP Kamera-Tools"
found=""
for _ in $(seq 100); do
  found=$(xdotool search --name "^$german\$" 2>/dev/null | head -1) && [ -n "$found" ] && break
  sleep 0.1
done
if [ -z "$found" ]; then
  cat "$scratch/tavlin.log" >&2
  echo "windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
  fail "no window titled \"$german\": the language was not read from ~/.config/tavlin/sys.ini"
fi
# The desktop entry's StartupWMClass names this window's class, so docks show its icon and name.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$scratch/dest/usr/share/applications/org.tavlin.Tavlin.desktop")
xdotool search --class "^$wmclass\$" 2>/dev/null | grep -qx "$found" ||
  fail "the window's class is not \"$wmclass\" as the desktop entry says"

# Choose the next language from the keyboard: Tab to the language combo, Down. Whatever the focus
# order, a Down on any other control changes no language.
ini="$home/.config/tavlin/sys.ini"
for _ in $(seq 10); do
  xdotool key --window "$found" Tab
  xdotool key --window "$found" Down
  sleep 0.3
  grep -q '^LANGUAGE=3' "$ini" || break
done
grep -qx 'LANGUAGE=4' "$ini" || fail "choosing Polish did not store LANGUAGE=4 in $ini: $(tr '\n' ' ' <"$ini")"
polish="Wyszukiwarka"
[ "$(xdotool getwindowname "$found")" = "$polish" ] || fail "the window did not change to Polish"
[ "$(stat -c %u "$ini")" = $user ] || fail "$ini is not owned by the user"
[ -z "$(find "$scratch/dest" -name sys.ini)" ] || fail "sys.ini appeared in the installed tree"
echo "installed tavlin: started in German from $ini and stored Polish there"
