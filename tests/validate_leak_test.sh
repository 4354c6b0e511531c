#!/usr/bin/env bash
# The validator on the reference plug-in and on its planted faults, and the
# report's wording: each row is a run of `fxhost validate`, the exit status
# it must give and lines its output must (+) or must not (-) hold. Runs
# under scripts/with-wine.
set -uo pipefail
fxhost=$1 leaky=$2 heapy=$3 null=$4 hold=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'a text file, not a plug-in\n' >"$work/fake.dll"

# name | arguments | status
runs=(
  "leaky|$leaky --only lifecycle|1"
  "heapy|$heapy --only audio|1"
  "null|$null --only audio|1"
  "hold|$hold --only audio|1"
  "fake|$work/fake.dll|1"
  "level|$null --level 4|2"
  "group|$null --only sound|2"
  "option|$null --sekonds 5|2"
)
# name | +/- | extended regular expression
rows=(
  "leaky|+|^  FAILED: kernel handles grow by [0-9]+ over cycles 10 to 100 \(.* per cycle\); threshold [0-9]+: the runtime's [0-9]+ plus 8 of tolerance$"
  "leaky|+|^  FAILED: GDI objects grow by"
  "leaky|+|^  FAILED: USER objects grow by"
  "leaky|+|^  private bytes grow by|^  FAILED: private bytes grow by [0-9-]+ per cycle; threshold [0-9-]+: the runtime's [0-9-]+ plus 4096 of slack$"
  "leaky|-|^FAILED"
  "leaky|-|^figures:"
  "leaky|+|^each failure is above"
  "heapy|+|^  FAILED: allocations in FxProcessBuffer, the first 8 buffers of 4096 frames: 16 allocator calls in 8 calls, the first in call 1, in malloc$"
  "heapy|+|^  FAILED: allocations in FxProcessBuffer, 16 assignments in turn"
  "heapy|+|^  FAILED: allocations in FxProcessBuffer from a restored project \(message 10, all assignments\), the first 8 buffers of 4096 frames: 16 allocator calls"
  "heapy|+|^  FAILED: allocations in FxProcessBuffer from a restored assignment \(message 10, one assignment\), every parameter at its ends \(message 10\) at 192000 Hz: "
  "heapy|+|^  FAILED: allocations in FxProcessBuffer from the repair \(message 6 on a free slot\), the first 8 buffers"
  "null|+|^  allocations in FxProcessBuffer, the first 8 buffers of 4096 frames: no allocator call in 8 calls; mutex holds per call: 0$"
  "null|-|FAILED: allocations"
  "null|+|, semitones 12, cents 100, tempo 50.00, speed 50.00: [0-9]+ calls"
  "null|+|^  FAILED: 6 s in blocks of 4096, semitones 0, cents 0, tempo 50.00, speed 50.00: "
  "null|-|pitch \+24|bypass [01] semitones"
  "null|+|^  memory per assignment \(its engine\): "
  "null|+|^  the audio thread's waits while assignments are made: the plug-in took no mutex, so no wait is measured$"
  "null|-|FAILED: while 15 assignments"
  "hold|+|^  FAILED: while 15 assignments are made, the audio thread's longest wait in each of the 15 assignments: median [0-9.]+ ms, max [0-9.]+; in as long a stretch alone after each: median [0-9.]+ ms, max [0-9.]+; threshold [0-9.]+ \\(that median plus 5 ms\\)$"
  "hold|+|^  the audio thread's waits for the mutex alone: [0-9]+ calls in [0-9]+ ms, 99th percentile [0-9.]+ ms, max [0-9.]+$"
  "hold|+|^  the message thread's holds per message while 15 assignments are made \(message 8\): 15 messages, median 2[0-9]\."
  "hold|-|FAILED: allocations|FAILED: mutex holds"
  "fake|+|^  FAILED: the plug-in does not load or lacks its exports at ordinals 10, 20, 30, 40$"
  "fake|-|^CRASH|^life cycle|^audio"
  "level|+|^fxhost validate: --level takes a whole number from 1 to 3, not \"4\"$"
  "level|-|^validating"
  "group|+|^fxhost validate: no group \"sound\" \(lifecycle, audio, soak, reentry, state, fuzzing\)$"
  "group|-|^validating"
  "option|+|^fxhost validate: no such option, or an option without its value: \"--sekonds\"$"
  "option|-|^validating"
)

failed=0
for run in "${runs[@]}"; do
  IFS='|' read -r name args status <<<"$run"
  # shellcheck disable=SC2086 # the arguments are words
  wine "$fxhost" validate $args 2>&1 </dev/null | tr -d '\r' >"$work/$name.log"
  got=${PIPESTATUS[0]}
  [ "$got" = "$status" ] || { echo "FAILED: $name: exit status $got, not $status"; failed=1; }
  # Every line of figures and failures once: none repeated in a summary.
  repeated=$(grep -E '^  ' "$work/$name.log" | grep -v -E '^  (rate|[0-9]+ frames|a byte count)' | sort | uniq -d | head -3)
  [ -z "$repeated" ] || { echo "FAILED: $name: lines printed more than once: $repeated"; failed=1; }
done
for row in "${rows[@]}"; do
  IFS='|' read -r name sign pattern <<<"$row"
  if grep -q -E "$pattern" "$work/$name.log"; then found=+; else found=-; fi
  [ "$found" = "$sign" ] || { echo "FAILED: $name: \"$pattern\" $([ "$sign" = + ] && echo missing || echo printed)"; failed=1; }
done
! grep -qE '^ALSA lib|X connection' "$work"/*.log || { echo "FAILED: ALSA or X connection lines in the output"; failed=1; }
if [ $failed != 0 ]; then
  for run in "${runs[@]}"; do echo "--- ${run%%|*}"; cat "$work/${run%%|*}.log"; done
fi
exit $failed
