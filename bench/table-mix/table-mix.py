#!/usr/bin/env python3
"""A table's mix: CPU per animated frame and peak memory, beside a bare reference.
Makes tables of 16 and 64 layers from the demo's four 1080 maps (each map used several times under
names of its own; constants at gain 0.1 and one flasher of gain 0.5 fired from the left third),
starts the real program with --table at 1920x1080 on an Xvfb of its own (user defaults that have
seen the first-run notice, news from the local news server) and, with the news panel closed,
fires the flasher by a press every 250 ms. The reference, bench-table-mix-reference, is a bare
SDL2 + GL program doing the same work (see its source): the same maps decoded and uploaded the
same way into the same texture format, the same passes for the same active layers, the same
flasher ramp on the same presses, and each pass that changed something redrawn in the same
region (the playfield's box) and presented with the same glXCopySubBufferMESA. Both carry the
present probe (bench/present-probe), which counts presents between SIGUSR1 and SIGUSR2: the
figure is CPU seconds per presented frame, of the process and apart of the X server. With
--whole, a third side is the reference drawing and swapping the whole window, printed apart.
With --instructions, each side runs once under callgrind instead and the figure is instructions
per presented frame (the work between two region copies), which the machine's load leaves alone.
Peak resident memory (VmHWM) of both. Every figure is the median of several fresh starts;
program and reference alternate on the same pinned cores (taskset) together with the X server.
    bench/table-mix/table-mix.py BUILD_DIR [--runs N] [--cores LIST] [--seconds S]
                                 [--layers 16,64] [--whole] [--instructions]
Prints; never fails.
"""

import argparse
import glob
import json
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_bench as pb  # noqa: E402

FLASHER_PERIOD = 0.25
DEMO_MAPS = ("env.exr", "gi.exr", "flasher_1.exr", "flasher_2.exr")


def make_table(bins, folder, layers):
    """`layers` maps copied from the demo's 1080 folder and their manifest; the last layer is the
    flasher (fired from the left third)."""
    os.makedirs(folder)
    entries = []
    for i in range(layers):
        name = "map_%d.exr" % i
        shutil.copyfile(os.path.join(bins.dir, "assets", "1080", DEMO_MAPS[i % 4]),
                        os.path.join(folder, name))
        if i == layers - 1:
            entries.append({"name": "layer %d" % i, "file": name, "kind": "flasher",
                            "gain": 0.5, "regions": ["left"]})
        else:
            entries.append({"name": "layer %d" % i, "file": name, "kind": "constant",
                            "gain": 0.1})
    with open(os.path.join(folder, "table.json"), "w") as f:
        json.dump({"name": "bench %d" % layers, "layers": entries}, f)
    return [os.path.join(folder, "map_%d.exr" % i) for i in range(layers)]


def peak_resident(pid):
    """VmHWM of the process, in MiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def figures(cpu, xcpu, wall, counts, memory):
    """CPU seconds per presented frame of the process and of the X server, from CPU seconds per
    wall second over `wall` seconds and the probe's counts."""
    frames = counts["swaps"] + counts["region_copies"]
    per = (lambda rate: rate * wall / frames) if frames else (lambda rate: float("nan"))
    return {"per_frame": per(cpu), "x_per_frame": per(xcpu), "fps": frames / wall,
            "pixels": counts["copied_pixels"] / counts["region_copies"]
            if counts["region_copies"] else 0, "memory": memory}


def reference_run(bins, x, cores, seconds, probe, maps, mode, work):
    report = os.path.join(work, "reference-report")
    reference = pb.ReferenceLoop(x, cores, [os.path.join(bins.dir, "bench-table-mix-reference"),
                                            mode, str(pb.WIDTH), str(pb.HEIGHT)] + maps,
                                 stop_seconds=60,
                                 environment={"LD_PRELOAD": probe, "PRESENT_PROBE_REPORT": report})
    try:
        # Its maps loaded and its first frames shown, then as long a rest as the program has.
        ready, _, _ = select.select([reference.process.stdout], [], [], 120)
        if not ready or reference.process.stdout.readline().strip() != "ready":
            raise SystemExit("the reference did not start")
        time.sleep(1.5)
        os.kill(reference.pid, signal.SIGUSR1)
        (cpu, xcpu), wall = pb.measure([reference, x], seconds,
                                       during=pb.pressing_flasher(x, FLASHER_PERIOD))
        counts = pb.read_probe_report(reference.pid, report)
        memory = peak_resident(reference.pid)
    finally:
        reference.stop()
    return figures(cpu, xcpu, wall, counts, memory)


