#!/usr/bin/env bash
# ./run render IN... --out-dir DIR --machines: a second machine that is
# really another (an sshd of the test's own on 127.0.0.1, a copy of the
# built project at another path with Wine prefixes of its own), every output
# byte for byte a local render's and nothing left on either side; a machine
# unreachable at the start refused by name; one dropped mid-batch (its sshd
# and sessions killed) has its files rendered here; SIGINT mid-batch leaves
# nothing running on either side. Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/scripts/render-audio.sh"
source "$(dirname "$0")/checks.sh"

# The second machine: a copy of the project's files and its built programs.
copy="$work/second/clwm"
mkdir -p "$copy/build/win32"
(cd "$here" && git ls-files -z | xargs -0 cp --parents -t "$copy") 2>/dev/null ||
  (cd "$here" && tar -c --exclude=./build --exclude=./.git . | tar -x -C "$copy")
cp "$here/build/win32/fxhost.exe" "$here/build/win32/clwm.dll" "$copy/build/win32/"
stop_copy_servers() {
  local p
  for p in "$copy/build/wineprefix-headless" "$copy/build/wineprefix-headless.jobs"/*; do
    [ ! -d "$p" ] || WINEPREFIX="$p" wineserver -k 2>/dev/null
  done
}
# Its prefix made once, as its first render would.
"$copy/scripts/with-wine" --headless true

# Its sshd: 127.0.0.1 only, a free port, its own host key and one authorized key.
ssh_dir="$work/ssh"
mkdir -p "$ssh_dir"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/id"
cp "$ssh_dir/id.pub" "$ssh_dir/authorized_keys"
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port) closed=$(free_port)
echo "[127.0.0.1]:$port $(cut -d ' ' -f 1,2 "$ssh_dir/host_key.pub")" >"$ssh_dir/known_hosts"
cat >"$ssh_dir/config" <<EOF
Host second closed
  HostName 127.0.0.1
  User $(id -un)
  IdentityFile $ssh_dir/id
  IdentitiesOnly yes
  UserKnownHostsFile $ssh_dir/known_hosts
  StrictHostKeyChecking yes
Host second
  Port $port
Host closed
  Port $closed
EOF
export CLWM_SSH="ssh -F $ssh_dir/config"
[ "$(id -u)" != 0 ] || mkdir -p /run/sshd
sshd_pid=
start_sshd() {
  /usr/sbin/sshd -D -e -f /dev/null -o ListenAddress=127.0.0.1 -o Port="$port" -o HostKey="$ssh_dir/host_key" \
    -o AuthorizedKeysFile="$ssh_dir/authorized_keys" -o PidFile=none -o StrictModes=no -o UsePAM=no \
    -o PermitRootLogin=prohibit-password 2>>"$ssh_dir/log" &
  sshd_pid=$!
  local k
  for ((k = 0; k < 100; k++)); do $CLWM_SSH second true 2>/dev/null && return 0; sleep 0.05; done
  echo "the test's sshd did not start" >&2
  cat "$ssh_dir/log" >&2
  exit 1
}
# The machine drops: its sshd and the sshd of every session killed at once.
# What the sessions ran sees its connection end, as when the network goes.
stop_sshd() {
  [ -n "$sshd_pid" ] || return 0
  local p daemons=("$sshd_pid")
  for p in $(descendants "$sshd_pid"); do [ "$(cat /proc/"$p"/comm 2>/dev/null)" != sshd ] || daemons+=("$p"); done
  kill -KILL "${daemons[@]}" 2>/dev/null
  wait "$sshd_pid" 2>/dev/null
  sshd_pid=
}
trap 'stop_sshd; stop_copy_servers; rm -rf "$work"' EXIT
start_sshd

# Clips of several formats, and their local renders to compare with.
clips="$work/clips"
mkdir -p "$clips"
for n in 1 2 3 4 5 6 7 8; do sox -n -r 22050 -c 2 -b 16 "$clips/clip$n.wav" synth 2 sine $((200 + 50 * n)) gain -6; done
sox -n -r 44100 -c 1 -b 24 "$clips/tone.flac" synth 1.5 sine 440 gain -6
"$render" "$clips" --out-dir "$work/local" --tempo 150 >/dev/null 2>&1
identical() {  # identical DIR: the local render's files, byte for byte, and nothing else
  diff -r "$work/local" "$1" >/dev/null || { diff -rq "$work/local" "$1" >&2; return 1; }
}
# Nothing of a batch on the second machine: no folder, no process of the copy.
nothing_there() {
  local k
  for ((k = 0; k < 40; k++)); do
    [ -z "$(ls -d /tmp/clwm-batch.* 2>/dev/null)" ] && [ -z "$(pgrep -f -- "$copy/" | grep -vx "$$")" ] && return 0
    sleep 0.1
  done
  echo "  left there: $(ls -d /tmp/clwm-batch.* 2>/dev/null) $(pgrep -af -- "$copy/")" >&2
  return 1
}
no_parts_in() { [ -z "$(find "$1" -name '.*' ! -name .render-options ! -path "$1")" ]; }
machines=(--machines "2/second,2/:" --remote-dir "$copy")

# Both machines: the outputs identical to a local render, the second machine
# having rendered some, and nothing of the batches left on either side.
# (The copy's batch script notes each batch it serves, for this row.)
cp "$copy/scripts/serve-batch.sh" "$work/serve-batch.kept"
sed -i "s|^set -euo pipefail\$|&; echo served >>'$work/served'|" "$copy/scripts/serve-batch.sh"
"$render" "$clips" --out-dir "$work/both" --tempo 150 "${machines[@]}" >"$work/both.log" 2>&1
check "two machines: status 0" test $? = 0
check "  every output identical to a local render" identical "$work/both"
check "  the second machine rendered batches" test "$(grep -c served "$work/served" 2>/dev/null)" -ge 2
cp "$work/serve-batch.kept" "$copy/scripts/serve-batch.sh"
check "  nothing left there" nothing_there
check "  no temporary here" no_parts_in "$work/both"

# A machine whose outputs come back not whole (its disk garbles them after
# their checksums are said): none of them renamed into DIR, its batches
# rendered here.
sed -i 's|^echo "done $status"$|for f in "$folder"/out/*; do echo x >>"$f"; done; &|' "$copy/scripts/serve-batch.sh"
"$render" "$clips" --out-dir "$work/garbled" --tempo 150 "${machines[@]}" >"$work/garbled.log" 2>&1
check "outputs garbled there: status 0" test $? = 0
check "  every output identical to a local render" identical "$work/garbled"
check "  the machine named as failed" grep -q "render: machine second failed (.* came back not whole)" "$work/garbled.log"
check "  nothing left there" nothing_there
cp "$work/serve-batch.kept" "$copy/scripts/serve-batch.sh"

# Refused before anything is written, naming the machine: one that cannot
# be reached, one without the project, one with another version.
refused() {  # refused PATTERN RENDER-OPTIONS...
  local message
  message=$("$render" "$clips" --out-dir "$work/refused" --tempo 150 "$@" 2>&1)
  [ $? = 2 ] && grep -q -- "$pattern" <<<"$message" && [ ! -e "$work/refused" ] ||
    { echo "  said: $message" >&2; return 1; }
}
pattern='--machines: closed cannot be reached'
check "a machine unreachable: refused with its name" refused --machines "second,closed,:" --remote-dir "$copy"
pattern="--machines: second has no project at $work/nowhere"
check "a machine without the project there: refused" refused --machines second --remote-dir "$work/nowhere"
echo 0.0.0 >"$copy/VERSION.new" && mv "$copy/VERSION" "$copy/VERSION.kept" && mv "$copy/VERSION.new" "$copy/VERSION"
pattern="--machines: second has version 0.0.0"
check "a machine of another version: refused" refused "${machines[@]}"
mv "$copy/VERSION.kept" "$copy/VERSION"

# Longer files, so that batches are running on the second machine when it
# drops or the render is interrupted.
long="$work/long"
mkdir -p "$long"
for n in 1 2 3 4 5 6; do sox -n -r 44100 -c 2 -b 16 "$long/song$n.wav" synth 40 sine $((300 + 20 * n)) gain -6; done
cp "$here/build/win32/clwm/Practice at 75 percent tempo.clw" "$work/slow.clw"
slow=(--preset "$work/slow.clw" --block 64)
"$render" "$long" --out-dir "$work/long-local" "${slow[@]}" >/dev/null 2>&1
serving() { pgrep -f -- "$copy/scripts/render-batch.sh" >/dev/null; }
wait_until() {  # wait_until CONDITION...: polled, 60 s at most
  local k
  for ((k = 0; k < 1200; k++)); do "$@" && return 0; sleep 0.05; done
  return 1
}

# The second machine drops mid-batch: its files rendered here, said, status 0.
"$render" "$long" --out-dir "$work/dropped" "${slow[@]}" --machines "2/second,1/:" --remote-dir "$copy" \
  >"$work/dropped.log" 2>&1 &
folder=$!
wait_until serving
stop_sshd
wait "$folder"
check "a machine dropped mid-batch: status 0" test $? = 0
check "  every output identical to a local render" diff -r "$work/long-local" "$work/dropped"
check "  the machine named as failed" grep -q "render: machine second failed" "$work/dropped.log"
check "  the files moved said" grep -q "render: moved to this machine from second: " "$work/dropped.log"
check "  nothing left there" nothing_there
check "  no temporary here" no_parts_in "$work/dropped"
start_sshd

# SIGINT to the command's group mid-batch: nothing of it on either side.
set -m
"$render" "$long" --out-dir "$work/stopped" "${slow[@]}" --machines "2/second,1/:" --remote-dir "$copy" \
  >"$work/stopped.log" 2>&1 &
group=$!
set +m
wait_until serving
kill -INT -- "-$group"
wait "$group"
check "SIGINT mid-batch: status 130" test $? = 130
check "  nothing left there" nothing_there
check "  nothing left running here" test -z "$(pgrep -f -- "$work/stopped")"
check "  no part file or temporary here" no_parts_in "$work/stopped"

stop_sshd
stop_copy_servers
finish_checks
