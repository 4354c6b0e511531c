#!/usr/bin/env bash
# The setup program, run silently under Wine in a prefix of this test's own:
# installed into a plug-in folder that another plug-in shares, the installed
# DLL driven by fxhost, the Add/Remove entry, installs over itself, uninstalls
# that keep what the user made, and the refusal on Windows XP.
#   tests/installer_test.sh BUILD_DIR FXHOST.exe
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1 fxhost=$2
version=$(<"$here/VERSION")
setup_name="clwm-$version-setup.exe"

if [ "${INSTALLER_TEST_INSIDE:-}" != 1 ]; then
  source "$(dirname "$0")/checks.sh"
  stage="$work/stage"
  bash "$here/scripts/stage-package.sh" "$build" "$stage" >/dev/null || exit 1
  "$here/scripts/make-installer.sh" "$stage" "$version" "$work/$setup_name" >/dev/null || exit 1
  # An older version whose factory preset "Practice at 50 percent tempo" was another.
  cp -r "$stage" "$work/old-stage"
  cp "$stage/clwm/Practice at 75 percent tempo.clw" "$work/old-stage/clwm/Practice at 50 percent tempo.clw"
  "$here/scripts/make-installer.sh" "$work/old-stage" 0.9.0 "$work/clwm-0.9.0-setup.exe" >/dev/null || exit 1
  # A fresh prefix, made the way every prefix of the project is, with a server of its own.
  INSTALLER_TEST_INSIDE=1 INSTALLER_TEST_WORK=$work WINEPREFIX="$work/prefix" \
    "$here/scripts/with-wine" bash "$0" "$@"
  exit $?
fi

source "$(dirname "$0")/checks.sh"
stage="$INSTALLER_TEST_WORK/stage"
setup="$INSTALLER_TEST_WORK/$setup_name"
old_stage="$INSTALLER_TEST_WORK/old-stage"
old_setup="$INSTALLER_TEST_WORK/clwm-0.9.0-setup.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\clwm'
setup_key='HKLM\Software\clwm\Setup'

plugins="$work/Host plug-ins"
mkdir -p "$plugins/other"
printf 'another plug-in' >"$plugins/other.dll"
printf 'its own file' >"$plugins/other/other.cfg"
plugins_win=$(winepath -w "$plugins")

# NSIS takes /D= and _?= unquoted, to the end of the command line; wine would
# quote an argument with spaces, so the path goes as its words, which wine
# joins with single spaces.
last_option() {  # last_option OPTION= UNIX-PATH: into the array "option"
  read -ra option <<<"$1$(winepath -w "$2")"
}
install() {  # install SETUP.exe FOLDER: a silent run, its exit status
  last_option /D= "$2"
  wine "$1" /S "${option[@]}" </dev/null
}
uninstall_in_place() {
  last_option "_?=" "$plugins"
  wine "$plugins/clwm/uninstall.exe" /S "${option[@]}" </dev/null
}
# The value NAME of registry KEY, or nothing (and failure) when it is not there.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | grep .
}
key_absent() { ! wine reg query "$1" >/dev/null 2>&1 </dev/null; }
# Every file and folder under the plug-in folder, one a line, sorted.
contents() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }
same() { cmp -s "$1" "$2"; }

# What the folder should hold: the other plug-in's files, then ours.
others=$(printf '%s\n' other other.dll other/other.cfg)
installed=$( { echo "$others"; echo clwm.dll; echo clwm; echo clwm/uninstall.exe
  (cd "$stage/clwm" && find . -mindepth 1 -printf 'clwm/%P\n'); } | LC_ALL=C sort)
installed_as_staged() {  # [EXCEPT]: every installed file holds its staged bytes
  local name
  same "$stage/clwm.dll" "$plugins/clwm.dll" || return 1
  for name in "$stage"/clwm/*; do
    [ "${name##*/}" = "${1:-}" ] || same "$name" "$plugins/clwm/${name##*/}" || return 1
  done
}
# changed_preset FROM TO: a copy of a preset with its semitones at index 14 (+2),
# as the panel would save it under a factory preset's name.
changed_preset() {
  cp "$1" "$2"
  printf '\x0e' | dd of="$2" bs=1 seek=32 conv=notrunc status=none
}

