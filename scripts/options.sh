# The one option parser of ./run and its scripts, as GNU tools take options:
#   parse_options COMMAND ARGS...
# sets `operands` (the names, in order) and `options` (each option as
# "--name value" or "--flag", in order), or dies (status 2) saying what is
# wrong. An option and its value may be one word, --name=value; a value may
# begin with a dash (--cents -25); -- ends the options, after it every word
# is a name, a leading dash too; - alone is a name (standard input or
# output). Options and names may come in any order. The caller defines die.

# What each command takes: the options with a value, then the flags. The
# plug-in's own (fxhost's render options) are in every command that plays.
plugin_values="--tempo --speed --semitones --cents --settings --preset --rate --block --plugin"
plugin_flags="--bypass"
option_values_render="$plugin_values --bpm --length --bits --out-dir --format --jobs --machines --remote-dir --input-frames"
option_flags_render="$plugin_flags --times --resume"
option_values_play="$plugin_values --out --device"
option_flags_play="$plugin_flags --loop --automation --list-devices"
option_values_panel="$plugin_values --assignment --screenshot --save-settings"
option_flags_panel="$plugin_flags"
option_values_validate="--level --seconds --seed --only --baseline"
option_flags_validate="--expect-mutex"
option_values_bench="--reps --rate --plugin"
option_values_bpm=""
option_flags_bpm=""
option_flags_bench=""

parse_options() {
  local command=$1 values flags name
  shift
  values=" $(eval echo "\${option_values_$command:-}") "
  flags=" $(eval echo "\${option_flags_$command:-}") "
  operands=() options=() flag_before=()
  local last_flag=
  while [ $# -gt 0 ]; do
    case "$1" in
      --)
        shift
        operands+=("$@")
        break
        ;;
      --*=*)
        name=${1%%=*}
        if [[ "$flags" == *" $name "* ]]; then die "$name takes no value (got '${1#*=}')"; fi
        [[ "$values" == *" $name "* ]] || die "unknown option $name"
        options+=("$name" "${1#*=}")
        ;;
      --?*)
        if [[ "$flags" == *" $1 "* ]]; then
          options+=("$1")
          last_flag=$1
          shift
          continue
        elif [[ "$values" == *" $1 "* ]]; then
          [ $# -ge 2 ] || die "$1 needs a value"
          options+=("$1" "$2")
          shift
        else
          die "unknown option $1"
        fi
        ;;
      -?*) die "unknown option $1 (a name that begins with -: put -- before it, or write ./$1)" ;;
      *) operands+=("$1") flag_before+=("$last_flag") ;;
    esac
    last_flag=
    shift
  done
}

# Dies when there are more names than MOST, naming a flag given a value
# (--bypass yes) as such; else returns, for the caller's usage.
no_names_past() {  # no_names_past MOST
  local k
  for ((k = $1; k < ${#operands[@]}; k++)); do
    [ -z "${flag_before[k]:-}" ] || die "${flag_before[k]} takes no value (got '${operands[k]}')"
  done
}

# NAME as a tool that takes options too can be given it: ./NAME for one that
# begins with a dash.
plain_name() {
  case "$1" in -?*) printf './%s' "$1" ;; *) printf '%s' "$1" ;; esac
}
