#!/usr/bin/env bash
# Makes the release files from the committed tree (HEAD) into OUT_FOLDER:
#   tarvik-VERSION-linux-x86_64.tar.gz   sfxmake and sfxextract linked statically, sfxstub.exe,
#                                        the manual pages, README.md, LICENSE
#   tarvik_VERSION_amd64.deb             the Debian package (cpack -G DEB of the default preset)
#   tarvik-VERSION-windows-x86_64.zip    sfxmake.exe, sfxextract.exe, sfxstub.exe, README.txt, LICENSE.txt
#   SHA256SUMS                           the SHA-256 of the three, for sha256sum -c
# The same commit gives the same bytes: the sources come from git archive into a fresh
# folder (never a build tree, an ignored or an uncommitted file), every time is the
# commit's (SOURCE_DATE_EPOCH), the build folder is mapped away in the binaries, and
# the archives are written in name order with fixed owners and modes.
set -euo pipefail
usage() { echo "usage: scripts/release.sh OUT_FOLDER" >&2; exit 2; }
[ $# -eq 1 ] && [ -n "$1" ] || usage
case $1 in -*) usage ;; esac
mkdir -p "$1"
out=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
die() { echo "release: $*" >&2; exit 1; }

git rev-parse --is-inside-work-tree >/dev/null 2>&1 || die "$root is not a git work tree: a release is made from a commit"
commit=$(git rev-parse --short HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: the work tree has uncommitted changes; the release is made from HEAD ($commit) without them" >&2
fi
version=$(sed -n 's/^project(tarvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in CMakeLists.txt's project()"

scripts/setup.sh # the packages, and the libdeflate source the Windows tools are built from

umask 022
export LC_ALL=C TZ=UTC
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/src"
mkdir "$src"
git archive --format=tar HEAD | tar -x -C "$src"
cp -a .deps "$src/.deps"

# Every compiler (the native one and both mingw-w64 parts, which take CFLAGS and
# CXXFLAGS when they are configured) writes the source folder as ".".
export CFLAGS="-ffile-prefix-map=$src=."
export CXXFLAGS="$CFLAGS"
echo "release: building tarvik $version ($commit) in $src" >&2
(cd "$src" && cmake --preset default -DTARVIK_STATIC_TOOLS=ON >"$work/configure.log") \
  || die "configuring failed: $(tail -20 "$work/configure.log")"
cmake --build "$src/build-release" >"$work/build.log" 2>&1 || die "building failed: $(tail -20 "$work/build.log")"
bin="$src/build-release/bin"
for file in static/sfxmake static/sfxextract sfxstub.exe sfxmake.exe sfxextract.exe; do
  [ -f "$bin/$file" ] || die "the build made no bin/$file"
done

# Files staged with the commit's time and plain modes, listed in name order.
stage() { # folder, then mode:source:name triples
  local folder="$work/stage/$1"; shift
  mkdir -p "$folder"
  local entry mode from name
  for entry in "$@"; do
    IFS=: read -r mode from name <<<"$entry"
    case $name in
      *.txt) sed 's/\r*$/\r/' "$from" >"$folder/$name" ;; # CR LF, as Windows editors expect
      *) cp "$from" "$folder/$name" ;;
    esac
    chmod "$mode" "$folder/$name"
  done
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

linux="tarvik-$version-linux-x86_64"
stage "$linux" "755:$bin/static/sfxmake:sfxmake" "755:$bin/static/sfxextract:sfxextract" \
  "644:$bin/sfxstub.exe:sfxstub.exe" "644:$src/docs/sfxmake.1:sfxmake.1" "644:$src/docs/sfxextract.1:sfxextract.1" \
  "644:$src/README.md:README.md" "644:$src/LICENSE:LICENSE"
tar -C "$work/stage" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --format=gnu -cf - "$linux" | gzip -9n >"$work/$linux.tar.gz"

windows="tarvik-$version-windows-x86_64"
stage "$windows" "755:$bin/sfxmake.exe:sfxmake.exe" "755:$bin/sfxextract.exe:sfxextract.exe" \
  "644:$bin/sfxstub.exe:sfxstub.exe" "644:$src/README.md:README.txt" "644:$src/LICENSE:LICENSE.txt"
# -X leaves out the Unix extra fields (owners, exact times); the list fixes the order.
(cd "$work/stage" && find "$windows" | sort | zip -q -X -9 -@ "$work/$windows.zip")

(cd "$src/build-release" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) \
  || die "cpack -G DEB failed: $(tail -20 "$work/cpack.log")"
deb=$(cd "$work/deb" && ls tarvik_*.deb)

files=("$linux.tar.gz" "$deb" "$windows.zip")
mv "$work/$linux.tar.gz" "$work/deb/$deb" "$work/$windows.zip" "$out/"
(cd "$out" && sha256sum "${files[@]}" >SHA256SUMS)
echo "release: tarvik $version ($commit) in $out:" >&2
(cd "$out" && ls -l "${files[@]}" SHA256SUMS) >&2
