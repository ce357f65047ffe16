#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine. Idempotent: when all
# packages are present it only checks and returns in a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev zlib1g-dev libdeflate-dev
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 # the Windows builder and sfxextract
  wine wine32:i386 wine64 fonts-wine xvfb xauth xdotool x11-xserver-utils imagemagick x11-utils
  zip unzip p7zip-full python3 time dpkg-dev osslsigncode openssl locales lintian
  nsis libz-mingw-w64-dev # benchmarks only: the peer installer and zlib for i686
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The name tests run Wine with a Russian ANSI code page (1251), which Wine takes
# from the Linux locale ru_RU.UTF-8.
ensure_locale() {
  locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: the locale ru_RU.UTF-8 is missing and generating it needs root" >&2
    return 1
  fi
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
}

# The Windows tools compress with the same libdeflate release as the Linux ones (so
# both make the same bytes); Debian has no mingw build of it, so its source is taken
# from Debian's archive (apt checks the archive's signature, we check the tarball's
# hash) into .deps/, which the build compiles with the cross compiler.
libdeflate_version=1.14
libdeflate_sha256=89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac
ensure_libdeflate_source() {
  local deps="$root/.deps"
  [ -f "$deps/libdeflate-$libdeflate_version/libdeflate.h" ] && return 0
  local work
  work=$(mktemp -d)
  mkdir -p "$work/lists/partial"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$work/sources.list"
  local apt_options=(-o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=-
    -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)
  apt-get "${apt_options[@]}" update -qq </dev/null >/dev/null
  (cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "libdeflate=$libdeflate_version-1" </dev/null >/dev/null)
  local tarball="$work/libdeflate_$libdeflate_version.orig.tar.gz"
  if ! echo "$libdeflate_sha256  $tarball" | sha256sum --check --quiet; then
    echo "setup: the libdeflate source from Debian does not have the expected hash" >&2
    rm -rf "$work"
    return 1
  fi
  mkdir -p "$deps"
  tar -xzf "$tarball" -C "$deps"
  rm -rf "$work"
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  ensure_libdeflate_source
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
ensure_locale
ensure_libdeflate_source
