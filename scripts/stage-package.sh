#!/usr/bin/env bash
# Copies what a user installs from a build into STAGE_DIR: clwm.dll at its
# top and the clwm\ folder beside it with the factory presets, README.txt,
# LICENSE.txt and THIRD-PARTY-NOTICES.txt. The zip and the installer take
# every file they ship from there.
#   scripts/stage-package.sh BUILD_DIR STAGE_DIR
set -euo pipefail
if [ $# != 2 ]; then
  echo "usage: scripts/stage-package.sh BUILD_DIR STAGE_DIR" >&2
  exit 2
fi
build=$1 stage=$2
texts=(README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
shopt -s nullglob
presets=("$build"/clwm/*.clw)
for f in "$build/clwm.dll" "${texts[@]/#/$build/clwm/}"; do
  [ -f "$f" ] || { echo "stage-package.sh: no $f: build first" >&2; exit 1; }
done
[ ${#presets[@]} -gt 0 ] || { echo "stage-package.sh: no factory presets in $build/clwm" >&2; exit 1; }

# Only what this script puts there, so that nothing else can slip into the package.
mkdir -p "$stage"
others=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name clwm.dll ! -name clwm)
if [ -n "$others" ]; then
  echo "stage-package.sh: $stage holds other files:" >&2
  echo "$others" >&2
  exit 1
fi
rm -rf "$stage/clwm.dll" "$stage/clwm"
mkdir "$stage/clwm"
cp "$build/clwm.dll" "$stage/"
cp "${presets[@]}" "${texts[@]/#/$build/clwm/}" "$stage/clwm/"
