# The one signal path of the scripts, sourced by every one that starts a
# child (./run, with-wine, render-audio.sh, play-audio.sh, demo.sh...):
#   run [--int-stops-it] [--wrapper | --at-once] CMD...
#                                 CMD as a child, waited for; its status
#   child [--dies-by SIG] CMD...  CMD started in the background (child_pid)
#   "${dies_with_shell[@]}" CMD... >FIFO & adopt $!
#                                 the same, by hand, where the redirections
#                                 must be the child's own (a FIFO's open waits)
#   await PID                     waits for it (child_status)
#   remove_if_killed PATH...      PATHs removed should this shell be killed
#   work_folder                   a folder of this shell's (its name printed)
#   command_alive                 whether the command this shell is part of runs on
# A signal to any one process of a command is a signal to the whole of it:
# on SIGINT, SIGTERM or SIGHUP this shell passes the signal on to every child
# it started, waits for them (3 s, then SIGKILL) and ends with 128 + the
# signal's number at once; a child started with `run --int-stops-it` is one
# whose Ctrl+C is how it stops (a player), so on SIGINT its status is the
# step's and the shell goes on. A --wrapper is a command that runs another
# and passes no signal on (xvfb-run): the signal goes to its command, so
# that it ends as it does when its command ends, cleaning up. A child run
# --at-once holds nothing to tidy (fxhost rendering into a temporary of this
# shell's): it is killed at once (see adopt_killed_at_once). Why it takes all this:
# - bash runs a trap only once the foreground child has ended, so children
#   run in the background and `wait` is interrupted by the trap instead;
# - an asynchronous command starts with SIGINT ignored, and a shell cannot
#   trap a signal ignored at its start: `env --default-signal` undoes that;
# - the parent-death signal (setpriv --pdeathsig) is reset across fork, so
#   each layer sets it for what it starts: a child never outlives its parent,
#   SIGKILL included.

children=()     # pids started and not yet seen to end
signal_caught=  # the last of INT, TERM and HUP to arrive
signals_seen=0  # how many arrived: a wait they cut short is waited again
int_stops=0     # set by run --int-stops-it while its child runs
wrapper=        # the child of run --wrapper, while it runs

# The command this shell is part of: the first layer to source this names
# itself (./run always does), by pid and start time, which a reused pid lacks.
start_time_of() {  # start_time_of PID: field 22 of its stat, after the name
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
}
if [ -z "${CLWM_COMMAND:-}" ] || [ "${signals_own_command:-0}" = 1 ]; then
  export CLWM_COMMAND="$$:$(start_time_of $$)"
