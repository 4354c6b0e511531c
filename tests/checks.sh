# Shared by the shell tests: a scratch folder removed at exit, and checks
# that are counted and named when they fail. Sourced, not run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
# |a - b| <= t, for lengths in seconds.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && d >= -t) }'; }
# The closing line and the test's status.
finish_checks() {
  echo "$passed passed, $failed failed"
  [ $failed = 0 ]
}

# interrupt SIGNAL MOMENT COMMAND...: runs COMMAND as a process group of its
# own with SIGINT at its default, as an interactive shell runs a job, and
# sends SIGNAL to the group once MOMENT (a shell condition, polled; $group is
# the group) holds. Sets `status`, `took` (seconds from the signal to the
# end) and `left`: the processes whose command line names the scratch
# folder, a moment after (the Wine server and services name none).
interrupt() {
  local signal=$1 moment=$2 group begun polls=0
  shift 2
  set -m
  "$@" >"$work/interrupted.out" 2>"$work/interrupted.err" &
  group=$!
  set +m
  until eval "$moment" || [ $polls -ge 3000 ]; do sleep 0.01; polls=$((polls + 1)); done
  begun=$(date +%s.%N)
  kill -"$signal" -- -"$group"
  wait "$group"
  status=$?
  took=$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  sleep 0.3
  left=$(pgrep -f -- "$work" | tr '\n' ' ')
}
descendants() {  # descendants PID: every process it started, and theirs
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$p"
    descendants "$p"
  done
}
# Whether the command PID is in Wine's start-up: a cmd.exe, reg.exe or
# wineboot it started runs (in a session of its own, as with-wine starts it).
starting_up() {
  local p
  for p in $(descendants "$1"); do
    tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -qE '(^|/)wine (cmd|reg) |cmd\.exe|reg\.exe|start\.exe|wineboot' && return 0
  done
  return 1
}
# A start-up that runs Wine, to interrupt: a prefix of the test's own, linked
# from the one the tests run on as with-wine links a job's copy, with its
# servers stopped, so that the next start on it starts a server and Wine's
# services (a start on a warm server runs no Wine at all). Prints the prefix.
cold_prefix() {
  local prefix="$work/cold-prefix" p
  if [ ! -d "$prefix" ]; then
    cp -al "$WINEPREFIX" "$prefix" 2>/dev/null || cp -a "$WINEPREFIX" "$prefix"
    cp --remove-destination "$WINEPREFIX"/*.reg "$prefix/"
    rm -rf "$prefix".jobs
  fi
  for p in "$prefix" "$prefix".jobs/* "$prefix".displays/*; do [ ! -d "$p" ] || WINEPREFIX="$p" wineserver -k 2>/dev/null; done
  echo "$prefix"
}
# Whether the last interrupt by SIGNAL ended as it should: its status, within 2 s, nothing left running.
ended_by() {
  [ "$status" = $((128 + $(kill -l "$1"))) ] && near "$took" 1 1 && [ -z "$left" ] ||
    { echo "  status $status after $took s, left: $left"; sed 's/^/  /' "$work/interrupted.err"; false; }
}
