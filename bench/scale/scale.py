#!/usr/bin/env python3
"""The program at the sizes of the desktops it meets, beside bare programs doing the same work.

For each desktop (800x480, 1920x1080, 2560x1440, 1440x2560, 3840x2160), on a private Xvfb of that
size, the X server and the program (or its reference) pinned to the same cores:
  start-up: the asset folder the program picks, the time to its window being mapped and to its
            first splash frame on the screen (bench/hdr-load/startup.py's measurement), beside the
            bare start-up of bench/startup where that bench is present;
  per frame: CPU per presented frame while a press fires the first flasher every 250 ms (the
            news panel closed), once with region presents and once refused them (whole frames,
            swapped), against bench-mix-reference drawing the same four-map mix of the same
            folder at the same size every frame, whole-window swaps and region copies;
  memory:   the program's peak resident memory and its resident memory at the lit table (3.5 s
            after the window showed, the news panel up), beside the bare loop's resident memory,
            the bytes of the pictures on screen besides the light maps (which the bare loop holds
            too; the news banner among them, at the size it is shown) and the splash texture's
            bytes (4 a texel); and where the program's resident memory beyond the bare loop's
            lies, from both /proc/PID/smaps: the main heap, anonymous mappings (the driver's
            textures among them), the files the bare loop does not map (libraries, the program
            itself; the HTTP client's, libcurl and what it loads, apart) and the rest, and the
            same libraries' resident memory in a bare process that starts libcurl and fetches
            the banner once. MB are MiB.
Program and reference alternate in fresh processes; figures are medians over the runs.

    bench/scale/scale.py BUILD_DIR [--runs N] [--seconds S] [--startup-samples N] [--cores LIST]
                         [--sizes 800x480,...] [--flasher-period S]

--flasher-period (default 0.25 s) spaces the presses of the per-frame figures: with 250 ms the
program animates a few frames after each press and rests in between, while the bare loop draws
every frame; a period shorter than the flash (0.04) keeps the program drawing every frame too.

Prints; never fails.
"""

import argparse
import functools
import http.server
import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import program_bench as pb  # noqa: E402
from program_bench import e2e_support  # noqa: E402

SIZES = [(800, 480), (1920, 1080), (2560, 1440), (1440, 2560), (3840, 2160)]
FLASHER_PERIOD = 0.25
# The panel picture's close hot spot, in the picture's own pixels, and the picture's size.
CLOSE_SPOT = (1284, 1267)
# Pictures on screen at the lit table besides the light maps: link buttons, the sliders' three
# pictures, the news panel and its indicator.
ON_SCREEN = ["btn_logo_zarim.png", "btn_facebook_zarim.png", "btn_twitter_zarim.png",
             "btn_info_zarim.png", "sliderTrack-hd.png", "sliderProgress-hd.png",
             "sliderThumb-hd.png", "bg_news_zarim.png", "activity-indicator.png"]
# The news banner the local news server serves, and the area it is fitted into (never enlarged),
# as news/include/news/NewsPanelGeometry.h has it: its texture is made at that size.
BANNER = "img_news_zarim.png"
BANNER_AREA = (1000, 560)


def load(name, path):
    """A bench module by path (the start-up benches are scripts, not packages), or None."""
    if not os.path.exists(path):
        return None
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


STARTUP = load("hdr_load_startup", os.path.join(HERE, "..", "hdr-load", "startup.py"))
# bench/startup (the bare start-up beside the program's) where it exists: its bare_sample takes
# what hdr-load's sample takes, minus the program.
BARE_STARTUP = load("bench_startup", os.path.join(HERE, "..", "startup", "startup.py"))


def picture_size(path):
    out = subprocess.run(["identify", "-format", "%w %h %A", path], capture_output=True,
                         text=True).stdout.split()
    if len(out) < 2:
        return 0, 0, False
    return int(out[0]), int(out[1]), len(out) > 2 and out[2].lower() not in ("undefined",
                                                                             "false")


def picture_bytes(path, rgba_always=False):
    width, height, alpha = picture_size(path)
    return width * height * (4 if alpha or rgba_always else 3)


