#!/usr/bin/env bash
# Plays an audio file of any format sox reads through the plug-in, with its
# panel open on the display DISPLAY names:
#   scripts/play-audio.sh IN [render options] [--loop] [--out OUT] [--device N] [--automation]
# sox decodes IN to the host's format (stereo 32-bit frames at the file's own
# rate). With --out, what would have played goes to OUT instead, in the format
# its name asks for, written when playing ends. Runs under scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

die() { echo "play: $*" >&2; exit 2; }
winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }

[ $# -ge 1 ] || die "usage: ./run play IN [--tempo P] [--speed P] [--semitones N] [--cents N] [--bypass] [--settings FILE] [--loop] [--out FILE] [--device N] [--automation]"
[ -n "${DISPLAY:-}" ] || die "play shows the panel on your desktop: set DISPLAY (or run it under xvfb-run with --out FILE)"
in=$1
shift
out=
# The options as fxhost takes them: a settings file's path in Wine's form.
options=()
while [ $# -gt 0 ]; do
  [ "$1" != --rate ] || die "the sample rate is the input file's own; --rate is not an option here"
  if [ "$1" = --settings ] && [ $# -ge 2 ]; then
    [ -f "$2" ] && [ -r "$2" ] || die "cannot read the settings file $2"
    options+=(--settings "$(winpath "$2")")
    shift 2
  elif [ "$1" = --out ] && [ $# -ge 2 ]; then
    out=$2
    shift 2
  else
    options+=("$1")
    shift
  fi
done
set -- ${options[@]+"${options[@]}"}
[ -e "$in" ] || die "no such file: $in"
[ -f "$in" ] && [ -r "$in" ] || die "cannot read $in"
rate=$(soxi -r "$in" 2>/dev/null) || die "$in is not an audio file sox can read"
if [ "$rate" -lt 8000 ] || [ "$rate" -gt 192000 ]; then
  die "$in has a sample rate of $rate Hz; the plug-in takes 8000 to 192000 Hz"
fi
[ -z "$out" ] || [ -d "$(dirname "$(realpath -m "$out")")" ] || die "no folder for $out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw=(-t raw -e signed-integer -b 32 -c 2 -L)
sox "$in" "${raw[@]}" "$work/in.raw"
target=()
[ -z "$out" ] || target=(--out "$(winpath "$work/out.raw")")
wine "$fxhost" play "$(winpath "$work/in.raw")" --rate "$rate" "$@" ${target[@]+"${target[@]}"}
[ -n "$out" ] || exit 0

channels=$(soxi -c "$in")
[ "$channels" -le 2 ] || channels=2
encoding=(-c "$channels")
bits=$(soxi -b "$in" 2>/dev/null || echo 0)
case "${out,,}" in
  *.wav | *.flac | *.aif | *.aiff) encoding+=(-b "$([ "$bits" -gt 0 ] && echo "$bits" || echo 16)") ;;
esac
sox "${raw[@]}" -r "$rate" "$work/out.raw" "${encoding[@]}" "$out"
echo "wrote $out"
