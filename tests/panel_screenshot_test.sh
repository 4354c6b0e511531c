#!/usr/bin/env bash
# fxhost panel --screenshot: a PNG of what the screen shows of the panel, and
# its errors before anything opens. Runs under scripts/with-wine.
set -uo pipefail
fxhost=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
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

echo "$passed passed, $failed failed"
[ $failed = 0 ]
