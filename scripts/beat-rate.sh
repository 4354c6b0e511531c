# A beat rate or a length as a user asks for tempo, sourced by render-audio.sh,
# render-folder.sh and bpm.sh after they define die (and source signals.sh):
#   detect_beat_rate FILE       sets `beat_rate` ("" when no beat was found);
#                               false with `beat_error` when FILE could not be read
#   check_target_options OPT... sets `target_bpm`, `target_from`,
#                               `target_length` and `options` without them
#   target_tempo IN OPT...      sets `options` with --bpm or --length turned
#                               into the --tempo it needs, said on stderr
# The rate is SoundTouch's own detector's (fxhost bpm), fed as SoundTouch's
# command-line tool feeds it: the file's own samples at its own rate and
# with its own channels, which the detector mixes itself.
here=${here:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
lowest_beat_rate=45 highest_beat_rate=190
no_beat="no beat found between $lowest_beat_rate and $highest_beat_rate BPM"

# FILE decoded once, through a pipe whose ends the shell opens, into fxhost
# bpm; `beat_rate` the rate it printed. False when sox stopped reading FILE,
# `beat_error` naming it with sox's reason.
detect_beat_rate() {  # detect_beat_rate FILE
  local dir status decoded line rate channels watchdog decoder
  rate=$(soxi -r "$1" 2>/dev/null) channels=$(soxi -c "$1" 2>/dev/null)
  dir=$(work_folder)
  remove_if_killed "$dir"
  watchdog=${watchdogs[-1]}
  mkfifo "$dir/samples"
  "${killed_with_shell[@]}" sox "$1" -t raw -e floating-point -b 32 -L - >"$dir/samples" 2>"$dir/decode.log" &
  decoder=$!
  adopt "$decoder"
  status=0
  run wine "$here/build/win32/fxhost.exe" bpm - --rate "$rate" --channels "$channels" \
    <"$dir/samples" >"$dir/rate" || status=$?
  await "$decoder"
  end_if_signalled
  decoded=$child_status
  line=$(sed -n 's/^sox FAIL [a-z]*: //p' "$dir/decode.log" | head -n 1)
  beat_rate=$(tr -d '\r' <"$dir/rate" | sed -n 's/^-: \([0-9.]*\) BPM$/\1/p')
  rm -rf "$dir"
  # Its folder's watchdog (the last started) ends with it: none left per file read.
  kill -USR1 "$watchdog" 2>/dev/null || true
  await "$watchdog"
  unset 'watchdogs[-1]'
  if [ "$decoded" != 0 ]; then
    beat_error="$1: ${line:-sox stopped reading it (status $decoded)}"
    return 1
  fi
  [ "$status" -le 1 ] || exit "$status"
}

positive() { [[ "$1" =~ ^([0-9]+(\.[0-9]*)?|\.[0-9]+)$ ]] && awk -v x="$1" 'BEGIN { exit !(x > 0) }'; }

# Seconds of DURATION: S, M:SS or H:MM:SS, decimals allowed; dies for another form or 0.
duration_seconds() {  # duration_seconds DURATION
  local seconds
  if [[ "$1" =~ ^([0-9]+(\.[0-9]*)?|\.[0-9]+)$ ]]; then
    seconds=$1
  elif [[ "$1" =~ ^([0-9]+):([0-5][0-9](\.[0-9]*)?)$ ]]; then
    seconds=$(awk -v m="${BASH_REMATCH[1]}" -v s="${BASH_REMATCH[2]}" 'BEGIN { printf "%.6f", m * 60 + s }')
  elif [[ "$1" =~ ^([0-9]+):([0-5][0-9]):([0-5][0-9](\.[0-9]*)?)$ ]]; then
    seconds=$(awk -v h="${BASH_REMATCH[1]}" -v m="${BASH_REMATCH[2]}" -v s="${BASH_REMATCH[3]}" \
      'BEGIN { printf "%.6f", h * 3600 + m * 60 + s }')
  fi
  [ -n "${seconds:-}" ] && positive "$seconds" ||
    die "--length takes a duration above 0 as seconds, M:SS or H:MM:SS, decimals allowed (got '$1')"
  printf '%s' "$seconds"
}

# --bpm and --length set the tempo: either, at most once, and with none of
# the options that set it too (--semitones and --cents go with them).
check_target_options() {  # check_target_options OPTION...
  local given= other=
  target_bpm= target_from= target_length=
  options=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --bpm | --length)
        [ -z "$given" ] || [ "$given" = "$1" ] || die "$given and $1 cannot go together: each sets the tempo"
        given=$1
        if [ "$1" = --length ]; then
          target_length=$(duration_seconds "$2") || exit 2
        elif [[ "$2" == *:* ]]; then
          positive "${2%%:*}" && positive "${2#*:}" ||
            die "--bpm FROM:TO takes two beat rates above 0 (got '$2')"
          target_from=${2%%:*} target_bpm=${2#*:}
        else
          positive "$2" || die "--bpm takes a beat rate above 0, or FROM:TO (got '$2')"
          target_from= target_bpm=$2
        fi
        shift 2
        continue
        ;;
      --tempo | --speed | --settings | --preset) other=${other:-$1} ;;
    esac
    options+=("$1")
    shift
  done
  [ -z "$given" ] || [ -z "$other" ] || die "$given and $other cannot go together: $given sets the tempo itself"
}

# The tempo in percent that makes FROM into TO, to the plug-in's 0.01 %;
# dies naming IN, what was asked and what it would need outside 50 to 200 %.
tempo_for() {  # tempo_for IN FROM TO ASKED
  local tempo
  tempo=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", b / a * 100 }')
  awk -v t="$tempo" 'BEGIN { exit !(t >= 50 && t <= 200) }' ||
    die "$1: $4 needs tempo $tempo %, outside 50 to 200 %"
  printf '%s' "$tempo"
}

target_tempo() {  # target_tempo IN OPTION...
  local in=$1 tempo asked
  shift
  check_target_options "$@"
  [ -n "$target_bpm$target_length" ] || return 0
  if [ "$in" = - ] && [ -z "$target_from" ]; then
    [ -n "$target_length" ] && die "--length needs the input's length: not from standard input"
    die "--bpm TARGET reads the input twice (detect, then render): not from standard input; give --bpm FROM:TO"
  fi
  if [ -n "$target_length" ]; then
    local length
    length=$(awk -v s="$(soxi -s "$in")" -v r="$(soxi -r "$in")" 'BEGIN { printf "%.3f", s / r }')
    asked="$length s → $(awk -v d="$target_length" 'BEGIN { printf "%g", d }') s"
    tempo=$(tempo_for "$in" "$target_length" "$length" "$asked") || exit 2
    echo "$in: $asked: tempo $tempo %, output $(awk -v l="$length" -v t="$tempo" 'BEGIN { printf "%.3f", l * 100 / t }') s" >&2
  else
    local from=$target_from
    if [ -z "$from" ]; then
      detect_beat_rate "$in" || { echo "render: $beat_error" >&2; exit 1; }
      [ -n "$beat_rate" ] || die "$in: $no_beat; give its rate as --bpm FROM:TO"
      from=$beat_rate
    fi
    asked="$from BPM → $target_bpm"
    tempo=$(tempo_for "$in" "$from" "$target_bpm" "$asked") || exit 2
    echo "$in: $asked: tempo $tempo %" >&2
  fi
  options+=(--tempo "$tempo")
}
