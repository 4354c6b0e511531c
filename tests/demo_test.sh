#!/usr/bin/env bash
# ./run demo's work into a folder of its own: the renders, the panel's
# photograph and the spectrograms; the two that the README shows are the
# ones it draws, pixel for pixel. Runs under scripts/with-wine on a display;
# it shows the panel.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$(dirname "$0")/checks.sh"

# As ./run demo runs it: on a display of its own, whose end is in the log too.
xvfb-run -a -s "-screen 0 1024x768x24" "$here/scripts/with-wine" "$here/scripts/demo.sh" "$work/demo" >"$work/log" 2>&1
check "the demo runs" test $? = 0
check "its output has no ALSA line and no X connection line" bash -c "! grep -E '^ALSA lib|X connection' '$work/log'"
check "its table names each column once" \
  grep -qE '^setting +in s +out s +ratio asked +ratio meas\. +shift asked +shift meas\.$' "$work/log"
check "and fills every figure of every setting" \
  test "$(grep -cE '^(tempo|semitones|speed) [-+0-9]+( +-?[0-9]+\.[0-9]+){6}$' "$work/log")" = 5
# What a listener would measure is what was asked, within the README's tolerances.
within_tolerances() {
  awk '/^(tempo|semitones|speed) [-+0-9]+ / { n++
    if ($6 - $5 > 0.005 || $5 - $6 > 0.005 || $8 - $7 > 0.1 || $7 - $8 > 0.1) { print "off:", $0; bad = 1 } }
    END { exit bad || n != 5 }' "$work/log"
}
check "each measured ratio within 0.005 of the one asked, each shift within 0.1 semitone" within_tolerances
for name in input tempo_75 tempo_150 semitones_-5 semitones_+7 speed_125; do
  check "$name.wav has its spectrogram" test -s "$work/demo/$name.png"
done
same_pixels() {  # PNG PNG
  /usr/bin/python3 -c 'import sys; from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and ImageChops.difference(a, b).getbbox() is None else 1)' "$1" "$2"
}
for name in input semitones_+7; do
  check "docs/demo-$name.png is what the demo draws (to redraw: ./run demo; cp build/demo/$name.png docs/demo-$name.png)" \
    same_pixels "$here/docs/demo-$name.png" "$work/demo/$name.png"
done
[ $failed = 0 ] || cat "$work/log"

finish_checks
