"""What a sound server's sink received against a render of the same input.

    compare_stream.py RECEIVED RENDER [--until FRAME] [--tolerance LSB]

RECEIVED: the sink's 16-bit stereo frames, led by the silence it played
before the stream began. RENDER: the plug-in's stereo 32-bit frames; a device
is handed their top 16 bits. The render's first frame of sound is aligned with
the first frame of sound received; from there every render frame (or the
first FRAME of them) must arrive within the tolerance, in order. A run of
silent frames received where the render has fewer is an underrun: the device
ran dry and played silence in between. Underruns are counted and skipped,
anything else that differs fails. Prints key=value pairs: compared, largest,
underruns, underrun_frames, leading (silent frames before the stream),
sound_end (where the last frame of sound received falls, in render frames),
render_sound_end (the same in the render) and departs (with --until, the
first render frame after FRAME that the stream no longer matches; -1 if none).
"""
import argparse
import array
import sys


def frames16(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return list(zip(samples[0::2], samples[1::2]))


def render_frames16(path):
    samples = array.array("i")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return [(a >> 16, b >> 16) for a, b in zip(samples[0::2], samples[1::2])]


SILENT = (0, 0)


def first_sound(frames):
    return next((k for k, f in enumerate(frames) if f != SILENT), None)


def last_sound(frames):
    return next((k for k in range(len(frames) - 1, -1, -1) if frames[k] != SILENT), None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("received")
    parser.add_argument("render")
    parser.add_argument("--until", type=int)
    parser.add_argument("--tolerance", type=int, default=2)
    args = parser.parse_args()
    received = frames16(args.received)
    render = render_frames16(args.render)
    until = len(render) if args.until is None else min(args.until, len(render))

    start_render = first_sound(render)
    start_received = first_sound(received)
    if start_render is None or start_received is None:
        print("no sound in the %s" % ("render" if start_render is None else "received stream"))
        return 1
    offset = start_received - start_render  # received index = render index + offset
    leading = offset
    if offset < 0:
        print("sound received %d frames before the render's first" % -offset)
        return 1
    largest = 0
    underruns = []
    i = start_render
    while i < until:
        j = i + offset
        if j >= len(received):
            print("the stream ended after %d of %d frames" % (i, until))
            return 1
        want, got = render[i], received[j]
        d = max(abs(want[0] - got[0]), abs(want[1] - got[1]))
        if d <= args.tolerance:
            largest = max(largest, d)
            i += 1
            continue
        # The run of silence received around j, and the silence the render
        # holds at its start: the rest was put in by the device.
        s = j
        while s > start_received and received[s - 1] == SILENT:
            s -= 1
        e = j
        while e < len(received) and received[e] == SILENT:
            e += 1
        held = 0
        while s - offset + held < len(render) and render[s - offset + held] == SILENT:
            held += 1
        gap = (e - s) - held
        if got != SILENT or gap <= 0:
            print("render frame %d (received frame %d): expected %s, received %s" % (i, j, want, got))
            return 1
        underruns.append(gap)
        i = s - offset + held
        offset += gap
    departs = next((k for k in range(until, min(len(render), len(received) - offset))
                    if max(abs(render[k][0] - received[k + offset][0]),
                           abs(render[k][1] - received[k + offset][1])) > args.tolerance), -1)
    end = last_sound(received)
    print("compared=%d largest=%d underruns=%d underrun_frames=%d leading=%d sound_end=%d render_sound_end=%d "
          "departs=%d" % (until - start_render, largest, len(underruns), sum(underruns), leading,
                          end + 1 - offset, last_sound(render) + 1, departs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
