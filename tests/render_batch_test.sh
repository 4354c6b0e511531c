#!/usr/bin/env bash
# fxhost render-batch: each line's OUT is byte for byte what fxhost render of
# that line alone writes, whatever came before it on the one loaded plug-in
# (other rates, depths, channels and settings); a file that fails is named
# and the batch goes on, with status 1, no part file and any older OUT kept;
# a LIST unreadable or a line malformed stops it before anything runs, with
# status 2; Ctrl+C stops it with 130. Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"
source "$(dirname "$0")/checks.sh"
mounts=()
trap 'for m in ${mounts[@]+"${mounts[@]}"}; do umount "$m"; done; rm -rf "$work"' EXIT

winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }
batch() { wine "$fxhost" render-batch "$@"; }
parts() { find "$work" -name '.*.part*' | wc -l; }
# The lines of a LIST from rows "IN|OUT|OPTION|VALUE...", names under $work.
list_of() {
  local row field fields k
  for row in "$@"; do
    IFS='|' read -r -a fields <<<"$row"
    fields[0]=$(winpath "$work/${fields[0]}") fields[1]=$(winpath "$work/${fields[1]}")
    for ((k = 2; k < ${#fields[@]}; k++)); do [ "${fields[k]}" != PRESET ] || fields[k]=$(winpath "$preset"); done
    (IFS=$'\t'; printf '%s\n' "${fields[*]}")
  done
}

# Every depth and kind, mono and stereo, 8000 to 192000 Hz, a frame alone,
# and raw frames at the rate --rate gives.
sox -n -r 44100 -c 2 -b 16 "$work/s16 44k.wav" synth 1 sine 440 pinknoise mix gain -6
sox -n -r 8000 -c 1 -b 24 "$work/s24-8k-mono.wav" synth 0.8 sine 300 gain -3
sox -n -r 192000 -c 2 -b 32 "$work/s32-192k.wav" synth 0.4 sine 1000 sine 1500 gain -3
sox -n -r 22050 -c 1 -e floating-point -b 32 "$work/f32-22k-mono.wav" synth 0.7 pinknoise gain -6
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/f32-48k.wav" synth 0.6 sine 220 sine 330 gain -3
sox -n -r 96000 -c 1 -b 16 "$work/s16-96k-mono.wav" synth 0.5 sine 880 gain -3
sox -n -r 44100 -c 2 -b 16 "$work/one-frame.wav" synth 1s sine 440
sox -n -r 32000 -c 2 -t raw -e signed-integer -b 32 -L "$work/raw 32k.raw" synth 0.3 sine 700 gain -6
echo "no header here" >"$work/garbage.wav"
preset="$here/build/win32/clwm/Half speed - octave down.clw"

# The rows in an order that changes the rate, the channels, the depth and
# the direction of the rate change from each line to the next; the default
# settings after non-default ones, and the failures in the middle.
good=(
  "s16 44k.wav|out/s16 44k tempo.wav|--tempo|150"
  "s24-8k-mono.wav|out/s24 speed.wav|--speed|80|--semitones|-5"
  "s32-192k.wav|out/s32 pitch.wav|--semitones|7|--cents|33"
  "f32-22k-mono.wav|out/f32 bypass.wav|--bypass"
  "s16 44k.wav|out/s16 44k plain.wav"
  "f32-48k.wav|out/f32 preset.wav|--preset|PRESET"
  "one-frame.wav|out/one frame.wav|--tempo|50"
  "s24-8k-mono.wav|out/s24 fast.wav|--speed|175|--tempo|60"
  "s32-192k.wav|out/s32 plain.wav"
  "s16-96k-mono.wav|out/s16 96k.wav|--cents|-40|--block|1000"
  "f32-22k-mono.wav|out/f32 to 16.wav|--tempo|130.25|--bits|16|--channels|2"
  "f32-48k.wav|out/f32 半音 é.wav|--semitones|-12|--speed|50"
  "raw 32k.raw|out/raw 32k.raw|--rate|32000|--tempo|120"
)
failing=("missing.wav|out/missing.wav" "garbage.wav|out/garbage.wav")
mkdir -p "$work/out" "$work/single"
rows=("${good[@]:0:3}" "${failing[0]}" "${good[@]:3:4}" "${failing[1]}" "${good[@]:7}")
# A full disk under one OUT in the middle, with an older OUT there.
full=no
mkdir -p "$work/full"
if mount -t tmpfs -o size=100k tmpfs "$work/full" 2>/dev/null; then
  full=yes mounts+=("$work/full")
  cp "$work/one-frame.wav" "$work/full/older.wav"
  rows=("${rows[@]:0:9}" "s16 44k.wav|full/older.wav|--tempo|80" "${rows[@]:9}")
fi
list_of "${rows[@]}" >"$work/list"
batch "$(winpath "$work/list")" >"$work/batch.out" 2>"$work/batch.err"
status=$?
check "a batch with failing lines: status 1" test $status = 1
for row in "${good[@]}"; do
  IFS='|' read -r -a fields <<<"$row"
  [ "${fields[2]:-}" != --preset ] || fields[3]=$(winpath "$preset")
  wine "$fxhost" render "$(winpath "$work/${fields[0]}")" "$(winpath "$work/single/${fields[1]#out/}")" \
    "${fields[@]:2}" >/dev/null 2>&1
  check "${fields[1]#out/}: the batch's OUT is the single render's" \
    cmp "$work/${fields[1]}" "$work/single/${fields[1]#out/}"
done
wrote() { local row f; for row in "$@"; do IFS='|' read -r -a f <<<"$row"; echo "wrote $(winpath "$work/${f[1]}")"; done; }
check "one \"wrote OUT\" per file written, in order" test "$(cat "$work/batch.out")" = "$(wrote "${good[@]}")"
for row in "${failing[@]}"; do
  check "${row%%|*}: named on standard error, and no OUT" \
    bash -c "grep -q '^$(winpath "$work/${row%%|*}"): ' '$work/batch.err' && [ ! -e '$work/${row#*|}' ]"
done
if [ $full = yes ]; then
  check "a full disk in the middle: named, the older OUT kept" \
    bash -c "grep -q '^$(winpath "$work/s16 44k.wav"): .*no space left on device' '$work/batch.err' &&
      cmp -s '$work/one-frame.wav' '$work/full/older.wav'"
else
  echo "skipped: the full disk's row (no tmpfs may be mounted here)"
fi
check "no part file left" test "$(parts)" = 0
check "standard error: a line for each failure alone" \
  test "$(wc -l <"$work/batch.err")" = $((${#rows[@]} - ${#good[@]}))

# From standard input, all of it good, as a Windows editor saves a file
# (a UTF-8 mark first, CR LF): status 0, the same files.
rm -rf "$work/out" && mkdir "$work/out"
{ printf '\xEF\xBB\xBF'; list_of "${good[@]:4:4}"; } | sed 's/$/\r/' | batch - >/dev/null 2>"$work/stdin.err"
check "LIST - on standard input with a UTF-8 mark and CR LF, every file written: status 0" test $? = 0 -a ! -s "$work/stdin.err"
for row in "${good[@]:4:4}"; do
  out=${row#*|} out=${out%%|*}
  check "  $out as alone" cmp -s "$work/$out" "$work/single/${out#out/}"
done

# More files than the plug-in has slots (16): each goes back after its file.
sox -n -r 16000 -c 1 -b 16 "$work/clip.wav" synth 0.05 sine 500
wine "$fxhost" render "$(winpath "$work/clip.wav")" "$(winpath "$work/single/clip.wav")" --tempo 150 >/dev/null 2>&1
many=()
for k in $(seq 1 20); do many+=("clip.wav|out/clip $k.wav|--tempo|150"); done
list_of "${many[@]}" | batch - >/dev/null 2>&1
check "20 files on 16 slots: status 0" test $? = 0
check "  the 17th to the 20th as the single render too" \
  bash -c "for k in 17 18 19 20; do cmp -s '$work/out/clip '\$k.wav '$work/single/clip.wav' || exit 1; done"

# The host's messages, through the recorder given as $1: per file message
# 13 when its rate is not the last one, 8, its settings (104), 2, the
# buffers, 3, then 9; message 1 once, at the end.
recorder=${1:-}
if [ -n "$recorder" ]; then
  list_of "s16 44k.wav|out/log 44k.wav|--tempo|150" "s24-8k-mono.wav|out/log 8k.wav|--semitones|3|--cents|5" \
    "s24-8k-mono.wav|out/log 8k again.wav" |
    CLWM_MESSAGE_LOG=$(winpath "$work/messages") batch - --plugin "$(winpath "$recorder")" >/dev/null 2>&1
  check "the messages of a batch: a cycle per file, 13 for a new rate" \
    test "$(tr -d '\r' <"$work/messages" | tr '\n' ' ')" = "8 104 2 3 9 13 8 104 104 2 3 9 8 2 3 9 1 "
else
  echo "skipped: the batch's messages (no recorder given)"
fi

# Refused before anything runs: status 2, the line's number, nothing written.
rm -rf "$work/out" && mkdir "$work/out"
refused() {  # refused EXPECTED-TEXT LIST
  local message status
  message=$(batch "$2" 2>&1 >/dev/null)
  status=$?
  [ $status = 2 ] && grep -q -- "$1" <<<"$message" && [ -z "$(ls -A "$work/out")" ] ||
    { echo "  status $status: $message"; false; }
}
lines() { list_of "${good[@]:0:2}"; printf '%s\n' "$@"; list_of "${good[2]}"; }
check "a LIST that is not there" refused "cannot read" "$(winpath "$work/no-list")"
t=$'\t'
for row in "only-in.wav|line 3: a line is IN, a tab, OUT" "a.wav${t}b.wav${t}--tempo${t}300|line 3: --tempo takes" \
  "a.wav${t}b.wav${t}--plugin${t}x.dll|line 3: --plugin is not for a line" "-${t}b.wav|line 3: IN and OUT of a batch are files" \
  "a.wav${t}b.wav${t}--wat|line 3: unknown option --wat" "a.wav b.wav --tempo 80|line 3: a line is IN" \
  "$(winpath "$work/s16 44k.wav")${t}$(winpath "$work/out/S16 44K TEMPO.wav")|line 3: OUT is line 1's OUT too" \
  "$(winpath "$work/s16 44k.wav")${t}$(winpath "$work/S32-192K.wav")|line 3: OUT is line 4's IN"; do
  lines "${row%|*}" >"$work/bad-list"
  check "refused: ${row#*|}" refused "${row#*|}" "$(winpath "$work/bad-list")"
done

# Ctrl+C in the middle of the second file: 130, the first whole, no part
# file, nothing after.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 120 sine 440 gain -6
list_of "s16 44k.wav|out/first.wav" "long.wav|out/long.wav|--tempo|80|--block|256" "s16 44k.wav|out/last.wav" \
  >"$work/long-list"
interrupt INT '[ -n "$(find "$work/out" -name ".long.wav.*.part" -size +1M)" ]' \
  wine "$fxhost" render-batch "$(winpath "$work/long-list")"
check "Ctrl+C during a batch: status 130" test "$status" = 130
check "  the file before it whole, none after, no part file" \
  bash -c "cmp -s '$work/out/first.wav' '$work/single/s16 44k plain.wav' && [ ! -e '$work/out/long.wav' ] &&
    [ ! -e '$work/out/last.wav' ] && [ $(parts) = 0 ]"

finish_checks