def banner_bytes(path):
    width, height, _ = picture_size(path)
    if width <= 0 or height <= 0:
        return 0
    scale = min(1.0, float(BANNER_AREA[0]) / width, float(BANNER_AREA[1]) / height)
    return (max(1, min(width, int(math.ceil(width * scale - 1e-6)))) *
            max(1, min(height, int(math.ceil(height * scale - 1e-6)))) * 4)


def close_point(width, height):
    """The news panel's close hot spot on this desktop, top-left origin: the panel is centred,
    three quarters of the height high on a wide desktop, the width wide otherwise."""
    panel_w, panel_h = 1400.0, 1360.0
    scale = height * 0.75 / panel_h if height < width else width / panel_w
    x = width / 2 + scale * (CLOSE_SPOT[0] - panel_w / 2)
    y = height / 2 + scale * (CLOSE_SPOT[1] - panel_h / 2)
    return int(round(x)), int(round(height - y))


def status(pid, field):
    """A /proc/PID/status figure in bytes (VmRSS, VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def resident_parts(pid):
    """Resident bytes by mapping from /proc/PID/smaps: a file's by its name, the others by their
    kind ([heap], [stack], [anon] for anonymous memory)."""
    parts = {}
    name = "[anon]"
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and "-" in fields[0] and not fields[0].endswith(":"):
                path = " ".join(fields[5:]) if len(fields) > 5 else "[anon]"
                name = os.path.basename(path) if path.startswith("/") else path
            elif fields and fields[0] == "Rss:":
                parts[name] = parts.get(name, 0) + int(fields[1]) * 1024
    return parts


def libraries_of(path):
    """The file names of a library and of the libraries it loads (ldd), as mapped: the files
    their names link to."""
    out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    names = {os.path.basename(os.path.realpath(path))}
    for line in out.splitlines():
        target = line.split("=>")[-1].split("(")[0].strip()
        if target.startswith("/"):
            names.add(os.path.basename(os.path.realpath(target)))
    return names


def http_client_libraries(pid):
    """(libcurl's path as the program maps it, the file names of it and what it loads), or
    (None, nothing) when it is not mapped."""
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            path = line.split()[-1]
            if os.path.basename(path).startswith("libcurl"):
                return path, libraries_of(path)
    return None, set()


# A bare HTTP client: libcurl loaded, started and fetching the banner once, then holding still
# until its standard input closes. argv: libcurl's path, the address.
BARE_HTTP_CLIENT = r"""
import ctypes, sys
curl = ctypes.CDLL(sys.argv[1])
curl.curl_easy_init.restype = ctypes.c_void_p
curl.curl_easy_setopt.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
curl.curl_easy_perform.argtypes = [ctypes.c_void_p]
curl.curl_easy_cleanup.argtypes = [ctypes.c_void_p]
SINK = ctypes.CFUNCTYPE(ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
                        ctypes.c_void_p)(lambda data, size, count, user: size * count)
curl.curl_global_init(ctypes.c_long(3))  # CURL_GLOBAL_DEFAULT, as the program starts it
handle = curl.curl_easy_init()
curl.curl_easy_setopt(handle, 10002, ctypes.c_char_p(sys.argv[2].encode()))  # URL
curl.curl_easy_setopt(handle, 10177, ctypes.c_char_p(b"*"))  # NOPROXY
curl.curl_easy_setopt(handle, 20011, ctypes.cast(SINK, ctypes.c_void_p))  # WRITEFUNCTION
code = curl.curl_easy_perform(handle)
curl.curl_easy_cleanup(handle)
print("done %d" % code, flush=True)
sys.stdin.read()
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def bare_http_client(bins, curl, names):
    """Resident bytes of the files `names` (libcurl at `curl` and the libraries it loads) in a
    bare process that starts libcurl and fetches the banner once from a server on a
    kernel-picked port, or None."""
    if not curl:
        return None
    handler = functools.partial(QuietHandler, directory=bins.site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/%s" % (server.server_address[1], BANNER)
    client = subprocess.Popen([sys.executable, "-c", BARE_HTTP_CLIENT, curl, url],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                              env=e2e_support.clean_environment())
    try:
        if not client.stdout.readline().startswith("done 0"):
            return None
        return sum(size for name, size in resident_parts(client.pid).items() if name in names)
    finally:
        client.stdin.close()
        client.wait(timeout=10)
        server.shutdown()
        server.server_close()


def where_beyond(ours, bare, http):
    """(heap, anonymous, files the bare loop does not map, of which the HTTP client's, the
    rest) in bytes, the program's resident memory beyond the bare loop's."""
    heap = ours.get("[heap]", 0) - bare.get("[heap]", 0)
    anonymous = ours.get("[anon]", 0) - bare.get("[anon]", 0)
    own = [name for name in ours if name not in bare and not name.startswith("[")]
    libraries = sum(ours[name] for name in own)
    http_bytes = sum(ours[name] for name in own if name in http)
    total = sum(ours.values()) - sum(bare.values())
    return heap, anonymous, libraries, http_bytes, total - heap - anonymous - libraries


def program_frames(bins, x, cores, probe, width, height, seconds, regions):
    environment = {} if regions else {"PRESENT_PROBE_NO_REGIONS": "1"}
    program = pb.Program(bins, x, cores, probe, environment=environment)
    try:
        program.wait_past_splash(x)
        memory = {"lit": status(program.pid, "VmRSS"), "peak": status(program.pid, "VmHWM"),
                  "parts": resident_parts(program.pid)}
        memory["curl"], memory["http"] = http_client_libraries(program.pid)
        x.press(*close_point(width, height))
        time.sleep(1.0)
        program.start_counting()
        (cpu, _), wall = pb.measure([program, x], seconds,
                                    during=pb.pressing_flasher(x, FLASHER_PERIOD, width, height))
        counts = program.stop_counting()
        presents = counts["swaps"] + counts["region_copies"]
        return {"per_frame": cpu * wall / presents if presents else float("nan"),
                "presents": presents / wall, **memory}
    finally:
        program.stop()


def reference_frames(bins, x, cores, folder, width, height, seconds, regions):
    command = [bins.reference, os.path.join(bins.dir, "assets", folder), str(width),
               str(height)] + (["region"] if regions else [])
    reference = pb.ReferenceLoop(x, cores, command)
    try:
        time.sleep(3)  # loading the four maps
        rss = status(reference.pid, "VmRSS")
        parts = resident_parts(reference.pid)
        (cpu, _), _ = pb.measure([reference, x], seconds)
    finally:
        rate = reference.stop()
    return {"per_frame": cpu / rate if rate else float("nan"), "rss": rss, "parts": parts}


def startup_figures(bins, width, height, samples, work):
    """Medians of (window ms, first splash ms) for the program and, where bench/startup is
    there, the bare start-up."""
    if STARTUP is None:
        return None, None
    xvfb, display = e2e_support.start_xvfb(width, height)
    watch = e2e_support.WindowWatch(display)
    screen = e2e_support.Screen(display)
    ours, bare = [], []
    try:
        for _ in range(samples):
            result = STARTUP.sample(bins.program, display, watch, screen, width, height, work)
            if result:
                ours.append(result)
            if BARE_STARTUP is not None and hasattr(BARE_STARTUP, "bare_sample"):
                result = BARE_STARTUP.bare_sample(display, watch, screen, width, height, work,
                                                  bin_dir=bins.dir)
                if result:
                    bare.append(result)
    finally:
        screen.close()
        watch.close()
        xvfb.terminate()
        xvfb.wait()
    m = pb.median
    return ((m([r[0] for r in ours]), m([r[1] for r in ours])) if ours else None,
            (m([r[0] for r in bare]), m([r[1] for r in bare])) if bare else None)


def main():
    global FLASHER_PERIOD
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--startup-samples", type=int, default=3)
    parser.add_argument("--cores", default="0-4")
    parser.add_argument("--sizes", default=",".join("%dx%d" % s for s in SIZES))
    parser.add_argument("--flasher-period", type=float, default=FLASHER_PERIOD)
    args = parser.parse_args()
    FLASHER_PERIOD = args.flasher_period
    bins = pb.Bin(args.build_dir)
    probe = bins.probe("libpresent-probe.so")
    sizes = [tuple(int(v) for v in size.split("x")) for size in args.sizes.split(",")]
    work = tempfile.mkdtemp(prefix="velorin-scale-")
    m = pb.median
    mb = 1024.0 * 1024.0
    print("scale: cores %s (taskset: the X server with the program or the reference), %d fresh "
          "runs of %.0f s per figure, medians" % (args.cores, args.runs, args.seconds))
    for width, height in sizes:
        folder = e2e_support.asset_folder_for(bins.layout, height)
        start, bare_start = startup_figures(bins, width, height, args.startup_samples, work)
        x = pb.XServer(args.cores, width, height)
        results = {"ours": [], "ours-whole": [], "ref": [], "ref-region": []}
        try:
            for _ in range(args.runs):
                results["ours"].append(program_frames(bins, x, args.cores, probe, width, height,
                                                      args.seconds, True))
                results["ref"].append(reference_frames(bins, x, args.cores, folder, width, height,
                                                       args.seconds, False))
                results["ours-whole"].append(program_frames(bins, x, args.cores, probe, width,
                                                            height, args.seconds, False))
                results["ref-region"].append(reference_frames(bins, x, args.cores, folder, width,
                                                              height, args.seconds, True))
        finally:
            x.close()

        def per_frame(key):
            return m([r["per_frame"] for r in results[key]]) * 1000

        ours, ours_whole = per_frame("ours"), per_frame("ours-whole")
        ref, ref_region = per_frame("ref"), per_frame("ref-region")
        folder_dir = os.path.join(bins.dir, "assets", folder)
        on_screen = sum(picture_bytes(os.path.join(folder_dir, name)) for name in ON_SCREEN)
        on_screen += banner_bytes(os.path.join(bins.site, BANNER))
        # The driver keeps a picture without alpha at 4 bytes a texel, as one with.
        splash = picture_bytes(os.path.join(folder_dir, "splash.png"), rgba_always=True)
        lit = m([r["lit"] for r in results["ours"] + results["ours-whole"]])
        peak = m([r["peak"] for r in results["ours"] + results["ours-whole"]])
        bare_rss = m([r["rss"] for r in results["ref"]])
        print("  %dx%d: folder %s" % (width, height, folder))
        if start:
            line = "    start-up: window mapped %.0f ms, first splash %.0f ms" % start
            if bare_start:
                line += "; bare %.0f ms, %.0f ms = %.2f x, %.2f x" % (
                    bare_start[0], bare_start[1], start[0] / bare_start[0],
                    start[1] / bare_start[1])
            else:
                line += " (no bare start-up: bench/startup is not there)"
            print(line)
        print("    per frame: region presents %.2f ms = %.3f x the bare region loop (%.2f ms); "
              "whole frames %.2f ms = %.3f x the bare whole loop (%.2f ms); target <= 1.05 x" %
              (ours, ours / ref_region, ref_region, ours_whole, ours_whole / ref, ref))
        print("    memory: peak %.1f MB, lit table %.1f MB (%.1f MB below the peak; splash "
              "texture %.1f MB); bare loop %.1f MB + pictures on screen %.1f MB + 10 MB = "
              "%.1f MB: lit table %+.1f MB against it" %
              (peak / mb, lit / mb, (peak - lit) / mb, splash / mb, bare_rss / mb,
               on_screen / mb, (bare_rss + on_screen) / mb + 10,
               (lit - bare_rss - on_screen) / mb - 10))
        # Where it lies, from the first program run and the first bare run.
        first = results["ours"][0]
        heap, anonymous, libraries, http, rest = where_beyond(first["parts"],
                                                              results["ref"][0]["parts"],
                                                              first["http"])
        print("    beyond the bare loop: heap %+.1f MB, anonymous %+.1f MB (pictures on screen "
              "%.1f MB), files the bare loop does not map %+.1f MB (the HTTP client's "
              "%.1f MB: libcurl and what it loads), the rest %+.1f MB" %
              (heap / mb, anonymous / mb, on_screen / mb, libraries / mb, http / mb, rest / mb))
        # The same files as counted above: the HTTP client's that the bare loop does not map.
        counted = {name for name in first["http"] if name not in results["ref"][0]["parts"]}
        bare_http = bare_http_client(bins, first["curl"], counted)
        if bare_http is not None:
            print("    the same libraries in a bare process that starts libcurl and fetches the "
                  "banner once: %.1f MB" % (bare_http / mb))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
