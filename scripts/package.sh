#!/usr/bin/env bash
# What a user gets, written into build/dist:
#   clwm-VERSION-win32.zip  clwm.dll and the clwm\ folder, to unpack into a
#                           host's plug-in folder (staged in build/dist/stage)
#   clwm-VERSION-src.zip    the corresponding source: this tree at the commit
#                           built and the SoundTouch tree the DLL was built from
#   clwm-VERSION-setup.exe  when scripts/make-installer.sh is there
#
#   scripts/package.sh      builds first (./run package)
#   scripts/package.sh --from BUILD_DIR --to OUT_DIR [--no-installer]
#                           packages a build made before into OUT_DIR
# The zips are written with Debian's python3; no zip program is needed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="" out="" installer=1
while [ $# -gt 0 ]; do
  case "$1" in
    --from) build=$2; shift 2 ;;
    --to) out=$2; shift 2 ;;
    --no-installer) installer=0; shift ;;
    *) echo "usage: scripts/package.sh [--from BUILD_DIR --to OUT_DIR] [--no-installer]" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  "$top/run" build >/dev/null
  build=$top/build/win32
fi
out=${out:-$top/build/dist}
version=$(< "$top/VERSION")
if ! git -C "$top" rev-parse --verify -q HEAD >/dev/null; then
  echo "package.sh: the source zip is made from a git clone with a commit; $top is none" >&2
  exit 1
fi
mkdir -p "$out"

# zip_folder DIR OUT.zip [COMMENT]: DIR's contents at the zip's top, folders
# as entries of their own, symbolic links as links (as Info-ZIP stores them).
zip_folder() {
  rm -f "$2"
  /usr/bin/python3 - "$@" <<'PY'
import os, stat, sys, zipfile
root, out, comment = sys.argv[1], sys.argv[2], (sys.argv[3:] or [""])[0]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        inside = os.path.relpath(folder, root)
        if inside != ".":
            z.write(folder, inside + "/")
        for name in sorted(files):
            path, entry = os.path.join(folder, name), os.path.normpath(os.path.join(inside, name))
            if os.path.islink(path):
                link = zipfile.ZipInfo(entry)
                link.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(link, os.readlink(path))
            else:
                z.write(path, entry)
    z.comment = comment.encode()
PY
}

# The binary package.
stage=$out/stage
rm -rf "$stage"
"$top/scripts/stage-package.sh" "$build" "$stage"
zip_folder "$stage" "$out/clwm-$version-win32.zip"
echo "wrote $out/clwm-$version-win32.zip"

# The source package: the tracked files as they are now (the commit, with any
# changes not yet committed), and the SoundTouch tree the build was configured with.
soundtouch=$(sed -n 's/^SOUNDTOUCH_SOURCE_DIR:PATH=//p' "$build/CMakeCache.txt")
st_version=$(tr -d '\r' <"$soundtouch/include/SoundTouch.h" | sed -n 's/^#define[ \t]*SOUNDTOUCH_VERSION[ \t]*"\(.*\)".*/\1/p')
commit=$(git -C "$top" rev-parse HEAD)
# The index's file times are refreshed first: with stale ones (a file
# touched, not changed) stash create finds nothing to stash and fails.
git -C "$top" update-index -q --refresh >/dev/null || true
tree=$(git -C "$top" stash create) ||
  { echo "package.sh: git stash create failed; the source zip cannot name the tree" >&2; exit 1; }
if [ -n "$tree" ]; then
  echo "package.sh: the source zip holds changes not yet committed" >&2
  comment="clwm $version source: commit $commit with changes not yet committed"
else
  tree=$commit
  comment="clwm $version source: commit $commit"
fi
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
root=$src/clwm-$version-src
mkdir "$root"
git -C "$top" archive --format=tar "$tree" | tar -x -C "$root"
cp -a "$soundtouch" "$root/soundtouch-$st_version"
zip_folder "$src" "$out/clwm-$version-src.zip" "$comment"
echo "wrote $out/clwm-$version-src.zip"

if [ $installer = 1 ] && [ -f "$top/scripts/make-installer.sh" ]; then
  bash "$top/scripts/make-installer.sh" "$stage" "$version" "$out/clwm-$version-setup.exe"
fi
