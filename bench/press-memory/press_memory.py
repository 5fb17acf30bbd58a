#!/usr/bin/env python3
"""Resident memory under presses: the program beside the bare mix loop doing the same presses.

The program (the news panel closed) and bench-mix-reference (a press switches its first flasher)
run at the same time, each on a private Xvfb at 1920x1080 pinned with its X server to cores of its
own, and each gets an XTest press in the left third of its window every 250 ms. Their resident
memory, and the part of it in the main heap ([heap]) and in the rest, is read every 10 s;
the growth counts from the end of the first minute (start-up and first use settle) to the end.

    bench/press-memory/press_memory.py BUILD_DIR [--minutes M] [--cores-program LIST]
                                       [--cores-reference LIST] [--reference-regions]

With --reference-regions the reference presents every frame as the program presents its
animated frames (a region of the back buffer copied, glXCopySubBufferMESA), so that what the
driver's copies keep shows in the reference too.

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

PERIOD = 0.25
SAMPLE = 10.0
SETTLE = 60.0


def memory(pid):
    """(resident, main heap resident) in bytes, from /proc/PID/smaps."""
    total = heap = 0
    in_heap = False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and "-" in fields[0] and not fields[0].endswith(":"):
                in_heap = fields[-1] == "[heap]"
            elif fields and fields[0] == "Rss:":
                size = int(fields[1]) * 1024
                total += size
                if in_heap:
                    heap += size
    return total, heap


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--minutes", type=float, default=4.0)
    parser.add_argument("--cores-program", default="8-10")
    parser.add_argument("--cores-reference", default="11-13")
    parser.add_argument("--reference-regions", action="store_true")
    args = parser.parse_args()
    bins = pb.Bin(args.build_dir)
    probe = bins.probe("libpresent-probe.so")
    x_program = pb.XServer(args.cores_program)
    x_reference = pb.XServer(args.cores_reference)
    program = reference = None
    samples = []
    try:
        program = pb.Program(bins, x_program, args.cores_program, probe)
        env = pb.clean_environment(DISPLAY=x_reference.display)
        reference = subprocess.Popen(
            ["taskset", "-c", args.cores_reference, bins.reference,
             os.path.join(bins.dir, "assets", "1080"), str(pb.WIDTH), str(pb.HEIGHT)] +
            (["region"] if args.reference_regions else []),
            env=env, stdout=subprocess.DEVNULL)
        program.wait_past_splash(x_program)
        x_program.press(*bins.news_close_point())
        time.sleep(1.0)
        start = time.monotonic()
        presses = 0
        next_sample = 0.0
        while True:
            elapsed = time.monotonic() - start
            if elapsed >= next_sample:
                samples.append((elapsed, memory(program.pid), memory(reference.pid)))
                next_sample += SAMPLE
            if elapsed >= args.minutes * 60:
                break
            if elapsed >= presses * PERIOD:
                presses += 1
                x_program.press(pb.WIDTH // 6, pb.HEIGHT // 2)
                x_reference.press(pb.WIDTH // 6, pb.HEIGHT // 2)
            time.sleep(0.01)
    finally:
        if program:
            program.stop()
        if reference:
            reference.terminate()
            reference.wait(timeout=10)
        x_program.close()
        x_reference.close()

    mb = 1024.0 * 1024.0
    settled = min(samples, key=lambda s: abs(s[0] - SETTLE))
    last = samples[-1]
    print("press-memory: 1920x1080, a press every %.0f ms for %.1f min (%d presses each), "
          "program on cores %s, reference (%s) on %s" %
          (PERIOD * 1000, args.minutes, presses, args.cores_program,
           "region copies" if args.reference_regions else "whole swaps", args.cores_reference))
    print("  %6s  %22s  %22s" % ("time", "program rss / heap", "reference rss / heap"))
    for elapsed, ours, theirs in samples:
        print("  %5.0fs  %10.2f / %7.2f MB  %10.2f / %7.2f MB" %
              (elapsed, ours[0] / mb, ours[1] / mb, theirs[0] / mb, theirs[1] / mb))
    for name, index in (("program", 1), ("reference", 2)):
        grew = (last[index][0] - settled[index][0]) / mb
        heap = (last[index][1] - settled[index][1]) / mb
        print("  %-9s grew %+.2f MB from %.0f s to %.0f s (main heap %+.2f MB, the rest %+.2f MB)"
              % (name, grew, settled[0], last[0], heap, grew - heap))
    print("  target: the program's growth after the first minute <= the reference's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
