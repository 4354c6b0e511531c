#!/usr/bin/env bash
# Renders an audio file of any format sox reads through the plug-in:
#   scripts/render-audio.sh IN OUT [render options] [--bits N]
#   scripts/render-audio.sh IN... --out-dir DIR [--format EXT] [render options]
# sox decodes IN to the host's format (stereo 32-bit frames at the file's own
# rate) and encodes the result in the format OUT's name asks for, both while
# the one Wine process renders, through pipes on fxhost's standard input and
# output; OUT appears under its name only when it is complete. Ctrl+C,
# SIGTERM or SIGHUP stop every coder and remove the part file. Runs under
# scripts/with-wine, with or without a display; checks everything it can
# (OUT's format too) before anything runs, and fxhost checks the options
# before it reads. On a terminal fxhost shows its
# progress, given IN's length. The second form is render-folder.sh's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

for arg in "$@"; do
  [ "$arg" != --out-dir ] || exec "$here/scripts/render-folder.sh" "$@"
done

die() { echo "render: $*" >&2; exit 2; }
warn() { echo "render: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"

[ $# -ge 2 ] || die "usage: ./run render IN OUT [options] [--block N] [--bits N]
       ./run render IN... --out-dir DIR [--format EXT] [--jobs N] [options]
options: [--tempo P] [--speed P] [--semitones N] [--cents N] [--bypass] [--settings FILE] [--preset FILE.clw]"
in=$1 out=$2
shift 2
bits=
own_options=--bits  # the output's depth, which sox gives it here
plugin_options "$@"
set -- ${options[@]+"${options[@]}"}
check_input "$in"
check_output "$out"
check_not_input "$in" "$out"

work=$(mktemp -d)
coders=()
remove_stale_parts "$out"
encoded=$(part_name "$out" $$)
finish() {
  rm -rf "$work"
  rm -f "$encoded"
}
trap finish EXIT
# An interrupt stops every process of the render (the decoder, fxhost's Wine
# process and the encoder), reaps them, removes the part file, and ends this
# script with the signal's status (128 + its number).
interrupted() {
  local pid
  trap - "$1"
  for pid in ${coders[@]+"${coders[@]}"}; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in ${coders[@]+"${coders[@]}"}; do wait "$pid" 2>/dev/null || true; done
  finish
  trap - EXIT
  exit $((128 + $(kill -l "$1")))
}
for signal in INT TERM HUP; do trap "interrupted $signal" "$signal"; done

output_encoding "$in" "$out"
[ -z "$bits" ] || set_output_bits "$out" "$bits"
if is_wav "$out"; then wav_output_options "$in" "$out"; else check_encoder "$out"; fi
progress=()
[ ! -t 2 ] || progress=(--input-frames "$(soxi -s "$in" 2>/dev/null || echo 0)")

# The shell opens the pipes' ends: each writer's open waits for its reader,
# so no frame is written before fxhost reads, and one end gone is a broken
# pipe at the other. sox's messages wait in files, to name OUT, not the part.
# Meanwhile the shell's own notices of a coder ended by a signal ("Killed")
# go to a file nobody reads; fxhost writes to standard error, kept as fd 3.
# A WAV OUT is fxhost's to write, on its standard output opened on the
# part file: a regular file, whose header it completes at the end.
mkfifo "$work/in.raw"
is_wav "$out" || mkfifo "$work/out.raw"
exec 3>&2 2>"$work/shell.log"
sox "$in" "${raw[@]}" - >"$work/in.raw" 2>"$work/decode.log" &
coders+=($!)
if is_wav "$out"; then
  : >"$work/encode.log"
  wine "$fxhost" render - - --rate "$rate" ${progress[@]+"${progress[@]}"} "$@" --wav "$out" "${wav_options[@]}" \
    <"$work/in.raw" >"$encoded" 2>&3 &
  coders+=($!)
else
  # Repeatable (-R) and without dither (-D): a render of the same file with the
  # same options writes the same bytes, reduced in depth by rounding.
  sox -R -D "${raw[@]}" -r "$rate" - "${encoding[@]}" "$encoded" <"$work/out.raw" 2>"$work/encode.log" &
  coders+=($!)
  wine "$fxhost" render - - --rate "$rate" ${progress[@]+"${progress[@]}"} "$@" <"$work/in.raw" >"$work/out.raw" 2>&3 &
  coders+=($!)
fi
statuses=()
for pid in "${coders[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+=("$status")
done
coders=()
exec 2>&3 3>&-

# sox's lines, naming the file each is about: warnings as warnings, a
# failure as the render's reason.
relay() {  # relay LOG FILE
  local line
  while IFS= read -r line; do
    line=${line//"$encoded"/$out}
    case "$line" in
      *"can't encode to"*) ;;  # said before the render
      "sox FAIL "*"No space left on device"*) echo "render: $2: no space left on device" >&2 ;;
      "sox WARN "*) warn "$2: ${line#sox WARN *: }" ;;
      "sox FAIL "*) echo "render: $2: ${line#sox FAIL *: }" >&2 ;;
      *) echo "$line" >&2 ;;
    esac
  done <"$1"
}
decoded=${statuses[0]} rendered=${statuses[-1]} encoded_status=0
[ ${#statuses[@]} = 2 ] || encoded_status=${statuses[1]}
if coder_failed "$encoded_status" "$work/encode.log"; then  # fxhost's write then broke off, and the decoder's
  relay "$work/encode.log" "$out"
  grep -q "^sox FAIL" "$work/encode.log" || echo "render: sox stopped writing $out (status $encoded_status)" >&2
  exit 1
fi
if [ "$rendered" -gt 128 ]; then  # a signal that came to fxhost alone (SIGXFSZ past ulimit -f)
  echo "render: stopped writing $out: fxhost ended by SIG$(kill -l "$rendered")" >&2
  exit 1
fi
[ "$rendered" = 0 ] || exit "$rendered"
relay "$work/decode.log" "$in"
if coder_failed "$decoded" "$work/decode.log"; then
  grep -q "^sox FAIL" "$work/decode.log" || echo "render: sox stopped reading $in (status $decoded)" >&2
  exit 1
fi
relay "$work/encode.log" "$out"
if is_wav "$out" && ! reads_whole "$encoded"; then
  echo "render: $out: the file written does not read back whole; not written" >&2
  exit 1
fi
mv "$encoded" "$out"
echo "wrote $out"
