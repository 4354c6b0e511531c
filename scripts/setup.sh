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
  parallel  # the folder render's job engine
  openssh-client openssh-server rsync  # the folder render's other machines; the tests' own sshd
  python3-pil fonts-dejavu-core python3-soundfile python3-numpy  # libsndfile, a second reader of the WAVs
  # written (its reads return numpy arrays, which Debian makes only a recommendation)
  nsis
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils libpulse0:i386 tmux procps
  x11-utils  # xwininfo: which display a window is on, for the display test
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
# "deb" lines), for `apt-get source`: only those that no sources file of the
# machine provides already, since apt warns of every entry it finds twice.
# Files of ours that are no longer needed, or would duplicate another's, go.
apt_dir=/etc/apt
src_list=$apt_dir/sources.list.d/clwm-deb-src.sources
classic_list=$apt_dir/sources.list.d/clwm-deb-src.list
# missing_source_entries deb822|classic: the entries to add, in that form.
missing_source_entries() {
  local f files=()
  for f in "$apt_dir"/sources.list "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$src_list" ] && [ "$f" != "$classic_list" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  perl -e '
    my $form = shift;
    my (%covered, @deb822, @classic);
    for my $file (@ARGV) {
      open(my $in, "<", $file) or next;
      local $/;
      my $text = <$in>;
      if ($file =~ /\.sources$/) {
        for my $entry (split /\n\s*\n/, $text) {
          next if $entry =~ /^Enabled:\s*no/mi;
          my ($types) = $entry =~ /^Types:\s*(.*)$/m or next;
          my ($uris) = $entry =~ /^URIs:\s*(.*)$/m;
          my ($suites) = $entry =~ /^Suites:\s*(.*)$/m;
          my @pairs = map { my $u = $_; map { "$u $_" } split " ", $suites // "" } split " ", $uris // "";
          if ($types =~ /\bdeb-src\b/) { $covered{$_} = 1 for @pairs }
          if ($types =~ /\bdeb\b(?!-)/) { push @deb822, [$entry, @pairs] }
        }
      } else {
        for (split /\n/, $text) {
          next unless /^(deb|deb-src)\s+(?:\[[^\]]*\]\s+)?(\S+)\s+(\S+)/;
          if ($1 eq "deb-src") { $covered{"$2 $3"} = 1 } else { push @classic, [$_, "$2 $3"] }
        }
      }
    }
    for (@deb822) {
      my ($entry, @pairs) = @$_;
      next unless grep { !$covered{$_} } @pairs;
      (my $copy = $entry) =~ s/^Types:.*$/Types: deb-src/m;
      $copy =~ s/^\n+|\n+\z//g;
      print "$copy\n\n" if $form eq "deb822";
    }
    for (@classic) {
      my ($line, $pair) = @$_;
      next if $covered{$pair};
      (my $copy = $line) =~ s/^deb /deb-src /;
      print "$copy\n" if $form eq "classic";
    }' "$1" "${files[@]}"
}
# Writes FILE with the entries, or removes it when there are none.
keep_source_file() {  # keep_source_file FILE deb822|classic
  local tmp
  tmp=$(mktemp)
  missing_source_entries "$2" >"$tmp"
  if [ -s "$tmp" ]; then
    cmp -s "$tmp" "$1" || as_root install -m 644 "$tmp" "$1"
  elif [ -e "$1" ]; then
    as_root rm -f "$1"
  fi
  rm -f "$tmp"
}
add_source_entries() {
  keep_source_file "$src_list" deb822
  keep_source_file "$classic_list" classic
}
# A file of ours left from before that another sources file now duplicates.
drop_duplicate_source_files() {
  local f
  for f in "$src_list" "$classic_list"; do
    [ ! -e "$f" ] || add_source_entries
  done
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
  echo "setup: installing ${missing[*]} (a few minutes on a new machine)"
  update_once
  # Debian's openssh-server starts a system sshd on port 22 as it installs:
  # its marker file keeps the service from starting, now and at boot. The
  # tests start an sshd of their own on 127.0.0.1; a system one that was
  # there before is left as it was.
  if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
    as_root mkdir -p /etc/ssh
    as_root touch /etc/ssh/sshd_not_to_be_run
    echo "setup: openssh-server's system service is kept from starting (/etc/ssh/sshd_not_to_be_run)"
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

drop_duplicate_source_files
if [ ! -f "$soundtouch_dir/include/SoundTouch.h" ]; then
  echo "setup: fetching the SoundTouch source package (about 10 s)"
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
