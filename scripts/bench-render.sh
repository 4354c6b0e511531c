#!/usr/bin/env bash
# ./run render against the command-line pair, sox decoding to a WAV file and
# soundstretch (Debian's SoundTouch command line, natively) stretching it, at
# tempo 150, and where the time of ./run render goes:
#   scripts/bench-render.sh [--reps N] [--batch | --folder]
# Two inputs: a piece of real music from Debian's wesnoth-1.16-music (Ogg
# Vorbis, 6:50; a 153 MB package that only this benchmark installs) and a
# 7-minute synthetic MP3 made by sox. The two commands run in turn, N times
# each (default 5); every figure printed is a median. Nothing is asserted.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
die() { echo "bench-render: $*" >&2; exit 2; }
reps=5 only_batch=0 only_folder=0
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps=$2; shift ;;
    --batch) only_batch=1 ;;
    --folder) only_folder=1 ;;
    *) die "no such option: $1" ;;
  esac
  shift
done
work="$here/build/bench/render"
mkdir -p "$work"
source "$here/scripts/audio-files.sh"
fxhost="$here/build/win32/fxhost.exe"
wine_headless() { "$here/scripts/with-wine" --headless "$@"; }

seconds() {  # seconds COMMAND...: wall time of the command, quiet
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
medianOf() { printf '%s\n' "$@" | median; }

# Many short files: 200 clips of 5 s through one fxhost render-batch, warm;
# a file's cost inside it (the batch less one Wine start, over the files)
# against one fxhost render of one clip, whole.
batch_rows() {
  local clips=200 k clip="$work/clip.wav" list="$work/clips.list" a=() b=() c=()
  sox -n -r 16000 -c 1 -b 16 "$clip" synth 5 sine 300 pinknoise mix gain -8
  mkdir -p "$work/clips"
  for ((k = 1; k <= clips; k++)); do
    printf '%s\t%s\t--tempo\t150\n' "$(winpath "$clip")" "$(winpath "$work/clips/$k.wav")"
  done >"$list"
  wine_headless wine "$fxhost" render --check >/dev/null 2>&1  # the server up
  for ((k = 1; k <= reps; k++)); do
    a+=("$(seconds wine_headless wine "$fxhost" render-batch "$(winpath "$list")")")
    b+=("$(seconds wine_headless wine "$fxhost" render "$(winpath "$clip")" "$(winpath "$work/clip-out.wav")" --tempo 150)")
    c+=("$(seconds wine_headless wine "$fxhost" render --check)")
  done
  local whole single start
  whole=$(medianOf "${a[@]}") single=$(medianOf "${b[@]}") start=$(medianOf "${c[@]}")
  echo
  echo "$clips clips of 5 s (16 kHz mono WAV), tempo 150, warm Wine, medians of $reps:"
  awk -v w="$whole" -v s="$single" -v t="$start" -v n="$clips" 'BEGIN {
    per = (w - t) / n
    printf "  %-52s %8.3f s\n", "fxhost render-batch of all of them, whole", w
    printf "  %-52s %8.2f ms\n", "a file inside the batch ((whole - a Wine start) / " n ")", 1000 * per
    printf "  %-52s %8.3f s, %.0f x a file inside the batch\n", "fxhost render of one clip, whole", s, s / per
    printf "  %-52s %8.3f s\n", "a Wine start (fxhost render --check)", t
  }'
  rm -rf "$work/clips" "$clip" "$list" "$work/clip-out.wav"
}
# ./run render beside the native pair, side by side in one run, as a table:
# 1000 clips of 5 s through the folder render on every core against
# `parallel soundstretch` on as many; one 7:20 WAV and one 7:20 MP3; a
# 1-second render. Medians of N (the clips' rows: of fewer, they are long).
folder_rows() {
  local cores n=1000 k shape rate channels name dir ratio_rows=() a b
  cores=$(nproc)
  wine_headless wine "$fxhost" render --check >/dev/null 2>&1
  printf '\n%-58s %10s %10s %7s\n' "tempo 150, $cores cores, medians of $reps" "./run" "native" "ratio"
  row() { printf '%-58s %9.3fs %9.3fs %7.2f\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { print a / b }')"; }
  for shape in "16000 1 16 kHz mono" "44100 2 44.1 kHz stereo"; do
    set -- $shape
    rate=$1 channels=$2 name="${*:3}" dir="$work/folder-$rate"
    rm -rf "$dir" && mkdir -p "$dir/in"
    sox -n -r "$rate" -c "$channels" -b 16 "$dir/clip.wav" synth 5 sine 300 pinknoise mix gain -8
    for ((k = 1; k <= n; k++)); do ln "$dir/clip.wav" "$dir/in/$k.wav"; done
    rm "$dir/clip.wav"
    a=() b=()
    for ((k = 1; k <= (reps + 1) / 2; k++)); do
      rm -rf "$dir/ours" "$dir/theirs" && mkdir -p "$dir/theirs"
      a+=("$(seconds "$here/run" render "$dir/in" --out-dir "$dir/ours" --tempo 150)")
      b+=("$(seconds parallel --will-cite --jobs "$cores" soundstretch {} "$dir/theirs/{/}" -tempo=50 ::: "$dir/in"/*.wav)")
    done
    row "$n clips of 5 s, $name WAV, --out-dir, all cores" "$(medianOf "${a[@]}")" "$(medianOf "${b[@]}")"
    rm -rf "$dir"
  done
  # A file's cost inside a batch: 200 clips in one fxhost render-batch, less a Wine start.
  local clip="$work/clip.wav" list="$work/clips.list" c=() d=() e=()
  sox -n -r 16000 -c 1 -b 16 "$clip" synth 5 sine 300 pinknoise mix gain -8
  mkdir -p "$work/clips"
  for ((k = 1; k <= 200; k++)); do printf '%s\t%s\t--tempo\t150\n' "$(winpath "$clip")" "$(winpath "$work/clips/$k.wav")"; done >"$list"
  for ((k = 1; k <= reps; k++)); do
    c+=("$(seconds wine_headless wine "$fxhost" render-batch "$(winpath "$list")")")
    d+=("$(seconds wine_headless wine "$fxhost" render --check)")
    e+=("$(seconds soundstretch "$clip" "$work/clip-out.wav" -tempo=50)")
  done
  row "a 5-s clip inside a batch ((200 - a Wine start) / 200)" \
    "$(awk -v w="$(medianOf "${c[@]}")" -v t="$(medianOf "${d[@]}")" 'BEGIN { print (w - t) / 200 }')" "$(medianOf "${e[@]}")"
  rm -rf "$work/clips" "$list" "$work/clip-out.wav"
  # One 7:20 song, as WAV and as MP3.
  local song="$work/song.wav"
  sox -n -r 44100 -c 2 -b 16 "$song" synth 440 sine 220 sine 331 pinknoise mix gain -8
  sox "$song" -C 192 "$work/song.mp3"
  "$here/run" render "$song" "$work/song-out.wav" --tempo 150 >/dev/null 2>&1
  a=() b=() c=() d=()
  for ((k = 1; k <= reps; k++)); do
    a+=("$(seconds "$here/run" render "$song" "$work/song-out.wav" --tempo 150)")
    b+=("$(seconds soundstretch "$song" "$work/song-ref.wav" -tempo=50)")
    c+=("$(seconds "$here/run" render "$work/song.mp3" "$work/song-out.wav" --tempo 150)")
    d+=("$(seconds bash -c "sox '$work/song.mp3' '$work/song-dec.wav' && soundstretch '$work/song-dec.wav' '$work/song-ref.wav' -tempo=50")")
  done
  row "one 7:20 WAV (44.1 kHz stereo) against soundstretch" "$(medianOf "${a[@]}")" "$(medianOf "${b[@]}")"
  row "one 7:20 MP3 to WAV against sox then soundstretch" "$(medianOf "${c[@]}")" "$(medianOf "${d[@]}")"
  # A single 1-second render, warm.
  sox -n -r 44100 -c 2 -b 16 "$clip" synth 1 sine 220 gain -8
  a=() b=()
  for ((k = 1; k <= reps; k++)); do
    a+=("$(seconds "$here/run" render "$clip" "$work/clip-out.wav" --tempo 150)")
    b+=("$(seconds soundstretch "$clip" "$work/clip-ref.wav" -tempo=50)")
  done
  row "a single 1-s render, warm" "$(medianOf "${a[@]}")" "$(medianOf "${b[@]}")"
  rm -f "$song" "$work"/song* "$clip" "$work/clip-out.wav" "$work/clip-ref.wav"
}
if [ $only_folder = 1 ]; then
  cmake --build "$here/build/win32" --target clwm fxhost >/dev/null
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  folder_rows
  exit 0
