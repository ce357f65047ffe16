#!/usr/bin/env bash
# The release files as a user gets them, in two parts:
#   release_test.sh reproducible   scripts/release.sh twice, into TARVIK_RELEASE_OUT/first and
#                                  /second: the same commit gives the same bytes; then the
#                                  checksums, the Linux archive's static tools making and
#                                  extracting a self-extractor, the Debian package's files
#   release_test.sh windows        the first run's Windows zip: its files, and its tools making
#                                  and extracting a self-extractor under Wine, the stub beside them
export TZ=UTC LC_ALL=C
source "$(cd "$(dirname "$0")" && pwd)/report.sh"
: "${TARVIK_RELEASE_OUT:?set TARVIK_RELEASE_OUT to the folder the release runs write into}"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(tarvik VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
linux="tarvik-$version-linux-x86_64"
windows="tarvik-$version-windows-x86_64"
deb="tarvik_${version}_amd64.deb"
files="SHA256SUMS $linux.tar.gz $windows.zip $deb" # in name order
sample="$source_dir/samples/demo"
first="$TARVIK_RELEASE_OUT/first"
second="$TARVIK_RELEASE_OUT/second"

reproducible() {
  trap 'rm -rf "$work"' EXIT
  rm -rf "$first" "$second"
  local run start file tool
  for run in "$first" "$second"; do
    start=$SECONDS
    if "$source_dir/scripts/release.sh" "$run" >"$work/release.log" 2>&1; then
      ok "scripts/release.sh $(basename "$run") makes the release files in $((SECONDS - start)) s"
    else
      fail "scripts/release.sh $(basename "$run"): $(tail -20 "$work/release.log")"
      finish
    fi
  done
  expect "the release files" "$(ls "$first" | tr '\n' ' ')" "$files "
  expect "the second run's files" "$(ls "$second" | tr '\n' ' ')" "$files "
  for file in $files; do
    cmp "$first/$file" "$second/$file" && ok "the same bytes twice: $file ($(stat -c %s "$first/$file") bytes)" \
      || fail "the two runs differ in $file"
  done
  (cd "$first" && sha256sum --quiet -c SHA256SUMS) && ok "SHA256SUMS checks all three" || fail "sha256sum -c SHA256SUMS"

  # Linux: unpacked as the README says, the tools need no shared library and find the stub.
  tar -xzf "$first/$linux.tar.gz" -C "$work"
  expect "the Linux archive's files, owned by root" \
    "$(tar -tvzf "$first/$linux.tar.gz" | awk '{print $2, $6}' | tr '\n' ' ')" \
    "0/0 $linux/ 0/0 $linux/LICENSE 0/0 $linux/README.md 0/0 $linux/sfxextract 0/0 $linux/sfxextract.1 \
0/0 $linux/sfxmake 0/0 $linux/sfxmake.1 0/0 $linux/sfxstub.exe "
  for tool in sfxmake sfxextract; do
    if file -b "$work/$linux/$tool" | grep -q 'static-pie linked' && ! readelf -l "$work/$linux/$tool" | grep -q INTERP; then
      ok "$tool is linked statically"
    else
      fail "$tool: $(file -b "$work/$linux/$tool")"
    fi
  done
  "$work/$linux/sfxmake" -q "$sample" -o "$work/demo.exe" && "$work/$linux/sfxextract" -q -d "$work/out" "$work/demo.exe" \
    && diff -r "$sample" "$work/out" >/dev/null && ok "the static tools make and extract a self-extractor" \
    || fail "the static tools"
  # Without the C library's converters, a name encoding that is not built in is refused.
  (cd "$work" && mkdir names && echo x >names/a && zip -q -r names.zip names)
  "$work/$linux/sfxmake" --name-encoding KOI8-R "$work/names.zip" -o "$work/names.exe" 2>"$work/names.log"
  [ $? -eq 1 ] && grep -q "built-in code pages and UTF-8" "$work/names.log" && [ ! -e "$work/names.exe" ] \
    && ok "the static sfxmake refuses a name encoding that is not built in" || fail "KOI8-R: $(cat "$work/names.log")"
  for encoding in CP866 UTF-8; do
    "$work/$linux/sfxmake" -q --name-encoding $encoding "$work/names.zip" -o "$work/names.exe" \
      && ok "the static sfxmake reads names in $encoding" || fail "--name-encoding $encoding"
  done

  grep -qF "tar -xzf $linux.tar.gz" "$source_dir/README.md" && grep -qF "tar -xf $windows.zip" "$source_dir/README.md" \
    && ok "the README's getting-started lines name these files" || fail "the README does not name $linux.tar.gz and $windows.zip"

  expect "the Debian package's files" "$(dpkg-deb -c "$first/$deb" | awk '{print $6}' | grep -v '/$' | tr '\n' ' ')" \
    "./usr/bin/sfxextract ./usr/bin/sfxmake ./usr/lib/tarvik/sfxstub.exe ./usr/share/doc/tarvik/changelog.gz \
./usr/share/doc/tarvik/copyright ./usr/share/man/man1/sfxextract.1.gz ./usr/share/man/man1/sfxmake.1.gz "
}

windows() {
  export TARVIK_WINEARCH=win64 # the Windows tools are x86-64 programs
  source "$source_dir/tests/e2e/wine_env.sh"
  trap 'wine_env_stop; rm -rf "$work"' EXIT
  [ -f "$first/$windows.zip" ] || { fail "no $windows.zip: run release_test.sh reproducible first"; finish; }
  (cd "$work" && unzip -q "$first/$windows.zip")
  local tool
  expect "the Windows zip's files" "$(cd "$work" && find "$windows" -type f | sort | tr '\n' ' ')" \
    "$windows/LICENSE.txt $windows/README.txt $windows/sfxextract.exe $windows/sfxmake.exe $windows/sfxstub.exe "
  [ "$(grep -c $'\r$' "$work/$windows/README.txt")" = "$(wc -l <"$work/$windows/README.txt")" ] \
    && tr -d '\r' <"$work/$windows/README.txt" | cmp -s - "$source_dir/README.md" \
    && ok "README.txt is the README with CR LF line ends" || fail "README.txt"
  for tool in sfxmake sfxextract; do
    file -b "$work/$windows/$tool.exe" | grep -q 'PE32+ executable (console) x86-64' \
      && ok "$tool.exe is a 64-bit console program" || fail "$tool.exe: $(file -b "$work/$windows/$tool.exe")"
  done

  # Unpacked and run as the README says: sfxmake.exe finds sfxstub.exe beside it.
  wine_env_start
  local drive
  drive=$(c_drive)
  rm -rf "$drive/release-demo" "$drive/release-demo.exe" "$drive/release-out"
  cp -r "$sample" "$drive/release-demo"
  (cd "$work/$windows" && timeout 120 wine sfxmake.exe -q 'C:\release-demo' -o 'C:\release-demo.exe' \
    && timeout 120 wine sfxextract.exe -q -d 'C:\release-out' 'C:\release-demo.exe') </dev/null >"$work/wine.log" 2>&1 \
    && diff -r "$sample" "$drive/release-out" >/dev/null \
    && ok "the zip's tools make and extract a self-extractor under Wine" || fail "under Wine: $(tail -20 "$work/wine.log")"
  rm -rf "$drive/release-demo" "$drive/release-demo.exe" "$drive/release-out"
}

case ${1:-} in
  reproducible) reproducible ;;
  windows) windows ;;
  *) echo "usage: release_test.sh reproducible|windows" >&2; exit 2 ;;
esac
finish
