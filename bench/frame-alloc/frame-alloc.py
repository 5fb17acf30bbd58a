#!/usr/bin/env python3
"""Heap allocations of the real program's main thread per frame, ours and the libraries' apart.

Starts the program at 1920x1080 on an Xvfb of its own (as bench/idle-cpu does) with
libframe-alloc-probe.so preloaded: every malloc, calloc, realloc and aligned allocation (operator
new included, which calls malloc) made on the main thread is counted and given to the first
caller outside the C and C++ runtimes: the program's executable (every layer of ours is linked
into it) or a library (the GL driver, SDL, X). Counted over a few seconds each:
  - the news panel up with its indicator turning (a frame every pass),
  - a flasher fired every 250 ms,
  - the sliders dragged up and down,
  - at rest (no frames: the passes run only their updates),
  - and, as the reference that shows the counting works, the start-up (scene, textures, labels).

    bench/frame-alloc/frame-alloc.py BUILD_DIR [--seconds S] [--cores LIST]

Prints; never fails.
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_bench as pb  # noqa: E402


def show(title, counts, wall, program=None):
    frames = counts["swaps"] + counts["region_copies"]
    if frames == 0:
        print("  %-30s no frames in %.1f s (the passes ran their updates only); ours %d, "
              "libraries %d" % (title, wall, counts["allocations_ours"],
                                counts["allocations_libraries"]))
        return
    per = (lambda n: n / frames)
    print("  %-30s %5d frames in %.1f s; ours %d (%.2f per frame, worst frame %d, %d frames "
          "with any); libraries %d (%.1f per frame)" %
          (title, frames, wall, counts["allocations_ours"], per(counts["allocations_ours"]),
           counts["allocations_ours_worst_frame"], counts["frames_with_ours"],
           counts["allocations_libraries"], per(counts["allocations_libraries"])))
    libraries = sorted(((v, k.split(":", 1)[1]) for k, v in counts.items()
                        if k.startswith("library:")), reverse=True)
    if libraries:
        print("  %30s %s" % ("", ", ".join("%s %d" % (name, n) for n, name in libraries[:6])))
    sites = sorted(((v, k.split(":", 1)[1]) for k, v in counts.items() if k.startswith("site:")),
                   reverse=True)
    if sites and program:
        callers = []
        for count, address in sites[:6]:
            # With inlining, the last function addr2line names is the one the code lies in.
            lines = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", program, address],
                                   capture_output=True, text=True).stdout.split("\n")
            functions = lines[0:len(lines) - 1:2]
            callers.append("%s (%d)" % (functions[-1].split("(")[0] if functions else address,
                                        count))
        print("  %30s ours from: %s" % ("", "; ".join(callers)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--cores", default="0-3")
    args = parser.parse_args()
    bins = pb.Bin(args.build_dir)
    probe = bins.probe("libframe-alloc-probe.so")
    layout = bins.layout["sliders"]
    scale = pb.WIDTH / layout["reference_width"] * layout["desktop_factor"]
    length = layout["track_width"] * scale
    env_x = int(layout["env_x"] * scale)
    bottom = round(layout["env_drop"] * length)
    top = round((layout["env_drop"] - 1) * length)

    x = pb.XServer(args.cores)
    print("frame-alloc: %dx%d, main-thread heap allocations, cores %s" %
          (pb.WIDTH, pb.HEIGHT, args.cores), flush=True)
    try:
        # The reference: start-up allocates plenty in our code (scene, textures, labels).
        program = pb.Program(bins, x, args.cores, probe, news_mode="trickle",
                             environment={"PRESENT_PROBE_FROM_START": "1"})
        program.wait_past_splash(x)
        counts = program.stop_counting()
        print("  %-30s ours %d, libraries %d (the counting is live)" %
              ("start-up (reference)", counts["allocations_ours"],
               counts["allocations_libraries"]))
        # The first frames compile the driver's shaders, slowly under the probe: let them pass.
        time.sleep(3)

        program.start_counting()
        _, wall = pb.measure([program], args.seconds)
        show("news indicator turning", program.stop_counting(), wall, bins.program)

        x.press(*bins.news_close_point())
        time.sleep(1.5)
        program.start_counting()
        _, wall = pb.measure([program], args.seconds)
        show("at rest, panel closed", program.stop_counting(), wall, bins.program)

        presses = [0]

        def fire(elapsed):
            if elapsed >= presses[0] * 0.25:
                presses[0] += 1
                x.press(pb.WIDTH // 6, pb.HEIGHT // 2)

        program.start_counting()
        _, wall = pb.measure([program], args.seconds, during=fire)
        show("flasher every 250 ms", program.stop_counting(), wall, bins.program)

        x.xtst.XTestFakeMotionEvent(x.connection, -1, env_x, bottom, 0)
        x.xtst.XTestFakeButtonEvent(x.connection, 1, 1, 0)
        x.xlib.XFlush(x.connection)
        steps = [0]

        def drag(elapsed):
            steps[0] += 1
            phase = (steps[0] % 100) / 50.0
            y = bottom + (top - bottom) * (phase if phase <= 1 else 2 - phase)
            x.xtst.XTestFakeMotionEvent(x.connection, -1, env_x, int(y), 0)
            x.xlib.XFlush(x.connection)

        program.start_counting()
        _, wall = pb.measure([program], args.seconds, during=drag)
        show("slider dragged", program.stop_counting(), wall, bins.program)
        x.xtst.XTestFakeButtonEvent(x.connection, 1, 0, 0)
        x.xlib.XFlush(x.connection)
        program.stop()
    finally:
        x.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
