# What render-audio.sh and play-audio.sh share, sourced by both after they
# define die and warn: the host's raw format, the options as fxhost takes them, the
# checks of the input file, and the encoding of an output like the input.

# Stereo signed 32-bit little-endian frames: what the plug-in processes.
raw=(-t raw -e signed-integer -b 32 -c 2 -L)

winpath() { printf 'Z:%s' "$(realpath -m "$1")"; }

# Sets `options` from the arguments; --rate refused, since the rate is the input file's own.
# Options the caller takes itself are left out when it names them in
# `own_options` (each with one value) and set as variables of their name.
# The file's name goes to fxhost as the user gave it, so that its messages
# name it so: Wine takes a relative name against the current folder and an
# absolute one on the current drive, the Unix root's Z:, as Unix does.
plugin_options() {
  options=()
  while [ $# -gt 0 ]; do
    [ "$1" != --rate ] || die "the sample rate is the input file's own; --rate is not an option here"
    if { [ "$1" = --settings ] || [ "$1" = --preset ]; } && [ $# -ge 2 ]; then
      [ -f "$2" ] && [ -r "$2" ] || die "cannot read the ${1#--} file $2"
      options+=("$1" "$2")
      shift 2
    elif [[ " ${own_options:-} " == *" $1 "* ]] && [ $# -ge 2 ]; then
      printf -v "${1#--}" '%s' "$2"
      shift 2
    else
      options+=("$1")
      shift
    fi
  done
}

# Sets `rate` from IN, which must be an audio file sox reads at a rate the plug-in takes.
check_input() {
  [ -e "$1" ] || die "no such file: $1"
  [ -f "$1" ] && [ -r "$1" ] || die "cannot read $1"
  rate=$(soxi -r "$1" 2>/dev/null) || die "$1 is not an audio file sox can read"
  if [ "$rate" -lt 8000 ] || [ "$rate" -gt 192000 ]; then
    die "$1 has a sample rate of $rate Hz; the host tool takes 8000 to 192000 Hz"
  fi
  local channels
  channels=$(soxi -c "$1" 2>/dev/null || echo 2)
  [ "$channels" -le 2 ] || echo "$1 has $channels channels: mixed down to stereo, the host's format" >&2
}

# Sets the depth in `encoding` to BITS (16, 24 or 32), for a format of OUT that names one.
set_output_bits() {
  [[ "$2" =~ ^(16|24|32)$ ]] || die "--bits takes 16, 24 or 32 (got '$2')"
  [[ "${1,,}" != *.flac || "$2" -le 24 ]] || die "FLAC holds at most 24 bits; take --bits 24, or a WAV or AIFF for 32"
  case "${1,,}" in
    *.wav) encoding+=(-e signed-integer -b "$2") ;;  # integers, even from a float IN
    *.flac | *.aif | *.aiff) encoding+=(-b "$2") ;;
    *) die "--bits is for a WAV, FLAC or AIFF output, not $1" ;;
  esac
}

# Sets `encoding` for OUT from IN: its channels (at most two) and, for
# formats that name a depth, its depth (16 when it has none; at most 24 for
# FLAC, which holds no more). A WAV OUT also keeps IN's kind, float or
# integers; wav_output_options turns that into fxhost's options. CHANNELS,
# BITS and KIND, when given, are IN's as soxi's -c, -b and -e say them (a
# folder's render asks soxi once for a batch of files).
output_encoding() {  # output_encoding IN OUT [CHANNELS BITS KIND]
  local channels bits kind
  if [ $# -ge 5 ]; then
    channels=$3 bits=$4 kind=$5
  else
    channels=$(soxi -c "$1" 2>/dev/null)  # its warnings are the decoder's, said once, by it
    bits=$(soxi -b "$1" 2>/dev/null || echo 0)
    kind=$(soxi -e "$1" 2>/dev/null)
  fi
  [ "$channels" -le 2 ] || channels=2
  encoding=(-c "$channels")
  if [[ "${2,,}" == *.flac ]] && [ "$bits" -gt 24 ]; then
    echo "$2: FLAC holds at most 24 bits; $1 has $bits, written at 24" >&2
    bits=24
  fi
  case "${2,,}" in
    *.wav | *.flac | *.aif | *.aiff) encoding+=(-b "$([ "$bits" -gt 0 ] && echo "$bits" || echo 16)") ;;
  esac
  ! is_wav "$2" || [[ "$kind" != *"Floating Point"* ]] || encoding+=(-e floating-point)
}

