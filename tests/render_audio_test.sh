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

# The writer table: each depth and kind in, a WAV out (fxhost's writer) at
# IN's channels, depth and kind, read back by sox and by libsndfile sample for
# sample at tempo 100 bypassed; names outside ASCII and of 255 bytes (the
# longest OUT name, whose part name is shortened to fit).
python=/usr/bin/python3
same_samples() { cmp -s <(sox "$1" -t raw -e signed -b 32 -c 2 - 2>/dev/null) <(sox "$2" -t raw -e signed -b 32 -c 2 - 2>/dev/null); }
libsndfile_same() {  # libsndfile_same IN OUT: the same frames, floats within half a 32-bit step
  "$python" -c "import sys, numpy, soundfile
a, ra = soundfile.read(sys.argv[1], always_2d=True); b, rb = soundfile.read(sys.argv[2], always_2d=True)
sys.exit(not (ra == rb and a.shape == b.shape and numpy.abs(a - b).max(initial=0) <= 2.0 ** -32))" "$1" "$2"
}
kind() { echo "$(soxi -c "$1") $(soxi -r "$1") $(soxi -e "$1") $(soxi -s "$1")"; }
mkdir -p "$work/writer"
long255=$(printf 'w%.0s' {1..251})
# Each row: the name, the sox options and extension the input is made with, and its file name if not the name.
while IFS='|' read -r name input_format in_name; do
  in="$work/writer/${in_name:-$name}.${input_format##* }" out="$work/writer/${in_name:-$name}.wav"
  [[ "$in" != *.wav ]] || in="$work/writer/${in_name:-$name}.in.wav"
  [ ${#in_name} != 251 ] || in="$work/writer/in.wav"
  set -- ${input_format% *}
  sox -n -r 44100 "$@" "$in" synth 22051s sine 440 sine 660 gain -3 2>/dev/null
  "$render" "$in" "$out" --bypass >/dev/null 2>&1
  want=$(kind "$in")
  [[ "$in" != *.flac ]] || want="$(soxi -c "$in") 44100 Signed Integer PCM $(soxi -s "$in")"
  check "writer, $name: channels, rate, depth and kind kept" test "$(kind "$out" 2>/dev/null)" = "$want"
  check "  sox reads every sample" same_samples "$in" "$out"
  check "  libsndfile reads every sample" libsndfile_same "$in" "$out"
done <<ROWS
16-bit stereo|-c 2 -b 16 wav|
24-bit stereo, extensible|-c 2 -b 24 wav|
32-bit stereo|-c 2 -b 32 wav|
32-bit float stereo|-c 2 -e floating-point -b 32 wav|
16-bit mono|-c 1 -b 16 wav|
24-bit mono, an odd data chunk|-c 1 -b 24 wav|
32-bit float mono|-c 1 -e floating-point -b 32 wav|
24-bit FLAC|-c 2 -b 24 flac|
a name outside ASCII|-c 2 -b 24 wav|日本語 ü
a name of 255 bytes|-c 2 -b 16 wav|$long255
ROWS
check "  and no part file left in the folder" test -z "$(find "$work/writer" -name '.*part*')"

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
check "preset of another format, named as the user gave it, under the render's one name" \
  errors "^render: $work/foreign.clw is not a preset file" \
  "$work/tone.wav" "$work/none.wav" --preset "$work/foreign.clw"
check "a file that is no preset" errors "README.md is not a preset file" "$work/tone.wav" "$work/none.wav" \
  --preset "$here/README.md"
check "and no Windows path in the message" bash -c "! '$render' '$work/tone.wav' '$work/none.wav' --preset '$here/README.md' 2>&1 | grep -q Z:"

# Every refusal of an argument: status 2, and the message says what is wrong.
check "an unknown option is named unknown" errors "unknown option --frobnicate" "$work/tone.wav" "$work/none.wav" --frobnicate
check "an unknown option with a value" errors "unknown option --frobnicate" "$work/tone.wav" "$work/none.wav" \
  --frobnicate 3
check "a flag given a value" errors "--bypass takes no value (got 'yes')" "$work/tone.wav" "$work/none.wav" --bypass yes
check "an option without its value" errors "--tempo needs a value" "$work/tone.wav" "$work/none.wav" --tempo
check "32 bits for FLAC" errors "FLAC holds at most 24 bits" "$work/tone.wav" "$work/none.flac" --bits 32

# What the host's format changes is said: more than two channels, a depth FLAC lacks.
sox -n -r 44100 -c 6 -b 16 "$work/six.wav" synth 0.5 sine 440
"$render" "$work/six.wav" "$work/six-out.wav" >/dev/null 2>"$work/six.log"
check "six channels are mixed down to stereo, and it says so" \
  bash -c "[ \$(soxi -c '$work/six-out.wav') = 2 ] && grep -q '6 channels: mixed down to stereo' '$work/six.log'"
sox -n -r 44100 -c 2 -b 32 "$work/deep.wav" synth 0.5 sine 440
"$render" "$work/deep.wav" "$work/deep.flac" >/dev/null 2>"$work/deep.log"
check "a 32-bit input to FLAC is written at 24 bits, and it says so" \
  bash -c "[ \$(soxi -b '$work/deep.flac') = 24 ] && grep -q 'FLAC holds at most 24 bits' '$work/deep.log'"

# fxhost's own: each command's usage on --help, status 0; measure reads WAV and labels its figures.
fxhost="$here/build/win32/fxhost.exe"
for command in validate render render-batch measure bench panel play; do
  check "fxhost $command --help prints its usage alone" \
    bash -c "wine '$fxhost' $command --help | tr -d '\r' >'$work/usage.txt' && grep -q '^usage: fxhost $command' '$work/usage.txt' &&
      [ \$(grep -c '^usage:' '$work/usage.txt') = 1 ] && [ \$(grep -cE '^ +fxhost (validate|render|render-batch|measure|bench|panel|play) ' '$work/usage.txt') -le 1 ]"
done
measured=$(wine "$fxhost" measure "Z:$work/tone.wav" "Z:$work/slow.wav" --tempo 75 | tr -d '\r')
check "fxhost measure reads WAV files and labels its figures" grep -qE \
  "^in 3.000 s, out 4.000 s, duration ratio expected 1.3333 measured 1.333[0-9], pitch shift expected 0.00 measured -?0.0[0-9] semitones$" \
  <<<"$measured"

# ./run COMMAND --help, on a copy of the front with no build folder and every
# tool that would set up, build or start anything replaced by one that notes
# its call: the command's usage, status 0, nothing called, nothing written.
front="$work/front"
mkdir -p "$front" "$work/stubs"
cp -r "$here/run" "$here/scripts" "$front/"
for tool in cmake ninja ctest wine wineserver wineboot xvfb-run Xvfb sudo apt-get dpkg dpkg-query sox soxi flock; do
  printf '#!/bin/sh\necho "$0 $*" >>"%s/called"\nexit 1\n' "$work" >"$work/stubs/$tool"
  chmod +x "$work/stubs/$tool"
done
helps() {  # helps COMMAND FLAG DISPLAY
  local before after
  before=$(find "$front" -printf '%p %s %T@\n' | sort)
  PATH="$work/stubs:$PATH" DISPLAY=$3 "$front/run" "$1" "$2" >"$work/help.txt" 2>&1 </dev/null &&
    grep -q "^usage: ./run $1" "$work/help.txt" && [ ! -e "$work/called" ] && [ ! -e "$front/build" ] &&
    after=$(find "$front" -printf '%p %s %T@\n' | sort) && [ "$before" = "$after" ]
}
for command in setup build test render play demo panel presets bench fuzz validate package; do
  check "./run $command --help without a display prints its usage and does nothing else" helps "$command" --help ""
  check "./run $command -h on a display, the same" helps "$command" -h :99
done
check "./run render's usage shows both forms" bash -c "'$front/run' render --help | grep -q -- 'IN OUT' &&
  '$front/run' render --help | grep -q -- '--out-dir DIR'"
check "./run test's usage says what it passes to ctest" bash -c "'$front/run' test --help | grep -q 'ctest --test-dir build/win32'"

# Short inputs around a pipe's 64 KiB (8192 frames): every frame goes through
# the pipes, at tempo 80 out = round(in x 1.25) within 2 frames.
for frames in 1 2 8191 8192 8193 16385; do
  /usr/bin/python3 -c "import sys, wave
w = wave.open(sys.argv[1], 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(bytes(4 * int(sys.argv[2])))" "$work/short.wav" "$frames"
  "$render" "$work/short.wav" "$work/short-out.wav" --tempo 80 >/dev/null 2>&1
  got=$(soxi -s "$work/short-out.wav" 2>/dev/null || echo 0) want=$(((frames * 5 + 2) / 4))
  check "a WAV of $frames frames at tempo 80: $want frames" test $((got - want)) -le 2 -a $((want - got)) -le 2
done

# OUT that is IN's own file, by path or link: one line naming both, status 2, IN untouched.
cp "$work/tone.wav" "$work/self.wav"
ln "$work/self.wav" "$work/self-hard.wav"
ln -s "$work/self.wav" "$work/self-symbolic.wav"
same_file() {  # same_file OUT
  local message
  message=$("$render" "$work/self.wav" "$1" --tempo 80 2>&1 >/dev/null)
  [ $? = 2 ] && [ "$(wc -l <<<"$message")" = 1 ] && grep -q "$1 is the same file as the input .*self.wav" <<<"$message" &&
    cmp -s "$work/self.wav" "$work/tone.wav"
}
for out in self.wav self-hard.wav self-symbolic.wav; do check "OUT = IN as $out: refused" same_file "$work/$out"; done

# Formats sox cannot write, refused before anything runs.
check "an opus OUT: refused" errors "sox cannot write .*none.opus: no handler for file extension" \
  "$work/tone.wav" "$work/none.opus"
check "an OUT of an unknown extension: refused" errors "sox cannot write .*none.xyz" "$work/tone.wav" "$work/none.xyz"

# sox's warnings name OUT, never its part file.
/usr/bin/python3 -c "import struct, sys, wave
w = wave.open(sys.argv[1], 'wb'); w.setnchannels(2); w.setsampwidth(4); w.setframerate(44100)
w.writeframes(struct.pack('<4i', 2**31 - 1, 2**31 - 1, -2**31, -2**31) * 1000)" "$work/loud.wav"
message=$("$render" "$work/loud.wav" "$work/loud16.aiff" --bypass --bits 16 2>&1 >/dev/null)
check "a clipping warning names OUT" grep -q "warning: .*loud16.aiff: .*clipped" <<<"$message"
check "  and no part file" test "$(grep -c part <<<"$message")" = 0

# Failures that keep an existing OUT byte for byte, with no part file left: a
# plug-in fxhost cannot load, and an encoder that fails partway (its file
# grows past the size limit the shell sets it).
cp "$work/tone.wav" "$work/old.wav"
parts() { find "$work" -maxdepth 1 -name '.*.part.*' | wc -l; }
kept() { cmp -s "$work/old.wav" "$work/tone.wav" && [ "$(parts)" = 0 ]; }
"$render" "$work/tone.wav" "$work/old.wav" --plugin 'Z:/no/such.dll' >/dev/null 2>&1
check "fxhost failing: status 1" test $? = 1
check "  and OUT kept" kept
cp "$work/tone.wav" "$work/old.aiff"
message=$(ulimit -f 200; "$render" "$work/long.wav" "$work/old.aiff" --tempo 90 2>&1 >/dev/null)
check "an encoder failing partway: status 1" test $? = 1
check "  naming OUT" grep -q "render: sox stopped writing .*old.aiff" <<<"$message"
check "  and OUT kept" bash -c "cmp -s '$work/old.aiff' '$work/tone.wav' && [ \$(find '$work' -maxdepth 1 -name '.*.part.*' | wc -l) = 0 ]"
message=$(ulimit -f 200; "$render" "$work/long.wav" "$work/old.wav" --tempo 90 2>&1 >/dev/null)
check "fxhost's WAV writer failing partway: status 1" test $? = 1
check "  naming OUT" grep -q "render: stopped writing .*old.wav: fxhost ended by SIGXFSZ" <<<"$message"
check "  and OUT kept" kept

# Interrupts at several moments of a long render: status 128 + the signal
# within 2 s, no process left, no part file, the existing OUT kept.
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 240 sine 440 gain -6
cp "$factory" "$work/slow.clw"  # names the scratch folder in every process's command line
single=("$here/scripts/with-wine" --headless "$render" "$work/song.wav" "$work/old.wav" --preset "$work/slow.clw" --block 64)
startup='starting_up $group'
# fxhost writes a WAV OUT itself, into a part file that the shell opens at
# the start: the first buffer is there once the file holds more than a header.
first_buffer='[ -n "$(find "$work" -maxdepth 1 -name ".*.part.*" -size +1k)" ]'
midway='[ -n "$(find "$work" -maxdepth 1 -name ".*.part.*" -size +2M)" ]'
for row in "INT startup" "TERM startup" "HUP startup" "INT first_buffer" "TERM first_buffer" "INT midway" \
  "TERM midway" "HUP midway"; do
  set -- $row
  cp "$work/tone.wav" "$work/old.wav"
  run=("${single[@]}")
  [ "$2" != startup ] || run=(env WINEPREFIX="$(cold_prefix)" "${single[@]}")
  interrupt "$1" "${!2}" "${run[@]}"
  check "SIG$1 at $2: ends by it within 2 s, nothing left running" ended_by "$1"
  check "  no part file, OUT kept" kept
done

[ ! -d "$work/cold-prefix" ] || cold_prefix >/dev/null  # its servers stopped
finish_checks
