#!/usr/bin/env bash
# ./run render's own work: a WAV and an MP3 through the plug-in, and the
# errors it gives before anything runs. Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/scripts/render-audio.sh"
source "$(dirname "$0")/checks.sh"

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 3 sine 440 gain -6
sox "$work/tone.wav" -C 128 "$work/tone.mp3"

"$render" "$work/tone.wav" "$work/slow.wav" --tempo 75 >/dev/null
check "wav rendered at tempo 75 lasts 4 s" near "$(soxi -D "$work/slow.wav")" 4.0 0.001
check "wav keeps its rate and depth" test "$(soxi -r "$work/slow.wav") $(soxi -b "$work/slow.wav")" = "44100 16"

"$render" "$work/tone.mp3" "$work/fast.mp3" --speed 150 >/dev/null
# An MP3's length carries the encoder's padding: a frame of 1152 samples either way.
check "mp3 rendered at speed 150 lasts 2 s" near "$(soxi -D "$work/fast.mp3")" 2.0 0.06

# The progress line: on a terminal (script(1) gives one), and not otherwise.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 90 sine 440 gain -6
script -qfec "'$render' '$work/long.wav' '$work/long-out.wav' --tempo 90" /dev/null >"$work/tty.log" 2>&1
# Wine's console moves the cursor between characters; what is left is the text.
shown=$(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/tty.log" | tr -d ' ')
check "on a terminal a render shows its share done and its speed" grep -qE "rendering[0-9]+%.*xrealtime" <<<"$shown"
check "and a folder its files done, failed and left" \
  script -qfec "'$render' '$work/tone.wav' --out-dir '$work/tty-folder' --tempo 90" /dev/null | grep -q "1 done, 0 failed, 0 left"
"$render" "$work/long.wav" "$work/long-out.wav" --tempo 90 >"$work/plain.log" 2>&1
check "elsewhere neither shows" bash -c "! grep -q rendering '$work/plain.log'"

errors() {  # errors EXPECTED-TEXT ARGS...: exit 2 with that text, and no output file
  local expected=$1; shift
  local message
  message=$("$render" "$@" 2>&1 >/dev/null)
  local status=$?
  [ $status = 2 ] && grep -q -- "$expected" <<<"$message" && [ ! -e "$work/none.wav" ]
}
check "missing file" errors "no such file" "$work/missing.wav" "$work/none.wav"
printf 'not audio' >"$work/text.wav"
check "unreadable audio" errors "not an audio file" "$work/text.wav" "$work/none.wav"
sox -n -r 4000 "$work/low.wav" synth 0.2 sine 300
check "unsupported rate" errors "8000 to 192000" "$work/low.wav" "$work/none.wav"
check "tempo out of range" errors "from 50 to 200" "$work/tone.wav" "$work/none.wav" --tempo 201
check "semitones out of range" errors "from -12 to 12" "$work/tone.wav" "$work/none.wav" --semitones -13

# A preset file as the panel saves it: a factory one from the build, then hostile ones.
factory="$here/build/win32/clwm/Practice at 75 percent tempo.clw"
"$render" "$work/tone.wav" "$work/preset.wav" --preset "$factory" >/dev/null
check "factory preset at tempo 75 lasts 4 s" near "$(soxi -D "$work/preset.wav")" 4.0 0.001
head -c 20 "$factory" >"$work/twenty.clw"
check "preset shorter than 48 bytes" errors "not a preset file: it holds 20 bytes" "$work/tone.wav" "$work/none.wav" \
  --preset "$work/twenty.clw"
check "preset with a parameter option" errors "leave out --tempo" "$work/tone.wav" "$work/none.wav" \
  --preset "$factory" --tempo 80
check "preset with settings" errors "take one" "$work/tone.wav" "$work/none.wav" \
  --preset "$factory" --settings "$factory"
{ printf 'CALVORE LUMENWICK PRESET 002\0'; tail -c +30 "$factory"; } >"$work/foreign.clw"
refused() {  # the plug-in itself refuses the foreign signature: exit 1, no output file
  local message
  message=$("$render" "$work/tone.wav" "$work/none.wav" --preset "$work/foreign.clw" 2>&1 >/dev/null)
  [ $? = 1 ] && grep -q "refused the preset file" <<<"$message" && [ ! -e "$work/none.wav" ]
}
check "preset of another format" refused

finish_checks
