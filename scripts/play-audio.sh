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
# fxhost's messages begin with the name this script's own do.
export FXHOST_NAME=${FXHOST_NAME:-play}

die() { echo "play: $*" >&2; exit 2; }
warn() { echo "play: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"
source "$here/scripts/options.sh"
source "$here/scripts/signals.sh"

parse_options play "$@"
# The devices that --device N chooses from; no panel, so no display needed.
[[ " ${options[*]-} " != *" --list-devices "* ]] || exec wine "$fxhost" play --list-devices
no_names_past 1
[ ${#operands[@]} = 1 ] || die "usage: ./run play IN [--tempo P] [--speed P] [--semitones N] [--cents N] [--bypass] [--settings FILE] [--preset FILE.clw] [--loop] [--out FILE] [--device N] [--automation] | --list-devices"
[ -n "${DISPLAY:-}" ] || die "play shows the panel on your desktop: set DISPLAY (or run it under xvfb-run with --out FILE)"
in=$(plain_name "${operands[0]}")
out=
own_options=--out  # the file that fxhost's raw output becomes, here
plugin_options ${options[@]+"${options[@]}"}
[ -z "$out" ] || out=$(plain_name "$out")
set -- ${options[@]+"${options[@]}"}
check_input "$in"
[ -z "$out" ] || check_output "$out"
[ -z "$out" ] || check_not_input "$in" "$out"

# A WAV OUT is fxhost's to write, whole under its own temporary name; sox
# encodes the other formats from fxhost's raw frames once playing has ended.
work=$(work_folder)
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
# A signal during the decode or the final encode ends this script (sox ends
# on Ctrl+C with status 0 and a file cut short): nothing is written.
# Said on the script's own standard error (fd 5): the exit may come from
# inside a step whose errors go to a log.
exec 5>&2
stage=
said_if_stopped() {
  [ -z "$signal_caught" ] || [ -z "$stage" ] || echo "play: stopped while $stage; nothing written" >&5
}
trap 'said_if_stopped; finish; stop_watchdogs' EXIT
remove_if_killed "$work" ${encoded:+"$encoded"}
# Ctrl+C is how playing stops: fxhost ends the play on it, and what played
# is still written. SIGTERM and SIGHUP end this script, without a part file
# (scripts/signals.sh).
stage="reading $in"
run sox "$in" "${raw[@]}" "$work/in.raw"
stage=
run --int-stops-it wine "$fxhost" play "$(winpath "$work/in.raw")" --rate "$rate" "$@" ${target[@]+"${target[@]}"}
[ -n "$out" ] || exit 0
[ -n "$encoded" ] || { echo "wrote $out"; exit 0; }

said_of_out() {  # sox's lines, naming OUT rather than its part file
  local line
  while IFS= read -r line; do echo "${line//"$encoded"/$out}" >&2; done <"$work/encode.log"
}
stage="writing $out"
status=0
run sox "${raw[@]}" -r "$rate" "$work/out.raw" "${encoding[@]}" "$encoded" 2>"$work/encode.log" || status=$?
stage=
if coder_failed $status "$work/encode.log"; then
  if grep -q "No space left on device" "$work/encode.log"; then
    echo "play: $out: no space left on device" >&2
  else
    said_of_out
  fi
  exit 1
fi
said_of_out
command_alive || { echo "play: the command that started this player has ended: $out left as it was" >&2; exit 1; }
mv "$encoded" "$out"
echo "wrote $out"
