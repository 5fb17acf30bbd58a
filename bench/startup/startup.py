#!/usr/bin/env python3
"""Start-up of the program beside a bare program doing the same start-up in the same order
(bench/startup/bare_startup.cpp: window and context while worker threads decode the four light
maps and the splash; the maps uploaded; the splash drawn and swapped), in the same run, in
alternating fresh processes, on a virtual screen of each desktop size (the welcome notice already
seen). For both: the window mapped and the first splash on the screen (measured from the screen
as bench/hdr-load/startup.py does: the poll that saw it). Prints the medians, the ratio of the
first splashes, and the program's own breakdown from a preload that times its phases
(libstartup-probe.so, loaded into both):

  launch -> main     process start to the preload's start (the dynamic loading)
  window + context   main to the GL context made (the notice check, the desktop size, the
                     prefetches started, the window and its context)
  maps               context to the last light-map upload (the director, the scene's set-up up
                     to the maps, the maps' allocations and uploads; "in GL" is the time inside
                     the half-float texture calls)
  splash             the large 8-bit uploads (splash, news panel) and the set-up left after the
                     maps, to the last of them
  first frame        the last large upload to the first present's return (the draw of the
                     frame; a swap, or the copy of the back buffer to the window)

Never fails on speed.

    python3 bench/startup/startup.py build/bin [samples] [program]

(program: another build of the program to measure in place of build/bin's, e.g. an earlier one
copied beside it so that it finds the same assets)

bench/scale takes its bare start-up at each desktop size from bare_sample here.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "lighting", "tests"))
from e2e_support import (Screen, WindowWatch, asset_folder_for, clean_environment,  # noqa: E402
                         start_xvfb, stop_process, track, write_seen_store)


def _hdr_load_startup():
    """bench/hdr-load/startup.py, whose splash test on the screen this bench shares."""
    import importlib.util
    spec = importlib.util.spec_from_file_location(
        "hdr_load_startup", os.path.join(HERE, os.pardir, "hdr-load", "startup.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


middle_is_bright = _hdr_load_startup().middle_is_bright

# (asset folder, desktop width, height): the folder the program picks for the desktop's height.
DESKTOPS = [("2560", 1440, 2560), ("1080", 1920, 1080)]
LIMIT_SECONDS = 20
TARGET_RATIO = 1.10


def read_report(path):
    values = {}
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2:
                    values[parts[0]] = [float(p) if not p.startswith("0x") else p
                                        for p in parts[1:]]
    except OSError:
        return None
    return values


def sample(command, window_class, display, watch, screen, width, height, work, env_extra):
    """(window ms, splash ms, probe report, start) of one fresh run, or None. The probe's report
    is awaited only when env_extra preloads it."""
    home = tempfile.mkdtemp(dir=work, prefix="data-")
    write_seen_store(home)
    report = os.path.join(home, "probe.txt")
    env = clean_environment(DISPLAY=display, XDG_DATA_HOME=home, STARTUP_PROBE_REPORT=report,
                            SDL_VIDEO_X11_WMCLASS=window_class, **env_extra)
    started = time.monotonic()
    process = track(subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    try:
        mapped = watch.wait_map(window_class, LIMIT_SECONDS, alive=lambda: process.poll() is None,
                                since=started)
        if not mapped:
            return None
        while time.monotonic() - started < LIMIT_SECONDS and process.poll() is None:
            bright, _ = middle_is_bright(screen, width, height)
            if bright:
                shown = time.monotonic()
                deadline = time.monotonic() + 5
                probe = None
                while ("LD_PRELOAD" in env_extra and probe is None and
                       time.monotonic() < deadline):
                    probe = read_report(report) if os.path.exists(report) else None
                    if probe is None or "first_swap" not in probe:
                        probe = None
                        time.sleep(0.01)
                return ((mapped[0] - started) * 1000, (shown - started) * 1000, probe, started)
        return None
    finally:
        stop_process(process)


def folder_for(bin_dir, height):
    """The asset folder the program picks for a desktop of that height."""
    with open(os.path.join(bin_dir, "assets", "layout.json")) as f:
        return asset_folder_for(json.load(f), height)


def bare_sample(display, watch, screen, width, height, work, bin_dir=None):
    """(window ms, first splash ms) of one fresh run of the bare start-up on a desktop of that
    size, from the folder the program would pick there, as this bench's bare side runs it
    (without the probe: the program beside it runs without one too); None when it showed no
    splash. bin_dir: the build's bin folder (default: build/bin of this source tree)."""
    bin_dir = os.path.abspath(bin_dir or os.path.join(HERE, os.pardir, os.pardir, "build", "bin"))
    command = [os.path.join(bin_dir, "bare-startup"),
               os.path.join(bin_dir, "assets", folder_for(bin_dir, height))]
    result = sample(command, "bare-startup", display, watch, screen, width, height, work, {})
    return (result[0], result[1]) if result else None


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else float("nan")


