#!/usr/bin/env python3
"""A table's mix: CPU per animated frame and peak memory, beside a bare reference.
Makes tables of 16 and 64 layers from the demo's four 1080 maps (each map used several times under
names of its own; constants at gain 0.1 and one flasher), starts the real program with --table at
1920x1080 on an Xvfb of its own (user defaults that have seen the first-run notice, news from the
local news server) and, with the news panel closed, fires the flasher by a press every 250 ms,
counting the program's presents: its CPU seconds per drawn frame. The reference is
bench-table-mix-reference: bare SDL2 + GL 2.1 mixing the same maps at the same size with one
generated shader up to the texture units and the same additive half-float passes beyond, one layer
changing every frame at 60 Hz pacing: its CPU seconds per frame. Peak resident memory (VmHWM) of
both with 64 layers. Every figure is the median of several fresh starts; program and reference
alternate on the same pinned cores (taskset) together with the X server.
    bench/table-mix/table-mix.py BUILD_DIR [--runs N] [--cores LIST] [--seconds S]
Prints; never fails.
"""

import argparse
import json
import os
import shutil
import stat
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


def reference_run(bins, x, cores, seconds, maps):
    reference = pb.ReferenceLoop(x, cores, [os.path.join(bins.dir, "bench-table-mix-reference"),
                                            str(pb.WIDTH), str(pb.HEIGHT)] + maps,
                                 stop_seconds=60)
    time.sleep(3 + len(maps) * 0.1)  # loading the maps
    (cpu, _), _ = pb.measure([reference, x], seconds)
    memory = peak_resident(reference.pid)
    fps = reference.stop()
    return {"per_frame": cpu / fps if fps > 0 else float("nan"), "fps": fps, "memory": memory}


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
        (cpu, _), wall = pb.measure([program, x], seconds,
                                    during=pb.pressing_flasher(x, FLASHER_PERIOD))
        counts = program.stop_counting()
        memory = peak_resident(program.pid)
    finally:
        program.stop()
    frames = counts["swaps"] + counts["region_copies"]
    return {"per_frame": cpu / frames if frames else float("nan"), "fps": frames / wall,
            "memory": memory}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--seconds", type=float, default=8.0)
    args = parser.parse_args()
    bins = pb.Bin(args.build_dir)
    bins.real_program = bins.program
    probe = bins.probe("libpresent-probe.so")
    work = tempfile.mkdtemp(prefix="velorin-table-mix-")
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[:3]
    tables = {n: (os.path.join(work, "table-%d" % n), None) for n in (16, 64)}
    for n in tables:
        tables[n] = (tables[n][0], make_table(bins, tables[n][0], n))
    x = pb.XServer(args.cores)
    results = {n: {"reference": [], "program": []} for n in tables}
    try:
        for run in range(args.runs):
            for n, (folder, maps) in tables.items():
                results[n]["reference"].append(reference_run(bins, x, args.cores, args.seconds,
                                                             maps))
                results[n]["program"].append(program_run(bins, x, args.cores, args.seconds,
                                                         probe, folder, work))
            print("  run %d done" % (run + 1), file=sys.stderr)
    finally:
        x.close()
        shutil.rmtree(work, ignore_errors=True)
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[:3]
    m = pb.median
    print("table-mix: %dx%d, cores %s (taskset: program or reference, and the X server), %d fresh"
          " runs of %.0f s, medians; load average %s before, %s after" %
          (pb.WIDTH, pb.HEIGHT, args.cores, args.runs, args.seconds, " ".join(load_before),
           " ".join(load_after)))
    for n in tables:
        ref, prog = results[n]["reference"], results[n]["program"]
        ref_frame = m([r["per_frame"] for r in ref])
        prog_frame = m([p["per_frame"] for p in prog])
        print("  %2d layers: program %.2f ms CPU per drawn frame (%.1f frames/s), reference %.2f ms"
              " (%.1f frames/s): %.3f x (target <= 1.05)" %
              (n, 1000 * prog_frame, m([p["fps"] for p in prog]), 1000 * ref_frame,
               m([r["fps"] for r in ref]), prog_frame / ref_frame))
        ref_mem = m([r["memory"] for r in ref])
        prog_mem = m([p["memory"] for p in prog])
        print("  %2d layers: peak resident program %.0f MiB, reference %.0f MiB: %.3f x%s" %
              (n, prog_mem, ref_mem, prog_mem / ref_mem,
               " (target <= 1.10)" if n == 64 else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
