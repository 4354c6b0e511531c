#!/usr/bin/env bash
# Writes the setup program from the staged files with NSIS (Debian's nsis):
#   scripts/make-installer.sh STAGE_DIR VERSION OUT.exe
#   scripts/make-installer.sh --licence-page STAGE_DIR   (the licence page's text, to stdout)
# STAGE_DIR holds clwm.dll and clwm/ exactly as the user gets them; every file
# the setup program installs comes from there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The licence page shows one text: the project's licence, then the notices of
# what is built in (which say where the corresponding source is offered);
# UTF-8 with its mark, so NSIS reads it as such.
licence_page() {  # licence_page STAGE_DIR
  local text
  for text in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [ -f "$1/clwm/$text" ] || { echo "make-installer.sh: $1/clwm/$text is missing" >&2; exit 1; }
  done
  {
    printf '\xef\xbb\xbf'
    tr -d '\r' <"$1/clwm/LICENSE.txt"
    printf '\n\n%s\n\n' "----------------------------------------------------------------------"
    tr -d '\r' <"$1/clwm/THIRD-PARTY-NOTICES.txt"
  } | sed 's/$/\r/'
}
if [ $# = 2 ] && [ "$1" = --licence-page ]; then
  licence_page "$2"
  exit 0
fi
if [ $# != 3 ]; then
  echo "usage: scripts/make-installer.sh STAGE_DIR VERSION OUT.exe" >&2
  exit 2
fi
stage=$(cd "$1" && pwd)
version=$2
out=$3
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make-installer.sh: VERSION must be N.N.N, not '$version'" >&2; exit 2; }
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
"$here/installer/staged-files.sh" "$stage" >"$generated/staged-files.nsh"

licence_page "$stage" >"$generated/licence.txt"

rm -f "$out"
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DGENERATED="$generated" \
  -DOUTFILE="$out" "$here/installer/clwm.nsi"
echo "wrote $out"
