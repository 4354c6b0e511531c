"""What a sound server's sink received against a render of the same input.

    compare_stream.py RECEIVED RENDER [--until FRAME] [--tolerance LSB]

RECEIVED: the sink's 16-bit stereo frames, led by the silence it played
before the stream began. RENDER: the plug-in's stereo 32-bit frames; a device
is handed their top 16 bits. The render's first frame of sound is aligned with
the first frame of sound received; from there every render frame (or the
first FRAME of them) must arrive within the tolerance, in order. A run of
silent frames received where the render has fewer, after which the stream
goes on exactly as the render does, is an underrun: the device ran dry and
played silence in between. Underruns are counted and skipped, anything else
that differs fails. Prints key=value pairs: compared, largest,
underruns, underrun_frames, leading (silent frames before the stream),
sound_end (where the last frame of sound received falls, in render frames),
render_sound_end (the same in the render), departs (with --until, the
first render frame after FRAME that the stream no longer matches; -1 if none)
and silence_after (the silent frames received after FRAME beyond those of the
render there: underruns, as far as they can be told).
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


def silence_put_in(received, render, j, offset, floor):
    """The run of silence received around frame j (from floor on) and the
    silent frames the render holds where it begins: the rest the device put
    in. Returns (frames put in, the render frame where the stream goes on)."""
    start = j
    while start > floor and received[start - 1] == SILENT:
        start -= 1
    end = j
    while end < len(received) and received[end] == SILENT:
        end += 1
    held = 0
    while start - offset + held < len(render) and render[start - offset + held] == SILENT:
        held += 1
    return end - start - held, start - offset + held


def exact_frames(received, render, first, offset, count=4096):
    """How many of the render's frames from `first` on the stream holds unchanged at `offset`."""
    last = min(first + count, len(render), len(received) - offset)
    return sum(1 for k in range(first, last) if render[k] == received[k + offset])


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
    floor = start_received  # where the received stream is known to be aligned
    i = start_render
    while i < until:
        j = i + offset
        if j >= len(received):
            print("the stream ended after %d of %d frames" % (i, until))
            return 1
        want, got = render[i], received[j]
        if want == got:
            i += 1
            continue
        # Silence where the render has sound: an underrun, if the stream goes
        # on after it as the render does, which it does exactly, unlike quiet
        # sound that silence passes for within the tolerance.
        if got == SILENT:
            gap, resume = silence_put_in(received, render, j, offset, floor)
            if gap > 0 and exact_frames(received, render, resume, offset + gap) > \
                    exact_frames(received, render, resume, offset):
                underruns.append(gap)
                offset += gap
                floor = resume + offset
                i = resume
                continue
        d = max(abs(want[0] - got[0]), abs(want[1] - got[1]))
        if d > args.tolerance:
            print("render frame %d (received frame %d): expected %s, received %s" % (i, j, want, got))
            return 1
        largest = max(largest, d)
        i += 1
    departs = next((k for k in range(until, min(len(render), len(received) - offset))
                    if max(abs(render[k][0] - received[k + offset][0]),
                           abs(render[k][1] - received[k + offset][1])) > args.tolerance), -1)
    end = last_sound(received)
    render_end = last_sound(render)
    # Past `until` nothing tells an underrun from the render's own silence
    # frame by frame; the silence received beyond the render's is the estimate.
    silent_received = sum(1 for f in received[until + offset:end + 1] if f == SILENT)
    silent_render = sum(1 for f in render[until:render_end + 1] if f == SILENT)
    print("compared=%d largest=%d underruns=%d underrun_frames=%d leading=%d sound_end=%d render_sound_end=%d "
          "departs=%d silence_after=%d" % (until - start_render, largest, len(underruns), sum(underruns), leading,
                                          end + 1 - offset, render_end + 1, departs,
                                          max(0, silent_received - silent_render)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
