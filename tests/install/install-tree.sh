#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR: every file in its place with its mode, valid desktop entry,
# AppStream metadata, icons of every size and manual pages.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check-tree.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/dest" cmake --install "$build" --prefix /usr >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
check_tree "$scratch/dest/usr" "$here/expected-files"
echo "install tree: $(find "$scratch/dest" -type f | wc -l) files checked"
