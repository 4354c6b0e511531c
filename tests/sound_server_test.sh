#!/usr/bin/env bash
# The player heard through a real sound server: a speech recording played by
# ./run play's script at tempo 200 and +7 semitones to a private PulseAudio
# daemon whose sink runs at the file's rate, and what the sink received
# compared with a render of the same input and settings, frame for frame.
#   sound_server_test.sh RATE [PANELWHEEL.EXE]
# With PANELWHEEL.EXE, Tempo is turned down one notch on the panel during the
# run: the stream before the change must be the render's, and after it as
# long as the new tempo makes it. Runs under scripts/with-wine on a display;
# it shows the panel.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
play="$here/scripts/play-audio.sh"
fxhost="$here/build/win32/fxhost.exe"
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/sound_server.sh"
rate=$1
wheel=${2:-}
settings=(--tempo 200 --semitones 7)
buffer=4096  # the device's buffer, in frames (kPlayerBufferFrames)
winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }
# Underruns are reported, not failed: on a loaded machine (two cores, a
# fuzzer beside) the player is starved now and then, and every frame still
# arrives, in order and unchanged, which is what this test is for. A second
# or more of silence put in, a quarter of the stream, is a player that
# cannot keep up at all, and fails.

sounds=/usr/share/sounds/alsa
# 8.6 s: after the edit, some 3 s are left to play, time enough for the
# slightly slower tempo to part from the render's stream.
sox "$sounds"/Front_Left.wav "$sounds"/Front_Center.wav "$sounds"/Front_Right.wav "$sounds"/Side_Left.wav \
  "$sounds"/Side_Right.wav "$sounds"/Rear_Left.wav -r "$rate" "$work/speech.wav"
# The player's own conversion of its input, and a render of that with the
# same settings in the same buffers, kept at 32 bits (sox would dither 16).
sox "$work/speech.wav" -t raw -e signed-integer -b 32 -c 2 -L "$work/in.raw"
wine "$fxhost" render "$(winpath "$work/in.raw")" "$(winpath "$work/render.raw")" --rate "$rate" \
  "${settings[@]}" --block 2048 >/dev/null
input_frames=$(($(stat -c %s "$work/in.raw") / 8))

start_sound_server "$rate" || exit 1
server_pids="$sound_daemon $sound_reader"

lists_sink() {  # COMMAND...: a numbered line for the server's sink
  "${sound_env[@]}" "$@" 2>&1 | tr -d '\r' | grep -Eq '^ +[0-9]+  clwm-test-sink$'
}
check "fxhost play --list-devices numbers the server's sink" lists_sink wine "$fxhost" play --list-devices
check "and so does ./run play's script" lists_sink "$play" --list-devices
refused() {  # the status and the message of a --device that names none
  "${sound_env[@]}" "$play" "$work/speech.wav" --device 7 >/dev/null 2>"$work/refused"
  local status=$?
  [ $status = 1 ] && grep -q -- "--list-devices" "$work/refused" && grep -q -- "--out FILE" "$work/refused" ||
    { echo "status $status: $(cat "$work/refused")"; return 1; }
}
check "a device that does not exist is refused, naming --list-devices and --out FILE" refused

[ -z "$wheel" ] || wine "$wheel" 1000 >"$work/wheel.log" 2>&1 &
wheel_pid=$!
"${sound_env[@]}" "$play" "$work/speech.wav" "${settings[@]}" >"$work/log" 2>&1
status=$?
wait $wheel_pid
check "played to the end (status 0)" test $status = 0
# All that played reaches the sink within the queue's length; a second more of its paced silence shows it has.
await_sink_seconds "$rate" 1
stop_sound_server
check "the sound server has ended with the test" sound_server_gone $server_pids
sed 's/\r$//' "$work/log" >"$work/log.txt"

compare=(/usr/bin/python3 "$here/tests/compare_stream.py" "$sound_capture" "$work/render.raw")
field() { local v; v=$(tr ' ' '\n' <<<"$report" | sed -n "s/^$1=//p"); echo "${v:-0}"; }  # field NAME: its value in the report, or 0
if [ -z "$wheel" ]; then
  report=$("${compare[@]}")
  check "every frame of the render received within 2 LSB, in order ($report)" test $? = 0
else
  change=$(grep -m1 '^at input frame' "$work/log.txt")
  read -r change_in change_out < <(sed -n 's/^at input frame \([0-9]*\), output frame \([0-9]*\):.*/\1 \2/p' <<<"$change")
  change_in=${change_in:-0} change_out=${change_out:-0}
  check "the player's line tells of the change: $change" grep -q 'tempo 199.99 speed 100.00 semitones +7' <<<"$change"
  check "mid-way through the input" test "$change_in" -gt 0 -a "$change_in" -lt $((input_frames - 2048))
  report=$("${compare[@]}" --until "$change_out")
  check "up to the change, every frame the render's within 2 LSB, in order ($report)" test $? = 0
  # A render cannot change a value mid-stream: after the change, the length.
  # The rest of the input comes out at the new tempo, what the engine held
  # then at either; the render's trailing silence is the stream's too.
  render_frames=$(($(stat -c %s "$work/render.raw") / 8))
  read -r low high < <(awk -v n="$input_frames" -v i="$change_in" -v o="$change_out" -v b=$buffer \
    -v trail=$((render_frames - $(field render_sound_end))) 'BEGIN {
      rest = n - i; held = i - 2 * o; if (held < 0) held = 0
      printf "%d %d\n", o + (rest + held) / 1.9999 - trail - b, o + rest / 1.9999 + held / 2 - trail + b }')
  sound_end=$(($(field sound_end) - $(field silence_after)))
  check "after it, as long as tempo 199.99 makes the rest: $sound_end in $low..$high" \
    test "${sound_end:-0}" -ge "$low" -a "${sound_end:-0}" -le "$high"
  check "and no longer the render at tempo 200: it departs at frame $(field departs)" \
    test "$(field departs)" -gt "$change_out"
fi
echo "at $rate Hz: $report"
check "under a second of silence put in, in all" test $(($(field underrun_frames) + $(field silence_after))) -lt "$rate"

finish_checks
