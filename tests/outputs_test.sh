#!/usr/bin/env bash
# What ./run render leaves under OUT's name: a whole file or none. OUT that
# cannot be written is refused before anything runs; a full disk is said so
# and keeps the older OUT; a clean-up removes only its own part files, and a
# part file whose render was killed outright goes with the next render of
# the same OUT. Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/scripts/render-audio.sh"
source "$(dirname "$0")/checks.sh"
mounts=()
trap 'for m in ${mounts[@]+"${mounts[@]}"}; do umount "$m"; done; cold_prefix >/dev/null; rm -rf "$work"' EXIT
# A tmpfs of SIZE at DIR, OPTIONS as mount's; false where mounting is not allowed.
tmpfs() {  # tmpfs DIR SIZE [OPTIONS]
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2${3:+,$3}" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

# A prefix and server of the test's own: the plug-in's engine mutex is one
# object per server, and the long renders here would hold it from the other
# tests' renders.
export WINEPREFIX
WINEPREFIX=$(cold_prefix)
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 2 sine 440 gain -6
sox -n -r 44100 -c 2 -b 16 "$work/old.wav" synth 0.5 sine 330 gain -6
cp "$work/old.wav" "$work/old.copy"
parts() { find "$1" -name '.*.part*' | wc -l; }

# What the work folder holds, less the prefix, which its server and the
# prefix's display records (beside it) change by themselves.
outside_prefix() { ls -lAR -I 'cold-prefix*' "$work" 2>/dev/null; }
# Refused with status 2 before anything runs: one line naming OUT, nothing written.
refused() {  # refused EXPECTED-TEXT OUT
  local message status before
  before=$(outside_prefix)
  message=$("$render" "$work/tone.wav" "$2" --tempo 80 2>&1 >/dev/null)
  status=$?
  [ $status = 2 ] && [ "$(wc -l <<<"$message")" = 1 ] && grep -q -- "$1" <<<"$message" &&
    [ "$(outside_prefix)" = "$before" ] || { echo "  status $status: $message"; false; }
}
mkdir "$work/d.wav"
check "OUT a folder: refused" refused "d.wav is a folder" "$work/d.wav"
check "OUT a name of 256 bytes: refused" refused "a file name of 256 bytes" "$work/$(printf 'n%.0s' {1..252}).wav"
check "OUT in a missing folder: refused" refused "no folder for" "$work/missing/x.wav"
if tmpfs "$work/ro" 1m ro; then
  check "OUT in a read-only folder: refused" refused "cannot write into the folder" "$work/ro/x.wav"
  check "  and as FLAC" refused "cannot write into the folder" "$work/ro/x.flac"
else
  echo "skipped: the read-only folder's rows (no tmpfs may be mounted here)"
fi

# A full disk, with an older OUT there: "OUT: no space left on device",
# status 1, the older OUT byte for byte, no part file; for fxhost's WAV writer
# and for sox's encoder.
if tmpfs "$work/full" 200k; then
  for out in old.wav old.aiff; do
    cp "$work/old.copy" "$work/full/$out"
    message=$("$render" "$work/tone.wav" "$work/full/$out" --tempo 80 2>&1 >/dev/null)
    check "a full disk, $out: status 1" test $? = 1
    check "  said so, naming OUT" grep -q "^[a-z ]*render: $work/full/$out: no space left on device" <<<"$message"
    check "  the older OUT kept, no part file" bash -c "cmp -s '$work/old.copy' '$work/full/$out' && [ $(parts "$work/full") = 0 ]"
    rm -f "$work/full/$out"
  done
else
  echo "skipped: the full disk's rows (no tmpfs may be mounted here)"
fi

# fxhost failing on an input shorter than a pipe's 64 KiB: the decoder has
# written it all and ended well, and yet nothing becomes OUT.
sox -n -r 44100 -c 2 -b 16 "$work/short-in.wav" synth 1000s sine 440
for out in short.wav short.flac; do
  cp "$work/old.copy" "$work/$out"
  "$render" "$work/short-in.wav" "$work/$out" --plugin 'Z:/no/such.dll' >/dev/null 2>&1
  check "fxhost failing on 1000 frames, $out: status 1" test $? = 1
  check "  the older OUT kept, no part file" bash -c "cmp -s '$work/old.copy' '$work/$out' && [ $(parts "$work") = 0 ]"
done

# Two renders into one folder: a folder render stopped while a single render
# writes a.b.wav beside its a.wav. The stop removes its own part file only.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 240 sine 440 gain -6
mkdir -p "$work/songs" "$work/both"
cp "$work/long.wav" "$work/songs/a.wav"
"$render" "$work/long.wav" "$work/both/a.b.wav" --tempo 80 --block 256 >"$work/single.out" 2>&1 &
single=$!
until [ -n "$(find "$work/both" -name '.a.b.*.part.wav' -size +1M)" ] || ! kill -0 $single 2>/dev/null; do sleep 0.05; done
interrupt INT '[ -n "$(find "$work/both" -name ".a.wav.[0-9]*.part" -size +1M)" ]' \
  "$render" "$work/songs" --out-dir "$work/both" --tempo 80 --block 256
check "a folder render stopped beside another render: status 130" test "$status" = 130
wait $single
check "  the other render goes on, and writes a.b.wav whole" \
  bash -c "[ $? = 0 ] && [ \$((\$(soxi -s '$work/both/a.b.wav') / 10)) = 1323000 ]"
check "  no part file left, no a.wav" test "$(parts "$work/both")" = 0 -a ! -e "$work/both/a.wav"

# kill -9 of a render's whole group leaves its part file and its work
# folder; the next render of the same OUT removes both, and only them (the
# folder may go sooner: any command that makes one removes those left).
for out in killed.wav killed.flac; do
  cp "$work/old.copy" "$work/$out"
  touch "$work/.killed.1.part.${out#*.}" "$work/.killed.x.999999.part.${out#*.}"  # not stale parts: no such writer
  setsid "$render" "$work/long.wav" "$work/$out" --tempo 80 --block 256 >/dev/null 2>&1 &
  group=$!
  until [ -n "$(find "$work" -maxdepth 1 -name ".killed.$group.part.*" -size +1M)" ]; do sleep 0.05; done
  kill -KILL -- -$group
  wait $group 2>/dev/null
  sleep 0.5
  check "kill -9 of a group writing $out: its part file stays" test -e "$work/.killed.$group.part.${out#*.}"
  check "  the older OUT kept" cmp -s "$work/old.copy" "$work/$out"
  "$render" "$work/tone.wav" "$work/$out" --bypass >/dev/null 2>&1
  check "  the next render of it writes OUT" test "$(soxi -s "$work/$out")" = 88200
  check "  and removes the stale part file" test ! -e "$work/.killed.$group.part.${out#*.}"
  check "  and the killed render's work folder" test -z "$(ls -d "${TMPDIR:-/tmp}"/clwm.$group.* 2>/dev/null)"
  check "  and no other file" test -e "$work/.killed.1.part.${out#*.}" -a -e "$work/.killed.x.999999.part.${out#*.}"
  rm -f "$work"/.killed.*
done

finish_checks
