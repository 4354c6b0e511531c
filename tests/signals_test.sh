#!/usr/bin/env bash
# A signal to any one process of a command (./run, with-wine, the render or
# play script, fxhost's Wine process) or to its whole group ends the whole
# command: within 2 s, non-zero, with nothing it started left running, no
# part file, and OUT either as it was or whole; after SIGKILL no orphan
# replaces a later render's OUT. Then names as a user gives them, and two
# commands on two displays in a row. Runs under scripts/with-wine on a display.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run="$here/run"
source "$(dirname "$0")/checks.sh"

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 3 sine 440 gain -6
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 240 sine 440 gain -6
mkdir -p "$work/pair"
cp "$work/tone.wav" "$work/pair/a-short.wav"
cp "$work/song.wav" "$work/pair/b-long.wav"
slow=(--tempo 75 --block 64)

# The pid of the command's process whose command line holds TEXT.
layer() {
  local p
  for p in "$group" $(descendants "$group"); do
    tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -qF -- "$1" && { echo "$p"; return 0; }
  done
  return 1
}
# Those of the pids given still running (a zombie has ended).
running() {
  local p state
  for p in "$@"; do
    state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$p/status" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ] || echo "$p"
  done
}

# signal_row SIGNAL TARGET MOMENT COMMAND...: runs COMMAND as a job of its
# own group with SIGINT at its default, as an interactive shell does; once
# MOMENT (a shell condition, polled) holds, sends SIGNAL to TARGET: "group",
# "run" (the command's first process) or the text of a layer's command line.
# Sets `status`, `took` (from the signal to the end) and `left`: the
# processes the command had started by then that still run, a moment after.
signal_row() {
  local signal=$1 target=$2 moment=$3 polls=0 to begun
  shift 3
  set -m
  "$@" >"$work/row.out" 2>"$work/row.err" &
  group=$!
  set +m
  until eval "$moment" || [ $polls -ge 3000 ]; do sleep 0.01; polls=$((polls + 1)); done
  reached=1
  [ $polls -lt 3000 ] || { reached=0; echo "  the moment never came: $moment"; }
  case "$target" in
    group) to=-$group ;;
    run) to=$group ;;
    *) to=$(layer "$target") || to=none ;;
  esac
  started=$(descendants "$group")
  begun=$(date +%s.%N)
  reached_target=1
  kill -"$signal" -- "$to" 2>/dev/null ||
    { reached_target=0; echo "  no process to signal: $target"; sed "s/^/    said: /" "$work/row.err" | tail -n 5; }
  wait "$group"
  status=$?
  # The end is when the last process it had started has ended too (a SIGKILL
  # ends the one it reaches at once, the rest follow), 3 s at most.
  for ((polls = 0; polls < 300; polls++)); do
    [ -n "$(running $started)" ] || break
    sleep 0.01
  done
  took=$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  sleep 0.3
  left=$(running $started | tr '\n' ' ')
}
signalled() { [ "$reached" = 1 ] && [ "$reached_target" = 1 ]; }  # the row's moment came and its target ran
ended() {  # the row's end: signalled, then within 2 s, non-zero, nothing left
  signalled && [ "$status" != 0 ] && near "$took" 1 1 && [ -z "$left" ] ||
    { echo "  status $status after $took s, left: $left"
      for p in $left; do echo "    $p: $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | cut -c1-100)"; done
      sed 's/^/  /' "$work/row.err" | tail -n 5; false; }
}
parts() { find "$work" -name '.*.part*' | wc -l; }
kept() {
  cmp -s "$1" "$work/tone.wav" && [ "$(parts)" = 0 ] ||
    { find "$work" -name '.*.part*' -printf '  left: %f, %s bytes\n'; false; }
}
part_over() { [ -n "$(find "$work" -name ".$1*.part*" -size +"$2")" ]; }
midway='part_over old 2M'
startup='starting_up $group'

# After a SIGKILL: a second render to the same OUT, and nothing replaces it later.
second_render_stays() {
  "$run" render "$work/tone.wav" "$1" --tempo 80 >/dev/null 2>&1 || return 1
  local sum polls
  sum=$(md5sum <"$1")
  # Until whatever the first command had started has ended (30 s at most).
  for ((polls = 0; polls < 300; polls++)); do
    [ -n "$(running $started)" ] || break
    sleep 0.1
  done
  sleep 1
  [ "$(md5sum <"$1")" = "$sum" ] && near "$(soxi -D "$1")" 3.75 0.001
}