def program_run(bins, x, cores, seconds, probe, folder, work):
    # The program started as pb.Program starts it, through a script that adds --table.
    wrapper = os.path.join(work, "with-table")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec "%s" --table "%s"\n' % (bins.real_program, folder))
    os.chmod(wrapper, stat.S_IRWXU)
    bins.program = wrapper
    program = pb.Program(bins, x, cores, probe, news_mode="ok")
    try:
        program.wait_past_splash(x)
        x.press(*bins.news_close_point())
        time.sleep(1.5)
        program.start_counting()
        (cpu, xcpu), wall = pb.measure([program, x], seconds,
                                       during=pb.pressing_flasher(x, FLASHER_PERIOD))
        counts = program.stop_counting()
        memory = peak_resident(program.pid)
    finally:
        program.stop()
    return figures(cpu, xcpu, wall, counts, memory)


def frame_instructions(out):
    """Instructions of each presented frame from callgrind's dumps made before each region copy:
    dump k > 1 holds the work from one copy to the next (dump 1 begins with the counting)."""
    dumps = sorted(glob.glob(out + ".*"), key=lambda name: int(name.rsplit(".", 1)[1]))
    totals = []
    for dump in dumps[1:]:
        with open(dump, errors="replace") as f:
            lines = f.read().splitlines()
        if any(line.startswith("desc: Trigger: --dump-before=") for line in lines):
            totals += [int(line.split()[1]) for line in lines if line.startswith("summary:")][:1]
    return totals


