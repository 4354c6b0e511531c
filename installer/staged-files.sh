#!/usr/bin/env bash
# Writes the installer's file lists, made from what is staged, as NSIS macros:
#   installer/staged-files.sh STAGE_DIR >staged-files.nsh
# installStagedFiles puts clwm.dll into $INSTDIR and the rest into
# $INSTDIR\clwm, leaving preset files (*.clw) that are already there alone;
# removeStagedFiles deletes exactly those files, a preset only while it holds
# the bytes it was installed with (embedded here in hex).
set -euo pipefail
stage=${1:?usage: staged-files.sh STAGE_DIR}

fail() { echo "staged-files.sh: $*" >&2; exit 1; }

# The plug-in folder is shared: nothing of ours at its top but the DLL.
top=$(cd "$stage" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$top" = "clwm clwm.dll " ] || fail "$stage must hold clwm.dll and clwm/ and nothing else (holds: $top)"
[ -f "$stage/clwm.dll" ] && [ -d "$stage/clwm" ] || fail "$stage/clwm.dll must be a file and $stage/clwm a folder"
if [ -n "$(find "$stage/clwm" -mindepth 1 ! -type f -print -quit)" ]; then
  fail "$stage/clwm must hold files only"
fi

# Names go into NSIS strings: printable ASCII without quotes or variable signs.
export LC_ALL=C
names=()
while IFS= read -r -d '' name; do
  if [[ $name == *[!\ -~]* || $name == *[\"\$\`]* ]]; then
    fail "file name not allowed in the installer: $name"
  fi
  [ "$name" != uninstall.exe ] || fail "the staged files may not hold the uninstaller's name"
  names+=("$name")
done < <(find "$stage/clwm" -mindepth 1 -maxdepth 1 -type f -printf '%P\0' | LC_ALL=C sort -z)
[ ${#names[@]} -gt 0 ] || fail "$stage/clwm is empty"

is_preset() { [[ $1 == *.clw ]]; }

echo '; Made by installer/staged-files.sh from the staged files; not edited by hand.'
echo '!macro installStagedFiles'
echo '  SetOutPath "$INSTDIR"'
echo '  File "${STAGE}/clwm.dll"'
echo '  SetOutPath "$INSTDIR\clwm"'
for name in "${names[@]}"; do
  is_preset "$name" || echo "  File \"\${STAGE}/clwm/$name\""
done
# A preset still there was kept by the older install's uninstaller: the user's.
echo '  SetOverwrite off'
for name in "${names[@]}"; do
  is_preset "$name" && echo "  File \"\${STAGE}/clwm/$name\""
done
echo '  SetOverwrite on'
echo '!macroend'
echo
echo '!macro removeStagedFiles'
echo '  Delete "$INSTDIR\clwm.dll"'
for name in "${names[@]}"; do
  if is_preset "$name"; then
    bytes=$(od -An -v -tx1 "$stage/clwm/$name" | tr -d ' \n')
    # NSIS strings hold 1024 characters; presets are 48 bytes.
    [ ${#bytes} -le 1000 ] || fail "preset too large to compare: $name"
    echo "  !insertmacro removeIfUnchanged \"$name\" \"$bytes\""
  else
    echo "  Delete \"\$INSTDIR\\clwm\\$name\""
  fi
done
echo '!macroend'