# A render, single and folder: each signal, each layer, at the start and midway.
render=("$run" render "$work/song.wav" "$work/old.wav" "${slow[@]}")
for row in "TERM run midway" "HUP scripts/with-wine midway" "INT render-audio.sh midway" "TERM fxhost.exe midway" \
  "KILL run midway" "KILL render-audio.sh midway" "KILL fxhost.exe midway" "INT group midway" "TERM run startup" \
  "HUP group startup"; do
  set -- $row
  cp "$work/tone.wav" "$work/old.wav"
  command=("${render[@]}")
  [ "$3" != startup ] || command=(env WINEPREFIX="$(cold_prefix)" "${render[@]}")
  signal_row "$1" "$2" "${!3}" "${command[@]}"
  check "render, SIG$1 to $2 at $3: ends within 2 s, non-zero, nothing left" ended
  check "  no part file, OUT as it was" kept "$work/old.wav"
  [ "$1" != KILL ] || check "  a second render to OUT is not replaced later" second_render_stays "$work/old.wav"
done

folder=("$run" render "$work/pair" --out-dir "$work/pair-out" --jobs 2 "${slow[@]}")
for row in "TERM run" "KILL run" "HUP render-folder.sh"; do
  set -- $row
  rm -rf "$work/pair-out"
  signal_row "$1" "$2" '[ -e "$work/pair-out/a-short.wav" ] && part_over b-long 2M' "${folder[@]}"
  check "folder render, SIG$1 to $2 midway: ends within 2 s, non-zero, nothing left" ended
  check "  no part file, the stopped output absent, the finished one whole" \
    test "$(parts)" = 0 -a ! -e "$work/pair-out/b-long.wav" -a "$(soxi -s "$work/pair-out/a-short.wav" 2>/dev/null)" = 176400
done

# play --out, the panel and the demo: the layers between the front and Wine.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 20 sine 440 gain -6
playing='layer "fxhost.exe play" >/dev/null && sleep 1'
for row in "TERM run" "HUP play-audio.sh" "KILL play-audio.sh" "TERM fxhost.exe" "KILL run"; do
  set -- $row
  cp "$work/tone.wav" "$work/played.wav"
  signal_row "$1" "$2" "$playing" "$run" play "$work/long.wav" --out "$work/played.wav"
  check "play --out, SIG$1 to $2 while playing: ends within 2 s, non-zero, nothing left" ended
  check "  no part file, OUT as it was" kept "$work/played.wav"
done
signal_row INT run "$playing" "$run" play "$work/long.wav" --out "$work/played.wav"
check "play --out, SIGINT to ./run while playing: signalled while it played" signalled
check "  stops playing, status 0, OUT whole" \
  bash -c "[ $status = 0 ] && [ \"\$(soxi -s '$work/played.wav')\" -gt 0 ] && [ \"\$(soxi -s '$work/played.wav')\" -lt 882000 ]"
for row in "TERM run" "KILL run" "HUP scripts/with-wine" "INT group"; do
  set -- $row
  signal_row "$1" "$2" 'layer "fxhost.exe panel" >/dev/null && sleep 1' "$run" panel --tempo 80
  check "panel, SIG$1 to $2 while open: ends within 2 s, non-zero, nothing left" ended
done
# A command under an X server of its own (xvfb-run), its server included.
for row in "TERM run" "KILL run"; do
  set -- $row
  signal_row "$1" "$2" 'layer "fxhost.exe bench" >/dev/null' "$run" bench --reps 1
  check "bench, SIG$1 to $2 while it runs: ends within 2 s, non-zero, nothing left, its X server neither" ended
done
"$run" panel --screenshot "$work/after.png" >/dev/null 2>"$work/row.err"
check "the desktop outlives a Ctrl+C to a command's group: the next panel opens" \
  bash -c "test -s '$work/after.png' || { cat '$work/row.err'; false; }"
demo=("$here/scripts/with-wine" "$here/scripts/demo.sh" "$work/demo")
for row in "TERM scripts/with-wine" "HUP demo.sh" "KILL demo.sh" "INT group"; do
  set -- $row
  signal_row "$1" "$2" 'layer "fxhost.exe" >/dev/null' "${demo[@]}"
  check "demo, SIG$1 to $2 while rendering: ends within 2 s, non-zero, nothing left" ended
done

