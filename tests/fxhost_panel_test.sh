#!/usr/bin/env bash
# fxhost panel: --screenshot, a PNG of what the screen shows of the panel;
# --save-settings, the block a host project keeps, which --settings takes
# back and ./run render plays; the errors before anything opens. Runs under
# scripts/with-wine.
set -uo pipefail
fxhost=$1
render="$(cd "$(dirname "$0")/.." && pwd)/scripts/render-audio.sh"
source "$(dirname "$0")/checks.sh"
png_size() { /usr/bin/python3 -c 'import sys; from PIL import Image; print("%d %d" % Image.open(sys.argv[1]).size)' "$1"; }
# The mean colour of the Bypass button's rectangle, as "r g b".
bypass_colour() {
  /usr/bin/python3 -c 'import sys; from PIL import Image, ImageStat
print(" ".join("%d" % c for c in ImageStat.Stat(Image.open(sys.argv[1]).convert("RGB").crop((228, 65, 280, 93))).mean))' "$1"
}

wine "$fxhost" panel --assignment 3 --tempo 80 --screenshot "Z:$work/rest.png" >/dev/null
wine "$fxhost" panel --bypass --screenshot "Z:$work/bypassed.png" >/dev/null
check "a 302 x 184 PNG" test "$(png_size "$work/rest.png")" = "302 184"
read -r r g b < <(bypass_colour "$work/bypassed.png")
check "the bypassed panel shows a green Bypass face" test "$g" -gt $((r + 40))
read -r r g b < <(bypass_colour "$work/rest.png")
check "the Bypass face at rest is not green" test "$g" -lt $((r + 20))

wine "$fxhost" panel --assignment 16 --screenshot "Z:$work/none.png" >/dev/null 2>&1
check "assignment 16 is refused" test $? = 2
wine "$fxhost" panel --tempo 300 --screenshot "Z:$work/none.png" >/dev/null 2>&1
check "tempo 300 is refused" test $? = 2
check "nothing written for a refused command" test ! -e "$work/none.png"

# A host project in miniature: saved from the panel, reopened, rendered.
wine "$fxhost" panel --assignment 2 --tempo 150 --semitones 3 --screenshot "Z:$work/saved.png" \
  --save-settings "Z:$work/project.blk" >/dev/null
check "the saved block is the 64-byte one-assignment form" test "$(stat -c %s "$work/project.blk" 2>/dev/null)" = 64
wine "$fxhost" panel --assignment 2 --settings "Z:$work/project.blk" --screenshot "Z:$work/reopened.png" \
  --save-settings "Z:$work/again.blk" >/dev/null
check "reopened from the block, the panel saves the same block" cmp -s "$work/project.blk" "$work/again.blk"
check "and shows the same values" cmp -s "$work/saved.png" "$work/reopened.png"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 3 sine 440 gain -6
"$render" "$work/tone.wav" "$work/fast.wav" --settings "$work/project.blk" >/dev/null
check "rendered with the block, 3 s at tempo 150 last 2 s" test "$(soxi -s "$work/fast.wav" 2>/dev/null)" = 88200
wine "$fxhost" render --check --settings "Z:$work/project.blk" --tempo 80 >/dev/null 2>&1
check "--settings with a parameter option is refused" test $? = 2
head -c 63 "$work/project.blk" >"$work/short.blk"
wine "$fxhost" render --check --settings "Z:$work/short.blk" >/dev/null 2>&1
check "a block of 63 bytes is refused" test $? = 2

finish_checks
