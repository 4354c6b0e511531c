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