# Names as a user gives them: relative to the caller's folder, for every
# command; --opt=value; -- and names that begin with a dash; OUT -.
mkdir -p "$work/elsewhere"
cp "$here/build/win32/clwm/Practice at 75 percent tempo.clw" "$work/elsewhere/slow.clw"
cp "$work/tone.wav" "$work/elsewhere/-d.wav"
in_elsewhere() { (cd "$work/elsewhere" && "$run" "$@") >"$work/names.out" 2>"$work/names.err"; }
lasts() {  # lasts NAME SECONDS: NAME in the other folder, of that length; else what was said
  near "$(soxi -D "$work/elsewhere/$1" 2>/dev/null)" "$2" 0.001 || { sed 's/^/  /' "$work/names.err"; false; }
}
in_elsewhere render ../tone.wav rel.wav --tempo 80
check "relative IN and OUT from another folder: OUT there" lasts rel.wav 3.75
check "  and nothing in the project's folder" test ! -e "$here/rel.wav"
in_elsewhere render "$work/tone.wav" abs-in.wav
check "an absolute IN, a relative OUT: OUT in the caller's folder" lasts abs-in.wav 3
in_elsewhere render ../tone.wav preset.wav --preset slow.clw
check "a relative --preset" lasts preset.wav 4
in_elsewhere panel --tempo 150 --screenshot shot.png --save-settings saved.blk
check "panel --screenshot and --save-settings relative" \
  bash -c "test -s '$work/elsewhere/shot.png' -a -s '$work/elsewhere/saved.blk' || { sed 's/^/  /' '$work/names.err'; false; }"
in_elsewhere render ../tone.wav settings.wav --settings=saved.blk
check "a relative --settings=FILE" lasts settings.wav 2
in_elsewhere play ../tone.wav --out=played.wav --speed=125
check "play --out=FILE relative, --speed=125" lasts played.wav 2.4
in_elsewhere render --tempo=150 -- -d.wav -o.wav
check "--tempo=150 -- -d.wav -o.wav: names with a leading dash" lasts -o.wav 2
refused() {  # refused TEXT ARGS...: status 2 with TEXT, in one line
  local text=$1
  shift
  in_elsewhere "$@"
  local got=$?
  [ $got = 2 ] && grep -q -- "$text" "$work/names.err" && [ "$(wc -l <"$work/names.err")" = 1 ] ||
    { echo "  status $got:"; sed 's/^/  /' "$work/names.err"; false; }
}
check "a name with a leading dash before --: an unknown option, and how to name it" \
  refused "^render: unknown option -d.wav (a name that begins with -: put -- before it" render -d.wav x.wav
check "--bypass=yes: a flag takes no value" refused "^render: --bypass takes no value (got 'yes')" \
  render ../tone.wav x.wav --bypass=yes
check "an unknown --opt=value" refused "^render: unknown option --frob" render ../tone.wav x.wav --frob=1
check "fxhost's refusal under the command's one name: render" refused "^render: --tempo takes a percentage" \
  render ../tone.wav x.wav --tempo 300
check "  and panel" refused "^panel: --tempo takes a percentage" panel --tempo 300 --screenshot x.png
(cd "$work/elsewhere" && "$run" render ../tone.wav - --format flac --tempo 150 >std.flac 2>"$work/names.err")
check "OUT - writes standard output in the format --format names" lasts std.flac 2
check "OUT - without --format: refused" refused "^render: OUT - (standard output) needs --format" render ../tone.wav -
check "an unknown command says so, status 2" bash -c "'$run' bogus 2>&1 >/dev/null | grep -q '^./run: unknown command bogus'; [ \${PIPESTATUS[0]} = 2 ]"
check "nothing written in the project's folder" bash -c "! ls '$here' | grep -qE '^(rel|abs-in|preset|shot|saved|settings|played|-o|std)\.'"

# The front's smaller refusals and answers, each before anything runs.
check "bench --reps 0: refused" refused "^bench: --reps takes a count from 1 (got '0')" bench --reps 0
check "bench --reps=x: refused" refused "^bench: --reps takes a count from 1 (got 'x')" bench --reps=x
check "fuzz names a target it does not have" refused "^fuzz: no fuzz target named bogus" fuzz 1 bogus
# validate runs under xvfb-run, as test, bench and panel do: the wrapper's
# command's status is the command's.
echo "not a plug-in" >"$work/elsewhere/fake.dll"
in_elsewhere validate fake.dll
check "validate a file that is no plug-in: status 1 through the wrapper, no crash" \
  bash -c "[ $? = 1 ] && grep -q '^ *FAILED: the plug-in does not load' '$work/names.out' &&
    ! grep -q 'exception' '$work/names.out' '$work/names.err' || { cat '$work/names.out' '$work/names.err'; false; }"
