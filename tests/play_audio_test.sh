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
check "and nothing else is said: no ALSA line, no X connection line" bash -c "! grep -E '^ALSA lib|X connection' '$work/log'"
"$play" --list-devices >"$work/devices.log" 2>&1
check "--list-devices answers without ALSA lines" bash -c "! grep -E '^ALSA lib|X connection' '$work/devices.log'"
"$play" "$work/mono.flac" --out "$work/slow.flac" --speed 50 >/dev/null 2>&1
check "a mono FLAC at speed 50 lasts twice as long" near "$(soxi -D "$work/slow.flac" 2>/dev/null)" 2.0 0.001
check "and keeps its rate, channels and depth" \
  test "$(soxi -r "$work/slow.flac") $(soxi -c "$work/slow.flac") $(soxi -b "$work/slow.flac")" = "22050 1 24"

# fxhost.exe itself on a 24-bit extensible WAV, as on Windows: it plays what
# a render with the player's buffers writes, into a WAV of the same depth.
fxhost="$here/build/win32/fxhost.exe"
sox -n -r 48000 -c 2 -b 24 "$work/deep.wav" synth 1 sine 500 gain -6
wine "$fxhost" play "Z:$work/deep.wav" --out "Z:$work/deep-played.wav" --tempo 125 >/dev/null 2>&1
wine "$fxhost" render "Z:$work/deep.wav" "Z:$work/deep-rendered.wav" --tempo 125 --block 2048 >/dev/null 2>&1
check "a 24-bit WAV played natively at tempo 125 lasts 0.8 s in 24 bits" \
  test "$(soxi -b "$work/deep-played.wav" 2>/dev/null) $(soxi -s "$work/deep-played.wav" 2>/dev/null)" = "24 38400"
check "and holds what a render writes" cmp -s "$work/deep-played.wav" "$work/deep-rendered.wav"

# Two players at once on one prefix, each under a wrapper of its own: the
# first to end leaves the other's Wine running, and it plays to its end.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 6 sine 440 gain -6
"$here/scripts/with-wine" "$play" "$work/long.wav" --out "$work/long-played.wav" >"$work/long.log" 2>&1 &
long=$!
"$here/scripts/with-wine" "$play" "$work/tone.wav" --out "$work/short-played.wav" >/dev/null 2>&1
check "the shorter of two players at once ends first, whole" near "$(soxi -D "$work/short-played.wav" 2>/dev/null)" 1.5 0.001
check "  while the longer still plays" kill -0 $long
wait $long
check "the longer plays to its end" test $? = 0
check "  and writes all 6 s" near "$(soxi -D "$work/long-played.wav" 2>/dev/null)" 6.0 0.001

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

# Ctrl+C is how playing stops: status 0, and OUT holds exactly what played,
# whole, written under a part name and renamed.
parts() { find "$work" -maxdepth 1 -name '.*.part.*' | wc -l; }
interrupt INT 'sleep 2' "$play" "$work/long.wav" --out "$work/stopped.wav"
check "Ctrl+C while playing into a file: status 0 within 2 s" test "$status" = 0 -a "$(awk -v t="$took" 'BEGIN { print t < 2 }')" = 1
played=$(sed -n 's/^frames in [0-9]*, frames out \([0-9]*\).*/\1/p' "$work/interrupted.out")
check "  OUT holds what played: ${played:-?} frames, short of the 6 s" \
  test -n "$played" -a "$(soxi -s "$work/stopped.wav" 2>/dev/null)" = "${played:-x}" -a "${played:-0}" -lt 264600
check "  and no part file" test "$(parts)" = 0

# A second Ctrl+C, during the final encode of a format sox writes: sox ends
# on it with status 0 and a file cut short, which must not become OUT.
set -m
"$play" "$work/long.wav" --out "$work/played.ogg" >"$work/played.out" 2>"$work/played.err" &
group=$!
set +m
sleep 4
kill -INT -- -$group
polls=0
until [ -n "$(find "$work" -maxdepth 1 -name '.played.*.part.ogg')" ] || [ $polls -ge 1000 ]; do
  sleep 0.005
  polls=$((polls + 1))
done
kill -INT -- -$group
wait $group
status=$?
check "a second Ctrl+C while sox writes OUT: status 130" test $status = 130
check "  no OUT, no part file" test ! -e "$work/played.ogg" -a "$(parts)" = 0
check "  and it says so" grep -q "stopped while writing .*played.ogg; nothing written" "$work/played.err"

# A full disk, with an older OUT there: "OUT: no space left on device",
# status 1, the older OUT kept; for fxhost's WAV and for sox's encoder.
mkdir -p "$work/full"
if mount -t tmpfs -o size=100k tmpfs "$work/full" 2>/dev/null; then
  for out in old.wav old.aiff; do
    cp "$work/mono.flac" "$work/full/$out"
    message=$("$play" "$work/tone.wav" --out "$work/full/$out" 2>&1 >/dev/null)
    check "a full disk, $out: status 1" test $? = 1
    check "  said so, naming OUT" grep -q "play: $work/full/$out: no space left on device" <<<"$message"
    check "  the older OUT kept, no part file" bash -c "cmp -s '$work/mono.flac' '$work/full/$out' && [ -z \"\$(ls -A '$work/full' | grep -v '^$out\$')\" ]"
    rm -f "$work/full/$out"
  done
  umount "$work/full"
else
  echo "skipped: the full disk's rows (no tmpfs may be mounted here)"
fi

# OUT that is IN's own file, by path or link (and in fxhost by case): refused, IN untouched.
cp "$work/tone.wav" "$work/self.wav"
ln "$work/self.wav" "$work/self-hard.wav"
check "--out IN: refused" errors 2 "self.wav is the same file as the input .*self.wav" "$work/self.wav" --out "$work/self.wav"
check "--out a hard link to IN: refused" errors 2 "self-hard.wav is the same file as the input" "$work/self.wav" \
  --out "$work/self-hard.wav"
message=$(wine "$fxhost" play "Z:$work/self.wav" --out "Z:$work/SELF.WAV" 2>&1 >/dev/null)
check "fxhost play --out IN by another case: status 2" test $? = 2
check "  naming both" grep -q "SELF.WAV is the same file as the input .*self.wav" <<<"$message"
check "  IN untouched" cmp -s "$work/self.wav" "$work/tone.wav"

# A player that fails leaves an existing OUT byte for byte.
cp "$work/tone.wav" "$work/old.wav"
"$play" "$work/tone.wav" --out "$work/old.wav" --plugin 'Z:/no/such.dll' >/dev/null 2>&1
check "a plug-in that cannot load: status 1" test $? = 1
check "  OUT kept, no part file" bash -c "cmp -s '$work/old.wav' '$work/tone.wav' && [ \$(find '$work' -maxdepth 1 -name '.*.part*' | wc -l) = 0 ]"

finish_checks
