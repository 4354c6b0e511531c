#!/usr/bin/env bash
# Renders an audio file of any format sox reads through the plug-in:
#   scripts/render-audio.sh IN OUT [render options] [--bits N]
#   scripts/render-audio.sh IN... --out-dir DIR [--format EXT] [render options]
# sox decodes IN to the host's format (stereo 32-bit frames at the file's own
# rate) and encodes the result in the format OUT's name asks for, both while
# the one Wine process renders, through named pipes; OUT appears under its
# name only when it is complete. Runs under scripts/with-wine, with or
# without a display; checks everything it can before anything runs, and
# fxhost checks the options before it reads. On a terminal fxhost shows its
# progress, given IN's length. The second form is render-folder.sh's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

for arg in "$@"; do
  [ "$arg" != --out-dir ] || exec "$here/scripts/render-folder.sh" "$@"
done

die() { echo "render: $*" >&2; exit 2; }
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
[ -d "$(dirname "$(realpath -m "$out")")" ] || die "no folder for $out"
name=$(basename "$out")
[ "${name%.*}" != "$name" ] || die "$out has no extension to name its format"

output_encoding "$in" "$out"
[ -z "$bits" ] || set_output_bits "$out" "$bits"
progress=()
[ ! -t 1 ] || progress=(--input-frames "$(soxi -s "$in" 2>/dev/null || echo 0)")

work=$(mktemp -d)
coders=()
# Beside OUT, so that the rename at the end is one step on one file system.
encoded="$(dirname "$out")/.${name%.*}.$$.part.${name##*.}"
# A coder still waiting for fxhost to open its pipe is ended here: with
# SIGKILL, since sox takes SIGTERM as a request and goes on waiting.
finish() {
  local pid
  for pid in ${coders[@]+"${coders[@]}"}; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  rm -f "$encoded"
}
trap finish EXIT
mkfifo "$work/in.raw" "$work/out.raw"
sox "$in" "${raw[@]}" "$work/in.raw" &
coders+=($!)
# Repeatable (-R) and without dither (-D): a render of the same file with the
# same options writes the same bytes, reduced in depth by rounding.
sox -R -D "${raw[@]}" -r "$rate" "$work/out.raw" "${encoding[@]}" "$encoded" &
coders+=($!)
status=0
wine "$fxhost" render "$(winpath "$work/in.raw")" "$(winpath "$work/out.raw")" --rate "$rate" \
  ${progress[@]+"${progress[@]}"} "$@" || status=$?
[ $status = 0 ] || exit $status
for pid in "${coders[@]}"; do wait "$pid" || die "sox failed on $in or $out"; done
coders=()
mv "$encoded" "$out"
echo "wrote $out"
