# The other machines of a folder's render, sourced by render-folder.sh and
# machine-batch.sh after signals.sh:
#   machine_ssh               the ssh command and options every connection uses
#   start_machines LIST DIR   parses LIST, reaches each machine through a
#                             connection of its own kept open (a control
#                             master, this shell's child) and checks the
#                             project there; writes DIR/slots, a line per
#                             job slot naming its machine (":" for this one)
#   stop_machines             closes the connections
# LIST is GNU parallel's --sshlogin syntax without its ssh commands:
# [N/]LOGIN or ":" (this machine) separated by commas, or the name of a file
# with one a line. N is how many batches a machine renders at once: by
# default its core count (here --jobs). The ssh command is `ssh`, or the
# command and options CLWM_SSH names (for example `ssh -F FILE`).
machine_dir=
machine_ssh() {  # machine_ssh: into `ssh_command`, and `ssh_master` for the master
  local base
  read -r -a base <<<"${CLWM_SSH:-ssh}"
  # No question a batch could wait on; a machine gone is found within seconds.
  # (ssh takes the first value given for an option: one ControlMaster each.)
  base+=(-o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=2 -o ServerAliveCountMax=3
    -o ControlPath="$machine_dir/%C")
  ssh_command=("${base[@]}" -o ControlMaster=no)
  ssh_master=("${base[@]}" -o ControlMaster=yes)
}

machine_entries() {  # machine_entries LIST: one entry a line
  if [ -f "$1" ]; then
    grep -v -e '^[[:space:]]*$' -e '^[[:space:]]*#' "$1" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//'
  else
    tr ',' '\n' <<<"$1" | grep -v '^$'
  fi
}

login_form='^[][A-Za-z0-9_.@:%-]+$'
masters=()
start_machines() {  # start_machines LIST DIR
  local list=$1 entry count login answer version
  machine_dir=$2
  machine_ssh
  local here_version
  here_version=$(cat "$here/VERSION")
  : >"$machine_dir/slots"
  mapfile -t entries < <(machine_entries "$list")
  [ ${#entries[@]} -gt 0 ] || die "--machines names no machine (got '$list')"
  for entry in "${entries[@]}"; do
    count= login=$entry
    if [[ "$entry" =~ ^([1-9][0-9]*)/(.+)$ ]]; then count=${BASH_REMATCH[1]} login=${BASH_REMATCH[2]}; fi
    # A login is a user@host or an ssh alias: never an option of ssh's.
    [[ "$login" =~ $login_form ]] && [[ "$login" != -* ]] ||
      die "--machines takes [N/]LOGIN or ':' separated by commas, or a file of them (got '$entry')"
    if [ "$login" = : ]; then
      for ((n = 0; n < ${count:-$jobs}; n++)); do echo : >>"$machine_dir/slots"; done
      continue
    fi
    # The connection every batch for it goes through; it ends with this shell.
    "${killed_with_shell[@]}" "${ssh_master[@]}" -N -- "$login" \
      </dev/null 2>"$machine_dir/$login.master" &
    adopt "$!"
    masters+=("$!")
    run "${ssh_command[@]}" -- "$login" "$(printf 'cd %q 2>/dev/null || { echo missing; exit 0; }
      [ -f build/win32/fxhost.exe ] && [ -f build/win32/clwm.dll ] || { echo unbuilt; exit 0; }
      echo "version $(cat VERSION)"; echo "cores $(nproc)"' "$remote_dir")" \
      </dev/null >"$machine_dir/$login.answer" 2>"$machine_dir/$login.check" ||
      die "--machines: $login cannot be reached: $(grep -v '^$' "$machine_dir/$login.check" | tail -n 1)"
    answer=$(<"$machine_dir/$login.answer")
    case "$answer" in
      missing) die "--machines: $login has no project at $remote_dir (clone it there, or give --remote-dir)" ;;
      unbuilt) die "--machines: $login has not built the project at $remote_dir (./run build there)" ;;
    esac
    version=$(sed -n 's/^version //p' <<<"$answer")
    [ "$version" = "$here_version" ] ||
      die "--machines: $login has version ${version:-unknown} at $remote_dir, this machine $here_version"
    count=${count:-$(sed -n 's/^cores //p' <<<"$answer")}
    for ((n = 0; n < count; n++)); do echo "$login" >>"$machine_dir/slots"; done
  done
}

stop_machines() {
  local pid
  for pid in ${masters[@]+"${masters[@]}"}; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in ${masters[@]+"${masters[@]}"}; do await "$pid"; done
  masters=()
}
