"""Whether an MP3 file ends inside a frame: status 1 when it does.

sox decodes what an MP3 cut short holds and says nothing (a WAV cut short
gets "Premature EOF"), so the render asks this. It walks the layer III
frames from the first, past an ID3v2 tag, up to an ID3v1 or APEv2 tag at
the end: a file whose last frame runs past its end was cut. What it cannot
walk (another layer, a free bitrate, bytes that are not a frame) it does not
judge: status 0.

usage: mp3_end.py FILE
"""
import mmap
import struct
import sys

# kbit/s by bitrate index, for MPEG-1 and for MPEG-2 and 2.5 (layer III).
BITRATES = {
    1: (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320),
    2: (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160),
}
RATES = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}


def frame_bytes(header):
    """The length of the layer III frame that HEADER (4 bytes) begins, or 0."""
    b0, b1, b2 = header[0], header[1], header[2]
    version = (b1 >> 3) & 3
    if b0 != 0xFF or (b1 & 0xE0) != 0xE0 or version == 1 or (b1 >> 1) & 3 != 1:
        return 0
    bitrate_index, rate_index = b2 >> 4, (b2 >> 2) & 3
    if bitrate_index in (0, 15) or rate_index == 3:
        return 0
    kbits = BITRATES[1 if version == 3 else 2][bitrate_index]
    rate = RATES[version][rate_index]
    per_frame = 144 if version == 3 else 72
    return per_frame * kbits * 1000 // rate + ((b2 >> 1) & 1)


def audio_span(data):
    """Where the frames begin and end: past the tags at either end."""
    start, end = 0, len(data)
    if data[:3] == b"ID3" and len(data) >= 10:
        size = 0
        for byte in data[6:10]:
            size = size << 7 | (byte & 0x7F)
        start = 10 + size + (10 if data[5] & 0x10 else 0)
    if end - start >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    if end - start >= 32 and data[end - 32:end - 24] == b"APETAGEX":
        size, flags = struct.unpack("<I4xI", data[end - 20:end - 8])
        end -= size + (32 if flags & 0x80000000 else 0)
    return start, end


def cut_short(data):
    position, end = audio_span(data)
    if position >= end:
        return False
    while position + 4 <= end:
        length = frame_bytes(data[position:position + 4])
        if length == 0:
            return False  # not a frame this walk knows: not judged
        position += length
    return position > end or (position < end and end - position < 4)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.rstrip().splitlines()[-1])
    try:
        with open(sys.argv[1], "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
            return 1 if cut_short(data) else 0
    except (OSError, ValueError):  # unreadable, or empty (mmap takes no empty file)
        return 0


if __name__ == "__main__":
    sys.exit(main())
