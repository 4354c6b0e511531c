#!/usr/bin/env bash
# Plays an audio file of any format sox reads through the plug-in, with its
# panel open on the display DISPLAY names:
#   scripts/play-audio.sh IN [render options] [--loop] [--out OUT] [--device N] [--automation]
#   scripts/play-audio.sh --list-devices
# sox decodes IN to the host's format (stereo 32-bit frames at the file's own
# rate). With --out, what would have played goes to OUT instead, in the format
# its name asks for, written when playing ends (Ctrl+C ends it too) under a
# part name and renamed once whole. Runs under scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

die() { echo "play: $*" >&2; exit 2; }
warn() { echo "play: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"

[ $# -ge 1 ] || die "usage: ./run play IN [--tempo P] [--speed P] [--semitones N] [--cents N] [--bypass] [--settings FILE] [--preset FILE.clw] [--loop] [--out FILE] [--device N] [--automation] | --list-devices"
# The devices that --device N chooses from; no panel, so no display needed.
[ "$1" != --list-devices ] || exec wine "$fxhost" play --list-devices
[ -n "${DISPLAY:-}" ] || die "play shows the panel on your desktop: set DISPLAY (or run it under xvfb-run with --out FILE)"
in=$1
shift
out=
own_options=--out  # the file that fxhost's raw output becomes, here
plugin_options "$@"
set -- ${options[@]+"${options[@]}"}
check_input "$in"
[ -z "$out" ] || check_output "$out"
[ -z "$out" ] || check_not_input "$in" "$out"

# A WAV OUT is fxhost's to write, whole under its own temporary name; sox
# encodes the other formats from fxhost's raw frames once playing has ended.
work=$(mktemp -d)
encoded= target=()
if [ -n "$out" ]; then
  output_encoding "$in" "$out"
  if is_wav "$out"; then
    wav_output_options "$in" "$out"
    target=(--out "$out" "${wav_options[@]}")
  else
    remove_stale_parts "$out"
    encoded=$(part_name "$out" $$)
    check_encoder "$out"
    target=(--out "$(winpath "$work/out.raw")")
  fi
fi
finish() { rm -rf "$work" ${encoded:+"$encoded"}; }
trap finish EXIT
# Ctrl+C is how playing stops: fxhost ends the play on it, and what played
# is still written. SIGTERM and SIGHUP end this script, without a part file.
# sox ends on Ctrl+C with status 0 and a file cut short: a decode or an
# encode during which an interrupt came is stopped, and writes nothing.
interrupted=0
trap 'interrupted=1' INT
for signal in TERM HUP; do trap "exit $((128 + $(kill -l $signal)))" "$signal"; done
stopped_if_interrupted() {  # stopped_if_interrupted WHAT
  [ $interrupted = 1 ] || return 0
  echo "play: stopped while $1; nothing written" >&2
  exit 130
}
sox "$in" "${raw[@]}" "$work/in.raw"
stopped_if_interrupted "reading $in"
trap : INT
wine "$fxhost" play "$(winpath "$work/in.raw")" --rate "$rate" "$@" ${target[@]+"${target[@]}"}
[ -n "$out" ] || exit 0
[ -n "$encoded" ] || { echo "wrote $out"; exit 0; }

said_of_out() {  # sox's lines, naming OUT rather than its part file
  local line
  while IFS= read -r line; do echo "${line//"$encoded"/$out}" >&2; done <"$work/encode.log"
}
trap 'interrupted=1' INT
status=0
sox "${raw[@]}" -r "$rate" "$work/out.raw" "${encoding[@]}" "$encoded" 2>"$work/encode.log" || status=$?
stopped_if_interrupted "writing $out"
if coder_failed $status "$work/encode.log"; then
  if grep -q "No space left on device" "$work/encode.log"; then
    echo "play: $out: no space left on device" >&2
  else
    said_of_out
  fi
  exit 1
fi
said_of_out
mv "$encoded" "$out"
echo "wrote $out"
