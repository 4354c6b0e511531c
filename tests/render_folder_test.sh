#!/usr/bin/env bash
# ./run render on a folder of songs: the audio files rendered, each as a
# single render writes it, one that is not audio named while the others go
# on, outputs that would replace an input or be shared refused before
# anything runs; and two renders started at once on a prefix not yet made.
# Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/scripts/render-audio.sh"
source "$(dirname "$0")/checks.sh"

songs="$work/songs"
mkdir -p "$songs"
sox -n -r 44100 -c 2 -b 16 "$songs/one.wav" synth 1 sine 440 gain -6
sox -n -r 22050 -c 1 -b 24 "$songs/two.flac" synth 1.5 sine 300 gain -6
sox -n -r 48000 -c 2 -b 16 "$songs/three.aiff" synth 2 sine 500 gain -6
printf 'not audio at all' >"$songs/broken.wav"
printf 'a note beside the songs' >"$songs/notes.txt"

"$render" "$songs" --out-dir "$work/out" --tempo 80 >"$work/log" 2>"$work/errors"
check "a failed file makes the status non-zero" test $? != 0
check "one.wav at tempo 80 lasts 1.25 s" near "$(soxi -D "$work/out/one.wav" 2>/dev/null)" 1.25 0.001
check "two.flac lasts 1.875 s, mono at 24 bits" near "$(soxi -D "$work/out/two.flac" 2>/dev/null)" 1.875 0.001
check "  and keeps its channels and depth" test "$(soxi -c "$work/out/two.flac") $(soxi -b "$work/out/two.flac")" = "1 24"
check "three.aiff lasts 2.5 s" near "$(soxi -D "$work/out/three.aiff" 2>/dev/null)" 2.5 0.001
check "the file that is not audio is named with the reason" \
  grep -q "failed: .*broken.wav is not an audio file sox can read" "$work/errors"
check "nothing else in the folder, half-written or not, but the record of the options" \
  test "$(ls -A "$work/out" | sort | tr '\n' ' ')" = ".render-options one.wav three.aiff two.flac "
"$render" "$songs/two.flac" "$work/single.flac" --tempo 80 >/dev/null
check "each output holds what a single render writes" cmp -s "$work/single.flac" "$work/out/two.flac"

"$render" "$songs/one.wav" "$songs/three.aiff" --out-dir "$work/flac" --format flac --speed 125 >/dev/null
check "--format flac: each in FLAC" test "$(ls "$work/flac" | tr '\n' ' ')" = "one.flac three.flac "
check "  at speed 125, 1 s lasts 0.8 s" near "$(soxi -D "$work/flac/one.flac" 2>/dev/null)" 0.8 0.001

refused() {  # refused EXPECTED-TEXT ARGS...: status 2 with that text, and nothing written
  local expected=$1 message
  shift
  local before
  before=$(ls -A "$songs" "$work/none" 2>/dev/null)
  message=$("$render" "$@" 2>&1 >/dev/null)
  [ $? = 2 ] && grep -q -- "$expected" <<<"$message" && [ "$(ls -A "$songs" "$work/none" 2>/dev/null)" = "$before" ] &&
    [ -z "$(ls -A "$work/none" 2>/dev/null)" ]
}
check "an output that would replace its input" refused "songs/one.wav would replace the input .*songs/one.wav" \
  "$songs/one.wav" "$songs/two.flac" --out-dir "$songs" --tempo 90
cp "$songs/one.wav" "$work/two.wav"
check "an output two inputs would share" refused ".*two.wav and .*two.flac would both be written to .*none/two.flac" \
  "$work/two.wav" "$songs/two.flac" --out-dir "$work/none" --format flac
check "a format sox does not write" refused "no format named xyz" "$songs/one.wav" --out-dir "$work/none" --format xyz
check "an option out of range, before any job" refused "from 50 to 200" "$songs" --out-dir "$work/none" --tempo 300

# A successful job's warnings are said: an input cut short names the file.
head -c 30000 "$songs/one.wav" >"$work/cut.wav"
"$render" "$work/cut.wav" --out-dir "$work/cut-out" >/dev/null 2>"$work/cut.err"
check "a truncated input: rendered" test $? = 0
check "  with a warning naming it" grep -q "^render: warning: .*cut.wav: the data chunk claims" "$work/cut.err"
# An output that is an input by a link, not by its name: refused before anything runs.
mkdir -p "$work/linked"
ln "$songs/one.wav" "$work/linked/one.wav"
check "an output that is a hard link to its input" refused "linked/one.wav would replace the input .*songs/one.wav" \
  "$songs/one.wav" --out-dir "$work/linked"