# 0. The staged files are what the plug-in folder gets: anything at their top
# but clwm.dll and clwm/, or a folder inside clwm/, is refused.
refuses_stage() {  # refuses_stage EXTRA: a stage with EXTRA added
  rm -rf "$work/bad-stage" "$work/bad.exe"
  cp -r "$stage" "$work/bad-stage"
  mkdir -p "$(dirname "$work/bad-stage/$1")"
  printf x >"$work/bad-stage/$1"
  ! "$here/scripts/make-installer.sh" "$work/bad-stage" "$version" "$work/bad.exe" >/dev/null 2>&1 &&
    [ ! -e "$work/bad.exe" ]
}
check "refuses a stage with a file beside clwm.dll" refuses_stage extra.txt
check "refuses a stage with a folder inside clwm/" refuses_stage clwm/more/extra.txt

# 1. A fresh install beside another plug-in.
check "silent install exits 0" install "$setup" "$plugins"
check "installs clwm.dll at the top, all else in clwm\\, leaves the other plug-in" \
  test "$(contents "$plugins")" = "$installed"
check "installs the staged bytes" installed_as_staged
check "Add/Remove entry carries the version" test "$(reg_value "$uninstall_key" DisplayVersion)" = "$version"
check "Add/Remove entry names the uninstaller" \
  test "$(reg_value "$uninstall_key" QuietUninstallString)" = "\"$plugins_win\\clwm\\uninstall.exe\" /S"
check "Add/Remove entry names the publisher" \
  test "$(reg_value "$uninstall_key" Publisher)" = "the clwm developers"
entry_complete() {
  local name
  for name in DisplayName DisplayIcon UninstallString EstimatedSize NoModify NoRepair; do
    reg_value "$uninstall_key" "$name" >/dev/null || { echo "no $name"; return 1; }
  done
}
check "Add/Remove entry has every value" entry_complete
check "the chosen folder is remembered" test "$(reg_value "$setup_key" PluginFolder)" = "$plugins_win"

# 2. The installed DLL in a host: its life cycle, and a second of audio through
# an installed factory preset (tempo 75: a second comes back as 4/3 s).
validates() {
  wine "$fxhost" validate "$plugins_win\\clwm.dll" --only lifecycle >"$work/validate.log" 2>&1 </dev/null ||
    { cat "$work/validate.log"; return 1; }
}
check "installed clwm.dll passes the validator's life cycle" validates
sox -n -r 44100 -c 2 -b 32 -e signed-integer -t raw "$work/second.raw" synth 1 sine 440 gain -6
check "installed clwm.dll renders a second of audio with an installed preset" \
  wine "$fxhost" render "Z:$work/second.raw" "Z:$work/slower.raw" --plugin "$plugins_win\\clwm.dll" \
  --preset "$plugins_win\\clwm\\Practice at 75 percent tempo.clw" >/dev/null 2>&1 </dev/null
check "the rendering lasts 4/3 s" near "$(stat -c %s "$work/slower.raw" 2>/dev/null || echo 0)" \
  $((44100 * 8 * 4 / 3)) 400

# 3. The user saves a preset of their own and overwrites a factory one.
factory="$plugins/clwm/Semitone up.clw"
changed_preset "$stage/clwm/Semitone down.clw" "$work/changed.clw"
cp "$work/changed.clw" "$factory"
cp "$stage/clwm/Whole tone down.clw" "$plugins/clwm/My practice.clw"
user_files_kept() {
  same "$work/changed.clw" "$factory" && same "$stage/clwm/Whole tone down.clw" "$plugins/clwm/My practice.clw"
}
with_user_files=$( { echo "$installed"; echo "clwm/My practice.clw"; } | LC_ALL=C sort)

# 4. Installing over itself, twice: the user's presets stay, the rest is as staged.
check "install over itself exits 0" install "$setup" "$plugins"
check "a second install over itself, without /D=, into the remembered folder exits 0" \
  wine "$setup" /S </dev/null
check "nothing goes into the default folder then" test ! -e "$WINEPREFIX/drive_c/Program Files/clwm"
check "installs over itself keep the user's presets" user_files_kept
check "installs over itself leave the other files as staged" installed_as_staged "Semitone up.clw"
check "installs over itself add and lose no file" test "$(contents "$plugins")" = "$with_user_files"

# 5. A silent uninstall in place: what the user made stays, with clwm\ around
# it; the uninstaller that runs cannot delete itself and stays too.
check "uninstall in place exits 0" uninstall_in_place
left=$( { echo "$others"; printf '%s\n' clwm "clwm/My practice.clw" "clwm/Semitone up.clw" clwm/uninstall.exe; } \
  | LC_ALL=C sort)
