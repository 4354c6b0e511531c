#!/usr/bin/env bash
# Renders several audio files through the plug-in into one folder:
#   scripts/render-folder.sh IN... --out-dir DIR [--format EXT] [--jobs N] [render options]
# An IN that is a folder stands for every file in it whose extension names a
# format sox reads. Each file becomes DIR/NAME.EXT (its own format unless
# --format names another), rendered by render-audio.sh with the same
# options, as many at once as the machine has cores (or N). Outputs that
# would replace an input, or that two inputs would share, are refused before
# anything runs. A file that fails is named with the reason and the others go
# on; the status is 1 when any failed. On a terminal one line counts the
# files done, failed and left. Ctrl+C, SIGTERM or SIGHUP stop every job and
# remove their part files; the outputs already whole stay. Runs under
# scripts/with-wine, whose prefix the jobs share, each on a copy of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

die() { echo "render: $*" >&2; exit 2; }
warn() { echo "render: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"
source "$here/scripts/signals.sh"
source "$here/scripts/beat-rate.sh"

usage="usage: ./run render IN... --out-dir DIR [--format wav|flac|ogg|mp3...] [--jobs N] [render options]"
source "$here/scripts/options.sh"
parse_options render "$@"
inputs=(${operands[@]+"${operands[@]}"}) passed=()
out_dir= format= jobs=$(nproc)
set -- ${options[@]+"${options[@]}"}
while [ $# -gt 0 ]; do
  case "$1" in
    --out-dir) out_dir=$2; shift ;;
    --format) format=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --bypass | --times) passed+=("$1") ;;
    *) passed+=("$1" "$2"); shift ;;
  esac
  shift
