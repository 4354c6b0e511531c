#!/usr/bin/env bash
# fxhost render's own WAV reader and writer, run as a user runs fxhost.exe:
# files written by sox, by Python's wave module and by fxhost itself come
# back sample for sample through a bypassed render; the depth reduction
# rounds and saturates; each file it cannot read gets its message, status 2
# and no output. The files it reads are left in WAV_SEEDS for the fuzzer.
# Runs under scripts/with-wine.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fxhost="$here/build/win32/fxhost.exe"
python=/usr/bin/python3
source "$(dirname "$0")/checks.sh"

render() { wine "$fxhost" render "$(winpath "$1")" "$(winpath "$2")" "${@:3}"; }
winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }
# The samples of two files as stereo 32-bit frames, byte for byte.
same_samples() { cmp -s <(sox "$1" -t raw -e signed -b 32 -c 2 - 2>/dev/null) <(sox "$2" -t raw -e signed -b 32 -c 2 - 2>/dev/null); }
describe() { echo "$(soxi -c "$1") $(soxi -r "$1") $(soxi -b "$1") $(soxi -s "$1")"; }

# Good files: sox writes an extensible header for more than 16 bits and for
# float; Python's wave a plain one, padding an odd data chunk.
sox -n -r 44100 -c 2 -b 16 "$work/sox16.wav" synth 0.5 sine 440 gain -3
sox -n -r 48000 -c 2 -b 24 "$work/sox24.wav" synth 0.5 sine 440 gain -3
sox -n -r 32000 -c 2 -b 32 "$work/sox32.wav" synth 0.5 sine 440 gain -3
sox -n -r 44100 -c 2 -e floating-point -b 32 "$work/soxfloat.wav" synth 0.5 sine 440 gain -3
sox -n -r 22050 -c 1 -b 16 "$work/soxmono.wav" synth 0.5 sine 300 gain -3
"$python" - "$work" <<'EOF'
import math, struct, sys, wave
work = sys.argv[1]
def tone(frames, channels, bits):
    full = (1 << (bits - 1)) - 1
    out = bytearray()
    for n in range(frames):
        for c in range(channels):
            v = int(full * 0.5 * math.sin(2 * math.pi * (440 + 110 * c) * n / 44100))
            out += v.to_bytes(bits // 8, "little", signed=True)
    return bytes(out)
for name, channels, bits, frames in (("py16", 2, 16, 22050), ("py24mono", 1, 24, 22051), ("py32", 2, 32, 4410)):
    with wave.open(f"{work}/{name}.wav", "wb") as w:
        w.setnchannels(channels); w.setsampwidth(bits // 8); w.setframerate(44100)
        w.writeframes(tone(frames, channels, bits))
# A LIST chunk of odd size (with its pad byte) before the data, a chunk after it.
fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
data = tone(1000, 2, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"LIST" + struct.pack("<I", 5) + b"INFOx\0" + \
    b"data" + struct.pack("<I", len(data)) + data + b"junk" + struct.pack("<I", 4) + b"abcd"
open(f"{work}/chunks.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF

seeds=${WAV_SEEDS:-}
for name in sox16 sox24 sox32 soxfloat soxmono py16 py24mono py32 chunks; do
  in="$work/$name.wav"
  render "$in" "$work/$name.out.wav" --bypass >/dev/null
  bits=$(soxi -b "$in")
  want="$(soxi -c "$in") $(soxi -r "$in") $bits $(soxi -s "$in")"
  check "$name: channels, rate, depth and length kept" test "$(describe "$work/$name.out.wav")" = "$want"
  check "$name: every sample kept" same_samples "$in" "$work/$name.out.wav"
  [ -z "$seeds" ] || cp "$in" "$seeds/"
done
# The writer's own file, read back by fxhost and by Python.
render "$work/py24mono.out.wav" "$work/again.wav" --bypass >/dev/null
check "fxhost reads what it wrote" cmp -s "$work/py24mono.out.wav" "$work/again.wav"
check "libsndfile reads it: mono, 24 bits, 22051 frames" test "$("$python" -c "import soundfile, sys
i = soundfile.info(sys.argv[1]); print(i.channels, i.subtype, i.frames)" "$work/again.wav")" = "1 PCM_24 22051"
# Any name: IN and OUT outside any code page, OUT's name of 255 bytes (its
# temporary's name shortened to fit), and a path past MAX_PATH's 260.
mkdir -p "$work/名前" "$work/$(printf 'd%.0s' {1..200})"
cp "$work/sox24.wav" "$work/名前/入力 ü.wav"
long255=$(printf 'n%.0s' {1..251}).wav
deep="$work/$(printf 'd%.0s' {1..200})/$long255"
for row in "名前/入力 ü.wav|名前/出力 é.wav" "名前/入力 ü.wav|$long255" "sox24.wav|${deep#"$work/"}"; do
  in=${row%|*} out=${row#*|}
  render "$work/$in" "$work/$out" --bypass >/dev/null 2>"$work/named.err"
  check "any name: $(head -c 40 <<<"$out")… (${#out} characters) written" same_samples "$work/$in" "$work/$out"
  check "  and no temporary left" test -z "$(find "$work" -name '*.part')"
done
render "$work/sox24.wav" "$work/slow24.wav" --tempo 80 >/dev/null
check "a 24-bit extensible WAV at tempo 80 lasts 0.625 s in 24 bits" \
  test "$(soxi -b "$work/slow24.wav") $(soxi -s "$work/slow24.wav")" = "24 30000"

# The writer's sizes: RIFF's is the file's length less 8, the data chunk's
# what follows its header less any pad byte (an odd chunk is padded), and a
# fact chunk's the frames; a JUNK chunk holds the room for RF64's sizes.
sizes_match() {  # sizes_match FILE
  "$python" - "$1" <<'EOF2'
import os, struct, sys
data = open(sys.argv[1], 'rb').read()
riff, = struct.unpack('<I', data[4:8])
at, chunks = 12, {}
while at + 8 <= len(data):
    tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    chunks[tag] = (at + 8, size)
    if tag == b'data':
        break
    at += 8 + size + (size & 1)
start, size = chunks[b'data']
align = struct.unpack('<H', data[chunks[b'fmt '][0] + 12:][:2])[0]
ok = data[:4] == b'RIFF' and riff == len(data) - 8 and size + (size & 1) == len(data) - start
ok = ok and chunks.get(b'JUNK', (0, 28))[1] == 28
if b'fact' in chunks:
    ok = ok and struct.unpack('<I', data[chunks[b'fact'][0]:][:4])[0] == size // align
sys.exit(not ok)
EOF2
}
for name in sox16 sox24 soxfloat soxmono py24mono py32 chunks; do
  check "$name: the written RIFF and data sizes match the file's length" sizes_match "$work/$name.out.wav"
done

# A WAV on standard output: on a pipe, which cannot go back to the header,
# the header sox writes for a stream of unknown length, byte for byte; on a
# regular file the sizes it has.
raw=(-t raw -e signed-integer -b 32 -c 2 -L)
for row in "sox16|--bits 16|-b 16" "sox24|--bits 24|-b 24" "soxfloat|--float|-e floating-point -b 32" \
  "soxmono|--bits 16 --channels 1|-b 16 -c 1"; do
  IFS='|' read -r name ours theirs <<<"$row"
  sox "$work/$name.wav" "${raw[@]}" - | wine "$fxhost" render - - --rate "$(soxi -r "$work/$name.wav")" --bypass \
    --wav "$name.wav" $ours 2>/dev/null | head -c 80 >"$work/stream.head"
  sox "$work/$name.wav" "${raw[@]}" - | sox -V1 "${raw[@]}" -r "$(soxi -r "$work/$name.wav")" - -t wav $theirs - |
    head -c 80 >"$work/sox.head"
  header=$(( $(grep -boa data "$work/sox.head" | head -n 1 | cut -d : -f 1) + 8 ))
  check "$name on a pipe: the stream header sox writes" cmp -s -n "$header" "$work/stream.head" "$work/sox.head"
  wine "$fxhost" render "Z:$work/$name.wav" - --bypass --wav "$name.wav" $ours >"$work/stdout.wav" 2>/dev/null
  check "  on a regular file, its sizes" sizes_match "$work/stdout.wav"
done

# Short inputs, around the 64 KiB of a pipe's buffer (8192 frames), through
# the WAV reader and through raw frames on standard input and output: every
# frame comes out, and at tempo 80 out = round(in x 1.25) within 2 frames.
within2() { [ $(($1 - $2)) -le 2 ] && [ $(($2 - $1)) -le 2 ]; }
for frames in 1 2 8191 8192 8193 16385; do
  "$python" -c "import sys, wave
w = wave.open(sys.argv[1], 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(bytes(range(256)) * (4 * int(sys.argv[2]) // 256) + bytes(4 * int(sys.argv[2]) % 256))" \
    "$work/short.wav" "$frames"
  render "$work/short.wav" "$work/short.out.wav" --bypass >/dev/null 2>&1
  check "a WAV of $frames frames: all of them" test "$(soxi -s "$work/short.out.wav" 2>/dev/null)" = "$frames"
  piped=$(sox "$work/short.wav" "${raw[@]}" - | wine "$fxhost" render - - --rate 44100 --bypass 2>/dev/null | wc -c)
  check "$frames raw frames through the standard streams: all of them" test "$piped" = $((8 * frames))
  piped=$(sox "$work/short.wav" "${raw[@]}" - | wine "$fxhost" render - - --rate 44100 --tempo 80 2>/dev/null | wc -c)
  check "  and at tempo 80, 1.25 times as many" within2 $((piped / 8)) $(((frames * 5 + 2) / 4))
done

# OUT that is IN's own file: refused with one line naming both, status 2, IN untouched.
cp "$work/sox16.wav" "$work/self.wav"
ln "$work/self.wav" "$work/self-hard.wav"
ln -s "$work/self.wav" "$work/self-symbolic.wav"
same_file_refused() {  # same_file_refused OUT
  local message status
  message=$(wine "$fxhost" render "Z:$work/self.wav" "Z:$1" --tempo 80 2>&1 >/dev/null)  # links unresolved
  status=$?
  [ $status = 2 ] && [ "$(wc -l <<<"$message")" = 1 ] &&
    grep -q "$(basename "$1") is the same file as the input .*self.wav" <<<"$message" &&
    cmp -s "$work/self.wav" "$work/sox16.wav" || { echo "  $1: status $status: $message"; false; }
}
for out in self.wav self-hard.wav self-symbolic.wav SELF.WAV; do
  check "OUT = IN as $out: refused" same_file_refused "$work/$out"
done
mkfifo "$work/fifo"
cat "$work/fifo" >"$work/fifo.out" &
render "$work/sox16.wav" "$work/fifo" --bypass >/dev/null 2>&1
check "a FIFO as OUT is no file to compare: written" test $? = 0
wait
check "  through it" test "$(stat -c %s "$work/fifo.out")" = $((8 * $(soxi -s "$work/sox16.wav")))

# A render that fails leaves an existing OUT byte for byte, and no temporary:
# a plug-in it cannot load, a writer that fails partway (a full disk), and
# Ctrl+C, SIGTERM and SIGHUP partway (no fxhost code runs for the last two:
# the Wine server deletes the temporary with the process's handles).
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 240 sine 440 gain -6
cp "$work/sox16.wav" "$work/old.wav"
temporaries() { find "$work" -maxdepth 1 -name '*.part' | wc -l; }
kept() { cmp -s "$work/old.wav" "$work/sox16.wav" && [ "$(temporaries)" = 0 ]; }
render "$work/sox16.wav" "$work/old.wav" --plugin 'Z:/no/such.dll' >/dev/null 2>&1
check "a plug-in that cannot load: status 1" test $? = 1
check "  and OUT kept" kept
message=$(render "$work/sox16.wav" /dev/full --bypass 2>&1 >/dev/null)
check "a full disk: status 1" test $? = 1
check "  naming the file and the error" grep -q "Z:/dev/full: no space left on device" <<<"$message"
for signal in INT TERM HUP; do
  wine "$fxhost" render "Z:$work/long.wav" "Z:$work/old.wav" --tempo 80 --block 64 >/dev/null 2>&1 &
  pid=$!
  until [ "$(temporaries)" != 0 ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
  sleep 0.5
  kill -$signal $pid
  wait $pid 2>/dev/null
  status=$? want=$((128 + $(kill -l $signal)))
  check "SIG$signal partway: status $want" test $status = $want
  sleep 0.2
  check "  and OUT kept, its temporary gone" kept
done

# Depth reduced by rounding to the nearest step, halves up, held at full scale.
"$python" - "$work/ends.wav" <<'EOF'
import struct, sys, wave
samples = [2**31 - 1, 2**31 - 2**15, 2**31 - 2**15 - 1, 2**15, 2**15 - 1, 0, -2**15, -2**15 - 1, -2**31 + 2**15, -2**31]
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(4); w.setframerate(44100)
    w.writeframes(struct.pack("<%di" % len(samples), *samples))
EOF
render "$work/ends.wav" "$work/ends16.wav" --bypass --bits 16 >/dev/null
render "$work/ends.wav" "$work/ends24.wav" --bypass --bits 24 >/dev/null
samples() { "$python" -c "import soundfile, sys
d, r = soundfile.read(sys.argv[1], dtype='int32'); b = int(sys.argv[2])
print(*[v >> (32 - b) for v in d])" "$1" "$2"; }
check "to 16 bits: rounded, halves up, saturated" \
  test "$(samples "$work/ends16.wav" 16)" = "32767 32767 32767 1 0 0 0 -1 -32767 -32768"
check "to 24 bits: rounded, halves up, saturated" \
  test "$(samples "$work/ends24.wav" 24)" = "8388607 8388480 8388480 128 128 0 -128 -128 -8388480 -8388608"

# A stream cut short: what is there, with a warning.
head -c 10044 "$work/sox16.wav" >"$work/cut.wav"
message=$(render "$work/cut.wav" "$work/cut.out.wav" --bypass 2>&1 >/dev/null)
check "a data chunk longer than the file: a warning" grep -q "warning: .*cut.wav: the data chunk claims" <<<"$message"
check "and the frames that are there" test "$(soxi -s "$work/cut.out.wav" 2>/dev/null)" = 2500

# Files it cannot read: the file named with what is wrong, status 2, no output.
"$python" - "$work" <<'EOF'
import struct, sys
work = sys.argv[1]
def fmt(tag=1, channels=2, rate=44100, align=None, bits=16, extra=b""):
    align = channels * bits // 8 if align is None else align
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra
    return b"fmt " + struct.pack("<I", len(body)) + body
def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body
data = b"data" + struct.pack("<I", 8) + bytes(8)
guid_tail = bytes.fromhex("000000001000800000aa00389b71")
files = {
    "text": b"just some words, not audio",
    "short": b"RIFF\x04\0\0\0WAVE",
    "cutfmt": riff(fmt())[:30],
    "nodata": riff(fmt()),
    "mp3tag": riff(fmt(tag=0x55), data),
    "nochannels": riff(fmt(channels=0, align=4), data),
    "threechannels": riff(fmt(channels=3), data),
    "rate0": riff(fmt(rate=0), data),
    "rate200k": riff(fmt(rate=200000), data),
    "rate4k": riff(fmt(rate=4000), data),
    "align": riff(fmt(align=6), data),
    "eightbit": riff(fmt(bits=8), data),
    "subformat": riff(fmt(tag=0xFFFE, bits=24, extra=struct.pack("<HHI", 22, 24, 3) + b"\x55\x00" + guid_tail), data),
}
for name, content in files.items():
    open(f"{work}/{name}.wav", "wb").write(content)
EOF
refused() {  # refused NAME EXPECTED-TEXT [ARGS...]: status 2, one line with that text, no output
  local name=$1 expected=$2 message status
  shift 2
  message=$(render "$work/$name.wav" "$work/none.wav" "$@" 2>&1 >/dev/null)
  status=$?
  [ $status = 2 ] && [ "$(wc -l <<<"$message")" = 1 ] && grep -q -- "$expected" <<<"$message" &&
    [ ! -e "$work/none.wav" ] || { echo "  $name: status $status: $message"; false; }
}
check "not RIFF" refused text "text.wav: not a RIFF WAVE file"
check "a header of 12 bytes" refused short "short.wav: the header is cut short: no fmt chunk"
check "a fmt chunk cut short" refused cutfmt "cutfmt.wav: the header is cut short: a fmt chunk of 16 bytes in 10 left"
check "no data chunk" refused nodata "nodata.wav: the header is cut short: no data chunk"
check "an unknown format tag" refused mp3tag "mp3tag.wav: format tag 0x0055"
check "0 channels" refused nochannels "nochannels.wav: 0 channels; fxhost reads mono and stereo"
check "3 channels" refused threechannels "threechannels.wav: 3 channels; fxhost reads mono and stereo"
check "a rate of 0" refused rate0 "rate0.wav: a sample rate of 0 Hz; a WAV's is 1 to 192000 Hz"
check "a rate above 192000" refused rate200k "rate200k.wav: a sample rate of 200000 Hz"
check "a rate the host does not play" refused rate4k "rate4k.wav: a sample rate of 4000 Hz; the host plays 8000 to 192000"
check "a block align that does not match" refused align "align.wav: a block align of 6 bytes where 2 channels of 16 bits"
check "8-bit samples" refused eightbit "eightbit.wav: 8-bit PCM samples"
check "an extensible format of another sub-format" refused subformat "subformat.wav: .* sub-format 0x0055"
check "--rate with a WAV" refused sox16 "--rate is for raw frames; .*sox16.wav carries its own" --rate 48000
check "--bits other than 16, 24, 32" refused sox16 "--bits takes 16, 24 or 32" --bits 20
[ -z "$seeds" ] || cp "$work/subformat.wav" "$work/cutfmt.wav" "$seeds/"

finish_checks
