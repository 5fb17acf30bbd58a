#!/usr/bin/env python3
"""Start-up with a hostile user-defaults store beside a first run: the time from starting the
program to its first window on the screen, median of several fresh processes on a private Xvfb.
A store the load refuses reads as empty, so both runs show the first-run notice first; the
reference is a first run with no store at all. The hostile stores are 200,000 root attributes
(2.3 MB, refused by its size) and 7,000 within 61 KiB (refused by the count of '=' signs).
Prints; never fails on speed (a run without a notice within the limit is printed as such).

    python3 bench/user-default-load/startup.py build/bin/velorin-lighting [samples]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "lighting", "tests"))
from e2e_support import WindowWatch, clean_environment, start_xvfb, track  # noqa: E402

NOTICE_CLASS = ""  # SDL's message box carries no window class
LIMIT_SECONDS = 60


def attribute_store(count):
    return ('<?xml version="1.0"?>\n<userDefaultRoot' +
            "".join(' a%d=""' % i for i in range(count)) +
            ">\n    <seen_info>true</seen_info>\n</userDefaultRoot>\n")


CASES = [("first run, no store (reference)", None),
         ("200,000 root attributes, 2.3 MB", attribute_store(200000)),
         ("7,000 root attributes, 61 KiB", attribute_store(7000))]


def sample(program, display, watch, work, content):
    """Milliseconds from the start to the notice being mapped, or None past the limit."""
    home = tempfile.mkdtemp(dir=work, prefix="data-")
    if content is not None:
        os.makedirs(os.path.join(home, "velorin-lighting"))
        with open(os.path.join(home, "velorin-lighting", "UserDefault.xml"), "w") as f:
            f.write(content)
    env = clean_environment(DISPLAY=display, XDG_DATA_HOME=home)
    started = time.monotonic()
    process = track(subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    try:
        mapped = watch.wait_map(NOTICE_CLASS, LIMIT_SECONDS,
                                alive=lambda: process.poll() is None, since=started)
        return (mapped[0] - started) * 1000 if mapped else None
    finally:
        # The notice is modal and holds off SIGTERM; the figure is taken, so the run just ends.
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    samples = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    work = tempfile.mkdtemp(prefix="velorin-store-startup-")
    xvfb, display = start_xvfb(1920, 1080)
    watch = WindowWatch(display)
    print("store start-up: time to the first-run notice, median of %d fresh processes" % samples)
    try:
        results = {name: [] for name, _ in CASES}
        for _ in range(samples):  # alternately, so that load on the machine shifts all alike
            for name, content in CASES:
                results[name].append(sample(program, display, watch, work, content))
        reference = None
        for name, _ in CASES:
            shown = [ms for ms in results[name] if ms is not None]
            if len(shown) < len(results[name]):
                print("  %-36s %d of %d runs showed no notice within %d s" %
                      (name, len(results[name]) - len(shown), len(results[name]), LIMIT_SECONDS))
            if not shown:
                continue
            ms = statistics.median(shown)
            reference = reference or ms
            print("  %-36s %8.0f ms  %5.2fx the first run" % (name, ms, ms / reference))
    finally:
        watch.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
