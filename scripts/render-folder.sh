#!/usr/bin/env bash
# Renders several audio files through the plug-in into one folder:
#   scripts/render-folder.sh IN... --out-dir DIR [--format EXT] [--jobs N] [--resume]
#                            [--machines LIST [--remote-dir DIR]] [render options]
# An IN that is a folder stands for every file in it whose extension names a
# format sox reads. Each file becomes DIR/NAME.EXT (its own format unless
# --format names another), byte for byte what render-audio.sh writes with
# the same options. Outputs that would replace an input, or that two inputs
# would share, are refused before anything runs. GNU parallel runs the
# files in batches, as many at once as the machine has cores (or N), each
# batch one Wine process (scripts/render-batch.sh). A file that fails is
# named with the reason and the others go on; the status is 1 when any
# failed. On a terminal parallel's bar shows the batches done and the time
# left. Ctrl+C, SIGTERM or SIGHUP stop every job and remove their part
# files; the outputs already whole stay, and --resume renders the rest (the
# options must be those recorded in DIR/.render-options). --machines spreads
# the batches over other machines too, through ssh (scripts/machines.sh,
# machine-batch.sh); a machine that fails has its batches rendered here. Runs under
# scripts/with-wine, whose prefix the jobs share, each on a copy of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

die() { echo "render: $*" >&2; exit 2; }
warn() { echo "render: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"
source "$here/scripts/signals.sh"
source "$here/scripts/beat-rate.sh"

usage="usage: ./run render IN... --out-dir DIR [--format wav|flac|ogg|mp3...] [--jobs N] [--resume]
                  [--machines LIST [--remote-dir DIR]] [render options]"
source "$here/scripts/options.sh"
parse_options render "$@"
inputs=(${operands[@]+"${operands[@]}"}) passed=()
out_dir= format= jobs=$(nproc) resume=0 machines= remote_dir=
set -- ${options[@]+"${options[@]}"}
while [ $# -gt 0 ]; do
  case "$1" in
    --out-dir) out_dir=$2; shift ;;
    --format) format=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --resume) resume=1 ;;
    --machines) machines=$2; shift ;;
    --remote-dir) remote_dir=$2; shift ;;
    --bypass) passed+=("$1") ;;
    --times) ;;  # a batch's times are the batch's, not a file's
    *) passed+=("$1" "$2"); shift ;;
  esac
  shift