def breakdown(probe, started):
    """The phases (ms) of one run from its probe report."""
    if probe is None:
        return None
    ms = lambda a, b: (b - a) * 1000  # noqa: E731
    loaded = probe["loaded"][0]
    context = probe["context_end"][0]
    maps_end = probe["half_last"][0] if probe["half_calls"][0] > 0 else context
    large = [probe[k] for k in sorted(probe) if k.startswith("large")]
    large_end = max([l[0] + l[1] for l in large], default=maps_end)
    large_inside = sum(l[1] for l in large)
    swap = probe["first_swap"][0]
    return {
        "launch->main": ms(started, loaded),
        "window+context": ms(loaded, context),
        "maps": ms(context, maps_end),
        "maps in GL": probe["half_inside"][0] * 1000,
        "splash": ms(maps_end, large_end),
        "large uploads in GL": large_inside * 1000,
        "first frame": ms(large_end, swap),
        "first swap": ms(started, swap),
    }


def main():
    if len(sys.argv) not in (2, 3, 4):
        print(__doc__)
        return 2
    bin_dir = os.path.abspath(sys.argv[1])
    samples = int(sys.argv[2]) if len(sys.argv) >= 3 else 7
    program = (os.path.abspath(sys.argv[3]) if len(sys.argv) == 4
               else os.path.join(bin_dir, "velorin-lighting"))
    bare = os.path.join(bin_dir, "bare-startup")
    probe = os.path.join(bin_dir, "libstartup-probe.so")
    assets = os.path.join(bin_dir, "assets")
    preload = {"LD_PRELOAD": probe}
    work = tempfile.mkdtemp(prefix="velorin-startup-")
    print("startup: program against a bare start-up in the same order, medians of %d "
          "alternating fresh processes each" % samples)
    try:
        for folder, width, height in DESKTOPS:
            xvfb, display = start_xvfb(width, height)
            watch = WindowWatch(display)
            screen = Screen(display)
            try:
                ours, theirs = [], []
                for _ in range(samples):
                    for results, command, window_class in (
                            (ours, [program], "velorin-lighting"),
                            (theirs, [bare, os.path.join(assets, folder)], "bare-startup")):
                        result = sample(command, window_class, display, watch, screen, width,
                                        height, work, preload)
                        if result is None:
                            print("  %s: %s showed no splash within %d s" %
                                  (folder, os.path.basename(command[0]), LIMIT_SECONDS))
                            return 1
                        results.append(result)
                program_splash = median([r[1] for r in ours])
                bare_splash = median([r[1] for r in theirs])
                print("  %dx%d (folder %s):" % (width, height, folder))
                print("    %-10s window %6.0f ms   first splash %6.0f ms" % (
                    "program", median([r[0] for r in ours]), program_splash))
                print("    %-10s window %6.0f ms   first splash %6.0f ms" % (
                    "bare", median([r[0] for r in theirs]), bare_splash))
                print("    first splash ratio %.2fx (target <= %.2fx)" % (
                    program_splash / bare_splash, TARGET_RATIO))
                for name, results in (("program", ours), ("bare", theirs)):
                    phases = [breakdown(r[2], r[3]) for r in results]
                    phases = [p for p in phases if p is not None]
                    if not phases:
                        print("    %s: no probe report" % name)
                        continue
                    print("    %-8s breakdown (medians, ms): %s" % (name, ", ".join(
                        "%s %.0f" % (key, median([p[key] for p in phases]))
                        for key in phases[0])))
            finally:
                screen.close()
                watch.close()
                xvfb.terminate()
                xvfb.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
