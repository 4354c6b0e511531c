#!/usr/bin/env bash
# ./run bpm and ./run render --bpm / --length on click tracks that sox makes
# at known rates: the rates found, against the truth and against
# soundstretch (the same detector, fed the same samples); the tempo each
# target needs, the refusals before anything is written, and a folder whose
# files each get their own tempo. Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/scripts/render-audio.sh" bpm="$here/scripts/bpm.sh"
source "$(dirname "$0")/checks.sh"

# A 0.1 s burst of 1 kHz on every beat of SECONDS at RATE BPM, undithered,
# so that each run makes the same track.
clicks() {  # clicks BPM SECONDS OUT
  local period
  period=$(awk -v b="$1" 'BEGIN { printf "%.6f", 60 / b }')
  sox -D -n -r 44100 -c 2 -b 16 "$work/beat.wav" synth 0.1 sine 1000 gain -3 \
    pad 0 "$(awk -v p="$period" 'BEGIN { print p - 0.1 }')"
  sox -D "$work/beat.wav" "$3" repeat "$(awk -v b="$1" -v s="$2" 'BEGIN { print int(s * b / 60) - 1 }')"
}
rate_of() { sed -n 's/^.*: \([0-9.]*\) BPM$/\1/p' <<<"$1"; }
soundstretch_rate() { soundstretch "$1" -bpm 2>&1 | sed -n 's/^Detected BPM rate \([0-9.]*\)$/\1/p'; }

# How near 128 the detector finds a track rendered at 128. Time stretching
# moves each click by up to ~15 ms, whatever the tool (soundstretch's own
# output of the 90 BPM clicks at 128 reads 127.1); the clicks of the
# plug-in's output are at 127.9 by their onsets, and the detector reads 129.7.
# The length row below is the exact check of the tempo.
found_after=2
tracks="$work/tracks"
mkdir -p "$tracks" "$work/out"
echo "true rate | ./run bpm | soundstretch -bpm | its --bpm 128 output"
for truth in 90 120 140; do
  track="$tracks/click$truth.wav"
  clicks "$truth" 30 "$track"
  found=$(rate_of "$("$bpm" "$track")")
  check "$truth BPM clicks: found within 0.5 BPM (found '$found')" near "${found:-0}" "$truth" 0.5
  theirs=$(soundstretch_rate "$track")
  check "  as soundstretch finds, within 0.1 BPM (its '$theirs')" near "${found:-0}" "${theirs:-0}" 0.1
  "$render" "$track" "$work/out/$truth.wav" --bpm 128 >/dev/null 2>"$work/said"
  check "  --bpm 128 renders" test $? = 0
  tempo=$(awk -v f="$found" 'BEGIN { printf "%.2f", 128 / f * 100 }')
  check "  and says the rate found and the tempo" grep -qx "$track: $found BPM → 128: tempo $tempo %" "$work/said"
  after=$(rate_of "$("$bpm" "$work/out/$truth.wav")")
  check "  its output found within $found_after BPM of 128 (found '$after')" near "${after:-0}" 128 "$found_after"
  expected=$(awk -v f="$found" 'BEGIN { print 30 * f / 128 }')
  length=$(soxi -D "$work/out/$truth.wav" 2>/dev/null || echo 0)
  check "  and lasts the input's × found / 128, within 0.5 % ($length s)" \
    near "$length" "$expected" "$(awk -v e="$expected" 'BEGIN { print e * 0.005 }')"
  echo "$truth | $found | $theirs | $after"
done

# Clicks at 174 BPM: the detector finds a third of the rate. The rate
# found is said, so that the user can give the one counted as FROM:TO.
clicks 174 30 "$tracks/fast.wav"
check "174 BPM clicks: the rate found is printed, 58.0" test "$("$bpm" "$tracks/fast.wav")" = "$tracks/fast.wav: 58.0 BPM"
message=$("$render" "$tracks/fast.wav" "$work/out/fast.wav" --bpm 128 2>&1 >/dev/null)
check "  --bpm 128 refused (status 2), saying what it found and would need" \
  test "$? $message" = "2 render: $tracks/fast.wav: 58.0 BPM → 128 needs tempo 220.69 %, outside 50 to 200 %"
check "  and nothing written" test ! -e "$work/out/fast.wav"

sox -n -r 44100 -c 2 -b 16 "$tracks/silence.wav" trim 0 10
"$bpm" "$tracks/click90.wav" "$tracks/silence.wav" >"$work/said"
check "./run bpm: status 1 when a file had no beat" test $? = 1
check "  one line a file, the silence's saying so" test "$(cat "$work/said")" = "$tracks/click90.wav: 90.0 BPM
$tracks/silence.wav: no beat found between 45 and 190 BPM"
printf 'not audio' >"$work/notes.wav"
"$bpm" "$tracks/click90.wav" "$work/notes.wav" >"$work/said" 2>&1
check "  status 2 for a file that is not audio, before any is read" \
  test "$? $(cat "$work/said")" = "2 bpm: $work/notes.wav is not an audio file sox can read"

# FROM:TO detects nothing: exactly the tempo TO / FROM asks for, to 0.01 %.
sox -n -r 44100 -c 2 -b 16 "$tracks/tone.wav" synth 4 sine 440 gain -6
while read -r asked tempo; do
  "$render" "$tracks/tone.wav" "$work/out/tone.wav" --bpm "$asked" >/dev/null 2>"$work/said"
  check "--bpm $asked: tempo $tempo %" grep -qx "$tracks/tone.wav: ${asked%:*} BPM → ${asked#*:}: tempo $tempo %" "$work/said"
  check "  rendered at it" grep -q "ratio [0-9.]* (expected $(awk -v t="$tempo" 'BEGIN { printf "%.6f", 100 / t }'))" "$work/said"
