#!/usr/bin/env bash
# The package as a user gets it, from the build the other tests ran:
#   tests/package_test.sh BUILD_DIR
# what the zip holds, the binaries' PE headers and sections, and the texts.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
source "$(dirname "$0")/checks.sh"
version=$(< "$here/VERSION")
IFS=. read -r major minor _ <<<"$version"
objdump=i686-w64-mingw32-objdump

"$here/scripts/package.sh" --from "$build" --to "$work/dist" --no-installer >/dev/null 2>"$work/package.err" ||
  { cat "$work/package.err"; exit 1; }
zip=$work/dist/clwm-$version-win32.zip
check "the zips carry the version in their names" test -f "$zip" -a -f "$work/dist/clwm-$version-src.zip"

# The names in the zip, one a line, as unpacked into a plug-in folder that other plug-ins share.
/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip" >"$work/toc"
top=$(sed 's,/.*,/,' "$work/toc" | sort -u | tr '\n' ' ')
check "nothing at the zip's top but clwm.dll and clwm/ (has: $top)" test "$top" = "clwm.dll clwm/ "
expected=$( (cd "$build/clwm" && ls ./*.clw | sed 's,^\./,clwm/,'); printf 'clwm/%s\n' README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
check "clwm/ holds the factory presets and the three texts, nothing else" \
  test "$(grep '^clwm/.' "$work/toc" | sort)" = "$(sort <<<"$expected")"
check "there are factory presets" grep -q '^clwm/.*\.clw$' "$work/toc"

mkdir "$work/unpacked"
/usr/bin/python3 -m zipfile -e "$zip" "$work/unpacked"
check "the zip's clwm.dll is the one the tests ran" cmp -s "$work/unpacked/clwm.dll" "$build/clwm.dll"

# ./run presets on the unpacked folder: each factory preset with its values as the panel shows them.
while IFS='|' read -r name values; do
  check "./run presets lists $name with $values" grep -qxF "$(printf '%-37s  %s' "$name" "$values")" \
    <(cd "$work" && "$here/run" presets unpacked/clwm)
done <<'END'
Half speed - octave down.clw|semitones 0, cents 0, tempo 100.00, speed 50.00
Practice at 50 percent tempo.clw|semitones 0, cents 0, tempo 50.00, speed 100.00
Practice at 75 percent tempo.clw|semitones 0, cents 0, tempo 75.00, speed 100.00
Semitone down.clw|semitones -1, cents 0, tempo 100.00, speed 100.00
Semitone up.clw|semitones 1, cents 0, tempo 100.00, speed 100.00
Tape speed fix - 3 percent faster.clw|semitones 0, cents 0, tempo 100.00, speed 103.00
Tape speed fix - 3 percent slower.clw|semitones 0, cents 0, tempo 100.00, speed 97.00
Tuning A440 to A432.clw|semitones 0, cents -32, tempo 100.00, speed 100.00
Whole tone down.clw|semitones -2, cents 0, tempo 100.00, speed 100.00
END
check "./run presets lists every .clw there" test "$("$here/run" presets "$work/unpacked/clwm" | wc -l)" = \
  "$(ls "$work/unpacked/clwm"/*.clw | wc -l)"
mkdir "$work/mixed"
cp "$work/unpacked/clwm/Semitone up.clw" "$work/mixed/"
cp "$work/unpacked/clwm/README.txt" "$work/mixed/notes.clw"
head -c 40 "$work/unpacked/clwm/Semitone up.clw" >"$work/mixed/short.clw"
"$here/run" presets "$work/mixed" >"$work/mixed.txt"
check "a .clw that is no preset is named so, status 1" test $? = 1
check "  the file of text" grep -q '^notes.clw .*not a preset file: it does not begin with' "$work/mixed.txt"
check "  the file cut short" grep -q '^short.clw .*not a preset file: it holds 40 bytes' "$work/mixed.txt"
check "  and the preset among them is listed" grep -q '^Semitone up.clw .*semitones 1, cents 0' "$work/mixed.txt"

# Stripped, with the symbols beside it; the PE header's versions.
header_field() { "$objdump" -p "$1" | awk -v f="$2" '$1 == f { print $2; exit }'; }
for binary in "$work/unpacked/clwm.dll" "$build/fxhost.exe" "$build/nullfx.dll"; do
  name=$(basename "$binary")
  sections=$("$objdump" -h "$binary")
  check "$name has no .debug_* section" test -z "$(grep -o '\.debug_[a-z_]*' <<<"$sections")"
  check "$name has a debug link" grep -q '\.gnu_debuglink' <<<"$sections"
  code_symbols() { i686-w64-mingw32-nm "$1" 2>/dev/null | awk '$2 ~ /^[Tt]$/' | wc -l; }
  check "$name keeps no symbols of its code" test "$(code_symbols "$binary")" = 0
  check "$name.debug beside it in the build has them" test "$(code_symbols "$build/$name.debug")" -gt 100
  check "$name links to $name.debug" grep -q "$name.debug" <("$objdump" -s -j .gnu_debuglink "$binary" | tr -d '\n')
  versions="$(header_field "$binary" MajorOSystemVersion).$(header_field "$binary" MinorOSystemVersion)"
  versions+=" $(header_field "$binary" MajorSubsystemVersion).$(header_field "$binary" MinorSubsystemVersion)"
  versions+=" $(header_field "$binary" MajorImageVersion).$(header_field "$binary" MinorImageVersion)"
  check "$name: OS 6.0, subsystem 6.0, image $major.$minor (has $versions)" test "$versions" = "6.0 6.0 $major.$minor"
done

# The texts: plain, CRLF on every line.
texts=$work/unpacked/clwm
crlf_only() { /usr/bin/python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.exit(not (d.endswith(b"\r\n") and d.count(b"\n") == d.count(b"\r\n") and b"\r\r" not in d))' "$1"; }
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  check "$text has CRLF line ends only" crlf_only "$texts/$text"
done
readme=$(tr -d '\r' <"$texts/README.txt")
check "README.txt has no Markdown images" test -z "$(grep -F '![' <<<"$readme")"
check "README.txt has no Markdown links" test -z "$(grep -E '\]\(|\]\[' <<<"$readme")"
check "README.txt has no code fences or backticks" test -z "$(grep -F '`' <<<"$readme")"
check "README.txt names no ./run command" test -z "$(grep -F './run' <<<"$readme")"
check "README.txt's title line carries the version" grep -q ", version $version\$" <(head -n 1 <<<"$readme")
for section in "Using the panel" "Installing in a host" "Requirements" "Source and licences"; do
  check "README.txt has the section '$section'" grep -qx -- "$section" <<<"$readme"
done
requirements=$(awk '/^Requirements$/ { on = 1; next } on && /^Source and licences$/ { exit } on' <<<"$readme")
check "README.txt's requirements name Windows Vista" grep -q "Windows Vista or later" <<<"$requirements"
check "README.txt's requirements name SSE2" grep -q "SSE2" <<<"$requirements"
check "README.txt names the zips by their version" grep -q "clwm-$version-src.zip" <<<"$readme"
check "README.txt has no placeholder version" test -z "$(grep -F 'clwm-VERSION-' <<<"$readme")"
check "LICENSE.txt is LICENSE" cmp -s <(tr -d '\r' <"$texts/LICENSE.txt") "$here/LICENSE"
check "LICENSE is the MIT licence of the clwm developers" \
  grep -q "Copyright (c) 2026 the clwm developers" "$here/LICENSE"

# The generator on a README with what must not reach README.txt.
cat >"$work/fixture.md" <<'MD'
# fixture - a title

`fixture.dll` is a plug-in, in **bold** and *italic*. See it below:

![a picture](docs/picture.png)

## Using the panel

Click a [field](docs/fields.md#click) to edit it. Build it with `./run build` first. Unpack `clwm-VERSION-win32.zip` (`./run package`) first.

```sh
./run play song.mp3
```

- **Bypass** passes the track through.
- `./run demo` shows it.

## Installing in a host

| what | where |
|---|---|
| the DLL | the plug-in folder |

## Requirements

Windows Vista or later, with SSE2.

## Source and licences

MIT.
MD
/usr/bin/python3 "$here/scripts/package_texts.py" readme "$work/fixture.md" "$here/VERSION" "$work/fixture.txt"
fixture=$(tr -d '\r' <"$work/fixture.txt")
heading="fixture - a title, version $version"
expected_fixture="$heading
$(printf '%*s' ${#heading} '' | tr ' ' '=')

fixture.dll is a plug-in, in bold and italic. See it below.


Using the panel
---------------

Click a field to edit it. Unpack clwm-$version-win32.zip first.

- Bypass passes the track through.


Installing in a host
--------------------

  what - where
  the DLL - the plug-in folder


Requirements
------------

Windows Vista or later, with SSE2.


Source and licences
-------------------

MIT."
check "README.txt from a fixture: markup, pictures, links and ./run commands left out" \
  test "$fixture" = "$expected_fixture"
[ "$fixture" = "$expected_fixture" ] || diff <(echo "$expected_fixture") <(echo "$fixture")
printf '# t\n\nx\n\n## Using the panel\n\ny\n' >"$work/short.md"
check "a README without one of the sections is refused" \
  bash -c '! /usr/bin/python3 "$1" readme "$2" "$3" "$4" 2>/dev/null' - "$here/scripts/package_texts.py" \
  "$work/short.md" "$here/VERSION" "$work/short.txt"

# The notices, against the files they come from.
notices=$(tr -d '\r' <"$texts/THIRD-PARTY-NOTICES.txt")
# Where the corresponding source is: offered beside the zip and the setup program, which goes out alone.
offered() { tr -d '\r' | tr '\n' ' ' | grep -q "clwm-$version-src.zip is offered for download from the same place as .*clwm-$version-setup.exe"; }
check "the notices say where the corresponding source is offered" offered <<<"$notices"
check "README.txt says it too" bash -c "$(declare -f offered); version=$version; offered" <"$texts/README.txt"
check "the installer's licence page says it" \
  bash -c "$(declare -f offered); version=$version; '$here/scripts/make-installer.sh' --licence-page '$texts/..' | offered"
check "  and its text above names the source zip" grep -q 'The corresponding.*source, clwm-${VERSION}-src.zip, is offered from the same place' \
  <(tr -d '\n\\' <"$here/installer/clwm.nsi")
check "the notices no longer have the source come 'together with this package'" \
  bash -c '! tr "\n" " " <<<"$1" | grep -q "distributed together"' - "$notices"
soundtouch=$(sed -n 's/^SOUNDTOUCH_SOURCE_DIR:PATH=//p' "$build/CMakeCache.txt")
contains_file() {  # contains_file FILE: the notices hold FILE's text whole
  /usr/bin/python3 -c 'import sys; sys.exit(open(sys.argv[1]).read().strip("\n") not in sys.stdin.read())' "$1" <<<"$notices"
}
st_copyright=$(awk '/^Files: \*$/ { on = 1; next } on && /^Copyright:/ { print; exit }' "$soundtouch/debian/copyright")
check "the notices have SoundTouch's copyright line ($st_copyright)" grep -qxF -- "$st_copyright" <<<"$notices"
check "the notices hold the whole LGPL 2.1" contains_file /usr/share/common-licenses/LGPL-2.1
check "the notices hold the whole GPL 3" contains_file /usr/share/common-licenses/GPL-3
check "the notices hold the GCC Runtime Library Exception" grep -q "^GCC RUNTIME LIBRARY EXCEPTION" <<<"$notices"
check "the notices name libgcc and libstdc++ under it" grep -q "^ - libstdc++-v3" <<<"$notices"
for files in "Files: mingw-w64-crt/crt/\*" "Files: mingw-w64-libraries/winpthreads/\*" "Files: \*"; do
  check "the notices have the MinGW-w64 paragraph '$files'" grep -qx -- "$files" <<<"$notices"
done
check "the notices leave out MinGW-w64's tools" test -z "$(grep '^Files: mingw-w64-tools' <<<"$notices")"
check "the notices have the DejaVu fonts' licence" grep -q "^License: bitstream-vera" <<<"$notices"
check "the notices name the corresponding source" grep -q "clwm-$version-src.zip" <<<"$notices"
check "the notices tell how to build with a modified SoundTouch" grep -q "SOUNDTOUCH_SOURCE_DIR" <<<"$notices"

finish_checks
