#!/usr/bin/env bash
# ./run play's script in a real terminal: a tmux server of the test's own
# (its own socket, a fixed size, the environment given explicitly) runs an
# interactive shell, into which the command is typed, as a person would. The
# player plays through a private sound server with its panel on the test's
# display (DISPLAY and XAUTHORITY passed on), which runs outside the pane, so
# that Ctrl+C reaches the player alone. The host's messages are read from a
# recorder in front of the plug-in.   terminal_test.sh MSGLOGFX.DLL
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
play="$here/scripts/play-audio.sh"
recorder=$1
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/sound_server.sh"
rate=44100

sounds=/usr/share/sounds/alsa
sox "$sounds"/Front_Left.wav "$sounds"/Front_Center.wav "$sounds"/Front_Right.wav "$sounds"/Side_Left.wav \
  "$sounds"/Side_Right.wav "$sounds"/Rear_Left.wav -r $rate "$work/speech.wav"
start_sound_server $rate || exit 1
server_pids="$sound_daemon $sound_reader"

socket=clwm-test-$$
terminal() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'terminal kill-server 2>/dev/null; stop_sound_server; rm -rf "$work" "$sound_dir"' EXIT
screen() { terminal capture-pane -p -t play | sed 's/[[:space:]]*$//'; }
type_line() { terminal send-keys -t play -l "$1" && terminal send-keys -t play Enter; }
# await_screen PATTERN: until the pane shows a line matching it (a minute at most).
await_screen() {
  local waited
  for ((waited = 0; waited < 600; waited++)); do
    screen | grep -Eq "$1" && return 0
    sleep 0.1
  done
  return 1
}

terminal new-session -d -x 120 -y 24 -s play env -i HOME="$HOME" PATH="$PATH" TERM=xterm-256color \
  DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" WINEPREFIX="$WINEPREFIX" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
  PULSE_SERVER="unix:$sound_dir/native" PULSE_COOKIE="$sound_dir/cookie" PS1='$ ' bash --norc -i
shell_pid=$(terminal display-message -p -t play '#{pane_pid}')
mkdir "$work/tmp"
type_line "stty -g >$work/stty.before"
type_line "TMPDIR=$work/tmp CLWM_MESSAGE_LOG=Z:$work/messages $play $work/speech.wav --loop --tempo 150 --semitones -3 --plugin Z:$recorder; echo \"status=\$?\""

status_line='^[0-9]{2}:[0-9]{2}\.[0-9] / [0-9]{2}:[0-9]{2}\.[0-9]  tempo 150\.00 speed 100\.00 semitones -3 cents \+0  buffers [0-9]/4'
await_screen "$status_line"
first=$(screen | grep -E "$status_line" | tail -n 1)
sleep 1
second=$(screen | grep -E "$status_line" | tail -n 1)
check "a status line with the values in force: $first" test -n "$first"
# The position is the input's, which --loop starts again at its end: a
# second at tempo 150 moves it 1.5 s on, modulo the input's 8.5 s.
advances() {  # FIRST SECOND: the position a line shows, then the next, moved on
  awk -v first="$1" -v second="$2" 'function seconds(clock) { split(clock, p, "[:.]"); return p[1] * 60 + p[2] + p[3] / 10 }
    BEGIN { split(first, a, " "); split(second, b, " "); d = seconds(b[1]) - seconds(a[1])
      if (d < 0) d += seconds(a[3]); exit !(d >= 0.5) }'
}
check "the position advances: ${first%% /*} then ${second%% /*}" advances "$first" "$second"

terminal send-keys -t play C-c
await_screen '^status=[0-9]+$'
check "Ctrl+C ends the player with status 0" test "$(screen | grep -E '^status=' | tail -n 1)" = status=0
type_line "stty -g >$work/stty.after; echo shell-alive"
await_screen '^shell-alive$'
check "the shell goes on" test -n "$(screen | grep -x shell-alive)"
check "the terminal as it was" cmp -s "$work/stty.before" "$work/stty.after"
# After the last start of processing: stop (3), panel closed (7), shutdown (1).
check "message 3, the panel closed, then message 1: $(tr '\n' ' ' <"$work/messages" | tail -c 40)" \
  test "$(awk '$1 == 2 { tail = "" } $1 != 2 { tail = tail $1 " " } END { print tail }' "$work/messages")" = "3 7 1 "
check "nothing the command started runs on" test -z "$(pgrep -P "$shell_pid"; pgrep -f -- "$work/tmp")"
stop_sound_server
check "the sound server has ended with the test" sound_server_gone $server_pids
[ $failed = 0 ] || { echo "the terminal showed:"; screen; }

finish_checks
