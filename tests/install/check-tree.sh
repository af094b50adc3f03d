# Shared by the install tests: checks one installed tree (the prefix's folder) file by file.
# Sourced; defines fail and check_tree.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_tree ROOT EXPECTED: ROOT holds exactly the files of EXPECTED, with their modes, and each
# file is what it claims to be.
check_tree() {
  local root=$1 expected=$2
  local want got
  want=$(grep -v '^#' "$expected" | sort)
  got=$(cd "$root" && find . -type f -printf '%m %P\n' | sed 's/^\([0-7]\{3\}\) /0\1 /' | sort)
  if [ "$want" != "$got" ]; then
    diff <(echo "$want") <(echo "$got") >&2 || true
    fail "files under $root differ from $expected (< expected, > installed)"
  fi
  # No empty folder left behind either.
  [ -z "$(find "$root" -type d -empty)" ] || fail "empty folders: $(find "$root" -type d -empty)"

  local png size
  for png in "$root"/share/icons/hicolor/*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file -b "$png" | grep -q "^PNG image data, ${size/x/ x }, 8-bit/color RGBA" ||
      fail "$png is not a ${size} RGBA PNG: $(file -b "$png")"
  done
  for gz in "$root"/share/man/man1/*.gz "$root"/share/doc/tavlin/changelog.gz; do
    gzip -t "$gz" || fail "$gz is not a valid gzip file"
  done
  local page
  for page in "$root"/share/man/man1/*.1.gz; do
    zcat "$page" | grep -q "^\.TH \"$(basename "$page" .1.gz)\" \"1\"" || fail "$page is not a manual page of section 1"
  done
  local program
  for program in "$root"/bin/*; do
    file -b "$program" | grep -q '^ELF .* executable' || fail "$program is not an executable"
  done

  desktop-file-validate "$root/share/applications/org.tavlin.Tavlin.desktop" ||
    fail "desktop-file-validate finds faults"
  appstreamcli validate --no-net "$root/share/metainfo/org.tavlin.Tavlin.metainfo.xml" ||
    fail "appstreamcli validate finds faults"
}
