#!/usr/bin/env python3
"""Start-up of the program as a user sees it, for the desktops of the asset folders 1080 and 2560:
the time from starting the process to its window being mapped and to the first splash frame on
the screen, median of several fresh processes, each on a virtual screen of the folder's desktop
size with the welcome notice already seen. The splash counts as shown once the middle quarter of
the screen has a bright pixel in one of a few rows across it (the window is black before it); the screen is polled, so the
splash time is late by at most one poll: the frame came after the start of the last poll that saw
none (printed as "splash after") and before the end of the poll that saw it ("first splash").
Prints; never fails on speed.

    python3 bench/hdr-load/startup.py build/bin/velorin-lighting [samples]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "lighting", "tests"))
from e2e_support import (Screen, WindowWatch, clean_environment, start_xvfb,  # noqa: E402
                         stop_process, track, write_seen_store)

PROGRAM_CLASS = "velorin-lighting"
DESKTOPS = [("1080", 1920, 1080), ("2560", 4552, 2560)]
SPLASH_BRIGHT = 200
LIMIT_SECONDS = 20
ROWS_PER_POLL = 32


def middle_is_bright(screen, width, height):
    """Whether 32 rows across the middle quarter of the screen hold a bright red, green or blue
    value, and the poll's cost (rows keep it cheap enough to poll often)."""
    start = time.monotonic()
    bright = False
    for row in range(ROWS_PER_POLL):
        y = height // 4 + row * (height // 2) // ROWS_PER_POLL
        bgrx = screen._bgrx((width // 4, y, width // 2, 1))
        if max(max(bgrx[0::4]), max(bgrx[1::4]), max(bgrx[2::4])) > SPLASH_BRIGHT:
            bright = True
            break
    return bright, time.monotonic() - start


def sample(program, display, watch, screen, width, height, work):
    """(window ms, splash ms, poll ms, splash-after ms) of one fresh run, or None when it did not
    get that far."""
    home = tempfile.mkdtemp(dir=work, prefix="data-")
    write_seen_store(home)
    env = clean_environment(DISPLAY=display, XDG_DATA_HOME=home)
    started = time.monotonic()
    process = track(subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    try:
        mapped = watch.wait_map(PROGRAM_CLASS, LIMIT_SECONDS, alive=lambda: process.poll() is None,
                                since=started)
        if not mapped:
            return None
        polls = []
        last_dark = mapped[0]
        while time.monotonic() - started < LIMIT_SECONDS and process.poll() is None:
            poll_start = time.monotonic()
            bright, cost = middle_is_bright(screen, width, height)
            polls.append(cost)
            if bright:
                shown = time.monotonic()
                return ((mapped[0] - started) * 1000, (shown - started) * 1000,
                        max(polls) * 1000, (last_dark - started) * 1000)
            last_dark = poll_start
        return None
    finally:
        stop_process(process)


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    samples = int(sys.argv[2]) if len(sys.argv) == 3 else 7
    work = tempfile.mkdtemp(prefix="velorin-startup-")
    print("startup: median of %d fresh processes per desktop" % samples)
    print("  %-6s %-10s %12s %14s %14s %10s" % ("folder", "desktop", "window", "splash after",
                                                "first splash", "poll <="))
    try:
        for folder, width, height in DESKTOPS:
            xvfb, display = start_xvfb(width, height)
            watch = WindowWatch(display)
            screen = Screen(display)
            try:
                results = []
                for _ in range(samples):
                    result = sample(program, display, watch, screen, width, height, work)
                    if result is None:
                        print("  %s: a run showed no splash within %d s" % (folder, LIMIT_SECONDS))
                        return 1
                    results.append(result)
                print("  %-6s %-10s %9.0f ms %11.0f ms %11.0f ms %7.0f ms" % (
                    folder, "%dx%d" % (width, height), median([r[0] for r in results]),
                    median([r[3] for r in results]), median([r[1] for r in results]),
                    max(r[2] for r in results)))
            finally:
                screen.close()
                watch.close()
                xvfb.terminate()
                xvfb.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("  goals: first splash <= 450 ms at 2560, <= 250 ms at 1080")
    return 0


if __name__ == "__main__":
    sys.exit(main())