done <<'ROWS'
120:128 106.67
128:120 93.75
90:128 142.22
100:200 200.00
130:65 50.00
123.4:128 103.73
ROWS

# --length: the tempo the input's 4 s needs, and an output of that length
# within what the rounding of the tempo to 0.01 % and the last block allow.
while read -r duration seconds tempo; do
  "$render" "$tracks/tone.wav" "$work/out/length.wav" --length "$duration" >/dev/null 2>"$work/said"
  check "--length $duration: tempo $tempo %" grep -q "^$tracks/tone.wav: 4.000 s → $seconds s: tempo $tempo %, output" "$work/said"
  check "  lasts $seconds s" near "$(soxi -D "$work/out/length.wav")" "$seconds" 0.002
done <<'ROWS'
5 5 80.00
0:03 3 133.33
0:00:06.5 6.5 61.54
2.5 2.5 160.00
3.3333 3.3333 120.00
ROWS

# Refused with status 2, naming what is wrong, before anything is written.
refused() {  # refused EXPECTED-MESSAGE ARGS...
  local expected=$1 message
  shift
  message=$("$render" "$@" "$work/refused.wav" 2>&1 >/dev/null)
  [ $? = 2 ] && [ "$message" = "render: $expected" ] && [ -z "$(ls -A "$work" | grep refused)" ] ||
    { echo "  said: $message"; return 1; }
}
while IFS='|' read -r expected args; do
  eval "set -- $args"
  check "refused: $args" refused "$expected" "$@"
done <<ROWS
--bpm takes a beat rate above 0, or FROM:TO (got '0')|"$tracks/tone.wav" --bpm 0
--bpm takes a beat rate above 0, or FROM:TO (got '-5')|"$tracks/tone.wav" --bpm -5
--bpm takes a beat rate above 0, or FROM:TO (got 'abc')|"$tracks/tone.wav" --bpm abc
--bpm FROM:TO takes two beat rates above 0 (got '128:')|"$tracks/tone.wav" --bpm 128:
--length takes a duration above 0 as seconds, M:SS or H:MM:SS, decimals allowed (got '0')|"$tracks/tone.wav" --length 0
--length takes a duration above 0 as seconds, M:SS or H:MM:SS, decimals allowed (got '1:75')|"$tracks/tone.wav" --length 1:75
--bpm and --tempo cannot go together: --bpm sets the tempo itself|"$tracks/tone.wav" --bpm 128 --tempo 90
--length and --preset cannot go together: --length sets the tempo itself|"$tracks/tone.wav" --preset "$tracks/tone.wav" --length 3
--bpm and --length cannot go together: each sets the tempo|"$tracks/tone.wav" --bpm 120:128 --length 3
$tracks/tone.wav: 4.000 s → 1.99 s needs tempo 201.01 %, outside 50 to 200 %|"$tracks/tone.wav" --length 1.99
$tracks/silence.wav: no beat found between 45 and 190 BPM; give its rate as --bpm FROM:TO|"$tracks/silence.wav" --bpm 128
ROWS
"$render" "$tracks/tone.wav" "$work/out/pitched.wav" --length 2 --semitones 3 >/dev/null 2>&1
check "--length goes with --semitones" test $? = 0

# A folder: each file its own tempo, the silence failing alone, named.
folder="$work/folder"
mkdir -p "$folder"
cp "$tracks/click90.wav" "$tracks/click120.wav" "$tracks/click140.wav" "$tracks/silence.wav" "$folder/"
"$render" "$folder" --out-dir "$work/at128" --bpm 128 >"$work/folder.log" 2>"$work/said"
check "a folder at --bpm 128 with a silence: status 1" test $? = 1
check "  three outputs" test "$(ls "$work/at128" | tr '\n' ' ')" = "click120.wav click140.wav click90.wav "
for truth in 90 120 140; do
  after=$(rate_of "$("$bpm" "$work/at128/click$truth.wav")")
  check "  click$truth.wav at 128 (found '$after')" near "${after:-0}" 128 "$found_after"
  check "  its own tempo said" grep -q "click$truth.wav: [0-9.]* BPM → 128: tempo" "$work/said"
done
check "  the silence named as failed" \
  grep -qx "render: failed: $folder/silence.wav: no beat found between 45 and 190 BPM; give its rate as --bpm FROM:TO" "$work/said"
message=$("$render" "$folder" --out-dir "$work/none" --bpm 128 --speed 90 2>&1)
check "  --bpm with --speed refused before any job" \
  test "$? $message" = "2 render: --bpm and --speed cannot go together: --bpm sets the tempo itself"
check "  and no folder made" test ! -e "$work/none"

# The usages say the detector's limit and the way out.
help=$("$here/run" bpm --help)
check "./run bpm --help: its usage, the limit and FROM:TO" \
  bash -c "grep -q '^usage: ./run bpm FILE' <<<\"\$1\" && grep -q 'half or double' <<<\"\$1\" && grep -q FROM:TO <<<\"\$1\"" _ "$help"
help=$("$here/run" render --help)
check "./run render --help: --bpm, --length and the limit" \
  bash -c "grep -q -- '--bpm FROM:TO' <<<\"\$1\" && grep -q -- '--length D' <<<\"\$1\" && grep -q 'half or double' <<<\"\$1\"" _ "$help"
help=$(wine "$here/build/win32/fxhost.exe" bpm --help | tr -d '\r')
check "fxhost bpm --help: its usage alone" test "$(grep -c '^usage: fxhost bpm IN' <<<"$help") $(grep -c usage: <<<"$help")" = "1 1"

finish_checks