done
[ ${#inputs[@]} -gt 0 ] && [ -n "$out_dir" ] || die "$usage"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || die "--jobs takes a count from 1 (got '$jobs')"
[ -z "$remote_dir" ] || [ -n "$machines" ] || die "--remote-dir names the project's folder on the --machines: give them"
remote_dir=${remote_dir:-$here}

# The extensions of the formats sox reads and writes, as its help lists them.
sox_formats=" $(sox -h | sed -n 's/^AUDIO FILE FORMATS: //p') "
[ -z "$format" ] || [[ "$sox_formats" == *" ${format,,} "* ]] || die "sox writes no format named $format"

# Every file to render: the files named, and the audio files of the folders named.
files=()
for in in "${inputs[@]}"; do
  if [ -d "$in" ]; then
    found=0
    for f in "$in"/*; do
      ext=${f##*.}
      [ -f "$f" ] && [[ "$f" == *.* ]] && [[ "$sox_formats" == *" ${ext,,} "* ]] || continue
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
# goes there too. The full names and identities come from one realpath and
# one stat for all the files: a process per file would cost seconds at a
# thousand.
ids_of() { [ $# = 0 ] || stat -L --printf '%d:%i\0' -- "$@"; }
declare -A input_of output_of input_at
mapfile -d '' -t keys < <(realpath -z -m -- "${files[@]}")
for ((k = 0; k < ${#files[@]}; k++)); do input_of[${keys[$k]}]=${files[$k]}; done
regular=()
for f in "${files[@]}"; do [ ! -f "$f" ] || regular+=("$f"); done
mapfile -d '' -t ids < <(ids_of ${regular[@]+"${regular[@]}"})
for ((k = 0; k < ${#regular[@]}; k++)); do input_at[${ids[$k]}]=${regular[$k]}; done
outputs=()
for f in "${files[@]}"; do
  name=${f##*/}
  [[ "$name" == *.* ]] || die "$f has no extension to name its format; give --format"
  outputs+=("$out_dir/${name%.*}.${format:-${name##*.}}")
done
mapfile -d '' -t keys < <(realpath -z -m -- "${outputs[@]}")
existing=()
for ((k = 0; k < ${#files[@]}; k++)); do
  o=${outputs[$k]} key=${keys[$k]} f=${files[$k]}
  [ -z "${input_of[$key]:-}" ] || die "$o would replace the input ${input_of[$key]}"
  [ -z "${output_of[$key]:-}" ] || die "${output_of[$key]} and $f would both be written to $o"
  output_of[$key]=$f
  [ ! -f "$o" ] || existing+=("$o")
done
mapfile -d '' -t ids < <(ids_of ${existing[@]+"${existing[@]}"})
for ((k = 0; k < ${#existing[@]}; k++)); do
  linked=${input_at[${ids[$k]}]:-}
  [ -z "$linked" ] || die "${existing[$k]} would replace the input $linked"
done

# The options are checked once, before any job starts, as each job would,
# --bits against every output's format too.
bits=
own_options=--bits
plugin_options ${passed[@]+"${passed[@]}"}
if [ -n "$bits" ]; then
  for o in "${outputs[@]}"; do (encoding=() && set_output_bits "$o" "$bits") || exit 2; done
fi
# The batches' lists and results, read after a signal too: removed at the
# end, not by a watchdog (which a signal to the group would reach first).
logs=$(work_folder)
trap 'rm -rf "$logs"' EXIT
# --bpm and --length are checked here; each batch turns them into its own file's tempo.
check_target_options ${options[@]+"${options[@]}"}
run wine "$fxhost" render --check ${options[@]+"${options[@]}"} >/dev/null || exit 2
# Every machine reached and checked before the first batch; a job slot each
# of the batches it renders at once.
if [ -n "$machines" ]; then
  source "$here/scripts/machines.sh"
  mkdir "$logs/machines"
  printf '%s' "$remote_dir" >"$logs/machines/remote-dir"
  start_machines "$machines" "$logs/machines"
  jobs=$(wc -l <"$logs/machines/slots")
  [ "$jobs" -gt 0 ] || die "--machines names no job slot (got '$machines')"
fi
[ ! -e "$out_dir" ] || [ -d "$out_dir" ] || die "--out-dir $out_dir is a file, not a folder"
mkdir -p "$out_dir" 2>/dev/null || die "cannot make the folder $out_dir"

# The record of the options that decide the outputs' bytes, in DIR: the
# options as given (a settings or preset file with its checksum, which a
# change of its content changes) and the format, one per line.
record="$out_dir/.render-options"
record_lines() {
  local k
  [ -z "$format" ] || echo "--format $format"
  set -- ${passed[@]+"${passed[@]}"}
  while [ $# -gt 0 ]; do
    case "$1" in
      --bypass) echo "$1"; shift ;;
      --settings | --preset) echo "$1 $2 $(cksum <"$2" | cut -d ' ' -f 1)"; shift 2 ;;
      *) echo "$1 $2"; shift 2 ;;
    esac
  done | sort
}
# --resume goes on a render made with these options, or is refused naming
# the first option that differs (status 2, nothing written).
check_record() {
  [ -f "$record" ] || die "--resume: $out_dir holds no record of a render's options; render it without --resume"
  local now name before after
  now=$(record_lines)
  for name in $( (cut -d ' ' -f 1 "$record"; cut -d ' ' -f 1 <<<"$now") | grep . | sort -u); do
    before=$(grep "^$name\( \|$\)" "$record" | cut -d ' ' -f 2- || true)
    after=$(grep "^$name\( \|$\)" <<<"$now" | cut -d ' ' -f 2- || true)
    [ "$before" = "$after" ] ||
      die "--resume: $name differs from the render that made $out_dir (${before:-not given} then, ${after:-not given} now)"
  done
}
if [ $resume = 1 ]; then check_record; else record_lines >"$record"; fi

count=${#files[@]}
# With --resume, only the outputs not yet whole: an output appears under its
# name only once whole, so one that exists is left as it is.
todo=()
for ((k = 0; k < count; k++)); do
  [ $resume = 1 ] && [ -e "${outputs[$k]}" ] || todo+=("$k")
done
skipped=$((count - ${#todo[@]}))
[ $skipped = 0 ] || echo "render: --resume: $skipped of $count files already whole in $out_dir"

# The files in batches, one Wine process each: one a worker, since a
# batch's Wine start and scripts cost about 0.25 s and a 5-s clip inside it
# 10 ms (a thousand clips in four batches a worker took a third longer);
# four a worker on a terminal, where parallel's bar counts batches done.
# Largest first, dealt over the batches there and back (1..B, B..1, ...),
# so that the batches hold about as many bytes each and the workers end
# near together; each batch's files one after the other.
mkdir "$logs/batches" "$logs/results"
[ -n "$machines" ] || [ "$jobs" -le "${#todo[@]}" ] || jobs=${#todo[@]}
batches=0
if [ ${#todo[@]} -gt 0 ]; then
  batches=$jobs
  [ ! -t 2 ] || batches=$((4 * jobs))
  [ "$batches" -le ${#todo[@]} ] || batches=${#todo[@]}
  names=()
  for k in "${todo[@]}"; do names+=("${files[$k]}"); done
  mapfile -t sizes < <(stat -L --printf '%s\n' -- "${names[@]}")
  mapfile -t order < <(for ((n = 0; n < ${#todo[@]}; n++)); do echo "${sizes[$n]:-0} ${todo[$n]}"; done |
    sort -s -k1,1nr | cut -d ' ' -f 2)
  for ((n = 0; n < ${#order[@]}; n++)); do
    b=$((n % batches))
    [ $((n / batches % 2)) = 0 ] || b=$((batches - 1 - b))
    k=${order[$n]}
    {
      printf '%s\t%s' "${files[$k]}" "${outputs[$k]}"
      [ ${#passed[@]} = 0 ] || printf '\t%s' "${passed[@]}"
      printf '\n'
    } >>"$logs/batches/$b"
  done
fi

# GNU parallel runs the batches, a worker per slot ({%}) with a Wine prefix
# of its own (with-wine --job). On INT or TERM it sends its jobs the
# --termseq: TERM, then half a second to remove their part files before KILL
# (it waits that long, the ended jobs still unreaped: the bound of our
# answer to a signal); a part file of a job killed is removed here. It
# stops starting jobs on HUP but waits for the running ones, so HUP is
# passed to it as TERM; this script still ends by HUP. The jobs write to our
# own outputs (--ungroup): a job's lines held by parallel would be lost, and
# its write stall, once parallel is told to stop.
progress=()
[ ! -t 2 ] || progress=(--bar)
begun=$(date +%s.%N)
trap 'on_signal TERM; signal_caught=HUP' HUP
worker=("$here/scripts/with-wine" --job '{%}' "$here/scripts/render-batch.sh")
[ -z "$machines" ] || worker=("$here/scripts/machine-batch.sh" "$logs/machines" '{%}')
if [ $batches -gt 0 ]; then
  child parallel --will-cite --quote --jobs "$jobs" --termseq TERM,500,KILL,25 --ungroup \
    ${progress[@]+"${progress[@]}"} "${worker[@]}" '{}' \
    "$logs/results/{#}" ::: $(seq -f "$logs/batches/%g" 0 $((batches - 1))) </dev/null
  await "$child_pid"
fi
[ -z "$machines" ] || stop_machines
said() { cat "$logs/results/"* 2>/dev/null | grep -c "^$1	" || true; }
rendered=$(said written) failed=$(said failed) stopped=0
if [ -n "$signal_caught" ]; then
  # A batch begun (its results made) stopped every file it names neither
  # written nor failed: said here, since a worker killed says nothing.
  for ((b = 0; b < batches; b++)); do
    [ -f "$logs/results/$((b + 1))" ] || continue
    while IFS=$'\t' read -r in _; do
      grep -qxF -e "written	$in" -e "failed	$in" "$logs/results/$((b + 1))" && continue
      echo "render: stopped: $in" >&2
      stopped=$((stopped + 1))
    done <"$logs/batches/$b"
  done
  for k in "${todo[@]}"; do remove_stale_parts "${outputs[$k]}"; done
  echo "render: stopped by SIG$signal_caught: $((skipped + rendered)) of $count files written into $out_dir," \
    "$stopped stopped, $((count - skipped - rendered - failed - stopped)) not started" >&2
  end_if_signalled
fi
seconds=$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "rendered $rendered of ${#todo[@]} files into $out_dir in $seconds s, $jobs at a time"
[ $failed = 0 ] && [ "$rendered" = ${#todo[@]} ]