# A batch's PLAN, a line per file of IN, OUT and that file's options, each
# field separated from the next by a tab: into `ins`, `outs`, `lines` and `count`.
read_plan() {  # read_plan PLAN
  local line fields
  ins=() outs=() lines=()
  while IFS= read -r line; do
    IFS=$'\t' read -r -a fields <<<"$line"
    ins+=("${fields[0]}") outs+=("${fields[1]}") lines+=("$line")
  done <"$1"
  count=${#ins[@]}
}

# sox's lines in LOG, each naming FILE, the name the user gave (never PART,
# the part file sox wrote): warnings as warnings, a failure as the render's
# reason, a full disk said plainly.
relay() {  # relay LOG FILE [PART]
  local line
  while IFS= read -r line; do
    [ -z "${3:-}" ] || line=${line//"$3"/$2}
    case "$line" in
      *"can't encode to"*) ;;  # said before the render
      "sox WARN "*) warn "$2: ${line#sox WARN *: }" ;;
      "sox FAIL "*"No space left on device"*) echo "render: $2: no space left on device" >&2 ;;
      "sox FAIL "*) echo "render: $2: ${line#sox FAIL *: }" >&2 ;;
      *) echo "$line" >&2 ;;
    esac
  done <"$1"
}

# The decoder's lines for IN, then what sox does not say: an MP3 that ends
# inside a frame was cut short (a WAV cut short gets sox's own warning).
relay_decode() {  # relay_decode LOG IN
  relay "$1" "$2"
  [[ "${2,,}" != *.mp3 ]] || /usr/bin/python3 "$here/scripts/mp3_end.py" "$2" ||
    warn "$2: the file ends inside an MP3 frame: it was cut short"
}

# Whether a sox coder failed: sox may end with status 0 after a failure it
# reports (a full disk), so a coder has failed when its messages say so too.
coder_failed() { [ "$1" != 0 ] || grep -q "^sox FAIL" "$2"; }  # coder_failed STATUS LOG

# Whether fxhost writes OUT: every WAV, so that it holds IN's depth and kind
# and passes 4 GiB as RF64; sox encodes the other formats.
is_wav() { [[ "${1,,}" == *.wav ]]; }

