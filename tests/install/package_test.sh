#!/usr/bin/env bash
# Builds the Debian package from a build and checks it as a distribution would:
#   package_test.sh BUILD_DIR PROJECT_VERSION PACKAGE_VERSION
# - the package's version is PACKAGE_VERSION (the project's, with the package's revision), its
#   changelog's latest entry names the same, and the packaged peekora-shell --version and every
#   manual page show PROJECT_VERSION;
# - every ELF file in the package is stripped and has a build ID, and the -dbgsym package beside
#   it holds the debugging information of each under that ID;
# - each program has its compressed manual page, and the copyright file is machine-readable;
# - lintian reports no error (its other tags are printed). Without lintian every other check still
#   runs and the test is then skipped (77), saying why.
set -euo pipefail

build=$1 project_version=$2 package_version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package is made in a folder of its own, so the build's folder keeps no staging tree.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/out/peekora_*.deb)
ddebs=("$work"/out/peekora-dbgsym_*.ddeb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single peekora .deb: $(ls "$work/out")"
[ ${#ddebs[@]} = 1 ] && [ -f "${ddebs[0]}" ] || fail "cpack made no peekora-dbgsym .ddeb: $(ls "$work/out")"
deb=${debs[0]} ddeb=${ddebs[0]}
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$ddeb" "$work/dbgsym"
root=$work/root

# One version throughout.
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$package_version" ] || fail "the package's version is $version, not $package_version"
[ "$(dpkg-deb -f "$ddeb" Version)" = "$package_version" ] || fail "the -dbgsym package's version differs"
changelog=$root/usr/share/doc/peekora/changelog.Debian.gz
[ -f "$changelog" ] || fail "no usr/share/doc/peekora/changelog.Debian.gz"
# Whole outputs are read before they are searched: under pipefail, a reader that stops early
# would fail the writer of a pipe with SIGPIPE.
changes=$(gzip -dc "$changelog")
entry=${changes%%$'\n'*}
[[ "$entry" == "peekora ($package_version) "* ]] || fail "the changelog's latest entry is \"$entry\""
shown=$("$root/usr/bin/peekora-shell" --version) || fail "the packaged peekora-shell --version"
[ "$shown" = "peekora-shell $project_version" ] || fail "peekora-shell --version says \"$shown\""

# Stripped, with the debugging information in the -dbgsym package under each file's build ID.
elves=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  elves=$((elves + 1))
  name=${file#"$root"/}
  sections=$(readelf -SW "$file")
  if grep -qE ' \.(symtab|debug_[a-z_]+) ' <<<"$sections"; then
    fail "$name is not stripped: $(grep -oE ' \.(symtab|debug_[a-z_]+) ' <<<"$sections" | tr -d ' ' | tr '\n' ' ')"
  fi
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
  [ -n "$id" ] || fail "$name has no build ID"
  debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "the -dbgsym package has no usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug for $name"
  debug_sections=$(readelf -SW "$debug" 2>/dev/null)  # a program's debugging file has no interpreter to name
  grep -q ' \.debug_info ' <<<"$debug_sections" || fail "the debugging file of $name holds no .debug_info"
done < <(find "$root" -type f -print0)
((elves >= 13)) || fail "only $elves ELF files in the package"

# Manual pages and the copyright file.
for program in "$root"/usr/bin/*; do
  program=$(basename "$program")
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "$program has no manual page usr/share/man/man1/$program.1.gz"
  text=$(gzip -dc "$page") || fail "$program.1.gz does not decompress"
  header=$(grep -m1 '^\.TH ' <<<"$text") || fail "$program.1.gz has no .TH line"
  [[ "$header" == *"\"Peekora $project_version\""* ]] || fail "$program.1.gz names another version: $header"
done
copyright=$root/usr/share/doc/peekora/copyright
[ -f "$copyright" ] || fail "no usr/share/doc/peekora/copyright"
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (apt-get install lintian; scripts/setup.sh installs it); the package's other checks passed" >&2
  exit 77
fi
lintian_args=()
[ "$(id -u)" != 0 ] || lintian_args+=(--allow-root)
status=0
lintian "${lintian_args[@]}" "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
# 0: no error; 1: an error tag; anything else: lintian itself failed.
((status <= 1)) || fail "lintian failed (exit status $status)"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
((status == 0)) || fail "lintian exits $status"

echo "debian package $version: OK"
