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
# fxhost's messages begin with the name this script's own do.
export FXHOST_NAME=${FXHOST_NAME:-render}

die() { echo "render: $*" >&2; exit 2; }
warn() { echo "render: warning: $*" >&2; }
source "$here/scripts/audio-files.sh"
source "$here/scripts/options.sh"
source "$here/scripts/signals.sh"
source "$here/scripts/beat-rate.sh"

parse_options render "$@"
for option in ${options[@]+"${options[@]}"}; do
  [ "$option" != --out-dir ] || exec "$here/scripts/render-folder.sh" "${options[@]}" -- "${operands[@]}"
done
no_names_past 2
[ ${#operands[@]} = 2 ] || die "usage: ./run render IN OUT [options] [--block N] [--bits N]
       ./run render IN - --format EXT [options]   (OUT on standard output)
       ./run render IN... --out-dir DIR [--format EXT] [--jobs N] [--resume] [--machines LIST [--remote-dir DIR]] [options]
options: [--tempo P] [--speed P] [--semitones N] [--cents N] [--bypass] [--settings FILE] [--preset FILE.clw]
         [--bpm TARGET | --bpm FROM:TO | --length DURATION]"
in=$(plain_name "${operands[0]}") out=${operands[1]}
bits= format=
own_options="--bits --format"  # the output's depth and format, which sox gives it here
plugin_options ${options[@]+"${options[@]}"}
set -- ${options[@]+"${options[@]}"}
# OUT - is standard output, in the format --format names; any other OUT is
# named by its extension, and a name that begins with a dash is a name too.
if [ "$out" = - ]; then
  [ -n "$format" ] || die "OUT - (standard output) needs --format to name its format"
  named="-.$format"
else
  [ -z "$format" ] || die "--format is for OUT - and --out-dir; $out names its format by its extension"
  out=$(plain_name "$out") named=$out
fi
check_input "$in"
# --bpm and --length become the --tempo they ask for, or the render is refused here.
target_tempo "$in" "$@"
set -- ${options[@]+"${options[@]}"}
encoded=
if [ "$out" != - ]; then
  check_output "$out"
  check_not_input "$in" "$out"
  remove_stale_parts "$out"
  encoded=$(part_name "$out" $$)
fi

work=$(work_folder)
coders=()
finish() {
  rm -rf "$work"
  rm -f ${encoded:+"$encoded"}
}
trap 'finish; stop_watchdogs' EXIT
# An interrupt passes to every process of the render (the decoder, fxhost's
# Wine process and the encoder) and ends it with the signal's status once
# they have ended (scripts/signals.sh); the part file goes on EXIT. Killed
# outright, the coders die with it and the watchdog removes the part file.
remove_if_killed "$work" ${encoded:+"$encoded"}

output_encoding "$in" "$named"
[ -z "$bits" ] || set_output_bits "$named" "$bits"
if is_wav "$named"; then wav_output_options "$in" "$named"; else check_encoder "$named"; fi
progress=()
[ ! -t 2 ] || progress=(--input-frames "$(soxi -s "$in" 2>/dev/null || echo 0)")

# The shell opens the pipes' ends: each writer's open waits for its reader,
# so no frame is written before fxhost reads, and one end gone is a broken
# pipe at the other. sox's messages wait in files, to name OUT, not the part.
# Meanwhile the shell's own notices of a coder ended by a signal ("Killed")
# go to a file nobody reads; fxhost writes to standard error, kept as fd 3.
# A coder dies at once with this script, SIGKILL included.
coder() { adopt_killed_at_once "$1"; coders+=("$1"); }
mkfifo "$work/in.raw"
exec 3>&2 2>"$work/shell.log"
"${killed_with_shell[@]}" sox "$in" "${raw[@]}" - >"$work/in.raw" 2>"$work/decode.log" &
coder $!
if is_wav "$named"; then
  # A WAV OUT is fxhost's to write, on its standard output: the part file (a
  # regular file, whose header it completes at the end), or this script's own.
  : >"$work/encode.log"
  if [ "$out" = - ]; then exec 4>&1; else exec 4>"$encoded"; fi
  "${killed_with_shell[@]}" wine "$fxhost" render - - --rate "$rate" ${progress[@]+"${progress[@]}"} "$@" \
    --wav "$out" "${wav_options[@]}" <"$work/in.raw" >&4 2>&3 &
  coder $!
  exec 4>&-
else
  target=("$encoded")
  [ "$out" != - ] || target=(-t "$format" -)
  mkfifo "$work/out.raw"
  # Repeatable (-R) and without dither (-D): a render of the same file with the
  # same options writes the same bytes, reduced in depth by rounding.
  "${killed_with_shell[@]}" sox -R -D "${raw[@]}" -r "$rate" - "${encoding[@]}" "${target[@]}" <"$work/out.raw" \
    2>"$work/encode.log" &
  coder $!
  "${killed_with_shell[@]}" wine "$fxhost" render - - --rate "$rate" ${progress[@]+"${progress[@]}"} "$@" \
    <"$work/in.raw" >"$work/out.raw" 2>&3 &
  coder $!
fi
statuses=()
for pid in "${coders[@]}"; do
  await "$pid"
  statuses+=("$child_status")
done
end_if_signalled
exec 2>&3 3>&-

decoded=${statuses[0]} rendered=${statuses[-1]} encoded_status=0
[ ${#statuses[@]} = 2 ] || encoded_status=${statuses[1]}
if coder_failed "$encoded_status" "$work/encode.log"; then  # fxhost's write then broke off, and the decoder's
  relay "$work/encode.log" "$out" "$encoded"
  grep -q "^sox FAIL" "$work/encode.log" || echo "render: sox stopped writing $out (status $encoded_status)" >&2
  exit 1
fi
if [ "$rendered" -gt 128 ]; then  # a signal that came to fxhost alone (SIGXFSZ past ulimit -f)
  echo "render: stopped writing $out: fxhost ended by SIG$(kill -l "$rendered")" >&2
  exit 1
fi
[ "$rendered" = 0 ] || exit "$rendered"
relay_decode "$work/decode.log" "$in"
if coder_failed "$decoded" "$work/decode.log"; then
  grep -q "^sox FAIL" "$work/decode.log" || echo "render: sox stopped reading $in (status $decoded)" >&2
  exit 1
fi
relay "$work/encode.log" "$out" "$encoded"
[ "$out" != - ] || exit 0
if is_wav "$out" && ! reads_whole "$encoded"; then
  echo "render: $out: the file written does not read back whole; not written" >&2
  exit 1
fi
command_alive || { echo "render: the command that started this render has ended: $out left as it was" >&2; exit 1; }
mv "$encoded" "$out"
echo "wrote $out"
