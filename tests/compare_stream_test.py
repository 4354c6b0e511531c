"""compare_stream.py on made-up streams: a render with silence, near-silence
and quiet sound of its own, received behind leading silence with underruns
put in at chosen frames (at the edges of the render's own silence, inside
near-silence and quiet sound, a single frame), and with a frame lost or changed. Underruns are counted, the
rest fails."""
import array
import os
import random
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "compare_stream.py")
FRAMES = 20000


def make_render():
    rng = random.Random(1)
    frames = []
    for k in range(FRAMES):
        if k < 300 or 5000 <= k < 5100:
            frames.append((0, 0))
        elif 9000 <= k < 9050:
            frames.append((rng.randint(0, 1) << 16, 0))
        elif 12000 <= k < 12500:
            frames.append((rng.choice([-2, -1, 1, 2]) << 16, rng.choice([-2, 2]) << 16))
        else:
            frames.append((rng.randint(-30000, 30000) << 16, rng.randint(-30000, 30000) << 16))
    return frames


def received_from(render, gaps, lost=None, changed=None):
    out = [(0, 0)] * 1000
    for k, (a, b) in enumerate(render):
        out += [(0, 0)] * gaps.get(k, 0)
        if k == lost:
            continue
        out.append(((a >> 16) ^ 0x100, b >> 16) if k == changed else (a >> 16, b >> 16))
    return out + [(0, 0)] * 500


def write(path, frames, typecode):
    with open(path, "wb") as f:
        f.write(array.array(typecode, [x for frame in frames for x in frame]).tobytes())


def main():
    render = make_render()
    cases = [  # name, gaps, lost frame, changed frame, expected status, expected fields
        ("no underrun", {}, None, None, 0, "underruns=0 underrun_frames=0 leading=1000"),
        ("one underrun", {2000: 700}, None, None, 0, "underruns=1 underrun_frames=700"),
        # Silence on both sides of the render's own is one silence received.
        ("on both sides of the render's silence", {5000: 10, 5100: 40}, None, None, 0,
         "underruns=1 underrun_frames=50"),
        ("in near-silence, and of one frame", {9020: 123, 15000: 1}, None, None, 0, "underruns=2 underrun_frames=124"),
        # Passes for the quiet sound around it until the sound grows 350 frames on.
        ("in quiet sound that is not silent", {12100: 50}, None, None, 0, "underruns=1 underrun_frames=50"),
        ("a frame lost", {}, 7000, None, 1, "render frame 7000"),
        ("a frame changed", {}, None, 12345, 1, "render frame 12345"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        render_path = os.path.join(folder, "render.raw")
        received_path = os.path.join(folder, "received.raw")
        write(render_path, render, "i")
        for name, gaps, lost, changed, status, expected in cases:
            write(received_path, received_from(render, gaps, lost, changed), "h")
            run = subprocess.run([sys.executable, "-B", TOOL, received_path, render_path],
                                 capture_output=True, text=True)
            if run.returncode != status or expected not in run.stdout:
                print("FAILED: %s: status %d, %s" % (name, run.returncode, run.stdout.strip()))
                failed += 1
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