# Whether FILE's header gives the sizes the file has, RIFF's and the data
# chunk's (an RF64 file's from its ds64 chunk): the last check before a WAV
# becomes OUT, so that no file whose sizes a reader would take otherwise
# (wrapped past 4 GiB) is ever said to be written. The header is read here,
# not by soxi, which counts the frames of a large RF64 file for minutes.
reads_whole() {  # reads_whole FILE
  local hex at tag size riff length ds64_riff=0 ds64_data=0
  hex=$(od -An -v -tx1 -N 256 -- "$1" | tr -d ' \n')
  length=$(stat -c %s -- "$1")
  [[ ${hex:0:8} =~ ^(52494646|52463634)$ ]] && [ "${hex:16:8}" = 57415645 ] || return 1  # RIFF or RF64, WAVE
  riff=$(little_endian "$hex" 4 4)
  for ((at = 12; 2 * (at + 8) <= ${#hex}; at += 8 + size + size % 2)); do
    tag=${hex:$((2 * at)):8} size=$(little_endian "$hex" $((at + 4)) 4)
    if [ "$tag" = 64733634 ]; then  # ds64
      ds64_riff=$(little_endian "$hex" $((at + 8)) 8) ds64_data=$(little_endian "$hex" $((at + 16)) 8)
    elif [ "$tag" = 64617461 ]; then  # data
      if [ "${hex:0:8}" = 52463634 ]; then riff=$ds64_riff size=$ds64_data; fi
      [ "$riff" = $((length - 8)) ] && [ $((at + 8 + size + size % 2)) = "$length" ]
      return
    fi
  done
  return 1
}
little_endian() {  # little_endian HEX OFFSET BYTES: the number at OFFSET
  local k digits=
  for ((k = $3 - 1; k >= 0; k--)); do digits+=${1:$((2 * ($2 + k))):2}; done
  echo $((16#$digits))
}

# fxhost's options for the WAV that `encoding` describes, into `wav_options`:
# its channels, and 32-bit float or integers of 16, 24 or 32 bits (a depth
# between is written at the next, said so; so is a float deeper than 32).
wav_output_options() {  # wav_output_options IN OUT
  local channels=2 bits=16 float=0 k written
  for ((k = 0; k < ${#encoding[@]}; k++)); do
    case "${encoding[$k]}" in
      -c) channels=${encoding[$((k + 1))]} ;;
      -b) bits=${encoding[$((k + 1))]} ;;
      -e) if [ "${encoding[$((k + 1))]}" = floating-point ]; then float=1; else float=0; fi ;;
    esac
  done
  wav_options=(--channels "$channels")
  if [ $float = 1 ]; then
    wav_options+=(--float)
    [ "$bits" = 32 ] || echo "$2: fxhost writes float WAVs of 32 bits; $1 has $bits, written at 32" >&2
    return
  fi
  if [ "$bits" -le 16 ]; then written=16; elif [ "$bits" -le 24 ]; then written=24; else written=32; fi
  [ "$bits" = "$written" ] || echo "$2: fxhost writes WAVs of 16, 24 or 32 bits; $1 has $bits, written at $written" >&2
  wav_options+=(--bits "$written")
}

# Refuses, before anything runs, an OUT that cannot be written: a folder, a
# name longer than its file system takes, a folder missing or not writable
# (a read-only mount too, which even root cannot write).
check_output() {
  local folder name max
  folder=$(dirname "$1") name=$(basename "$1")
  [ -d "$folder" ] || die "no folder for $1"
  [ ! -d "$1" ] || die "$1 is a folder; OUT names the file to write"
  max=$(getconf NAME_MAX "$folder" 2>/dev/null || echo 255)
  [ "$(LC_ALL=C; echo ${#name})" -le "$max" ] ||
    die "$1: a file name of $(LC_ALL=C; echo ${#name}) bytes; the folder's file system takes at most $max"
  [ -w "$folder" ] && [ -x "$folder" ] || die "$1: cannot write into the folder $folder"
  [ "${name%.*}" != "$name" ] || die "$1 has no extension to name its format"
}

# Refuses an OUT that is IN's own file: the same path, or a hard or symbolic
# link to it (the same device and inode). A file that is not regular, or
# that does not exist yet, is never IN.
check_not_input() {
  [ -f "$2" ] || return 0
  [ "$(file_id "$1")" != "$(file_id "$2")" ] || die "$2 is the same file as the input $1: the output would replace it"
}
# A file's identity, whatever names or links reach it: its device and inode.
file_id() { stat -L -c %d:%i -- "$1"; }

# The name OUT is written under until it is whole: beside it, so that the
# rename at the end is one step on one file system, and hidden. PID is the
# writer's process id. A name that would pass the 255 bytes a file name
# holds keeps what fits of its stem, cut at a character, and a checksum of
# the whole name, which keeps two long names that begin alike apart.
part_name() {  # part_name OUT PID
  local name stem tail keep
  name=$(basename "$1")
  stem=${name%.*} tail=".$2.part.${name##*.}"
  if [ "$(bytes ".$stem$tail")" -gt 255 ]; then
    keep=$((255 - $(bytes ".~0000000000$tail")))
    while [ "$(bytes "$stem")" -gt "$keep" ]; do stem=${stem%?}; done
    stem="$stem~$(cksum <<<"$name" | cut -d ' ' -f 1)"
  fi
  printf '%s/.%s%s' "$(dirname "$1")" "$stem" "$tail"
}
bytes() { LC_ALL=C; echo ${#1}; }

# The process id in FILE's name, when FILE is the part file that part_name
# gives OUT for it, exactly; nothing (status 1) for any other file, such as
# another render's part of a longer name (.a.b.PID.part.wav beside a.wav).
part_owner() {  # part_owner OUT FILE
  local pid=${2%.part.*}
  pid=${pid##*.}
  [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(part_name "$1" "$pid")" = "$2" ] && echo "$pid"
}

# Removes OUT's part files whose writer is no longer running (a render
# killed outright leaves its own): a running render's part is never touched.
remove_stale_parts() {  # remove_stale_parts OUT
  local file pid state name
  name=$(basename "$1")
  for file in "$(dirname "$1")"/.*".part.${name##*.}"; do
    pid=$(part_owner "$1" "$file") || continue
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || state=
    [ -n "$state" ] && [ "${state%% *}" != Z ] || rm -f -- "$file"
  done
}

# Checks, before anything runs, that sox writes OUT's format with `encoding`
# at `rate`: a format it has no writer for is refused with its reason, and a
# depth it cannot write is said with the one it writes instead.
check_encoder() {
  local probe="$work/probe.${1##*.}" message
  if ! message=$(sox -n -r "$rate" "${encoding[@]}" "$probe" trim 0 0 2>&1); then
    die "sox cannot write $1: $(sed -n 's/^sox FAIL [a-z]*: //p' <<<"$message" | head -n 1)"
  fi
  while IFS= read -r message; do
    warn "$1: $message; writing $(soxi -b "$probe" 2>/dev/null) bits"
  done < <(sed -n "s/^sox WARN [a-z]*: \(.*can't encode to.*\)/\1/p" <<<"$message")
  rm -f "$probe"
}
