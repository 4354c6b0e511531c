#!/usr/bin/python3
"""Writes the factory presets into the preset folder of a build:
    /usr/bin/python3 make_factory_presets.py OUTDIR

Each file is the module's 48-byte preset: the 29-byte signature with its NUL,
three zero bytes, then the semitone index, the cent index, tempo and speed
(hundredths of a percent) as little-endian 32-bit integers. The white-box
tests read every file back with the module's own reader and writer.
"""
import pathlib
import struct
import sys

SIGNATURE = b"CALVORE LUMENWICK PRESET 001\0"
HEADER_BYTES = 32
SEMITONE_INDEX_OF_ZERO = 12
CENT_INDEX_OF_ZERO = 100

# name: (semitones, cents, tempo %, speed %), as a musician reads them
PRESETS = {
    "Practice at 75 percent tempo": (0, 0, 75, 100),
    "Practice at 50 percent tempo": (0, 0, 50, 100),
    "Half speed - octave down": (0, 0, 100, 50),
    "Semitone up": (1, 0, 100, 100),
    "Semitone down": (-1, 0, 100, 100),
    "Whole tone down": (-2, 0, 100, 100),
    "Tape speed fix - 3 percent faster": (0, 0, 100, 103),
    "Tape speed fix - 3 percent slower": (0, 0, 100, 97),
    "Tuning A440 to A432": (0, -32, 100, 100),
}


def preset_bytes(semitones, cents, tempo, speed):
    header = SIGNATURE.ljust(HEADER_BYTES, b"\0")
    words = (semitones + SEMITONE_INDEX_OF_ZERO, cents + CENT_INDEX_OF_ZERO, round(tempo * 100), round(speed * 100))
    return header + struct.pack("<4i", *words)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_factory_presets.py OUTDIR")
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    # A preset renamed or dropped here leaves no stale file behind.
    for old in out.glob("*.clw"):
        old.unlink()
    for name, values in PRESETS.items():
        (out / (name + ".clw")).write_bytes(preset_bytes(*values))


if __name__ == "__main__":
    main()