fi
parent_at_start=$PPID
# Whether an output may still be put in place: this shell is not an orphan
# and the command it belongs to runs on. An orphan never replaces a file.
command_alive() {
  local stat
  read -r stat </proc/$$/stat && stat=${stat##*) } && set -- $stat &&
    [ "$2" = "$parent_at_start" ] &&
    [ "$(start_time_of "${CLWM_COMMAND%%:*}")" = "${CLWM_COMMAND#*:}" ]
}

dies_with_shell=(env --default-signal=INT setpriv --pdeathsig TERM --)
killed_with_shell=(env --default-signal=INT setpriv --pdeathsig KILL --)
adopt() { children+=("$1"); }
# A child that holds nothing to tidy (a coder: sox, or fxhost's Wine process,
# whose temporary the Wine server deletes) is killed at once on a signal:
# Wine ends a process on SIGTERM only through its server, which a busy
# machine may keep it waiting for.
killed_at_once=()
adopt_killed_at_once() { adopt "$1"; killed_at_once+=("$1"); }
child() {
  local death=TERM
  [ "${1:-}" != --dies-by ] || { death=$2; shift 2; }
  env --default-signal=INT setpriv --pdeathsig "$death" -- "$@" <&0 &
  child_pid=$!
  adopt "$child_pid"
}

# Whether PID runs: it exists and is no zombie.
running() {  # running PID
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" && stat=${stat##*) } && [ "${stat%% *}" != Z ]
}

await() {
  local seen
  while :; do
    if [ -n "$signal_caught" ]; then
      # After a signal this shell never blocks in wait again: bash can lose
      # the end of a child reaped while a trap ran (it goes on listing it as
      # running) and would then wait until it had no child left at all. It
      # looks every 50 ms instead, then takes the status bash has; a child
      # lost ended by the signal.
      while running "$1"; do setpriv --pdeathsig KILL sleep 0.05 || true; done
      child_status=$((128 + $(kill -l "$signal_caught")))
      if [ -e "/proc/$1" ] || ! jobs -l | awk -v p="$1" '$2 == p && $3 == "Running" { found = 1 } END { exit !found }'; then
        child_status=0
        wait "$1" 2>/dev/null || child_status=$?
      fi
      break
    fi
    seen=$signals_seen
    child_status=0
    wait "$1" 2>/dev/null || child_status=$?
    [ "$seen" != "$signals_seen" ] || break
  done
  local kept=() pid
  for pid in ${children[@]+"${children[@]}"}; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  children=(${kept[@]+"${kept[@]}"})
}

# Ends this shell with the status of the signal that came, if one did; the
# command's own first process (./run) ends by SIGINT itself, so that a
# script that called it stops too.
end_if_signalled() {
  [ -n "$signal_caught" ] || return 0
  if [ "$signal_caught" = INT ] && [ "${signals_own_command:-0}" = 1 ]; then
    trap - INT
    kill -INT $$
  fi
  exit $((128 + $(kill -l "$signal_caught")))
}

run() {
  [ "${1:-}" != --int-stops-it ] || { int_stops=1; shift; }
  local wrapped=0 at_once=0
  [ "${1:-}" != --wrapper ] || { wrapped=1; shift; }
  [ "${1:-}" != --at-once ] || { at_once=1; shift; }
  end_if_signalled
  local watchdog=
  if [ $wrapped = 1 ]; then
    # No parent-death signal, which would end it without its cleaning up: a
    # watchdog passes the end of this shell on to its children instead.
    env --default-signal=INT "$@" <&0 &
    child_pid=$!
    adopt "$child_pid"
    wrapper=$child_pid
    setpriv --pdeathsig TERM -- bash -c "$(declare -f children_of pass_to_command)"'
      trap "pass_to_command $0 TERM; exit 0" TERM HUP
      trap "exit 0" USR1; trap "" INT
      setpriv --pdeathsig KILL sleep infinity & wait' "$child_pid" &
    watchdog=$!
  else
    if [ $at_once = 1 ]; then
      child --dies-by KILL "$@"
      killed_at_once+=("$child_pid")
    else
      child "$@"
    fi
  fi
  await "$child_pid"
  local status=$child_status
  wrapper=
  if [ -n "$watchdog" ]; then
    kill -USR1 "$watchdog" 2>/dev/null || true
    await "$watchdog"
    child_status=$status
  fi
  if [ "$signal_caught" = INT ] && [ $int_stops = 1 ]; then
    signal_caught=
  fi
  int_stops=0
  end_if_signalled
  return "$child_status"
}

# A watchdog that removes PATHs when this shell dies, SIGKILL included
# (its parent-death signal); stopped with SIGUSR1, the paths left alone, when
# this shell ends by itself (stop_watchdogs, once the shell has removed what
# it would: a SIGKILL before that still leaves nothing). A Ctrl+C to the
# group is this shell's to handle.
remove_if_killed() {
  setpriv --pdeathsig TERM -- bash -c \
    'trap "rm -rf -- \"\$@\"; exit 0" TERM HUP; trap "exit 0" USR1; trap "" INT
    setpriv --pdeathsig KILL sleep infinity & wait' remove_if_killed "$@" &
  watchdogs+=($!)
}
# A work folder of this shell's, printed: TMPDIR/clwm.PID.XXXXXXXX. A
# shell killed with its whole group (its watchdogs too) leaves its own, so
# the next one made removes those whose shell no longer runs.
work_folder() {
  local dir pid
  for dir in "${TMPDIR:-/tmp}"/clwm.[0-9]*.*; do
    pid=${dir##*/clwm.}
    pid=${pid%%.*}
    [ ! -d "$dir" ] || [ -e "/proc/$pid" ] || rm -rf -- "$dir" 2>/dev/null || true
  done
  mktemp -d "${TMPDIR:-/tmp}/clwm.$$.XXXXXXXX"
}
watchdogs=()
stop_watchdogs() {
  local pid
  for pid in ${watchdogs[@]+"${watchdogs[@]}"}; do kill -USR1 "$pid" 2>/dev/null || true; done
  for pid in ${watchdogs[@]+"${watchdogs[@]}"}; do await "$pid"; done
  watchdogs=()
}

children_of() {  # children_of PID: the pids whose parent it is
  local file stat pid
  for file in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$file" || continue
    pid=${stat%% *}
    stat=${stat##*) }
    set -- $1 $stat
    [ "$3" != "$1" ] || echo "$pid"
  done
}

# Passes SIG to the command a wrapper runs, once the wrapper has started it
# (3 s at most): never to xvfb-run's X server or its helpers, which the
# wrapper stops itself when its command ends (an X server ended early is one
# it would only start again, on the next free display).
pass_to_command() {  # pass_to_command WRAPPER SIG
  local k p comm
  for ((k = 0; k < 100; k++)); do
    for p in $(children_of "$1"); do
      read -r comm 2>/dev/null <"/proc/$p/comm" || continue
      case "$comm" in Xvfb | xauth | mcookie | xvfb-run) continue ;; esac
      kill -"$2" "$p" 2>/dev/null
      return 0
    done
    sleep 0.03
  done
}
passer() {  # passer WRAPPER SIG: pass_to_command in a process that dies with this shell
  setpriv --pdeathsig KILL -- bash -c "$(declare -f children_of pass_to_command); pass_to_command $1 $2" &
}

on_signal() {  # on_signal SIG
  signal_caught=$1
  signals_seen=$((signals_seen + 1))
  [ ${#children[@]} -gt 0 ] || end_if_signalled
  local pid targets=()
  for pid in "${children[@]}"; do
    if [ "$pid" = "$wrapper" ]; then passer "$pid" "$1"; else targets+=("$pid"); fi
  done
  for pid in ${targets[@]+"${targets[@]}"}; do
    if [[ " ${killed_at_once[*]-} " == *" $pid "* ]]; then kill -KILL "$pid"; else kill -"$1" "$pid"; fi 2>/dev/null || true
  done
  [ "$1" = INT ] && [ $int_stops = 1 ] && return 0
  # A child that does not end by the signal is killed after 3 s, by a killer
  # that dies with this shell, so that it never kills a pid reused after the
  # end; later than a folder render's own 1.5 s for its jobs, so that it can
  # say what it stopped; it ends early once they have.
  env --default-signal=INT setpriv --pdeathsig KILL -- bash -c '
    for ((tick = 0; tick < 30; tick++)); do
      setpriv --pdeathsig KILL sleep 0.1
      for pid; do kill -0 "$pid" 2>/dev/null && continue 2; done
      exit 0
    done
    kill -KILL -- "$@" 2>/dev/null' killer "${children[@]}" &
}
for signal in INT TERM HUP; do trap "on_signal $signal" "$signal"; done
