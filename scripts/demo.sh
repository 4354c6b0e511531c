#!/usr/bin/env bash
# The plug-in's main job on a real recording that ships with Debian (the
# speech samples of alsa-utils): renders it at several settings into FOLDER
# (build/demo/ by default), draws a spectrogram of the input and of each, and
# prints what a listener would measure, then photographs the panel. Runs
# under scripts/with-wine.   scripts/demo.sh [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"
demo=$(realpath -m "${1:-$here/build/demo}")
sounds=/usr/share/sounds/alsa
winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }
source "$here/scripts/signals.sh"
# WAV TITLE: a spectrogram of WAV's first 3 seconds beside it as a PNG, up to
# 8 kHz, where speech has its harmonics.
spectrogram() {
  run sox "$1" -n trim 0 3 rate 16k spectrogram -x 480 -y 257 "-t$2, first 3 s" -o "${1%.wav}.png"
}

settings=(
  "tempo 75|--tempo 75"
  "tempo 150|--tempo 150"
  "semitones -5|--semitones -5"
  "semitones +7|--semitones 7"
  "speed 125|--speed 125"
)

mkdir -p "$demo"
run sox "$sounds"/Front_Left.wav "$sounds"/Front_Center.wav "$sounds"/Front_Right.wav \
  "$sounds"/Side_Left.wav "$sounds"/Side_Right.wav "$sounds"/Rear_Left.wav \
  "$sounds"/Rear_Center.wav "$sounds"/Rear_Right.wav "$demo/input.wav"
rate=$(soxi -r "$demo/input.wav")
spectrogram "$demo/input.wav" "input: speech from alsa-utils"
work=$(work_folder)
trap 'rm -rf "$work"; stop_watchdogs' EXIT
remove_if_killed "$work"
raw=(-t raw -e signed-integer -b 32 -c 2 -L)
run sox "$demo/input.wav" "${raw[@]}" "$work/in.raw"

# Each figure as asked and as measured: the duration ratio out / in, and
# the pitch shift in semitones.
printf '\n%-14s %8s %8s %12s %12s %12s %12s\n' setting "in s" "out s" "ratio asked" "ratio meas." \
  "shift asked" "shift meas."
for entry in "${settings[@]}"; do
  name=${entry%%|*}
  read -r -a options <<<"${entry#*|}"
  file="$demo/${name// /_}.wav"
  run --at-once wine "$fxhost" render "$(winpath "$work/in.raw")" "$(winpath "$work/out.raw")" --rate "$rate" "${options[@]}" >/dev/null
  # -R: the same dither on every run, so the spectrograms are the same too
  run sox -R "${raw[@]}" -r "$rate" "$work/out.raw" -c 1 -b 16 "$file"
  spectrogram "$file" "$name"
  # "in S s, out S s, duration ratio expected R measured R, pitch shift expected P measured P semitones"
  run --at-once wine "$fxhost" measure "$(winpath "$work/in.raw")" "$(winpath "$work/out.raw")" --rate "$rate" \
    "${options[@]}" >"$work/measured.txt"
  read -r in_s out_s ratio measured shift measured_shift < <(tr -d '\r' <"$work/measured.txt" |
    sed -n 's/^in \([0-9.]*\) s, out \([0-9.]*\) s, duration ratio expected \([0-9.]*\) measured \([0-9.]*\), pitch shift expected \([-0-9.]*\) measured \([-0-9.]*\) semitones$/\1 \2 \3 \4 \5 \6/p')
  printf '%-14s %8s %8s %12s %12s %12s %12s\n' "$name" "$in_s" "$out_s" "$ratio" "$measured" "$shift" "$measured_shift"
done
# The panel as a host opens it on an assignment with non-default values.
run wine "$fxhost" panel --bypass --tempo 123.45 --semitones 3 --cents -25 \
  --screenshot "$(winpath "$demo/panel.png")" >/dev/null
printf '\npanel (bypassed, tempo 123.45, semitones +3, cents -25): %s\n' "${demo#"$here"/}/panel.png"
printf 'input and results, each with its spectrogram (.png): %s\n' "${demo#"$here"/}"
