#!/usr/bin/env bash
# The source zip is the corresponding source of the shipped DLL: unpacked in
# a folder of its own, it builds clwm.dll as BUILDING.txt says, and that DLL
# is the build's, byte for byte.
#   tests/source_zip_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
source "$(dirname "$0")/checks.sh"
version=$(< "$here/VERSION")
soundtouch=$(sed -n 's/^SOUNDTOUCH_SOURCE_DIR:PATH=//p' "$build/CMakeCache.txt")
st_version=$(tr -d '\r' <"$soundtouch/include/SoundTouch.h" | sed -n 's/^#define[ \t]*SOUNDTOUCH_VERSION[ \t]*"\(.*\)".*/\1/p')

"$here/scripts/package.sh" --from "$build" --to "$work/dist" --no-installer >/dev/null 2>"$work/package.err" ||
  { cat "$work/package.err"; exit 1; }
zip=$work/dist/clwm-$version-src.zip
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
root=$work/unpacked/clwm-$version-src
check "one folder at the zip's top" test "$(ls -A "$work/unpacked")" = "clwm-$version-src"

# Every tracked file of the tree, as it is now, and nothing of the build.
(cd "$root" && find . -path "./soundtouch-$st_version" -prune -o ! -type d -print | sed 's,^\./,,' | sort) >"$work/files"
check "the project's part holds the tracked files" cmp -s "$work/files" <(git -C "$here" ls-files | sort)
differing=$(git -C "$here" ls-files -z | (cd "$here" && xargs -0 -I{} sh -c 'cmp -s "$1" "$2/$1" || echo "$1"' - {} "$root"))
check "each as the working tree has it${differing:+ (differ: $differing)}" test -z "$differing"
check "the SoundTouch tree is the build's, links and all" diff -r --no-dereference "$soundtouch" "$root/soundtouch-$st_version"
check "the zip's comment names the commit" grep -q "commit $(git -C "$here" rev-parse HEAD)" <(unzip -z "$zip")

# Build the DLL the way BUILDING.txt tells, on the tree in the zip alone.
check "BUILDING.txt names the SoundTouch folder" grep -q "SOUNDTOUCH_SOURCE_DIR=\"\$PWD/soundtouch-$st_version\"" "$root/BUILDING.txt"
if (cd "$root" &&
    cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DSOUNDTOUCH_SOURCE_DIR="$PWD/soundtouch-$st_version" -DBUILD_TESTING=OFF &&
    cmake --build build --target clwm -j 2) >"$work/build.log" 2>&1; then
  check "the unpacked source builds clwm.dll" test -f "$root/build/clwm.dll"
  # The debug link's checksum covers the debug file, which names the folders it was built in.
  unlinked() { SOURCE_DATE_EPOCH=0 i686-w64-mingw32-objcopy --remove-section=.gnu_debuglink "$1" "$2"; }
  unlinked "$root/build/clwm.dll" "$work/rebuilt.dll"
  unlinked "$build/clwm.dll" "$work/shipped.dll"
  check "it is the shipped clwm.dll byte for byte" cmp "$work/rebuilt.dll" "$work/shipped.dll"
  check "it exports and imports what the shipped one does" bash "$here/tests/check_dll_tables.sh" "$root/build/clwm.dll"
else
  tail -n 30 "$work/build.log"
  check "the unpacked source builds clwm.dll" false
fi

finish_checks
