#!/usr/bin/env bash
# ./run play's work: audio files played through the plug-in with the panel
# open, into files (no sound device needed); the errors before anything
# plays. Runs under scripts/with-wine on a display; it shows the panel.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
play="$here/scripts/play-audio.sh"
source "$(dirname "$0")/checks.sh"

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 1.5 sine 440 gain -6
sox -n -r 22050 -c 1 -b 24 "$work/mono.flac" synth 1 sine 300 gain -6

"$play" "$work/tone.wav" --out "$work/fast.wav" --tempo 150 >"$work/log" 2>&1
check "played at tempo 150, 1.5 s last 1 s" near "$(soxi -D "$work/fast.wav" 2>/dev/null)" 1.0 0.001
check "the summary counts the frames" grep -q "frames in 66150, frames out 44100" "$work/log"
"$play" "$work/mono.flac" --out "$work/slow.flac" --speed 50 >/dev/null 2>&1
check "a mono FLAC at speed 50 lasts twice as long" near "$(soxi -D "$work/slow.flac" 2>/dev/null)" 2.0 0.001
check "and keeps its rate, channels and depth" \
  test "$(soxi -r "$work/slow.flac") $(soxi -c "$work/slow.flac") $(soxi -b "$work/slow.flac")" = "22050 1 24"

errors() {  # errors STATUS EXPECTED-TEXT ARGS...: that exit status and text, and no output file
  local status=$1 expected=$2; shift 2
  local message
  message=$("$play" "$@" 2>&1 >/dev/null)
  local got=$?
  [ $got = "$status" ] && grep -q -- "$expected" <<<"$message" && [ ! -e "$work/none.wav" ]
}
check "no display" env -u DISPLAY bash -c "$(declare -f errors); play='$play' work='$work'; errors 2 'set DISPLAY' '$work/tone.wav' --out '$work/none.wav'"
check "no sound device: the error names --out" errors 1 "--out FILE" "$work/tone.wav" --device 999
check "and --list-devices" errors 1 "--list-devices" "$work/tone.wav" --device 999
check "missing file" errors 2 "no such file" "$work/missing.wav" --out "$work/none.wav"
check "--rate is the file's own" errors 2 "not an option here" "$work/tone.wav" --rate 8000 --out "$work/none.wav"
check "tempo out of range" errors 2 "from 50 to 200" "$work/tone.wav" --tempo 201 --out "$work/none.wav"
check "--block is not a play option" errors 2 "not an option here" "$work/tone.wav" --block 64 --out "$work/none.wav"

finish_checks
