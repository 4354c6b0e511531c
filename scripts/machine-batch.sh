#!/usr/bin/env bash
# One batch of a folder's render on the machine of its job slot, for
# render-folder.sh --machines:
#   scripts/machine-batch.sh MACHINES SLOT PLAN RESULTS
# MACHINES is the folder start_machines wrote (scripts/machines.sh): line
# SLOT of its slots names the machine. This machine renders the batch as
# render-batch.sh does; another gets its inputs (and settings or preset
# files) by rsync into a folder of its own, renders them there
# (serve-batch.sh) and sends back each output with its checksum; an output
# is renamed into place here only once it has come back whole, and the
# results and messages name the files as the user did. A machine that cannot
# be reached or drops is marked failed for the rest of the render, said, and
# its batch is rendered on this machine instead. An interrupt stops the
# batch on both sides: the other machine's side ends with its connection
# and removes its folder. Runs under scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export FXHOST_NAME=${FXHOST_NAME:-render}

die() { echo "render: $*" >&2; exit 2; }
warn() { echo "render: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"
source "$here/scripts/signals.sh"
source "$here/scripts/machines.sh"

machine_dir=$1 slot=$2 plan=$3 results=$4
login=$(sed -n "${slot}p" "$machine_dir/slots")
remote_dir=$(<"$machine_dir/remote-dir")
local_batch() { run "$here/scripts/with-wine" --job "$slot" "$here/scripts/render-batch.sh" "$plan" "$results"; }
[ "$login" != : ] && [ ! -e "$machine_dir/failed/$login" ] || { local_batch && exit 0 || exit $?; }
machine_ssh

read_plan "$plan"

work=$(work_folder)
back=
trap 'rm -rf "$work" ${back:+"$back"}; stop_watchdogs' EXIT
remove_if_killed "$work"

# The machine failed: said once for the render, and the batch is this machine's.
machine_failed() {  # machine_failed REASON
  mkdir -p "$machine_dir/failed"
  if mkdir "$machine_dir/failed/$login" 2>/dev/null; then
    echo "render: machine $login failed ($1): its batches go to this machine" >&2
  fi
  echo "render: moved to this machine from $login: ${ins[*]}" >&2
  rm -rf ${back:+"$back"}
  back=
  local_batch && exit 0 || exit $?
}
why() { grep -v '^$' "$1" | tail -n 1 || true; }

# The batch there runs in a session whose end (this script ended, killed or
# not, or the network gone) ends it and removes its folder: its standard
# input is a FIFO that only a keeper holds open for writing, ended once the
# outputs are here. The session makes the folder and names it, renders
# once told "go" with the plan (the inputs are there then), and says "done".
mkfifo "$work/open"
"${killed_with_shell[@]}" sleep infinity >"$work/open" &
keeper=$!
adopt "$keeper"
close_connection() { kill -TERM "$keeper" 2>/dev/null || true; }
"${killed_with_shell[@]}" "${ssh_command[@]}" -- "$login" "$(printf '%q ' "$remote_dir/scripts/serve-batch.sh" "$slot")" \
  <"$work/open" >"$work/served" 2>"$work/serve.err" &
server=$!
adopt "$server"
said_there() {  # said_there WORD: waits until the session says it; false if the session ended first
  until grep -q "^$1 " "$work/served" 2>/dev/null; do
    running "$server" || break
    setpriv --pdeathsig KILL sleep 0.05
  done
  end_if_signalled
  grep -q "^$1 " "$work/served" || { close_connection; machine_failed "$(why "$work/serve.err")"; }
}
said_there folder
there=$(sed -n 's/^folder //p' "$work/served")

# The batch's files there: each under the folder's in/ by its full name here
# (inputs' names are distinct in a folder's render: outputs are), options'
# files too; outputs under out/ by their own names.
declare -A remote_of  # a name here -> its name there
sent=()
send() {  # send NAME: its name there, in `sent_as`
  local full
  full=$(realpath -s -- "$1")
  sent_as="$there/in$full"
  remote_of[$1]=$sent_as
  sent+=("$full")
}
: >"$work/plan"
for ((k = 0; k < count; k++)); do
  IFS=$'\t' read -r -a fields <<<"${lines[$k]}"
  send "${ins[$k]}"
  fields[0]=$sent_as
  fields[1]="$there/out/${outs[$k]##*/}"
  remote_of[${outs[$k]}]=${fields[1]}
  for ((f = 2; f < ${#fields[@]}; f++)); do
    case "${fields[$f]}" in
      --settings | --preset) send "${fields[$((f + 1))]}" && fields[$((f + 1))]=$sent_as ;;
    esac
  done
  (IFS=$'\t' && echo "${fields[*]}") >>"$work/plan"
done
sent+=("$work/plan")
printf '%s\0' "${sent[@]}" >"$work/sent"
rsync_ssh=$(printf '%q ' "${ssh_command[@]}")
run rsync -t -L -R --from0 --files-from="$work/sent" -e "$rsync_ssh" / "$login:$there/in/" \
  </dev/null 2>"$work/rsync.err" || { close_connection; machine_failed "$(why "$work/rsync.err")"; }
# Opened for reading and writing, a FIFO never waits: the session may be gone.
exec 9<>"$work/open"
printf 'go %s\n' "$there/in$work/plan" >&9
exec 9>&-
said_there done

# The outputs back, beside their places here (one volume, for the rename).
back=$(mktemp -d "$(dirname "${outs[0]}")/.clwm-back.XXXXXXXX")
remove_if_killed "$back"
run rsync -rt -e "$rsync_ssh" "$login:$there/out/" "$back/" </dev/null 2>"$work/rsync.err" ||
  { close_connection; machine_failed "$(why "$work/rsync.err")"; }
close_connection
await "$keeper"
await "$server"

# Names there, given back: the first that holds each name here.
named() {  # named LINE: LINE with every name there replaced by its name here
  local line=$1 name
  for name in "${!remote_of[@]}"; do line=${line//"${remote_of[$name]}"/$name}; done
  printf '%s' "$line"
}
# Every output said written is checked against its checksum there before
# any is renamed into place; one that came back not whole fails the machine.
declare -A sum_of
while read -r _ sum size name; do sum_of[$name]="$sum $size"; done < <(grep '^sum ' "$work/served")
written=()
for ((k = 0; k < count; k++)); do
  grep -qxF "written	${remote_of[${ins[$k]}]}" "$back/.results" 2>/dev/null || continue
  name=${outs[$k]##*/}
  got=$(cksum <"$back/$name" 2>/dev/null | cut -d ' ' -f 1,2) || got=
  [ -n "${sum_of[$name]:-}" ] && [ "$got" = "${sum_of[$name]}" ] ||
    machine_failed "${outs[$k]} came back not whole"
  written+=("$k")
done
while IFS= read -r line; do
  case "$line" in
    "sum "* | "done "*) ;;
    *) named "$line" >&2; echo >&2 ;;
  esac
done <"$work/served"
status=0
for ((k = 0; k < count; k++)); do
  if [[ " ${written[*]-} " == *" $k "* ]]; then
    command_alive || { echo "render: the command that started this render has ended: ${outs[$k]} left as it was" >&2; exit 1; }
    mv -f "$back/${outs[$k]##*/}" "${outs[$k]}"
    echo "written	${ins[$k]}" >>"$results"
    echo "wrote ${outs[$k]}"
  else
    echo "failed	${ins[$k]}" >>"$results"
    status=1
  fi
done
exit $status
