#!/usr/bin/env bash
# One batch of a folder's render, in one Wine process:
#   scripts/render-batch.sh PLAN RESULTS
# PLAN has a line per file: IN, OUT, then that file's options (render's, and
# --bits), each field separated from the next by a tab. Each file is
# rendered as render-audio.sh renders it alone, byte for byte: a WAV that
# fxhost reads is read natively, any other IN is decoded by sox to the
# host's raw frames first; a WAV OUT is fxhost's to write, any other format
# is encoded by sox from the raw frames, with render-audio.sh's options.
# Every file goes to one `fxhost render-batch`, so that a file costs no Wine
# start. "wrote OUT" on standard output for each file written,
# "render: failed: IN: reason" on standard error for each that failed, and
# "written IN" or "failed IN" appended to RESULTS, made as the batch begins. An interrupt
# stops the batch (scripts/signals.sh), and no part file stays; the folder
# render says which files were stopped. Runs under scripts/with-wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"
export FXHOST_NAME=${FXHOST_NAME:-render}

die() { echo "render: $*" >&2; exit 2; }
warn() { echo "render: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"
source "$here/scripts/signals.sh"

plan=$1 results=$2
: >>"$results"  # begun: what it does not name written or failed was stopped
read_plan "$plan"
declare -A state  # per file: written or failed; a file without one was stopped

work=$(work_folder)
finish() {
  local k
  for ((k = 0; k < count; k++)); do
    [ -z "${encoded[$k]:-}" ] || rm -f "${encoded[$k]}"
  done
  rm -rf "$work"
}
trap 'finish; stop_watchdogs' EXIT
remove_if_killed "$work"
declare -A encoded  # the part files of sox's outputs

failed() {  # failed K REASON
  state[$1]=failed
  echo "failed	${ins[$1]}" >>"$results"
  echo "render: failed: $2" >&2
}

# IN's rate, channels, depth and kind: soxi once for every file of the batch;
# a file it cannot read leaves no line, so then once per file.
soxi_all() {  # soxi_all FLAG: into `values`
  mapfile -t values < <(soxi "$1" "${ins[@]}" 2>/dev/null)
  if [ ${#values[@]} != "$count" ]; then
    values=()
    local in
    for in in "${ins[@]}"; do values+=("$(soxi "$1" "$in" 2>/dev/null || echo -)"); done
  fi
}
soxi_all -t && types=("${values[@]}")
soxi_all -r && rates=("${values[@]}")
soxi_all -c && channels=("${values[@]}")
soxi_all -b && depths=("${values[@]}")
soxi_all -e && kinds=("${values[@]}")

# What fxhost reads itself: a WAV of 16, 24 or 32-bit integers or 32-bit
# float, of one or two channels.
native() {  # native K
  [ "${types[$1]}" = wav ] && [ "${channels[$1]}" -le 2 ] || return 1
  case "${depths[$1]} ${kinds[$1]}" in
    "16 Signed Integer PCM" | "24 Signed Integer PCM" | "32 Signed Integer PCM" | "32 Floating Point PCM") ;;
    *) return 1 ;;
  esac
}

targets_tempo() {  # targets_tempo OPTION...: whether --bpm or --length is among them
  local option
  for option; do [ "$option" != --bpm ] && [ "$option" != --length ] || return 0; done
  return 1
}

# The line of each file for fxhost, with its IN and OUT as fxhost sees them.
list=() rendered_as=() checked_encoders=" "
plan_file() {  # plan_file K
  local k=$1 in=${ins[$1]} out=${outs[$1]} rate=${rates[$1]} bits= options fields source target
  [ -f "$in" ] && [ -r "$in" ] || { failed "$k" "cannot read $in"; return; }
  [ "$rate" != - ] || { failed "$k" "$in is not an audio file sox can read"; return; }
  if [ "$rate" -lt 8000 ] || [ "$rate" -gt 192000 ]; then
    failed "$k" "$in has a sample rate of $rate Hz; the host tool takes 8000 to 192000 Hz"
    return
  fi
  [ "${channels[$k]}" -le 2 ] || echo "$in has ${channels[$k]} channels: mixed down to stereo, the host's format" >&2
  IFS=$'\t' read -r -a fields <<<"${lines[$k]}"
  fields=("${fields[@]:2}")
  if targets_tempo "${fields[@]}"; then
    # This file's own tempo for --bpm or --length, said as render says it.
    if ! run "$here/scripts/target-tempo.sh" "$in" "${fields[@]}" >"$work/$k.options" 2>"$work/$k.tempo"; then
      failed "$k" "$(grep -v '^$' "$work/$k.tempo" | tail -n 1 | sed 's/^render: //')"
      return
    fi
    cat "$work/$k.tempo" >&2
    mapfile -d '' -t fields <"$work/$k.options"
  fi
  own_options=--bits
  plugin_options "${fields[@]}"
  output_encoding "$in" "$out" "${channels[$k]}" "${depths[$k]}" "${kinds[$k]}"
  [ -z "$bits" ] || set_output_bits "$out" "$bits"
  source=$in
  if ! native "$k"; then
    source="$work/$k.raw"
    options+=(--rate "$rate")
    if ! sox "$in" "${raw[@]}" "$source" 2>"$work/$k.decode"; then
      failed "$k" "$in: $(sed -n 's/^sox FAIL [a-z]*: //p' "$work/$k.decode" | tail -n 1)"
      return
    fi
    relay_decode "$work/$k.decode" "$in"
  fi
  if is_wav "$out"; then
    wav_output_options "$in" "$out"
    options+=("${wav_options[@]}")
    target=$out
  else
    # sox's writer for this format, rate and encoding, checked once a batch.
    local key="${out##*.}:$rate:${encoding[*]}"
    if [[ "$checked_encoders" != *" $key "* ]]; then
      (check_encoder "$out") || { failed "$k" "$out: sox cannot write it"; return; }
      checked_encoders+="$key "
    fi
    target="$work/$k.out.raw"
    encodings[$k]="${encoding[*]}"
  fi
  rendered_as[$k]="$source	$target"
  printf -v line '%s\t' "$source" "$target" "${options[@]}"
  list+=("${line%$'\t'}")
}
declare -A encodings

for ((k = 0; k < count; k++)); do plan_file "$k"; done
[ ${#list[@]} -gt 0 ] || exit 0
printf '%s\n' "${list[@]}" >"$work/list"

# The batch; its lines name the work folder's files, which its messages are
# given back the names the user gave.
# fxhost is killed at once on a signal, as render-audio.sh's coders are: its
# temporaries are deleted on close, and the part files of sox's are ours.
status=0
run --at-once wine "$fxhost" render-batch "$work/list" >"$work/batch.out" 2>"$work/batch.err" </dev/null || status=$?
[ "$status" -le 2 ] || exit "$status"
declare -A wrote
while IFS= read -r line; do wrote[${line#wrote }]=1; done <"$work/batch.out"
for ((k = 0; k < count; k++)); do
  [ -z "${state[$k]:-}" ] || continue
  source=${rendered_as[$k]%%	*} target=${rendered_as[$k]#*	}
  if [ -z "${wrote[$target]:-}" ]; then
    why=$(grep -F "$source: " "$work/batch.err" | tail -n 1)
    failed "$k" "${ins[$k]}: ${why#"$source: "}"
    continue
  fi
  if [ -n "${encodings[$k]:-}" ]; then
    # Repeatable (-R) and without dither (-D), from a pipe as render-audio.sh
    # encodes, so that the bytes are a single render's.
    encoded[$k]=$(part_name "${outs[$k]}" $$)
    read -r -a encoding <<<"${encodings[$k]}"
    if ! cat "$target" | sox -R -D "${raw[@]}" -r "${rates[$k]}" - "${encoding[@]}" "${encoded[$k]}" \
      2>"$work/$k.encode"; then
      relay "$work/$k.encode" "${outs[$k]}" "${encoded[$k]}"
      failed "$k" "sox stopped writing ${outs[$k]}"
      continue
    fi
    relay "$work/$k.encode" "${outs[$k]}" "${encoded[$k]}"
    command_alive || { failed "$k" "the command that started this render has ended: ${outs[$k]} left as it was"; continue; }
    mv "${encoded[$k]}" "${outs[$k]}"
    encoded[$k]=
    rm -f "$target"
  fi
  state[$k]=written
  echo "written	${ins[$k]}" >>"$results"
  echo "wrote ${outs[$k]}"
done
# fxhost's warnings ("IN: warning: ..."), as render's, naming the file as the user did.
[ -s "$work/batch.err" ] || exit 0
for ((k = 0; k < count; k++)); do
  source=${rendered_as[$k]%%	*}
  [ -n "$source" ] || continue
  grep -F "$source: warning: " "$work/batch.err" | while IFS= read -r line; do
    line=${line#"$source: warning: "}
    warn "${line//"$source"/${ins[$k]}}"
  done || true
done
