#!/usr/bin/env bash
# The committed artwork is what resources/make_artwork.py draws: nobody edits
# a bitmap by hand and leaves the generator behind.
set -euo pipefail
resources=$(cd "$(dirname "$0")/../resources" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$resources" && /usr/bin/python3 -B make_artwork.py "$out")
status=0
for f in main.bmp bypass_lit.bmp options_lit.bmp tracklink_lit.bmp plus_minus.cur; do
  if ! cmp -s "$resources/$f" "$out/$f"; then
    echo "resources/$f differs from what make_artwork.py draws" >&2
    status=1
  fi
done
exit $status
