#!/usr/bin/env bash
# Renders an audio file of any format sox reads through the plug-in:
#   scripts/render-audio.sh IN OUT [render options]
# sox decodes IN to the host's format (stereo 32-bit frames at the file's own
# rate) and encodes the result in the format OUT's name asks for, both while
# the one Wine process renders, through named pipes. Runs under
# scripts/with-wine, with or without a display; checks everything it can
# before anything runs, and fxhost checks the options before it reads.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"

die() { echo "render: $*" >&2; exit 2; }
winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }

[ $# -ge 2 ] || die "usage: ./run render IN OUT [--tempo P] [--speed P] [--semitones N] [--cents N] [--bypass] [--settings FILE] [--preset FILE.clw] [--block N]"
in=$1 out=$2
shift 2
# The options as fxhost takes them: a settings or preset file's path in Wine's form.
options=()
while [ $# -gt 0 ]; do
  [ "$1" != --rate ] || die "the sample rate is the input file's own; --rate is not an option here"
  if { [ "$1" = --settings ] || [ "$1" = --preset ]; } && [ $# -ge 2 ]; then
    [ -f "$2" ] && [ -r "$2" ] || die "cannot read the ${1#--} file $2"
    options+=("$1" "$(winpath "$2")")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
set -- ${options[@]+"${options[@]}"}
[ -e "$in" ] || die "no such file: $in"
[ -f "$in" ] && [ -r "$in" ] || die "cannot read $in"
rate=$(soxi -r "$in" 2>/dev/null) || die "$in is not an audio file sox can read"
if [ "$rate" -lt 8000 ] || [ "$rate" -gt 192000 ]; then
  die "$in has a sample rate of $rate Hz; the plug-in takes 8000 to 192000 Hz"
fi
[ -d "$(dirname "$(realpath -m "$out")")" ] || die "no folder for $out"
name=$(basename "$out")
[ "${name%.*}" != "$name" ] || die "$out has no extension to name its format"

channels=$(soxi -c "$in")
[ "$channels" -le 2 ] || channels=2
encoding=(-c "$channels")
bits=$(soxi -b "$in" 2>/dev/null || echo 0)
case "${out,,}" in
  *.wav | *.flac | *.aif | *.aiff) encoding+=(-b "$([ "$bits" -gt 0 ] && echo "$bits" || echo 16)") ;;
esac

work=$(mktemp -d)
coders=()
# A coder still waiting for fxhost to open its pipe is ended here: with
# SIGKILL, since sox takes SIGTERM as a request and goes on waiting.
finish() {
  local pid
  for pid in ${coders[@]+"${coders[@]}"}; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
raw=(-t raw -e signed-integer -b 32 -c 2 -L)
encoded="$work/out.${name##*.}"
mkfifo "$work/in.raw" "$work/out.raw"
sox "$in" "${raw[@]}" "$work/in.raw" &
coders+=($!)
sox "${raw[@]}" -r "$rate" "$work/out.raw" "${encoding[@]}" "$encoded" &
coders+=($!)
status=0
wine "$fxhost" render "$(winpath "$work/in.raw")" "$(winpath "$work/out.raw")" --rate "$rate" "$@" || status=$?
[ $status = 0 ] || exit $status
for pid in "${coders[@]}"; do wait "$pid" || die "sox failed on $in or $out"; done
coders=()
mv "$encoded" "$out"
echo "wrote $out"
