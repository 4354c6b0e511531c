#!/usr/bin/env bash
# Each file's beat rate, one line a file:
#   scripts/bpm.sh FILE...
# "FILE: 123.4 BPM", or that no beat was found between 45 and 190 BPM (see
# scripts/beat-rate.sh). Status 1 when any file had none or could not be
# read to its end, 2 for a name that is no audio file sox reads, before any
# is read. Runs under scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export FXHOST_NAME=${FXHOST_NAME:-bpm}

die() { echo "bpm: $*" >&2; exit 2; }
source "$here/scripts/options.sh"
source "$here/scripts/signals.sh"
source "$here/scripts/beat-rate.sh"

parse_options bpm "$@"
no_names_past 0
[ ${#operands[@]} -gt 0 ] || die "usage: ./run bpm FILE..."
for file in "${operands[@]}"; do
  [ -e "$file" ] || die "no such file: $file"
  [ -f "$file" ] && [ -r "$file" ] || die "cannot read $file"
  rate=$(soxi -r "$file" 2>/dev/null) || die "$file is not an audio file sox can read"
  [ "$rate" -ge 8000 ] && [ "$rate" -le 192000 ] || die "$file has a sample rate of $rate Hz; the detector takes 8000 to 192000 Hz"
done
status=0
for file in "${operands[@]}"; do
  if ! detect_beat_rate "$(plain_name "$file")"; then
    echo "bpm: $beat_error" >&2
    status=1
  elif [ -z "$beat_rate" ]; then
    echo "$file: $no_beat"
    status=1
  else
    echo "$file: $beat_rate BPM"
  fi
done
exit $status
