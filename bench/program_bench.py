"""What the program benches share: a private Xvfb, the real program started as a user would have
it (a user data folder that has seen the first-run notice, the news site served by the local
news server inside a network namespace of the program's own), pinned to chosen cores, with a
preload from bench/present-probe counting its presents between two signals; presses sent through
XTest; CPU seconds read from /proc/PID/stat.

Used by bench/idle-cpu/idle-cpu.py, bench/frame-alloc/frame-alloc.py, bench/latency/latency.py
and bench/scale/scale.py.
"""

import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The end-to-end drivers' helpers: the private X server, the environment without proxies, the
# layout file's click points and the seen-notice store.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lighting",
                                "tests"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_support  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The splash lasts two seconds from its first frame; a little more covers the start-up.
SPLASH_SECONDS = 3.5


clean_environment = e2e_support.clean_environment


def cpu_seconds(pid):
    """User + system CPU seconds of a process so far (fields 14 and 15 of /proc/PID/stat)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def median(values):
    return statistics.median(values) if values else float("nan")


class Bin:
    """The build's programs and the layout facts it wrote."""

    def __init__(self, build_dir):
        self.dir = os.path.join(os.path.abspath(build_dir), "bin")
        self.program = os.path.join(self.dir, "velorin-lighting")
        self.news_server = os.path.join(self.dir, "news-server")
        self.reference = os.path.join(self.dir, "bench-mix-reference")
        self.site = os.path.join(self.dir, "assets", "site")
        with open(os.path.join(self.dir, "assets", "layout.json")) as f:
            self.layout = json.load(f)
        self.port = "8765"
        with open(os.path.join(self.dir, "news-server.env")) as f:
            for line in f:
                if line.startswith("NEWS_SERVER_PORT="):
                    self.port = line.split("=", 1)[1].strip()
        for path in (self.program, self.news_server, self.reference):
            if not os.path.exists(path):
                raise SystemExit("missing %s: build the program and the benches first" % path)

    def probe(self, name):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            raise SystemExit("missing %s (not built in sanitizer builds)" % path)
        return path

    def news_close_point(self):
        return e2e_support.news_close_point(self.layout, WIDTH, HEIGHT)


class XServer:
    """A private Xvfb at WIDTH x HEIGHT (or the size given), pinned to the bench's cores, and an XTest connection."""

    def __init__(self, cores, width=None, height=None):
        try:
            self.process, self.display = e2e_support.start_xvfb(
                width or WIDTH, height or HEIGHT, prefix=["taskset", "-c", cores])
        except e2e_support.CheckFailed as failure:
            raise SystemExit(str(failure))
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XFlush.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.connection = self.xlib.XOpenDisplay(self.display.encode())
        if not self.connection:
            raise SystemExit("cannot open the bench's X display " + self.display)

    def cpu(self):
        return cpu_seconds(self.process.pid)

    def press(self, x, y):
        """Moves the pointer and clicks the first button (press and release)."""
        self.xtst.XTestFakeMotionEvent(self.connection, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.connection, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.connection, 1, 0, 0)
        self.xlib.XFlush(self.connection)

    def close(self):
        self.xlib.XCloseDisplay(self.connection)
        self.process.terminate()
        self.process.wait(timeout=10)