(cd "$work/elsewhere" && "$run" presets "$here/build/win32/clwm" 2>"$work/names.err" | head -n 1 >/dev/null)
check "presets into a pipe closed early: quiet" test ! -s "$work/names.err"
in_elsewhere presets slow.clw
check "presets FILE.clw lists that file" grep -q "^slow.clw  semitones 0, cents 0, tempo 75.00, speed 100.00$" "$work/names.out"
touch "$work/a-file"
check "--out-dir naming a file: said in one line" refused "^render: --out-dir .*a-file is a file, not a folder" \
  render ../tone.wav --out-dir "$work/a-file"
mkdir -p "$work/mixed" && cp "$work/tone.wav" "$work/mixed/a.wav" && sox "$work/tone.wav" -C 128 "$work/mixed/b.mp3"
check "--bits 24 with an MP3 in the folder: refused before any file is written" \
  bash -c "(cd '$work/elsewhere' && '$run' render '$work/mixed' --out-dir '$work/mixed-out' --bits 24) 2>&1 |
    grep -q 'bits is for a WAV, FLAC or AIFF output, not .*b.mp3' && [ \${PIPESTATUS[0]} = 2 ] && [ ! -e '$work/mixed-out' ]"
# An MP3 whose frames turn to noise after its first: each of the decoder's
# warnings said once, as sox says them, and none by soxi.
sox "$work/tone.wav" -C 128 "$work/elsewhere/tone.mp3"
/usr/bin/python3 -c "import random, sys
random.seed(7); head = open(sys.argv[1], 'rb').read(2000)
open(sys.argv[2], 'wb').write(head + bytes(random.randrange(256) for _ in range(30000)))" \
  "$work/elsewhere/tone.mp3" "$work/elsewhere/noisy.mp3"
in_elsewhere render noisy.mp3 noisy.wav
check "a noisy MP3: each decoder warning once" \
  test "$(grep -c 'warning: noisy.mp3: ' "$work/names.err")" = "$(sox "$work/elsewhere/noisy.mp3" -n 2>&1 | grep -c WARN)" \
  -a "$(grep -c soxi "$work/names.err")" = 0
# Cut short, an MP3 warns as a WAV does; whole, it says nothing.
head -c $(($(stat -c %s "$work/elsewhere/tone.mp3") - 100)) "$work/elsewhere/tone.mp3" >"$work/elsewhere/cut.mp3"
in_elsewhere render cut.mp3 cut.wav
check "an MP3 cut short: rendered, with a warning" \
  grep -qx "render: warning: cut.mp3: the file ends inside an MP3 frame: it was cut short" "$work/names.err"
in_elsewhere render tone.mp3 whole.wav
check "  a whole one: no warning" bash -c "! grep -q warning '$work/names.err'"

# A package made in a clone whose index is stale (its files touched, not changed).
git clone -q "$here" "$work/clone" 2>/dev/null
touch "$work/clone"/host/*.cpp
"$work/clone/scripts/package.sh" --from "$here/build/win32" --to "$work/dist" --no-installer >"$work/package.log" 2>&1
check "package with a stale index: status 0, both zips" \
  bash -c "[ $? = 0 ] && ls '$work/dist' | grep -q -- '-src.zip$' && ls '$work/dist' | grep -q -- '-win32.zip$' ||
    { cat '$work/package.log'; false; }"

# Two commands in a row, each on a display of its own (xvfb-run -a), while
# the tests' server is warm on theirs: each has the panel on its display
# (a window of fxhost.exe the panel's size in that X server's tree).
on_display() { xvfb-run -a -s "-screen 0 1024x768x24" "$run" "$@" >"$work/display.log" 2>&1; }
panel_on_own_display() {
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '"$0" panel --tempo 80 >"$1" 2>&1 & p=$!
    for ((k = 0; k < 100; k++)); do
      xwininfo -root -tree 2>/dev/null | grep -q "(\"fxhost.exe\" \"fxhost.exe\")  302x184" && break
      sleep 0.1
    done
    kill -TERM $p; wait $p; [ $k -lt 100 ]' "$run" "$work/display.log"
}
check "a panel on a display of its own" panel_on_own_display
on_display play "$work/tone.wav" --out "$work/second.wav"
check "then a player on another" near "$(soxi -D "$work/second.wav" 2>/dev/null)" 3 0.001
check "then a panel on a third" panel_on_own_display
[ $failed = 0 ] || cat "$work/display.log"

[ ! -d "$work/cold-prefix" ] || cold_prefix >/dev/null  # its servers stopped
finish_checks
