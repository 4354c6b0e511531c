#!/usr/bin/env bash
# The other machine's side of a batch that machine-batch.sh sends over ssh:
#   scripts/serve-batch.sh SLOT
# Makes the batch's folder (mktemp's /tmp/clwm-batch.*) and says
# "folder NAME"; once told "go PLAN" on standard input (the sender has put
# the inputs and PLAN in the folder) renders PLAN as render-batch.sh does,
# on job prefix SLOT without a display, into the folder's out/ with the
# results beside them (out/.results); then its messages, "sum CHECKSUM SIZE
# NAME" for each output and "done STATUS" on standard output. Then it waits
# for the end of its standard input (the sender has fetched the outputs).
# The end of standard input at any moment (the sender done, stopped or
# gone, the connection dropped) stops the render and removes the folder:
# nothing of the batch stays on this machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export FXHOST_NAME=${FXHOST_NAME:-render}
source "$here/scripts/signals.sh"

slot=$1
[[ "$slot" =~ ^[1-9][0-9]*$ ]] || { echo "serve-batch: a job slot is a count from 1 (got '$slot')" >&2; exit 2; }
folder=$(mktemp -d /tmp/clwm-batch.XXXXXXXX)
trap 'rm -rf "$folder"; stop_watchdogs' EXIT
remove_if_killed "$folder"
mkdir "$folder/out"
echo "folder $folder"
IFS=' ' read -r go plan || exit 0
[ "$go" = go ] && [[ "$plan" == "$folder/in/"* ]] || { echo "serve-batch: no plan of the batch's own (got '$go $plan')" >&2; exit 2; }

# The sender's end, seen as the end of standard input: a SIGTERM to this
# script, which stops the render through the signal path. (An asynchronous
# command's standard input is /dev/null unless it is named.)
exec 8<&0
"${dies_with_shell[@]}" bash -c 'cat >/dev/null; kill -TERM "$1" 2>/dev/null' sender_gone $$ <&8 &
watcher=$!
exec 8<&-

status=0
run "$here/scripts/with-wine" --headless --job "$slot" "$here/scripts/render-batch.sh" "$plan" "$folder/out/.results" \
  </dev/null 2>&1 >/dev/null || status=$?
(
  cd "$folder/out"
  for name in *; do
    [ -f "$name" ] || continue
    echo "sum $(cksum <"$name" | cut -d ' ' -f 1,2) $name"
  done
)
echo "done $status"
# The outputs are fetched now; the end of standard input ends this script.
adopt "$watcher"
await "$watcher"