check "uninstall removes what it installed, keeps the user's presets and the other plug-in" \
  test "$(contents "$plugins")" = "$left"
check "uninstall keeps the user's bytes" user_files_kept
check "uninstall removes the Add/Remove entry" key_absent "$uninstall_key"
check "uninstall removes the remembered folder and the installer's key" key_absent 'HKLM\Software\clwm'

# 6. An older version, whose factory preset differs, replaced by this one: its
# unchanged factory presets are replaced, the one the user changed stays.
rm "$plugins/clwm/My practice.clw" "$factory" "$plugins/clwm/uninstall.exe"
check "older version installs" install "$old_setup" "$plugins"
changed_preset "$old_stage/clwm/Semitone up.clw" "$work/changed.clw"
cp "$work/changed.clw" "$factory"
check "install over an older version exits 0" install "$setup" "$plugins"
check "install over an older version replaces its unchanged factory presets" installed_as_staged "Semitone up.clw"
check "install over an older version keeps the preset the user changed" same "$work/changed.clw" "$factory"
check "install over an older version adds and leaves no file" test "$(contents "$plugins")" = "$installed"
check "install over an older version updates the Add/Remove entry" \
  test "$(reg_value "$uninstall_key" DisplayVersion)" = "$version"

# 7. Uninstalled as Add/Remove does it, with the user's preset gone meanwhile:
# nothing of ours is left. The copy it makes of itself returns at once: wait
# for the entry, its last step, to go.
rm "$factory"
quiet=$(reg_value "$uninstall_key" QuietUninstallString)
eval "wine $quiet" </dev/null
deadline=$((SECONDS + 120))
until key_absent "$uninstall_key" || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
check "quiet uninstall removes the Add/Remove entry" key_absent "$uninstall_key"
check "quiet uninstall removes clwm\\ and clwm.dll, leaves the other plug-in" \
  test "$(contents "$plugins")" = "$others"

# 8. An install into a second folder over one in the first: the first is
# uninstalled by its own uninstaller, so that no copy is left without its
# Add/Remove entry; the entry and the remembered folder name the second.
second="$work/More plug-ins"
mkdir -p "$second"
check "an install into the first folder" install "$setup" "$plugins"
check "then into a second folder exits 0" install "$setup" "$second"
check "the second folder holds the install" test -f "$second/clwm.dll" -a -f "$second/clwm/uninstall.exe"
check "the first is uninstalled, its uninstaller too; the other plug-in stays" \
  test "$(contents "$plugins")" = "$others"
check "the Add/Remove entry names the second folder" \
  test "$(reg_value "$uninstall_key" InstallLocation)" = "$(winepath -w "$second")"
check "and so does the remembered folder" test "$(reg_value "$setup_key" PluginFolder)" = "$(winepath -w "$second")"

# 9. A copy left in the default folder from before, uninstalled while the
# folder the entry names is gone: the entry and the remembered folder are
# another install's, and stay. (Two full paths that cannot be had are no match.)
default="$WINEPREFIX/drive_c/Program Files/clwm"
mkdir -p "$default"
cp -r "$second/clwm.dll" "$second/clwm" "$default/"
rm -rf "$second"
# As Add/Remove runs it: its copy removes the whole folder, the default one too.
wine "$default/clwm/uninstall.exe" /S </dev/null
deadline=$((SECONDS + 120))
until [ ! -e "$default" ] || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
# Its last step, the registry, follows the folder's removal: a few seconds for it.
for ((k = 0; k < 10; k++)); do key_absent "$uninstall_key" && break; sleep 0.5; done
check "uninstalling the copy in the default folder removes it" test ! -e "$default"
check "it keeps the other install's Add/Remove entry" reg_value "$uninstall_key" InstallLocation
check "and its remembered folder" reg_value "$setup_key" PluginFolder
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 </dev/null
wine reg delete 'HKLM\Software\clwm' /f >/dev/null 2>&1 </dev/null

# 10. On Windows XP (for the setup program alone) it refuses and installs nothing.
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$setup_name" /v Version /d winxp /f >/dev/null 2>&1 </dev/null
install "$setup" "$work/xp-plugins"
check "refuses Windows XP with a non-zero exit" test $? != 0
check "installs nothing on Windows XP" test ! -e "$work/xp-plugins"
check "writes no Add/Remove entry on Windows XP" key_absent "$uninstall_key"
check "remembers no folder on Windows XP" key_absent 'HKLM\Software\clwm'

finish_checks