def pressing_flasher(x, period, width=WIDTH, height=HEIGHT):
    """A `during` for measure(): a press in the left third of the screen (the left flasher's
    region) every `period` seconds of the measure, the first at once."""
    fired = [0]

    def fire(elapsed):
        if elapsed >= fired[0] * period:
            fired[0] += 1
            x.press(width // 6, height // 2)
    return fire


class ReferenceLoop:
    """A bench's bare reference loop `command` on `x`, pinned to `cores` through taskset. It prints
    "frames N seconds S" when asked to end; stop() gives its frames per second from that line."""

    def __init__(self, x, cores, command, stop_seconds=10, environment=None):
        env = clean_environment(DISPLAY=x.display)
        env.update(environment or {})
        self.process = subprocess.Popen(["taskset", "-c", cores] + list(command), env=env,
                                        stdout=subprocess.PIPE, text=True)
        self.pid = self.process.pid
        self.stop_seconds = stop_seconds

    def cpu(self):
        return cpu_seconds(self.pid)

    def stop(self):
        self.process.terminate()
        out, _ = self.process.communicate(timeout=self.stop_seconds)
        fields = out.split()
        return int(fields[1]) / float(fields[3]) if len(fields) >= 4 else float("nan")


def read_probe_report(pid, report):
    """The present probe's figures of process `pid` since its SIGUSR1, as a dict of ints. The
    probe writes its report beside the path and renames it onto it once whole."""
    if os.path.exists(report):
        os.unlink(report)
    os.kill(pid, signal.SIGUSR2)
    try:
        e2e_support.wait_until(lambda: os.path.exists(report), 10, "the probe's report",
                               step=0.02)
    except e2e_support.CheckFailed as failure:
        raise SystemExit(str(failure))
    figures = {}
    with open(report) as f:
        for line in f:
            key, value = line.split()
            figures[key] = int(value)
    return figures


class Program:
    """The real program on `x`, pinned to `cores`, with `probe` preloaded and the news server in
    `news_mode` (ok, or trickle: the banner keeps arriving one byte a second) in its namespace."""

    def __init__(self, bins, x, cores, probe, news_mode="ok", environment=None):
        self.temp = tempfile.mkdtemp(prefix="velorin-bench-")
        e2e_support.write_seen_store(os.path.join(self.temp, "data"))
        self.report = os.path.join(self.temp, "probe-report")
        self.log = open(os.path.join(self.temp, "program.log"), "w")
        server = [bins.news_server, "--root", bins.site, "--port", bins.port, "--mode", news_mode]
        if news_mode == "trickle":
            server += ["--delay-ms", "1000"]
        env = clean_environment(DISPLAY=x.display, XDG_DATA_HOME=os.path.join(self.temp, "data"),
                                PRESENT_PROBE_REPORT=self.report)
        env.update(environment or {})
        # One process all the way: unshare enters the namespace, sh starts the server in the
        # background and becomes the program (exec), so the pid is the program's.
        script = ('ip link set lo up || exit 1; "$@" & echo $! > "%s/server.pid"; '
                  'exec env LD_PRELOAD="%s" "%s"' % (self.temp, probe, bins.program))
        ip = shutil.which("ip") or "/usr/sbin/ip"
        env["PATH"] = os.path.dirname(ip) + ":" + env.get("PATH", "")
        self.process = subprocess.Popen(
            ["taskset", "-c", cores, "unshare", "-rn", "sh", "-c", script, "sh"] + server,
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def wait_past_splash(self, x):
        """Until the program's window exists, then past the splash."""
        env = clean_environment(DISPLAY=x.display)

        def shown():
            if self.process.poll() is not None:
                raise e2e_support.CheckFailed("the program ended")
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--classname",
                                   "velorin-lighting"],
                                  env=env, capture_output=True, text=True).stdout.strip()

        try:
            e2e_support.wait_until(shown, 30, "the program's window", step=0.1)
        except e2e_support.CheckFailed as failure:
            raise SystemExit("the program did not show its window (%s):\n%s" %
                             (failure, self.log_text()))
        time.sleep(SPLASH_SECONDS)

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def start_counting(self):
        os.kill(self.pid, signal.SIGUSR1)

    def stop_counting(self):
        """The probe's figures since start_counting, as a dict of ints."""
        return read_probe_report(self.pid, self.report)

    def cpu(self):
        return cpu_seconds(self.pid)

    def stop(self):
        server_pid = os.path.join(self.temp, "server.pid")
        e2e_support.stop_process(self.process)
        try:
            with open(server_pid) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        self.log.close()
        shutil.rmtree(self.temp, ignore_errors=True)


def measure(processes, seconds, during=None):
    """CPU seconds per wall second of each pid-holder over `seconds`; `during(elapsed)` is called
    about every 10 ms meanwhile."""
    before = [p.cpu() for p in processes]
    start = time.monotonic()
    while True:
        elapsed = time.monotonic() - start
        if elapsed >= seconds:
            break
        if during:
            during(elapsed)
        time.sleep(min(0.01, seconds - elapsed))
    wall = time.monotonic() - start
    return [(p.cpu() - b) / wall for p, b in zip(processes, before)], wall
