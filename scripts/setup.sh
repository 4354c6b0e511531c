#!/usr/bin/env bash
# Installs what the project needs on Debian 12, as root: the i386 multiarch,
# Wine, Xvfb, the MinGW-w64 cross compiler, clang with libFuzzer, CMake, the googletest sources, NSIS,
# the audio tools, a sound server and a terminal for the player's tests, and the SoundTouch
# source package. Quick when all is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
soundtouch_dir="$here/build/src/soundtouch"

# --if-changed: nothing to do while the stamp of the last full check is newer
# than this script and dpkg's records of packages and architectures, and the
# SoundTouch source is there (what the build runs before every command).
stamp="$here/build/setup.stamp"
if [ "${1:-}" = --if-changed ] && [ -f "$soundtouch_dir/include/SoundTouch.h" ] &&
  [ "$stamp" -nt "${BASH_SOURCE[0]}" ] && [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$stamp" -nt /var/lib/dpkg/arch ]; then
  exit 0
fi

packages=(
  wine wine32:i386 libxi6:i386 xvfb xauth
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-common gcc-mingw-w64-base unzip  # the notices' copyright files; the source zip's test
  cmake make ninja-build googletest dpkg-dev
  sox libsox-fmt-all alsa-utils soundstretch
  python3-pil fonts-dejavu-core
  nsis
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils libpulse0:i386 tmux procps
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# One query for the whole list: a query per package costs a third of a second.
package_states=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
installed() {  # installed NAME or NAME:ARCH
  awk -v want="$1" '{ split($1, p, ":") } ($1 == want || p[1] == want) && $2 $3 $4 == "installokinstalled" { found = 1 }
    END { exit !found }' <<<"$package_states"
}

# deb-src entries mirroring the machine's own deb822 sources (and any classic
# "deb" lines), for `apt-get source`. Entries that already carry deb-src stay as they are.
src_list=/etc/apt/sources.list.d/clwm-deb-src.sources
add_source_entries() {
  local tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$src_list" ] || continue
    perl -00 -ne 'if (/^Types:.*\bdeb\b(?!-)/m && !/^Types:.*\bdeb-src\b/m && !/^Enabled:\s*no/mi) { s/^Types:.*$/Types: deb-src/m; s/\n*\z/\n\n/; print }' "$f"
  done >"$tmp"
  if [ -s "$tmp" ]; then
    as_root install -m 644 "$tmp" "$src_list"
  fi
  rm -f "$tmp"
  local classic=/etc/apt/sources.list.d/clwm-deb-src.list
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list && ! grep -q '^deb-src ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee "$classic" >/dev/null
  fi
}

updated=0
update_once() {
  if [ $updated = 0 ]; then
    as_root apt-get update -qq
    updated=1
  fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  update_once
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$soundtouch_dir/include/SoundTouch.h" ]; then
  echo "setup: fetching the SoundTouch source package"
  add_source_entries
  updated=0
  update_once
  work=$(mktemp -d)
  (cd "$work" && apt-get source -qq soundtouch >/dev/null 2>&1) || {
    echo "setup: 'apt-get source soundtouch' failed" >&2
    exit 1
  }
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'soundtouch-*' | head -n 1)
  version=$(tr -d '\r' <"$unpacked/include/SoundTouch.h" | sed -n 's/^#define[ \t]*SOUNDTOUCH_VERSION[ \t]*"\(.*\)".*/\1/p')
  if [ "$version" != "2.3.2" ]; then
    echo "setup: SoundTouch 2.3.2 is required, the source package holds '$version'" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$soundtouch_dir")"
  rm -rf "$soundtouch_dir"
  mv "$unpacked" "$soundtouch_dir"
  rm -rf "$work"
fi

mkdir -p "$(dirname "$stamp")"
touch "$stamp"
