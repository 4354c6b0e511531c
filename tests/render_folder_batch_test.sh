#!/usr/bin/env bash
# ./run render IN... --out-dir DIR through its batches: each output byte for
# byte what a render of that file alone writes, a file that fails among the
# others; interrupts at the start, midway and near the end, then --resume,
# the folder compared with an uninterrupted run's; --resume refused after
# other options, and nothing rendered when all is whole. Runs under
# scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/scripts/render-audio.sh"
source "$(dirname "$0")/checks.sh"

# The formats and depths a batch takes, each against a single render.
clips="$work/clips"
mkdir -p "$clips"
while read -r name rate channels options; do
  sox -n -r "$rate" -c "$channels" $options "$clips/$name" synth 0.4 sine 300 sine 440 gain -6
done <<'EOF'
a-16-mono-8k.wav 8000 1 -b 16
b-24-stereo-44k.wav 44100 2 -b 24
d-32-stereo-96k.wav 96000 2 -b 32
e-float-mono-192k.wav 192000 1 -e floating-point -b 32
f-24-mono.flac 22050 1 -b 24
g-stereo.mp3 44100 2 -C 128
EOF
sox -n -r 48000 -c 2 -b 16 "$clips/h-one-frame.wav" trim 0 1s
printf 'not audio at all' >"$clips/c-broken.wav"
identical() {  # identical DIR [--format EXT]: every output of DIR a single render's
  local dir=$1 f out ok=0
  shift
  for f in "$clips"/*; do
    [ "$f" != "$clips/c-broken.wav" ] || continue
    out="$dir/$(basename "${f%.*}").${1:-${f##*.}}"
    "$render" "$f" "$work/single.${out##*.}" --tempo 150 >/dev/null 2>&1
    cmp -s "$work/single.${out##*.}" "$out" || { echo "  differs: $out" >&2; ok=1; }
  done
  return $ok
}
for format in "" wav flac mp3; do
  "$render" "$clips" --out-dir "$work/as-$format" ${format:+--format "$format"} --tempo 150 --jobs 3 \
    >"$work/batch.out" 2>"$work/batch.err"
  check "a batch${format:+ as $format}: a file that fails makes the status non-zero" test $? = 1
  check "  each output byte for byte a single render's" identical "$work/as-$format" $format
  check "  the failed file named" grep -q "failed: .*c-broken.wav is not an audio file sox can read" "$work/batch.err"
done

# A folder of clips, rendered whole once; interrupted, then resumed: the
# same files, byte for byte. Two jobs, a file a batch.
corpus="$work/corpus"
mkdir -p "$corpus"
for k in 1 2 3 4 5 6 7 8; do sox -n -r 44100 -c 2 -b 16 "$corpus/clip$k.wav" synth 3 sine $((200 + 50 * k)) gain -6; done
folder=("$here/scripts/with-wine" --headless "$render" "$corpus" --out-dir "$work/resumed" --jobs 2 --tempo 90 --block 64)
"${folder[@]/resumed/whole}" >/dev/null 2>&1
check "the uninterrupted render of the corpus" test "$(ls "$work/whole" | wc -l)" = 8
outputs() { find "$work/resumed" -maxdepth 1 -name 'clip*.wav' 2>/dev/null | wc -l; }
no_parts() {  # no part file in the folder; else their names and what the command said
  local found
  found=$(find "$work/resumed" -name '.*.part*' 2>/dev/null)
  [ -z "$found" ] || { ls -la --time-style=+%T.%N "$work/resumed" | sed 's/^/  /'; date +'  now %T.%N'; sed 's/^/  said: /' "$work/interrupted.err" 2>/dev/null; false; }
}
same_folder() {
  [ "$(ls -A "$work/resumed")" = "$(ls -A "$work/whole")" ] || return 1
  local f
  for f in "$work/whole"/*; do cmp -s "$f" "$work/resumed/$(basename "$f")" || return 1; done
}
start='[ -n "$(find "$work/resumed" -name ".*.part*" 2>/dev/null)" ]'
midway='[ "$(outputs)" -ge 3 ]'
near_end='[ "$(outputs)" -ge 6 ]'
# SIGTERM to the command alone: the first process of the group.
for row in "INT group start" "TERM alone start" "INT group midway" "TERM alone midway" "HUP group midway" \
  "INT group near_end" "TERM alone near_end"; do
  set -- $row
  rm -rf "$work/resumed"
  if [ "$2" = alone ]; then
    set -m
    "${folder[@]}" >"$work/interrupted.out" 2>"$work/interrupted.err" &
    pid=$!
    set +m
    polls=0
    until eval "${!3}" || [ $polls -ge 3000 ]; do sleep 0.01; polls=$((polls + 1)); done
    kill -"$1" "$pid"
    wait "$pid"
    status=$?
  else
    interrupt "$1" "${!3}" "${folder[@]}"
  fi
  check "SIG$1 to the $2 at $3: ends by it" test "$status" = $((128 + $(kill -l "$1")))
  check "  no part file" no_parts
  "${folder[@]}" --resume >"$work/resume.out" 2>&1
  check "  --resume then completes" test $? = 0
  check "  and the folder is the uninterrupted run's, file for file" same_folder
done

# --resume when everything is whole: nothing rendered, nothing touched.
before=$(ls -l --time-style=+%s.%N "$work/resumed")
"${folder[@]}" --resume >"$work/resume.out" 2>&1
check "--resume on a whole folder: status 0" test $? = 0
check "  nothing rendered" grep -q "rendered 0 of 0 files" "$work/resume.out"
check "  nothing touched" test "$(ls -l --time-style=+%s.%N "$work/resumed")" = "$before"
# --resume after other options: refused, naming the option, nothing written.
rm -f "$work/resumed/clip1.wav"
"${folder[@]/--tempo/--speed}" --resume >"$work/resume.out" 2>&1
check "--resume after other options: status 2" test $? = 2
check "  naming the option that changed" grep -q -- "--resume: --speed differs" "$work/resume.out"
check "  nothing written" test ! -e "$work/resumed/clip1.wav"

finish_checks
