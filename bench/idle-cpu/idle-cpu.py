#!/usr/bin/env python3
"""The program's CPU, beside a minimal reference loop measured in the same bench.

Starts the real program at 1920x1080 on an Xvfb of its own (user defaults that have seen the
first-run notice, news from the local news server) and reads its CPU seconds per wall second
over a window of 10 s:
  (a) at rest, the news panel closed,
  (b) with the news panel up and the banner not yet arrived (the indicator turning), once with
      region presents and once with the program refused them (as on a driver without),
  (c) while a press fires the left flasher every 250 ms, with the program's presents counted so
      that the cost per drawn frame is known, again once without region presents.
The reference is bench-mix-reference: bare SDL2 + GL 2.1 drawing the same four-map mix with the
same shaders, size, filtering and 60 Hz pacing, clearing and swapping the whole window. Every
figure is the median of several fresh starts; program and reference alternate, all on the same
pinned cores (taskset) together with the X server.

    bench/idle-cpu/idle-cpu.py BUILD_DIR [--runs N] [--cores LIST] [--seconds S]

Prints; never fails.
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_bench as pb  # noqa: E402

FLASHER_PERIOD = 0.25


def reference_run(bins, x, cores, seconds):
    command = [bins.reference, os.path.join(bins.dir, "assets", "1080"), str(pb.WIDTH),
               str(pb.HEIGHT)]
    reference = pb.ReferenceLoop(x, cores, command)
    time.sleep(2)  # loading the four maps
    (cpu, xcpu), _ = pb.measure([reference, x], seconds)
    rate = reference.stop()
    return {"cpu": cpu, "x": xcpu, "fps": rate}


def presents(cpu, xcpu, wall, counts):
    """Presents per second: real swaps plus copies of the back buffer (whole or a region), and
    the mean share of the window a present copied."""
    count = counts["swaps"] + counts["region_copies"]
    pixels = counts["copied_pixels"] + counts["swaps"] * pb.WIDTH * pb.HEIGHT
    return {"cpu": cpu, "x": xcpu, "presents": count / wall,
            "area": pixels / count / (pb.WIDTH * pb.HEIGHT) if count else 0.0}


def program_run(bins, x, cores, seconds, probe):
    figures = {}
    # (b) a download that does not finish: the panel stays up with its indicator turning.
    program = pb.Program(bins, x, cores, probe, news_mode="trickle")
    try:
        program.wait_past_splash(x)
        program.start_counting()
        (cpu, xcpu), wall = pb.measure([program, x], seconds)
        counts = program.stop_counting()
        figures["b"] = presents(cpu, xcpu, wall, counts)
    finally:
        program.stop()

    # (b) again where the driver offers no region present: whole frames, swapped.
    program = pb.Program(bins, x, cores, probe, news_mode="trickle",
                         environment={"PRESENT_PROBE_NO_REGIONS": "1"})
    try:
        program.wait_past_splash(x)
        program.start_counting()
        (cpu, xcpu), wall = pb.measure([program, x], seconds)
        figures["b-whole"] = presents(cpu, xcpu, wall, program.stop_counting())
    finally:
        program.stop()

    # (a) and (c): the banner served at once, the panel closed; (c) again without region
    # presents.
    for regions in (True, False):
        program = pb.Program(bins, x, cores, probe, news_mode="ok",
                             environment={} if regions else {"PRESENT_PROBE_NO_REGIONS": "1"})
        try:
            program.wait_past_splash(x)
            x.press(*bins.news_close_point())
            time.sleep(1.5)
            if regions:
                program.start_counting()
                (cpu, xcpu), wall = pb.measure([program, x], seconds)
                figures["a"] = presents(cpu, xcpu, wall, program.stop_counting())

            program.start_counting()
            (cpu, xcpu), wall = pb.measure([program, x], seconds,
                                           during=pb.pressing_flasher(x, FLASHER_PERIOD))
            figures["c" if regions else "c-whole"] = presents(cpu, xcpu, wall,
                                                             program.stop_counting())
        finally:
            program.stop()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    bins = pb.Bin(args.build_dir)
    probe = bins.probe("libpresent-probe.so")
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[:3]

    x = pb.XServer(args.cores)
    references, programs = [], []
    try:
        for run in range(args.runs):
            references.append(reference_run(bins, x, args.cores, args.seconds))
            programs.append(program_run(bins, x, args.cores, args.seconds, probe))
            print("  run %d done" % (run + 1), file=sys.stderr)
    finally:
        x.close()
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[:3]

    m = pb.median
    ref_cpu = m([r["cpu"] for r in references])
    ref_fps = m([r["fps"] for r in references])
    ref_per_frame = ref_cpu / ref_fps
    print("idle-cpu: %dx%d, cores %s (taskset: program or reference, and the X server), "
          "%d fresh runs of %.0f s, medians; load average %s before, %s after" %
          (pb.WIDTH, pb.HEIGHT, args.cores, args.runs, args.seconds, " ".join(load_before),
           " ".join(load_after)))
    print("  reference loop          : %.3f cores, %.1f frames/s, %.2f ms CPU per frame"
          " (X server %.3f cores)" % (ref_cpu, ref_fps, 1000 * ref_per_frame,
                                      m([r["x"] for r in references])))
    for key, title in (("a", "(a) rest, panel closed"), ("b", "(b) panel up, no banner"),
                       ("b-whole", "(b) without region present"),
                       ("c", "(c) flasher every 250 ms"),
                       ("c-whole", "(c) without region present")):
        cpu = m([p[key]["cpu"] for p in programs])
        presents = m([p[key]["presents"] for p in programs])
        area = m([p[key]["area"] for p in programs])
        line = ("  %-24s: %.3f cores = %.3f x reference; %.1f presents/s, each %.1f%% of the "
                "window" % (title, cpu, cpu / ref_cpu, presents, 100 * area))
        if key.startswith("c") and presents > 0:
            per_frame = m([p[key]["cpu"] / p[key]["presents"] for p in programs
                           if p[key]["presents"] > 0])
            line += "; %.2f ms CPU per drawn frame = %.3f x reference per frame" % (
                1000 * per_frame, per_frame / ref_per_frame)
        line += " (X server %.3f cores)" % m([p[key]["x"] for p in programs])
        print(line)
    print("  each run:")
    for r, p in zip(references, programs):
        print("    reference %.3f cores %.1f fps | a %.3f | b %.3f, %.1f presents/s | "
              "b whole %.3f | c %.3f, %.1f presents/s | c whole %.3f, %.1f presents/s" %
              (r["cpu"], r["fps"], p["a"]["cpu"], p["b"]["cpu"], p["b"]["presents"],
               p["b-whole"]["cpu"], p["c"]["cpu"], p["c"]["presents"], p["c-whole"]["cpu"],
               p["c-whole"]["presents"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
