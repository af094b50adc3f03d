#!/usr/bin/env bash
# The installed tavlin, run by a normal user, keeps its language in ~/.config/tavlin/sys.ini: it
# starts in the language stored there, stores a new choice there, and writes nothing beside itself.
# Twice: installed by root (the package, sudo cmake --install) and installed by the user into a
# folder of their own (cmake --install --prefix ~/.local), whose bin folder the user may write.
# The window runs on a virtual display; its title, read from the display, tells its language.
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

# A display of its own: the server writes its number once it listens.
Xvfb -displayfd 1 -screen 0 1024x640x24 -nolisten tcp >"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$scratch/display")

# window_titled TITLE: the id of the window with that title, once it shows (bounded wait).
window_titled() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
}

# check_install OWNER: install owned by OWNER (root or the user), run it as the user.
check_install() {
  local owner=$1 case_dir=$scratch/$1
  mkdir -p "$case_dir"
  DESTDIR="$case_dir/dest" cmake --install "$build" --prefix /usr >/dev/null
  [ "$owner" = root ] || chown -R $user:$user "$case_dir/dest"
  local home=$case_dir/home ini=$case_dir/home/.config/tavlin/sys.ini
  mkdir -p "$home/.config/tavlin"
  printf '[SYSTEM]\nLANGUAGE=3\n' >"$ini"
  chown -R $user:$user "$home"

  env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    setpriv --reuid=$user --regid=$user --clear-groups "$case_dir/dest/usr/bin/tavlin" >"$case_dir/tavlin.log" 2>&1 &
  local pid=$!
  pids+=($pid)

  local german="IP Kamera-Tools" win
  win=$(window_titled "$german")
  if [ -z "$win" ]; then
    cat "$case_dir/tavlin.log" >&2
    echo "windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
    fail "$owner's install: no window titled \"$german\": the language was not read from ~/.config/tavlin/sys.ini"
  fi

  # The desktop entry's StartupWMClass names this window's class, so docks show its icon and name
  # (xdotool compares without case).
  local wmclass
  wmclass=$(sed -n 's/^StartupWMClass=//p' "$case_dir/dest/usr/share/applications/org.tavlin.Tavlin.desktop")
  xdotool search --class "^$wmclass\$" 2>/dev/null | grep -qx "$win" ||
    fail "the window's class is not \"$wmclass\" as the desktop entry says"

  # Choose the next language from the keyboard: Tab to the language combo, Down. Whatever the focus
  # order, a Down on any other control changes no language.
  for _ in $(seq 10); do
    xdotool key --window "$win" Tab
    xdotool key --window "$win" Down
    sleep 0.3
    grep -q '^LANGUAGE=3' "$ini" || break
  done
  grep -qx 'LANGUAGE=4' "$ini" ||
    fail "$owner's install: choosing Polish did not store LANGUAGE=4 in $ini: $(tr '\n' ' ' <"$ini")"
  [ "$(xdotool getwindowname "$win")" = "Wyszukiwarka" ] || fail "the window did not change to Polish"
  [ "$(stat -c %u "$ini")" = $user ] || fail "$ini is not owned by the user"
  [ -z "$(find "$case_dir/dest" -name sys.ini)" ] || fail "$owner's install: sys.ini appeared in the installed tree"
  kill "$pid"
  echo "$owner's install: started in German from ~/.config/tavlin/sys.ini and stored Polish there"
}

check_install root
check_install user
