#!/usr/bin/env bash
# Builds the Debian packages from a build and checks them as a distribution would:
#   package_test.sh BUILD_DIR PROJECT_VERSION PACKAGE_VERSION [KDE_PLUGIN]
#   (KDE_PLUGIN: the plugin's file below the prefix where the build made it, else empty)
# - the package's version is PACKAGE_VERSION (the project's, with the package's revision), its
#   changelog's latest entry names the same, and the packaged peekora-shell --version and every
#   manual page show PROJECT_VERSION;
# - every ELF file in the packages is stripped and has a build ID, and the -dbgsym package beside
#   its package holds the debugging information of each under that ID;
# - each program has its compressed manual page, and the copyright file is machine-readable;
# - with the plugin built, peekora-kde holds the plugin at KDE's plugin path and its own documents,
#   nothing of the core package, and depends on the core package of exactly its version and on
#   KF5 and Qt 5, which the core package does not; without it, no peekora-kde package is made;
# - both packages install together with dpkg (in a private mount namespace over copies of /usr,
#   /var and /etc, so the machine stays as it was), where the plugin then finds every library and
#   the desktop's MIME database knows Peekora's types;
# - lintian reports no error on either package (its other tags are printed). Without lintian every
#   other check still runs and the test is then skipped (77), saying why.
set -euo pipefail

build=$1 project_version=$2 package_version=$3 kde_plugin=${4:-}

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
# check_stripped ROOT DBGSYM_ROOT: counts the ELF files in $elves.
check_stripped() {
  local root=$1 dbgsym=$2 file name sections id debug debug_sections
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
    debug=$dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ -f "$debug" ] || fail "the -dbgsym package has no usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug for $name"
    debug_sections=$(readelf -SW "$debug" 2>/dev/null)  # a program's debugging file has no interpreter to name
    grep -q ' \.debug_info ' <<<"$debug_sections" || fail "the debugging file of $name holds no .debug_info"
  done < <(find "$root" -type f -print0)
}
check_stripped "$root" "$work/dbgsym"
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

# FFmpeg and cairo are loaded when first called, so no file names them as needed: the core package
# must name their packages itself, or an installation could lack them.
core_depends=$(dpkg-deb -f "$deb" Depends)
for library in libavformat libavcodec libavutil libswscale libcairo; do
  [[ "$core_depends" == *"$library"* ]] || fail "the core package does not depend on $library's package: $core_depends"
done

# The KDE package: the plugin and its documents, nothing else; made exactly where the plugin is.
kde_debs=("$work"/out/peekora-kde_*.deb)
if [ -z "$kde_plugin" ]; then
  [ ! -e "${kde_debs[0]}" ] || fail "a peekora-kde package was made without the plugin being built"
  packages=("$deb")