fi
if [ $only_batch = 1 ]; then
  cmake --build "$here/build/win32" --target clwm fxhost >/dev/null
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  batch_rows
  exit 0
fi

music_package=wesnoth-1.16-music
piece=/usr/share/games/wesnoth/1.16/data/core/music/knolls.ogg
if [ ! -f "$piece" ]; then
  echo "bench-render: installing $music_package for $(basename "$piece")"
  as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
  install() { as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$music_package" >/dev/null; }
  install || { as_root apt-get update -qq && install; }
fi
signal="$work/signal.mp3"
if [ ! -f "$signal" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/signal.wav" synth 420 sine 220 sine 331 pinknoise mix gain -8
  sox "$work/signal.wav" -C 192 "$signal"
  rm -f "$work/signal.wav"
fi

# Untimed first: builds what render needs and lays out the Wine prefix.
"$here/run" render "$signal" "$work/render.wav" --tempo 150 >/dev/null 2>&1

reference() { sox "$1" "$work/tmp.wav" && soundstretch "$work/tmp.wav" "$work/reference.wav" -tempo=50; }
pairs() {  # pairs INPUT: ./run render and the pair in turn; sets `ours` and `theirs` to the medians
  local k a=() b=()
  for ((k = 1; k <= reps; k++)); do
    a+=("$(seconds "$here/run" render "$1" "$work/render.wav" --tempo 150)")
    b+=("$(seconds reference "$1")")
    echo "  run $k: ./run render ${a[-1]} s, sox + soundstretch ${b[-1]} s"
  done
  ours=$(medianOf "${a[@]}") theirs=$(medianOf "${b[@]}")
  echo "  medians of $reps: ./run render $ours s, sox + soundstretch $theirs s," \
    "ratio $(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$(basename "$piece") ($music_package), tempo 150:"
pairs "$piece"
music_ours=$ours music_theirs=$theirs
echo "synthetic 7-minute MP3, tempo 150:"
pairs "$signal"

# Where the time goes, on the piece.
raw_piece="$work/piece.raw"
sox "$piece" "${raw[@]}" "$raw_piece"
rate=$(soxi -r "$piece")
duration=$(soxi -D "$piece")
file_render() { wine_headless wine "$fxhost" render "$(winpath "$raw_piece")" "$(winpath "$work/out.raw")" --rate "$rate" --tempo 150 "$@"; }
piped_render() {  # as render-audio.sh: sox decoding into fxhost's standard input, encoding from its output
  rm -f "$work/in.fifo" "$work/out.fifo"
  mkfifo "$work/in.fifo" "$work/out.fifo"
  sox "$piece" "${raw[@]}" - >"$work/in.fifo" &
  local decoder=$!
  sox -V1 -R -D "${raw[@]}" -r "$rate" - -c 2 -b 16 "$work/piped.wav" <"$work/out.fifo" &
  local encoder=$!
  wine_headless wine "$fxhost" render - - --rate "$rate" --tempo 150 "$@" <"$work/in.fifo" >"$work/out.fifo"
  wait "$decoder" "$encoder"
}
second="$work/second.wav"
sox -n -r 44100 -c 2 -b 16 "$second" synth 1 sine 220 gain -8
# With its frames on standard output, fxhost gives its lines on standard error.
piped_times() { piped_render --times 2>&1 >/dev/null | grep '^times:' >"$work/piped.times"; }
times_field() { sed -n "s/.*$1 \([0-9.]*\).*/\1/p"; }

declare -A t
rows=(setup build checks with_wine second cold warm decode encode file file4096 piped piped_reading piped_writing pair_decode pair_stretch)
for row in "${rows[@]}"; do t[$row]=""; done
split_fields=(reading FxProcessBuffer conversions holds writing drain)
declare -A split
for f in "${split_fields[@]}"; do split[$f]=""; done
for ((k = 1; k <= reps; k++)); do
  t[setup]+=" $(seconds "$here/scripts/setup.sh" --if-changed)"
  t[build]+=" $(seconds cmake --build "$here/build/win32" --target clwm fxhost)"
  t[checks]+=" $(seconds bash -c "soxi -r '$piece'; soxi -c '$piece'; soxi -b '$piece'")"
  t[with_wine]+=" $(seconds wine_headless true)"
  t[second]+=" $(seconds "$here/run" render "$second" "$work/second-out.wav" --tempo 150)"
  wine_headless wineserver -k >/dev/null 2>&1 || true
  sleep 1
  t[cold]+=" $(seconds wine_headless wine "$fxhost" render --check)"
  t[warm]+=" $(seconds wine_headless wine "$fxhost" render --check)"
  t[decode]+=" $(seconds sox "$piece" "${raw[@]}" /dev/null)"
  t[encode]+=" $(seconds sox -R -D "${raw[@]}" -r "$rate" "$raw_piece" -c 2 -b 16 "$work/encoded.wav")"
  t[file]+=" $(seconds file_render)"
  times_line=$(file_render --times | grep '^times:')
  split[reading]+=" $(times_field reading <<<"$times_line")"
  split[FxProcessBuffer]+=" $(times_field FxProcessBuffer <<<"$times_line")"
  split[conversions]+=" $(sed -n 's/.*conversions \([0-9.]*\).*/\1/p' <<<"$times_line")"
  split[holds]+=" $(sed -n 's/.*mutex holds \([0-9.]*\).*/\1/p' <<<"$times_line")"
  split[writing]+=" $(times_field writing <<<"$times_line")"
  split[drain]+=" $(times_field drain <<<"$times_line")"
  buffers=$(sed -n 's/.* for \([0-9]*\) buffers.*/\1/p' <<<"$times_line")
  line4096=$(file_render --block 4096 --times | grep '^times:')
  t[file4096]+=" $(sed -n 's/.*FxProcessBuffer \([0-9.]*\).*/\1/p' <<<"$line4096")"
  t[piped]+=" $(seconds piped_render)"
  piped_times
  t[piped_reading]+=" $(times_field reading <"$work/piped.times")"
  t[piped_writing]+=" $(times_field writing <"$work/piped.times")"
  t[pair_decode]+=" $(seconds sox "$piece" "$work/tmp.wav")"
  t[pair_stretch]+=" $(seconds soundstretch "$work/tmp.wav" "$work/reference.wav" -tempo=50)"
done
m() { medianOf ${t[$1]}; }
s() { medianOf ${split[$1]}; }
per() { awk -v x="$1" -v d="$duration" 'BEGIN { printf "%8.3f s %8.2f ms per s of audio", x, 1000 * x / d }'; }
fixed() { printf '  %-52s %8.3f s\n' "$1" "$2"; }
line() { printf '  %-52s %s\n' "$1" "$(per "$2")"; }

echo
echo "where the time of ./run render goes, $(basename "$piece") ($(printf '%.1f' "$duration") s at $rate Hz), tempo 150, medians of $reps:"
echo " fixed costs"
fixed "the front's setup check (setup.sh --if-changed)" "$(m setup)"
fixed "the front's build check (clwm and fxhost up to date)" "$(m build)"
fixed "render-audio.sh's input checks (soxi)" "$(m checks)"
fixed "with-wine's own start, warm (prefix checks, server up)" "$(m with_wine)"
fixed "./run render of a 1-second WAV, whole, warm" "$(m second)"
fixed "Wine start, cold (server and services, then fxhost)" "$(m cold)"
fixed "Wine start, warm (server up)" "$(m warm)"
echo " per-second costs"
line "sox decoding to the host's frames" "$(m decode)"
line "fxhost render, file to file, warm Wine, whole" "$(m file)"
echo "   its parts, from a run with --times:"
line "  waiting for input" "$(s reading)"
line "  FxProcessBuffer, $buffers buffers of the default size" "$(s FxProcessBuffer)"
line "    of which the two conversions" "$(s conversions)"
line "    of which the mutex holds (buffers x one pair)" "$(s holds)"
line "  writing output (a thread of its own)" "$(s writing)"
line "  drain after message 3" "$(s drain)"
line "  FxProcessBuffer with --block 4096 instead" "$(m file4096)"
line "sox encoding to 16-bit WAV" "$(m encode)"
line "fxhost render through pipes, sox at both ends, warm" "$(m piped)"
line "  waiting for the decoder" "$(m piped_reading)"
line "  writing to the encoder (a thread of its own)" "$(m piped_writing)"
line "./run render, whole (from the runs above)" "$music_ours"
line "the pair: sox decoding to WAV" "$(m pair_decode)"
line "the pair: soundstretch" "$(m pair_stretch)"
line "the pair, whole (from the runs above)" "$music_theirs"
rm -f "$raw_piece" "$work/tmp.wav" "$work/out.raw" "$work/encoded.wav" "$work/piped.wav" "$second" "$work/second-out.wav" "$work/in.fifo" "$work/out.fifo" "$work/piped.times"
batch_rows
folder_rows
