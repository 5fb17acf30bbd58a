#!/usr/bin/env python3
"""How soon the screen shows what changed: the program beside a loop that redraws every frame.

On a private Xvfb at 1920x1080 (the X server, the program or the reference pinned to the same
cores), two things are timed from this process, which polls the screen with XGetImage:
  expose: a plain window of ours covering a square of the playfield closes; the time until the
          square shows again exactly what it showed before it was covered (the program at rest,
          the news panel closed);
  press:  an XTest press in the left third of the window; the time until rows across the screen
          change (the program fires its first flasher; the reference switches it).
The reference is bench-mix-reference (bare SDL2 + GL drawing the same mix, redrawing and
swapping the whole window every frame at 60 Hz; a press switches its first flasher). Program
and reference alternate in fresh processes, each run doing its share of exposes and presses
interleaved; each figure is over all the samples of its kind.

    bench/latency/latency.py BUILD_DIR [--runs N] [--per-run N] [--cores LIST]

Prints median, p90 and worst of each and the differences; never fails.
"""

import argparse
import ctypes
import os
import random
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_bench as pb  # noqa: E402
from program_bench import e2e_support  # noqa: E402

COVER = (860, 440, 200, 200)  # x, y, width, height: inside the playfield at 1920x1080
COVER_PIXEL = 0xFF00FF  # magenta, which the lit table never shows across a whole square
ROWS = [pb.HEIGHT * k // 8 for k in range(1, 8)]
LIMIT = 1.0  # seconds a change may take before the sample counts as missed


class Probe:
    """The bench's own X connection: a covering window and fast reads of the screen."""

    def __init__(self, display):
        self.screen = e2e_support.Screen(display)
        xlib = self.screen.xlib
        xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
        xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                             ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                             ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ("XMapRaised", "XUnmapWindow", "XDestroyWindow"):
            getattr(xlib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        self.xlib = xlib
        x, y, w, h = COVER
        self.cover = xlib.XCreateSimpleWindow(self.screen.display, self.screen.root, x, y, w, h,
                                              0, 0, COVER_PIXEL)

    def region(self):
        return self.screen._bgrx(COVER)

    def rows(self):
        return b"".join(self.screen._bgrx((0, y, pb.WIDTH, 1)) for y in ROWS)

    def wait_for(self, read, predicate, start=None):
        """Seconds from start (now) until predicate(read()) holds, or None past LIMIT."""
        start = time.monotonic() if start is None else start
        while time.monotonic() - start < LIMIT:
            if predicate(read()):
                return time.monotonic() - start
        return None

    def expose(self):
        before = self.region()
        covered = bytes([0xFF, 0x00, 0xFF, 0]) * (COVER[2] * COVER[3])
        self.xlib.XMapRaised(self.screen.display, self.cover)
        self.xlib.XSync(self.screen.display, 0)
        if self.wait_for(self.region, lambda now: now[0::4] == covered[0::4]) is None:
            return None
        # Anywhere in the frame rhythm.
        time.sleep(0.05 + random.uniform(0, 1 / 60))
        start = time.monotonic()
        self.xlib.XUnmapWindow(self.screen.display, self.cover)
        self.xlib.XFlush(self.screen.display)
        return self.wait_for(self.region, lambda now: now == before, start)

    def press(self, x):
        before = self.rows()
        time.sleep(random.uniform(0, 1 / 60))
        start = time.monotonic()
        x.press(pb.WIDTH // 6, pb.HEIGHT // 2)
        return self.wait_for(self.rows, lambda now: now != before, start)

    def close(self):
        self.xlib.XDestroyWindow(self.screen.display, self.cover)
        self.screen.close()


def rounds(probe, x, count, samples, settle):
    for _ in range(count):
        for kind in ("expose", "press"):
            value = probe.expose() if kind == "expose" else probe.press(x)
            samples[kind].append(value)
            time.sleep(settle)


class Reference:
    def __init__(self, bins, x, cores):
        env = pb.clean_environment(DISPLAY=x.display)
        self.process = subprocess.Popen(
            ["taskset", "-c", cores, bins.reference, os.path.join(bins.dir, "assets", "1080"),
             str(pb.WIDTH), str(pb.HEIGHT)], env=env, stdout=subprocess.DEVNULL)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def summary(values):
    got = sorted(v * 1000 for v in values if v is not None)
    missed = sum(1 for v in values if v is None)
    if not got:
        return None, missed
    p90 = got[min(len(got) - 1, int(round(0.9 * (len(got) - 1))))]
    return (pb.median(got), p90, got[-1]), missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--per-run", type=int, default=10)
    parser.add_argument("--cores", default="0-3")
    args = parser.parse_args()
    bins = pb.Bin(args.build_dir)
    probe_library = bins.probe("libpresent-probe.so")
    x = pb.XServer(args.cores)
    probe = Probe(x.display)
    program_samples = {"expose": [], "press": []}
    reference_samples = {"expose": [], "press": []}
    try:
        for run in range(args.runs):
            program = pb.Program(bins, x, args.cores, probe_library)
            try:
                program.wait_past_splash(x)
                x.press(*bins.news_close_point())
                time.sleep(1.5)
                # The flasher's rise and fall take about 0.1 s: the next sample starts at rest.
                rounds(probe, x, args.per_run, program_samples, 0.4)
            finally:
                program.stop()
            reference = Reference(bins, x, args.cores)
            try:
                time.sleep(2.5)  # loading the four maps
                rounds(probe, x, args.per_run, reference_samples, 0.2)
            finally:
                reference.stop()
            print("  run %d done" % (run + 1), file=sys.stderr)
    finally:
        probe.close()
        x.close()

    print("latency: %dx%d, cores %s, %d runs of %d exposes and %d presses each, program and "
          "reference alternating; ms median / p90 / worst" %
          (pb.WIDTH, pb.HEIGHT, args.cores, args.runs, args.per_run, args.per_run))
    for kind, title in (("expose", "uncovered-area repaint"), ("press", "press to screen")):
        ours, ours_missed = summary(program_samples[kind])
        theirs, theirs_missed = summary(reference_samples[kind])
        if ours is None or theirs is None:
            print("  %-22s: no samples (program missed %d, reference missed %d)" %
                  (title, ours_missed, theirs_missed))
            continue
        print("  %-22s: program %5.1f / %5.1f / %5.1f, reference %5.1f / %5.1f / %5.1f; "
              "p90 %+.1f ms, worst %+.1f ms against the reference (missed: %d, %d)" %
              (title, ours[0], ours[1], ours[2], theirs[0], theirs[1], theirs[2],
               ours[1] - theirs[1], ours[2] - theirs[2], ours_missed, theirs_missed))
    print("  targets: repaint p90 and worst within 2 ms of the reference; press worst within "
          "2 ms of it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
