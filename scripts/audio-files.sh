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
    *.wav | *.flac | *.aif | *.aiff) encoding+=(-b "$2") ;;
    *) die "--bits is for a WAV, FLAC or AIFF output, not $1" ;;
  esac
}

# Sets `encoding` for OUT from IN: its channels (at most two) and, for
# formats that name a depth, its depth (16 when it has none; at most 24 for
# FLAC, which holds no more).
output_encoding() {
  local channels bits
  channels=$(soxi -c "$1" 2>/dev/null)  # its warnings are the decoder's, said once, by it
  [ "$channels" -le 2 ] || channels=2
  encoding=(-c "$channels")
  bits=$(soxi -b "$1" 2>/dev/null || echo 0)
  if [[ "${2,,}" == *.flac ]] && [ "$bits" -gt 24 ]; then
    echo "$2: FLAC holds at most 24 bits; $1 has $bits, written at 24" >&2
    bits=24
  fi
  case "${2,,}" in
    *.wav | *.flac | *.aif | *.aiff) encoding+=(-b "$([ "$bits" -gt 0 ] && echo "$bits" || echo 16)") ;;
  esac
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
# writer's process id.
part_name() {  # part_name OUT PID
  local name
  name=$(basename "$1")
  printf '%s/.%s.%s.part.%s' "$(dirname "$1")" "${name%.*}" "$2" "${name##*.}"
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