else
  [ ${#kde_debs[@]} = 1 ] && [ -f "${kde_debs[0]}" ] || fail "cpack made no single peekora-kde .deb: $(ls "$work/out")"
  kde_ddebs=("$work"/out/peekora-kde-dbgsym_*.ddeb)
  [ -f "${kde_ddebs[0]}" ] || fail "cpack made no peekora-kde-dbgsym .ddeb: $(ls "$work/out")"
  kde_deb=${kde_debs[0]}
  packages=("$deb" "$kde_deb")
  dpkg-deb -x "$kde_deb" "$work/kde"
  dpkg-deb -x "${kde_ddebs[0]}" "$work/kde-dbgsym"
  [ "$(dpkg-deb -f "$kde_deb" Version)" = "$package_version" ] || fail "peekora-kde's version differs"
  expected=$(printf '%s\n' "usr/$kde_plugin" usr/share/doc/peekora-kde/copyright \
    usr/share/doc/peekora-kde/changelog.Debian.gz | LC_ALL=C sort)
  actual=$(cd "$work/kde" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "peekora-kde's files differ from the plugin and its documents (< expected, > packaged)"
  fi
  common=$(comm -12 <(cd "$root" && find . ! -type d | LC_ALL=C sort) <(cd "$work/kde" && find . ! -type d | LC_ALL=C sort))
  [ -z "$common" ] || fail "both packages hold $common"
  check_stripped "$work/kde" "$work/kde-dbgsym"
  ((elves == 1)) || fail "peekora-kde holds $elves ELF files"
  cmp -s "$work/kde/usr/share/doc/peekora-kde/changelog.Debian.gz" "$changelog" ||
    fail "peekora-kde's changelog is not the core package's"

  # Dependencies: the core package of exactly this version, KF5 and Qt 5 found by dpkg-shlibdeps;
  # the core package needs neither. Maintainer scripts are the core package's alone.
  kde_depends=$(dpkg-deb -f "$kde_deb" Depends)
  [[ ", $kde_depends," == *", peekora (= $package_version),"* ]] ||
    fail "peekora-kde does not depend on peekora (= $package_version): $kde_depends"
  [[ "$kde_depends" == *libkf5kio* && "$kde_depends" == *libqt5* ]] ||
    fail "peekora-kde's dependencies name no KF5 KIO or Qt 5 library: $kde_depends"
  core_depends=$(dpkg-deb -f "$deb" Depends)
  [[ "$core_depends" != *libkf5* && "$core_depends" != *libqt5* ]] ||
    fail "the core package depends on KF5 or Qt 5: $core_depends"
  [ "$(dpkg-deb -f "$kde_deb" Source)" = peekora ] || fail "peekora-kde does not name peekora as its source"
  controls=$(dpkg-deb -I "$kde_deb")
  ! grep -qE ' (postinst|postrm|preinst|prerm) ' <<<"$controls" || fail "peekora-kde has maintainer scripts"
  dpkg-deb -I "$deb" postinst >/dev/null || fail "the core package lost its postinst"
fi

# Installed together with dpkg, on copies of the machine's /usr, /var and /etc (overlays in a
# private mount namespace): every package ends up installed, the core package's configuration
# registers the handlers, the plugin resolves every library from the installed tree, and the
# shared-mime-info trigger has put Peekora's types into the desktop's database.
if [ "$(id -u)" != 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "NOTE: installing with dpkg needs root and a private mount namespace; not tried here" >&2
else
  ffmpeg -v error -f lavfi -i testsrc2=s=160x120:r=15 -f lavfi -i sine=r=22050 -t 1 -c:v amv -pix_fmt yuvj420p \
    -c:a adpcm_ima_amv -ac 1 -block_size 1470 -strict -1 -f amv "$work/clip-amv" </dev/null || fail "ffmpeg: an AMV clip"
  cat >"$work/install.sh" <<'SCRIPT'
set -eu
work=$1 kde_plugin=$2
shift 2
for dir in usr var etc; do
  mkdir -p "$work/overlay/$dir/upper" "$work/overlay/$dir/work"
  mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$work/overlay/$dir/upper,workdir=$work/overlay/$dir/work" "/$dir"
done
dpkg --log=/dev/null -i "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; echo "FAIL: dpkg -i" >&2; exit 1; }
for package in "$@"; do
  name=$(dpkg-deb -f "$package" Package)
  status=$(dpkg-query -W -f '${Status}' "$name")
  [ "$status" = "install ok installed" ] || { echo "FAIL: $name is "$status" after dpkg -i" >&2; exit 1; }
done
[ -s /usr/share/peekora/registry.db ] || { echo "FAIL: the core package's configuration wrote no registry" >&2; exit 1; }
if [ -n "$kde_plugin" ]; then
  deps=$(ldd "/usr/$kde_plugin") || { echo "FAIL: ldd /usr/$kde_plugin" >&2; exit 1; }
  if echo "$deps" | grep -q "not found"; then echo "$deps" >&2; echo "FAIL: the installed plugin misses libraries" >&2; exit 1; fi
  runtime=$(echo "$deps" | awk '$1 == "libpeekora_platform.so" { print $3 }')
  dpkg -S "$(realpath "${runtime:-/nonexistent}")" 2>/dev/null | grep -q '^peekora: ' ||
    { echo "$deps" >&2; echo "FAIL: the installed plugin does not find the core package's runtime" >&2; exit 1; }
fi
type=$(env -u XDG_DATA_HOME -u XDG_DATA_DIRS HOME="$work" gio info -a standard::content-type "$work/clip-amv" |
  sed -n 's/^ *standard::content-type: //p')
[ "$type" = video/x-amv ] || { echo "FAIL: after installing, an AMV file without extension is $type" >&2; exit 1; }
SCRIPT
  unshare --mount --propagation private bash "$work/install.sh" "$work" "$kde_plugin" "${packages[@]}" ||
    fail "installing ${packages[*]##*/} with dpkg"
  echo "dpkg -i ${packages[*]##*/}: installed"
fi

if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (apt-get install lintian; scripts/setup.sh installs it); the packages' other checks passed" >&2
  exit 77
fi
lintian_args=()
[ "$(id -u)" != 0 ] || lintian_args+=(--allow-root)
for package in "${packages[@]}"; do
  status=0
  lintian "${lintian_args[@]}" "$package" >"$work/lintian.log" 2>&1 || status=$?
  echo "lintian ${package##*/}:"
  cat "$work/lintian.log"
  # 0: no error; 1: an error tag; anything else: lintian itself failed.
  ((status <= 1)) || fail "lintian failed on ${package##*/} (exit status $status)"
  ! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors on ${package##*/}"
  ((status == 0)) || fail "lintian exits $status on ${package##*/}"
done

echo "debian packages $version (${packages[*]##*/}): OK"