def instructions_run(bins, x, cores, seconds, probe, side, folder, maps, work):
    """The side under callgrind, counting from a rest past its start, with the flasher pressed
    for `seconds`: the instructions of each frame it presented meanwhile."""
    out = os.path.join(work, "callgrind-%s" % side)
    for old in glob.glob(out + "*"):
        os.unlink(old)
    valgrind = ["valgrind", "-q", "--tool=callgrind", "--instr-atstart=no",
                "--dump-before=*countedCopySubBuffer*", "--callgrind-out-file=" + out]
    if side == "program":
        wrapper = os.path.join(work, "with-table")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec %s "%s" --table "%s"\n' %
                    (" ".join(valgrind), bins.real_program, folder))
        os.chmod(wrapper, stat.S_IRWXU)
        bins.program = wrapper
        run = pb.Program(bins, x, cores, probe, news_mode="ok")
    else:
        run = pb.ReferenceLoop(x, cores, valgrind + [
            os.path.join(bins.dir, "bench-table-mix-reference"), "region", str(pb.WIDTH),
            str(pb.HEIGHT)] + maps, stop_seconds=300, environment={"LD_PRELOAD": probe})
    try:
        if side == "program":
            run.wait_past_splash(x)
            time.sleep(20)  # the splash's end and the banner, ten times slower
            x.press(*bins.news_close_point())
            time.sleep(10)
        else:
            ready, _, _ = select.select([run.process.stdout], [], [], 600)
            if not ready or run.process.stdout.readline().strip() != "ready":
                raise SystemExit("the reference did not start under callgrind")
            time.sleep(5)
        subprocess.run(["callgrind_control", "-i", "on", str(run.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pb.measure([run], seconds, during=pb.pressing_flasher(x, FLASHER_PERIOD))
        subprocess.run(["callgrind_control", "-i", "off", str(run.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        run.stop()
    return frame_instructions(out)


def instructions(bins, probe, tables, args, work):
    """Each side once under callgrind per table: instructions per presented frame, which the load
    of the machine does not move."""
    x = pb.XServer(args.cores)
    try:
        for n, (folder, maps) in tables.items():
            counts = {side: instructions_run(bins, x, args.cores, args.instruction_seconds, probe,
                                             side, folder, maps, work)
                      for side in ("program", "reference")}
            prog, ref = pb.median(counts["program"]), pb.median(counts["reference"])
            print("  %2d layers: instructions per presented frame (callgrind, medians of %d and %d"
                  " frames): program %.1f M, reference %.1f M: %.4f x" %
                  (n, len(counts["program"]), len(counts["reference"]), prog / 1e6, ref / 1e6,
                   prog / ref))
    finally:
        x.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--layers", default="16,64", help="the table sizes, comma-separated")
    parser.add_argument("--whole", action="store_true",
                        help="also the reference that draws and swaps the whole window")
    parser.add_argument("--instructions", action="store_true",
                        help="instead: instructions per presented frame of each, under callgrind")
    parser.add_argument("--instruction-seconds", type=float, default=60.0)
    args = parser.parse_args()
    bins = pb.Bin(args.build_dir)
    bins.real_program = bins.program
    probe = bins.probe("libpresent-probe.so")
    work = tempfile.mkdtemp(prefix="velorin-table-mix-")
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[:3]
    tables = {}
    for n in (int(n) for n in args.layers.split(",")):
        folder = os.path.join(work, "table-%d" % n)
        tables[n] = (folder, make_table(bins, folder, n))
    if args.instructions:
        try:
            instructions(bins, probe, tables, args, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return 0
    sides = ["reference", "program"] + (["whole"] if args.whole else [])
    x = pb.XServer(args.cores)
    results = {n: {side: [] for side in sides} for n in tables}
    try:
        for run in range(args.runs):
            for n, (folder, maps) in tables.items():
                # Alternating, the order turned every other run.
                for side in sides if run % 2 == 0 else reversed(sides):
                    if side == "program":
                        result = program_run(bins, x, args.cores, args.seconds, probe, folder,
                                             work)
                    else:
                        result = reference_run(bins, x, args.cores, args.seconds, probe, maps,
                                               "region" if side == "reference" else "whole",
                                               work)
                    results[n][side].append(result)
            print("  run %d done" % (run + 1), file=sys.stderr)
    finally:
        x.close()
        shutil.rmtree(work, ignore_errors=True)
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[:3]
    m = pb.median
    print("table-mix: %dx%d, cores %s (taskset: program or reference, and the X server), %d fresh"
          " runs of %.0f s with a flasher press every %.0f ms, medians; load average %s before,"
          " %s after" %
          (pb.WIDTH, pb.HEIGHT, args.cores, args.runs, args.seconds, 1000 * FLASHER_PERIOD,
           " ".join(load_before), " ".join(load_after)))

    def summary(side):
        return {key: m([r[key] for r in side]) for key in side[0]}
    for n in tables:
        ref, prog = summary(results[n]["reference"]), summary(results[n]["program"])
        for name, figure in (("program", prog), ("reference", ref)):
            runs = [1000 * r["per_frame"] for r in results[n][name]]
            print("  %2d layers: %-9s %7.2f ms CPU per presented frame (runs %.1f to %.1f; X"
                  " server %.2f ms), %.1f frames/s, %.0f pixels per region copy" %
                  (n, name, 1000 * figure["per_frame"], min(runs), max(runs),
                   1000 * figure["x_per_frame"], figure["fps"], figure["pixels"]))
        print("  %2d layers: program / reference %.3f x (target <= 1.05); with the X server"
              " %.3f x" %
              (n, prog["per_frame"] / ref["per_frame"],
               (prog["per_frame"] + prog["x_per_frame"]) /
               (ref["per_frame"] + ref["x_per_frame"])))
        if args.whole:
            whole = summary(results[n]["whole"])
            print("  %2d layers: (a bare reference drawing and swapping the whole window: %.2f ms"
                  " per frame, X server %.2f ms, %.1f frames/s; not the bench's comparison)" %
                  (n, 1000 * whole["per_frame"], 1000 * whole["x_per_frame"], whole["fps"]))
        print("  %2d layers: peak resident program %.0f MiB, reference %.0f MiB: %.3f x%s" %
              (n, prog["memory"], ref["memory"], prog["memory"] / ref["memory"],
               " (target <= 1.10)" if n == 64 else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
