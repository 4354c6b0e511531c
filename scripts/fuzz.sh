#!/usr/bin/env bash
# Runs the native fuzz targets, each for SECONDS (default 60):
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each starts from the seeds that fuzz_seeds writes and the blocks that the
# Windows tests saved through the real DLL, and keeps what it finds new in
# its corpus. A crash or sanitizer report fails the run; the input that
# caused it is kept under build/fuzz/findings.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir="$here/build/fuzz"
test_seeds="$here/build/win32/fuzz-seeds"

seconds=${1:-60}
[ $# -gt 0 ] && shift
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || { echo "fuzz: SECONDS is a whole number above 0" >&2; exit 2; }
[ -f "$fuzz_dir/targets.txt" ] || { echo "fuzz: no fuzz build; run ./run build first" >&2; exit 2; }
mapfile -t known <"$fuzz_dir/targets.txt"
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${known[@]}"); fi
for target in "${targets[@]}"; do
  [[ " ${known[*]} " == *" $target "* ]] || { echo "fuzz: no fuzz target named $target (the targets: ${known[*]})" >&2; exit 2; }
done

"$fuzz_dir/fuzz_seeds" "$fuzz_dir/seeds"
mkdir -p "$fuzz_dir/findings"
status=0
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  corpus="$fuzz_dir/corpus/$target"
  mkdir -p "$corpus"
  inputs=("$corpus" "$fuzz_dir/seeds/$target")
  [ -d "$test_seeds/$target" ] && inputs+=("$test_seeds/$target")
  log="$fuzz_dir/$target.log"
  if "$fuzz_dir/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$fuzz_dir/findings/$target-" "${inputs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs, nothing found"
  else
    echo "$target: FAILED; the report is in $log, the input under $fuzz_dir/findings" >&2
    grep -E "ERROR|SUMMARY|runtime error" "$log" | head -20 >&2 || true
    status=1
  fi
done
exit $status
