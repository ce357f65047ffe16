#!/usr/bin/env bash
# The Debian package as a user gets it: cpack -G DEB in the optimised tree, installed
# into a scratch root, whose sfxmake (with the stub it finds there) makes a
# self-extractor that the installed sfxextract extracts.
export TZ=UTC
source "$(cd "$(dirname "$0")" && pwd)/report.sh"
: "${TARVIK_PACKAGE_TREE:?set TARVIK_PACKAGE_TREE to the optimised build tree}"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
trap 'rm -rf "$work"' EXIT

# The test build leaves the optimised tree to scripts/test.sh; alone, it builds it.
if [ ! -f "$TARVIK_PACKAGE_TREE/CMakeCache.txt" ]; then
  (cd "$source_dir" && cmake --preset default >/dev/null) || { fail "configuring the default preset"; finish; }
fi
cmake --build "$TARVIK_PACKAGE_TREE" >"$work/build.log" 2>&1 || { fail "building: $(tail -5 "$work/build.log")"; finish; }
(cd "$TARVIK_PACKAGE_TREE" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 \
  || { fail "cpack -G DEB: $(tail -5 "$work/cpack.log")"; finish; }
deb=$(ls "$work/package"/*.deb 2>/dev/null)
[ "$(echo "$deb" | wc -w)" = 1 ] && ok "cpack -G DEB makes one package: $(basename "$deb")" || { fail "no package"; finish; }

expect "the package holds the tools, the stub, the manuals, the licence and the changelog" \
  "$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')" \
  "./usr/bin/sfxextract ./usr/bin/sfxmake ./usr/lib/tarvik/sfxstub.exe ./usr/share/doc/tarvik/changelog.gz \
./usr/share/doc/tarvik/copyright ./usr/share/man/man1/sfxextract.1.gz ./usr/share/man/man1/sfxmake.1.gz "
# What a distribution checks before it takes a package: no error or warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 && ok "lintian finds no error or warning" \
    || fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log" | head -20)"
else
  fail "lintian is missing (scripts/setup.sh installs it)"
fi
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libdeflate* && $depends == *libc6* ]] && ok "it depends on libdeflate and libc" || fail "Depends: $depends"

root="$work/root"
dpkg -x "$deb" "$root"
ldd "$root/usr/bin/sfxmake" "$root/usr/bin/sfxextract" | grep -q -E 'libasan|libubsan' \
  && fail "the packaged tools are built with sanitizers" || ok "the packaged tools are optimised, without sanitizers"

sample="$source_dir/samples/demo"
if "$root/usr/bin/sfxmake" "$sample" -o "$work/demo.exe" >"$work/make.log" 2>&1 && grep -q checked "$work/make.log"; then
  ok "the installed sfxmake makes and checks a self-extractor with the installed stub"
else
  fail "installed sfxmake: $(cat "$work/make.log")"
fi
"$root/usr/bin/sfxextract" -d "$work/out" "$work/demo.exe" >/dev/null 2>&1 && diff -r "$sample" "$work/out" >/dev/null \
  && ok "the installed sfxextract extracts it" || fail "installed sfxextract"
for page in sfxmake sfxextract; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$source_dir/docs/$page.1" \
    && ok "the manual page $page.1 is the project's" || fail "the manual page $page.1"
done
for tool in sfxmake sfxextract; do
  readelf -S "$root/usr/bin/$tool" | grep -q '\.symtab' && fail "$tool keeps its symbol table" || ok "$tool is stripped"
done

# The sanitizer build is for tests only: installing it is refused.
cmake --install "$TARVIK_BUILD" --prefix "$work/sanitized" >"$work/install.log" 2>&1 \
  && fail "cmake --install took the sanitizer build" \
  || { grep -q "sanitizer build" "$work/install.log" && ok "cmake --install refuses the sanitizer build" \
    || fail "install: $(cat "$work/install.log")"; }

finish
