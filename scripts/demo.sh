#!/usr/bin/env bash
# The plug-in's main job on a real recording that ships with Debian (the
# speech samples of alsa-utils): renders it at several settings into
# build/demo/ and prints what a listener would measure, then photographs the
# panel. Runs under scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"
demo="$here/build/demo"
sounds=/usr/share/sounds/alsa
winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }

settings=(
  "tempo 75|--tempo 75"
  "tempo 150|--tempo 150"
  "semitones -5|--semitones -5"
  "semitones +7|--semitones 7"
  "speed 125|--speed 125"
)

mkdir -p "$demo"
sox "$sounds"/Front_Left.wav "$sounds"/Front_Center.wav "$sounds"/Front_Right.wav \
  "$sounds"/Side_Left.wav "$sounds"/Side_Right.wav "$sounds"/Rear_Left.wav \
  "$sounds"/Rear_Center.wav "$sounds"/Rear_Right.wav "$demo/input.wav"
rate=$(soxi -r "$demo/input.wav")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw=(-t raw -e signed-integer -b 32 -c 2 -L)
sox "$demo/input.wav" "${raw[@]}" "$work/in.raw"

printf '\n%-14s %8s %8s %10s %10s %10s %10s\n' setting "in s" "out s" "ratio" "measured" "shift st" "measured"
for entry in "${settings[@]}"; do
  name=${entry%%|*}
  read -r -a options <<<"${entry#*|}"
  file="$demo/${name// /_}.wav"
  wine "$fxhost" render "$(winpath "$work/in.raw")" "$(winpath "$work/out.raw")" --rate "$rate" "${options[@]}" >/dev/null
  sox "${raw[@]}" -r "$rate" "$work/out.raw" -c 1 -b 16 "$file"
  read -r in_s out_s ratio measured shift measured_shift < <(wine "$fxhost" measure \
    "$(winpath "$work/in.raw")" "$(winpath "$work/out.raw")" --rate "$rate" "${options[@]}" | tr -d '\r')
  printf '%-14s %8s %8s %10s %10s %10s %10s\n' "$name" "$in_s" "$out_s" "$ratio" "$measured" "$shift" "$measured_shift"
done
# The panel as a host opens it on an assignment with non-default values.
wine "$fxhost" panel --bypass --tempo 123.45 --semitones 3 --cents -25 \
  --screenshot "$(winpath "$demo/panel.png")" >/dev/null
printf '\npanel (bypassed, tempo 123.45, semitones +3, cents -25): %s\n' "${demo#"$here"/}/panel.png"
printf 'input and results: %s\n' "${demo#"$here"/}"
