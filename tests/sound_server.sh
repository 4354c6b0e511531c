# A private PulseAudio daemon for one test, whose only sink writes what it
# plays into a file: 16-bit stereo at the rate asked for, paced by the system
# clock (unpaced, it runs as fast as its reader and fills the file with
# silence). Silence inside a played stream is therefore an underrun. Sourced
# after checks.sh; the daemon and its reader die with the test, killed by pid
# at exit, ended by `timeout` after their limit, and sent TERM if the test's
# shell is killed (a parent-death signal), so a ctest time-out leaves nothing.
# Run as root it warns and works; --system is not the mode for this.
#
#   start_sound_server RATE [LIMIT-SECONDS]   sets sound_env, sound_capture, sound_log
#   "${sound_env[@]}" wine ...                what reaches this server, and no other
#   stop_sound_server                         ends both; the capture stays until exit

sound_dir=
sound_daemon=
sound_reader=

start_sound_server() {
  local rate=$1 limit=${2:-240}
  # A unix socket's path has at most 107 bytes: under /tmp, not the build tree.
  sound_dir=$(mktemp -d /tmp/clwm-sound.XXXXXX)
  mkdir -m 700 "$sound_dir/home" "$sound_dir/runtime"
  mkfifo "$sound_dir/sink"
  sound_capture=$sound_dir/capture.raw
  sound_log=$sound_dir/server.log
  cat >"$sound_dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$sound_dir/native
load-module module-pipe-sink file=$sound_dir/sink format=s16le rate=$rate channels=2 use_system_clock_for_timing=yes sink_name=clwm_test sink_properties=device.description=clwm-test-sink
set-default-sink clwm_test
EOF
  trap 'stop_sound_server; rm -rf "$work" "$sound_dir"' EXIT
  setpriv --pdeathsig TERM timeout -k 5 "$limit" cat "$sound_dir/sink" >"$sound_capture" </dev/null &
  sound_reader=$!
  # Its own home, runtime folder and configuration: a developer's own server
  # and settings stay out of it. Its output is a log, never the caller's stdout.
  setpriv --pdeathsig TERM timeout -k 5 "$limit" env -i PATH="$PATH" HOME="$sound_dir/home" \
    XDG_RUNTIME_DIR="$sound_dir/runtime" XDG_CONFIG_HOME="$sound_dir/home/.config" \
    pulseaudio -n -F "$sound_dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    >"$sound_log" 2>&1 </dev/null &
  sound_daemon=$!
  # Given to each client explicitly; the cookie, which clients write, stays here too.
  sound_env=(env PULSE_SERVER="unix:$sound_dir/native" PULSE_COOKIE="$sound_dir/cookie")
  local waited
  for ((waited = 0; waited < 300; waited++)); do
    "${sound_env[@]}" pactl info >/dev/null 2>&1 && return 0
    kill -0 "$sound_daemon" 2>/dev/null || break
    sleep 0.1
  done
  echo "the sound server did not start:" >&2
  cat "$sound_log" >&2
  return 1
}

# Waits until the sink has written SECONDS more of its paced output (silence
# once the player has gone), so that everything played is in the capture.
await_sink_seconds() {
  local rate=$1 seconds=$2
  local want=$(($(stat -c %s "$sound_capture") + rate * 4 * seconds)) waited
  for ((waited = 0; waited < 300; waited++)); do
    [ "$(stat -c %s "$sound_capture")" -ge $want ] && return 0
    sleep 0.1
  done
  return 1
}

stop_sound_server() {
  local pid
  for pid in $sound_daemon $sound_reader; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  sound_daemon= sound_reader=
}

# True when neither the daemon nor its reader runs any more.
sound_server_gone() {
  local pid
  for pid in $1 $2; do
    ! kill -0 "$pid" 2>/dev/null || return 1
  done
}
