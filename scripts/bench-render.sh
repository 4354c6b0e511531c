#!/usr/bin/env bash
# ./run render against sox and soundstretch (Debian's SoundTouch command
# line, natively) on a 7-minute MP3 made by sox, at tempo 150:
#   scripts/bench-render.sh [--reps N]
# The two run in turn, N times each (default 5); prints every time and the medians.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
reps=5
[ "${1:-}" != --reps ] || reps=$2
work="$here/build/bench/render"
mkdir -p "$work"
signal="$work/signal.mp3"
if [ ! -f "$signal" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/signal.wav" synth 420 sine 220 sine 331 pinknoise mix gain -8
  sox "$work/signal.wav" -C 192 "$signal"
  rm -f "$work/signal.wav"
fi
"$here/run" build >/dev/null

seconds() {  # seconds COMMAND...: wall time of the command, quiet
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}
reference() { sox "$signal" "$work/tmp.wav" && soundstretch "$work/tmp.wav" "$work/reference.wav" -tempo=50; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=() theirs=()
for ((k = 1; k <= reps; k++)); do
  ours+=("$(seconds "$here/run" render "$signal" "$work/render.wav" --tempo 150)")
  theirs+=("$(seconds reference)")
  echo "run $k: ./run render ${ours[-1]} s, sox + soundstretch ${theirs[-1]} s"
done
a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${theirs[@]}" | median)
echo "medians of $reps: ./run render $a s, sox + soundstretch $b s, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
rm -f "$work/tmp.wav"
