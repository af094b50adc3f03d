#!/usr/bin/env bash
# The Debian package: built by CPack from this build, lintian reports no error and no warning, its
# control data is complete, and unpacked it holds exactly the installed files under /usr. With a
# second argument, the unpacked tree is left there for the tests that run the packaged programs.
set -euo pipefail
build=$1
keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check-tree.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
start=$SECONDS
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb") built in $((SECONDS - start)) s"

# Control fields: dependencies computed from the linked libraries, description, homepage, maintainer.
control=$(dpkg-deb -f "$deb")
for field in Package Version Maintainer Homepage Section Priority Depends Description; do
  grep -q "^$field: ." <<<"$control" || fail "control field $field missing"
done
grep -q '^Depends:.*libqt6widgets6' <<<"$control" || fail "Depends does not name Qt Widgets: shlibdeps did not run"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "the description has no long text"

# The maintainer script gives CAP_NET_RAW to the receive helper and to nothing else.
dpkg-deb -e "$deb" "$scratch/control"
postinst="$scratch/control/postinst"
[ -x "$postinst" ] || fail "postinst missing or not executable"
sh -n "$postinst" || fail "postinst is not valid sh"
grants=$(grep -oE 'setcap [a-z_,]+[-+=][a-z]* [^;]*' "$postinst" || true)
[ "$grants" = 'setcap cap_net_raw+ep "$helper"' ] ||
  fail "postinst should grant cap_net_raw+ep to the helper only, grants: ${grants:-nothing}"
grep -q '^helper="/usr/libexec/tavlin/tavlin-recv-helper"$' "$postinst" || fail "postinst names another helper path"

# Unpacked, the package holds exactly the installed files, below /usr, with no privilege bits.
dpkg-deb -x "$deb" "$scratch/root"
[ "$(ls -A "$scratch/root")" = usr ] || fail "the package installs outside /usr: $(ls -A "$scratch/root")"
check_tree "$scratch/root/usr" "$here/expected-files"
if find "$scratch/root" -perm /6000 | grep -q .; then
  fail "setuid or setgid files: $(find "$scratch/root" -perm /6000)"
fi

start=$SECONDS
status=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$scratch/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
echo "lintian: clean of errors and warnings in $((SECONDS - start)) s"

if [ -n "$keep" ]; then
  rm -rf "$keep"
  mkdir -p "$(dirname "$keep")"
  mv "$scratch/root" "$keep"
fi
