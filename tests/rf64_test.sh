#!/usr/bin/env bash
# A WAV past 4 GiB, as ./run render writes it: RF64, whose ds64 chunk takes
# the place of the JUNK chunk reserved for it, read back whole by fxhost, sox
# and libsndfile. Made fast: a silent FLAC of 2 h 5 min at 96 kHz, 24 bits,
# rendered bypassed (720 000 000 frames, 4 320 000 000 bytes of data). Skipped,
# with a message, where the scratch folder has no room for it. Runs under
# scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"
source "$(dirname "$0")/checks.sh"

frames=720000000 data=4320000000
room=$(df --output=avail -B1 "$work" | tail -n 1)
if [ "$room" -lt $((data + 512 * 1024 * 1024)) ]; then
  echo "skipped: $work has $((room >> 20)) MiB free; a WAV past 4 GiB needs $(((data >> 20) + 512)) MiB"
  exit 77
fi

# A prefix and server of the test's own: the plug-in's engine mutex is one
# object per server, and this render would hold it from the other tests'
# renders for a minute.
export WINEPREFIX
WINEPREFIX=$(cold_prefix)
sox -n -r 96000 -c 2 -b 24 "$work/silent.flac" trim 0 $((frames / 96000))
"$here/scripts/render-audio.sh" "$work/silent.flac" "$work/big.wav" --bypass >/dev/null 2>"$work/render.err"
check "a render past 4 GiB: written" test $? = 0 -a -f "$work/big.wav"
check "  as RF64 with a ds64 chunk first" test "$(head -c 16 "$work/big.wav" | tr -d '\0-\37\377')" = "RF64WAVEds64"
check "  of the data and a header only" test "$(stat -c %s "$work/big.wav")" -lt $((data + 200))

# The three readers at once, each through the whole file.
wine "$fxhost" render "Z:$work/big.wav" - --bypass 2>/dev/null | wc -c >"$work/fxhost.count" &
sox "$work/big.wav" -t raw - 2>"$work/sox.err" | wc -c >"$work/sox.count" &
/usr/bin/python3 -c "import sys, soundfile
print(sum(len(b) for b in soundfile.blocks(sys.argv[1], blocksize=1 << 20, dtype='int32')))" "$work/big.wav" \
  >"$work/libsndfile.count" 2>&1 &
wait
check "fxhost reads every frame" test "$(cat "$work/fxhost.count")" = $((8 * frames))
check "sox reads every frame" test "$(cat "$work/sox.count")" = $((6 * frames)) -a "$(soxi -s "$work/big.wav")" = $frames
check "libsndfile reads every frame" test "$(cat "$work/libsndfile.count")" = $frames
rm -f "$work/big.wav" "$work/silent.flac"
cold_prefix >/dev/null  # its server stopped

finish_checks
