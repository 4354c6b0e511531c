#!/usr/bin/env bash
# The DLL exports exactly FxInit, FxMainHandler, FxProcessBuffer and
# FxChangePosition at ordinals 10, 20, 30, 40, undecorated, and imports only
# Windows system DLLs (the runtime is linked in); its symbols, kept beside
# it, name none of the white-box tests' hooks.
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail=0

base=$(sed -n 's/.*Ordinal Base \([0-9]*\).*/\1/p' <<<"$dump")
exports=$(awk -v base="$base" '/\[Ordinal\/Name Pointer\] Table/ {on=1; next}
  on && /^\t\[/ { gsub(/[\[\]]/, " "); print $1 + base, $2; next } on && NF == 0 { exit }' <<<"$dump" | sort -n)
expected=$'10 FxInit\n20 FxMainHandler\n30 FxProcessBuffer\n40 FxChangePosition'
if [ "$exports" != "$expected" ]; then
  echo "exports differ:"; echo "$exports"; fail=1
fi

allowed='^(KERNEL32|USER32|GDI32|COMDLG32|MSVCRT|ADVAPI32|SHELL32|WINMM)\.DLL$'
while read -r name; do
  if ! grep -Eqi "$allowed" <<<"$name"; then echo "unexpected import: $name"; fail=1; fi
done < <(sed -n 's/^\tDLL Name: //p' <<<"$dump")

symbols=$(i686-w64-mingw32-nm "$dll.debug")
if ! grep -q ' _FxInit@4$' <<<"$symbols"; then echo "no symbols in $dll.debug"; fail=1; fi
# A variable's symbol ends in its name; a function's mangled one carries its arguments after it.
for hook in engineCallObserver engineMutexHolds editTickCount aboutWindowHandle remakeEngines; do
  if grep -Eq "(_|[0-9])$hook[A-Za-z0-9_]*\$" <<<"$symbols"; then echo "test hook in the DLL: $hook"; fail=1; fi
done

[ $fail = 0 ] && echo "exports, imports and symbols as expected"
exit $fail
