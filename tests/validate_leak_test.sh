#!/usr/bin/env bash
# The validator's life cycle on a plug-in that leaks one kernel handle, one
# GDI object and one window per load: it must fail on each count. Runs under
# scripts/with-wine.
set -uo pipefail
fxhost=$1 leaky=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$fxhost" validate "$leaky" --only lifecycle >"$log" 2>&1
status=$?
failed=0
[ $status = 1 ] || { echo "FAILED: exit status $status, not 1"; failed=1; }
for kind in "kernel handles" "GDI objects" "USER objects"; do
  grep -q "FAILED life cycle: $kind grow" "$log" || { echo "FAILED: no $kind leak reported"; failed=1; }
done
! grep -qE '^ALSA lib|X connection' "$log" || { echo "FAILED: ALSA or X connection lines in the output"; failed=1; }
[ $failed = 0 ] || cat "$log"
exit $failed