done
[ ${#inputs[@]} -gt 0 ] && [ -n "$out_dir" ] || die "$usage"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "--jobs takes a count from 1 (got '$jobs')"

# The extensions of the formats sox reads and writes, as its help lists them.
sox_formats=" $(sox -h | sed -n 's/^AUDIO FILE FORMATS: //p') "
[ -z "$format" ] || [[ "$sox_formats" == *" ${format,,} "* ]] || die "sox writes no format named $format"

# Every file to render: the files named, and the audio files of the folders named.
files=()
for in in "${inputs[@]}"; do
  if [ -d "$in" ]; then
    found=0
    for f in "$in"/*; do
      [ -f "$f" ] && [[ "$f" == *.* ]] && [[ "$sox_formats" == *" $(tr A-Z a-z <<<"${f##*.}") "* ]] || continue
      files+=("$f")
      found=1
    done
    [ $found = 1 ] || die "$in holds no file of a format sox reads"
  else
    [ -e "$in" ] || die "no such file: $in"
    files+=("$in")
  fi
done

# Where each goes; refused, naming both, when it would replace an input (by
# its name, or as a link to it: the same device and inode) or another input
# goes there too.
declare -A input_of output_of input_at
for f in "${files[@]}"; do
  input_of[$(realpath -m "$f")]=$f
  [ ! -f "$f" ] || input_at[$(file_id "$f")]=$f
done
outputs=()
for f in "${files[@]}"; do
  name=$(basename "$f")
  [[ "$name" == *.* ]] || die "$f has no extension to name its format; give --format"
  o="$out_dir/${name%.*}.${format:-${name##*.}}"
  key=$(realpath -m "$o")
  [ -z "${input_of[$key]:-}" ] || die "$o would replace the input ${input_of[$key]}"
  if [ -f "$o" ]; then
    linked=${input_at[$(file_id "$o")]:-}
    [ -z "$linked" ] || die "$o would replace the input $linked"
  fi
  [ -z "${output_of[$key]:-}" ] || die "${output_of[$key]} and $f would both be written to $o"
  output_of[$key]=$f
  outputs+=("$o")
done

# The options are checked once, before any job starts, as each job would,
# --bits against every output's format too.
bits=
own_options=--bits
plugin_options ${passed[@]+"${passed[@]}"}
if [ -n "$bits" ]; then
  for o in "${outputs[@]}"; do (encoding=() && set_output_bits "$o" "$bits") || exit 2; done
fi
# --bpm and --length are checked here; each job turns them into its own file's tempo.
check_target_options ${options[@]+"${options[@]}"}
run wine "$fxhost" render --check ${options[@]+"${options[@]}"} >/dev/null || exit 2
[ ! -e "$out_dir" ] || [ -d "$out_dir" ] || die "--out-dir $out_dir is a file, not a folder"
mkdir -p "$out_dir" 2>/dev/null || die "cannot make the folder $out_dir"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
count=${#files[@]} rendered=0 failed=0
[ "$jobs" -le "$count" ] || jobs=$count
terminal=0
[ ! -t 1 ] || terminal=1
counts() {  # the line of counts, redrawn in place on a terminal
  [ $terminal = 1 ] || return 0
  printf '\r%-60s' "rendering: $rendered done, $failed failed, $((count - rendered - failed)) left"
}
say() {  # a line of its own above the counts
  [ $terminal = 0 ] || printf '\r%-60s\r' ""
  echo "$@"
}
# Each job runs in a slot, 1 to `jobs`, with a Wine prefix of its own (see
# with-wine --job); a finished job's slot goes to the next file.
declare -A job_of slot_of
free_slots=()
for ((s = jobs; s >= 1; s--)); do free_slots+=("$s"); done
running=0
# A job is a process group of its own (setsid), so that an interrupt reaches
# all of it: its wrapper, its render, their coders and Wine process.
start_job() {
  local k=$1 slot=${free_slots[-1]}
  unset 'free_slots[-1]'
  setsid "${dies_with_shell[@]}" "$here/scripts/with-wine" --job "$slot" "$here/scripts/render-audio.sh" \
    ${passed[@]+"${passed[@]}"} -- "${files[$k]}" "${outputs[$k]}" >"$logs/$k.out" 2>"$logs/$k.err" </dev/null &
  job_of[$!]=$k
  slot_of[$!]=$slot
  running=$((running + 1))
}
finish_job() {
  local pid status=0 k
  wait -n -p pid || status=$?
  k=${job_of[$pid]}
  free_slots+=("${slot_of[$pid]}")
  unset "job_of[$pid]" "slot_of[$pid]"
  running=$((running - 1))
  if [ $status = 0 ]; then
    rendered=$((rendered + 1))
    say "wrote ${outputs[$k]}"
    grep -e '^render: warning: ' -e ': tempo [0-9.]* %' "$logs/$k.err" >&2 || true
  else
    failed=$((failed + 1))
    local why
    why=$(grep -v '^$' "$logs/$k.err" | tail -n 1 | sed 's/^render: //')
    [[ "$why" == *"${files[$k]}"* ]] || why="${files[$k]}: $why"
    say "render: failed: $why" >&2
  fi
  counts
}

# An interrupt: every job's group gets SIGTERM, and each job removes its part
# file; one still there after 1.5 s is killed with its group, and its part
# file removed here. Then what finished and what was stopped is said, and
# this script ends with the signal's status. Nothing of it runs after that.
# The shell's own notices of a job it killed go nowhere.
mkfifo "$logs/never"
interrupted() {
  local signal=$1 pid k killer status stopped=0
  trap "" INT TERM HUP  # the same signal again, passed on by the layer above, changes nothing
  exec 3>&2 2>/dev/null
  [ $terminal = 0 ] || printf '\r%-60s\r' ""
  for pid in "${!job_of[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  (
    exec 9<>"$logs/never"
    read -r -t 1.5 -u 9 || true
    for pid in "${!job_of[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
  ) &
  killer=$!
  for pid in "${!job_of[@]}"; do
    k=${job_of[$pid]} status=0
    wait "$pid" 2>/dev/null || status=$?
    if [ $status = 0 ]; then
      rendered=$((rendered + 1))
      echo "wrote ${outputs[$k]}"
    else
      # The job's processes are gone: its part file is one whose writer no
      # longer runs. Another render's part beside it is never matched.
      remove_stale_parts "${outputs[$k]}"
      stopped=$((stopped + 1))
      echo "render: stopped: ${files[$k]}" >&3
    fi
  done
  kill -KILL "$killer" 2>/dev/null || true
  wait "$killer" 2>/dev/null || true
  echo "render: stopped by SIG$signal: $rendered of $count files written into $out_dir, $stopped stopped," \
    "$((count - rendered - failed - stopped)) not started" >&3
  rm -rf "$logs"
  trap - EXIT
  exit $((128 + $(kill -l "$signal")))
}
for signal in INT TERM HUP; do trap "interrupted $signal" "$signal"; done

begun=$(date +%s.%N)
counts
for ((k = 0; k < count; k++)); do
  [ $running -lt "$jobs" ] || finish_job
  start_job "$k"
done
while [ $running -gt 0 ]; do finish_job; done
[ $terminal = 0 ] || printf '\r%-60s\r' ""
seconds=$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "rendered $rendered of $count files into $out_dir in $seconds s, $jobs at a time"
[ $failed = 0 ]