# Interrupts of a folder of two (a short song, then a long one): status 128 +
# the signal within 2 s, every job stopped with its processes, no part file,
# the finished output whole, the stopped one absent, and nothing appears after.
mkdir -p "$work/pair"
sox -n -r 44100 -c 2 -b 16 "$work/pair/a-short.wav" synth 1 sine 440 gain -6
sox -n -r 44100 -c 2 -b 16 "$work/pair/b-long.wav" synth 240 sine 440 gain -6
cp "$here/build/win32/clwm/Practice at 75 percent tempo.clw" "$work/slow.clw"  # names the scratch folder in every job
folder=("$here/scripts/with-wine" --headless "$render" "$work/pair" --out-dir "$work/pair-out" --jobs 2
  --preset "$work/slow.clw" --block 64)
parts() { find "$work/pair-out" -name '.*.part*' 2>/dev/null | wc -l; }
startup='starting_up $group'
# A WAV OUT's part file is open from the start: the first buffer is there
# once it holds more than a header.
first_buffer='[ -n "$(find "$work/pair-out" -name ".b-long*.part*" -size +1k 2>/dev/null)" ]'
midway='[ -e "$work/pair-out/a-short.wav" ] && [ -n "$(find "$work/pair-out" -name ".b-long*.part*" -size +2M)" ]'
for row in "INT startup" "TERM startup" "INT first_buffer" "TERM first_buffer" "INT midway" "TERM midway" \
  "HUP midway"; do
  set -- $row
  rm -rf "$work/pair-out"
  run=("${folder[@]}")
  [ "$2" != startup ] || run=(env WINEPREFIX="$(cold_prefix)" "${folder[@]}")
  interrupt "$1" "${!2}" "${run[@]}"
  check "a folder, SIG$1 at $2: ends by it within 2 s, nothing left running" ended_by "$1"
  check "  no part file, the stopped output absent" test "$(parts)" = 0 -a ! -e "$work/pair-out/b-long.wav"
  [ "$2" = startup ] || check "  says what was stopped" grep -q "stopped: .*b-long.wav" "$work/interrupted.err"
  if [ "$2" = midway ]; then
    check "  the finished output whole" near "$(soxi -D "$work/pair-out/a-short.wav" 2>/dev/null)" 1.333 0.001
  fi
  before=$(ls -lA "$work/pair-out" 2>/dev/null)
  sleep 1
  check "  and nothing appears after" test "$(ls -lA "$work/pair-out" 2>/dev/null)" = "$before"
done

# Two renders at once where no prefix has been made yet: one makes it while
# the other waits, and neither stops the server the other uses.
fresh="$work/fresh-prefix"
for k in 1 2; do
  WINEPREFIX="$fresh" "$here/scripts/with-wine" --headless "$render" "$songs/one.wav" "$work/at-once-$k.wav" \
    --tempo 80 >"$work/at-once-$k.log" 2>&1 &
  pids[$k]=$!
done
for k in 1 2; do
  wait "${pids[$k]}"
  check "render $k of two started at once on a fresh prefix completes" test $? = 0
  check "  and writes what a render on a made prefix writes" cmp -s "$work/at-once-$k.wav" "$work/out/one.wav"
done
WINEPREFIX="$fresh" wineserver -k 2>/dev/null

# The crash debugger, off in the prefix's registry files once it is made; a
# prefix update that Wine's rule finds due (.update-timestamp against
# wine.inf's time) runs first, under the lock, and the setting is made again.
debugger_off() {
  ! awk '/^\[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\AeDebug\]/ { on = 1; next }
    /^\[/ { on = 0 } on && /^"Debugger"=/ { found = 1 } END { exit !found }' "$fresh/system.reg" &&
    grep -A3 '^\[Software\\\\Wine\\\\WineDbg\]' "$fresh/user.reg" | grep -q '^"ShowCrashDialog"=dword:00000000'
}
check "a made prefix has the crash debugger off in its registry files" debugger_off
inf=/usr/share/wine/wine.inf
printf '1\r\n' >"$fresh/.update-timestamp"
WINEPREFIX="$fresh" "$here/scripts/with-wine" --headless "$render" "$songs/one.wav" "$work/updated.wav" --tempo 80 \
  >"$work/updated.log" 2>&1
check "a render on a prefix due for an update completes" cmp -s "$work/updated.wav" "$work/out/one.wav"
check "  after the update, by Wine's rule" test "$(tr -dc 0-9 <"$fresh/.update-timestamp")" = "$(stat -c %Y "$inf")"
check "  which it announces" grep -q "updating the Wine prefix" "$work/updated.log"
WINEPREFIX="$fresh" wineserver -k 2>/dev/null
check "  and the crash debugger is off again" debugger_off

[ ! -d "$work/cold-prefix" ] || cold_prefix >/dev/null  # its servers stopped
finish_checks
