#!/usr/bin/env bash
# One file's options with --bpm or --length turned into the --tempo they ask
# for, as render-audio.sh turns them (a folder's batch asks it per file):
#   scripts/target-tempo.sh IN OPTION...
# The options on standard output, each ended by a NUL; the tempo chosen on
# standard error, as render says it. Refused as render refuses it: status 2
# saying why, or 1 when IN could not be read to its end. Runs under
# scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export FXHOST_NAME=${FXHOST_NAME:-render}

die() { echo "render: $*" >&2; exit 2; }
source "$here/scripts/signals.sh"
source "$here/scripts/beat-rate.sh"

target_tempo "$@"
printf '%s\0' ${options[@]+"${options[@]}"}
