#!/usr/bin/python3
"""Lists the preset files (.clw) of a folder with their four values, as the
panel shows them once the preset is loaded:
    /usr/bin/python3 scripts/presets.py FOLDER|FILE.clw

A preset is 48 bytes: the 29-byte signature with its NUL, three bytes the
reader ignores, then the semitone index (0..24), the cent index (0..200),
tempo and speed (hundredths of a percent, 5000..20000) as little-endian
32-bit integers. A file that does not begin with the signature, or is too
short to hold the values, is named as no preset; the status is then 1.
"""
import pathlib
import signal
import struct
import sys

SIGNATURE = b"CALVORE LUMENWICK PRESET 001\0"
PRESET_BYTES = 48
# name, offset, lowest and highest stored value, and the panel's text of a stored value
FIELDS = (
    ("semitones", 32, 0, 24, lambda v: str(v - 12)),
    ("cents", 36, 0, 200, lambda v: str(v - 100)),
    ("tempo", 40, 5000, 20000, lambda v: "%.2f" % (v / 100)),
    ("speed", 44, 5000, 20000, lambda v: "%.2f" % (v / 100)),
)


def describe(data):
    """The values' texts, or why the bytes are no preset."""
    if not data.startswith(SIGNATURE):
        return None, "not a preset file: it does not begin with the presets' signature"
    if len(data) < PRESET_BYTES:
        return None, "not a preset file: it holds %d bytes, a preset %d" % (len(data), PRESET_BYTES)
    texts = []
    for name, offset, low, high, text in FIELDS:
        (value,) = struct.unpack_from("<i", data, offset)
        shown = text(value) if low <= value <= high else "%d (out of range, stored)" % value
        texts.append("%s %s" % (name, shown))
    return ", ".join(texts), None


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: ./run presets [FOLDER | FILE.clw]")
    # A reader that stops early (| head) ends the listing, as it does any tool's.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    named = pathlib.Path(sys.argv[1])
    if named.is_file():
        files = [named]
    elif named.is_dir():
        files = sorted(p for p in named.iterdir() if p.suffix.lower() == ".clw" and p.is_file())
    else:
        print("presets: no such file or folder: %s" % named, file=sys.stderr)
        sys.exit(2)
    folder = named
    if not files:
        print("presets: no .clw file in %s" % folder, file=sys.stderr)
        sys.exit(1)
    width = max(len(p.name) for p in files)
    status = 0
    for path in files:
        values, refusal = describe(path.read_bytes()[:61440])
        if refusal:
            status = 1
        print("%-*s  %s" % (width, path.name, values or refusal))
    sys.exit(status)


if __name__ == "__main__":
    main()
