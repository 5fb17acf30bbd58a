#!/usr/bin/env python3
"""The time from Escape, and from SIGTERM, to the program's exit, median of several fresh
processes on a private Xvfb, each in a network namespace of its own with the local news server:
at rest (the banner shown: the reference), while the banner decodes (a 4000 x 4000 progressive
JPEG of 299 scans, about a second of work here) and while the banner trickles in (one byte a
second). Escape is sent through XTest; the clock runs from just before the key (or the signal) to
the program's end. Prints; never fails on speed.

    python3 bench/quit-latency/quit.py BUILD [samples]
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "lighting", "tests"))
import e2e_support  # noqa: E402

WIDTH, HEIGHT = 1280, 720
SPLASH_SECONDS = 3.5
XK_ESCAPE = 0xFF1B
WAIT_SECONDS = 60


class Keyboard:
    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XFlush.argtypes = [ctypes.c_void_p]
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.connection = self.xlib.XOpenDisplay(display.encode())
        if not self.connection:
            raise SystemExit("cannot open the bench's X display " + display)
        self.escape = self.xlib.XKeysymToKeycode(self.connection, XK_ESCAPE)

    def point_at_window(self):
        # The keyboard follows the pointer (no window manager).
        self.xtst.XTestFakeMotionEvent(self.connection, -1, WIDTH // 2, HEIGHT - 20, 0)
        self.xlib.XFlush(self.connection)

    def press_escape(self):
        self.xtst.XTestFakeKeyEvent(self.connection, self.escape, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.connection, self.escape, 0, 0)
        self.xlib.XFlush(self.connection)


def log_text(path):
    with open(path, errors="replace") as f:
        return f.read()


def sample(bin_dir, display, keyboard, site, server_mode, ready, by_signal):
    """Milliseconds from the quit to the exit, or None when the program did not get ready."""
    temp = tempfile.mkdtemp(prefix="velorin-quit-bench-")
    try:
        e2e_support.write_seen_store(os.path.join(temp, "data"))
        log_path = os.path.join(temp, "program.log")
        log = open(log_path, "w")
        port = "8765"
        with open(os.path.join(bin_dir, "news-server.env")) as f:
            for line in f:
                if line.startswith("NEWS_SERVER_PORT="):
                    port = line.split("=", 1)[1].strip()
        server = [os.path.join(bin_dir, "news-server"), "--root", site, "--port", port,
                  "--max-seconds", "120"] + server_mode
        env = e2e_support.clean_environment(DISPLAY=display,
                                            XDG_DATA_HOME=os.path.join(temp, "data"))
        ip = shutil.which("ip") or "/usr/sbin/ip"
        env["PATH"] = os.path.dirname(ip) + ":" + env.get("PATH", "")
        # unshare and sh become the program (exec): the pid is the program's.
        script = ('ip link set lo up || exit 1; "$@" & echo $! > "%s/server.pid"; exec "%s"' %
                  (temp, os.path.join(bin_dir, "velorin-lighting")))
        process = subprocess.Popen(["unshare", "-rn", "sh", "-c", script, "sh"] + server,
                                   env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            start = time.monotonic()
            while not ready(log_text(log_path), time.monotonic() - start):
                if process.poll() is not None or time.monotonic() - start > WAIT_SECONDS:
                    print("  (not ready: %s)" % log_text(log_path)[-300:].replace("\n", " | "))
                    return None
                time.sleep(0.01)
            keyboard.point_at_window()
            time.sleep(0.05)
            quit_at = time.monotonic()
            if by_signal:
                os.kill(process.pid, signal.SIGTERM)
            else:
                keyboard.press_escape()
            # A blocking wait (Popen.wait with a time-out polls in steps of up to 50 ms); the
            # timer only ends a program that does not end by itself.
            guard = threading.Timer(WAIT_SECONDS, process.kill)
            guard.start()
            process.wait()
            ended = time.monotonic()
            guard.cancel()
            return (ended - quit_at) * 1000.0
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            try:
                with open(os.path.join(temp, "server.pid")) as f:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
            log.close()
    finally:
        shutil.rmtree(temp, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    bin_dir = os.path.join(build, "bin")
    site = os.path.join(bin_dir, "assets", "site")
    work = tempfile.mkdtemp(prefix="velorin-quit-site-")
    slow_site = os.path.join(work, "site")
    shutil.copytree(site, slow_site)
    subprocess.run([os.path.join(build, "bench", "quit-latency", "bench-quit-fixture"),
                    os.path.join(slow_site, "img_news_zarim.png")], check=True)
    x, display = e2e_support.start_xvfb(WIDTH, HEIGHT)
    keyboard = Keyboard(display)

    def past_splash(text, elapsed):
        return elapsed > SPLASH_SECONDS and "completed" not in text

    cases = [
        ("at rest, banner shown (reference)", site, ["--mode", "ok"],
         lambda text, elapsed: elapsed > SPLASH_SECONDS and " completed" in text),
        ("while the banner decodes", slow_site, ["--mode", "slow", "--delay-ms", "2500"],
         lambda text, elapsed: "Decoding the news banner" in text),
        ("while the banner trickles in", site, ["--mode", "trickle", "--delay-ms", "1000"],
         past_splash),
    ]
    print("quit-latency: load average before: %s" % open("/proc/loadavg").read().strip())
    print("%-36s %10s %10s   (ms from the quit to the exit, median of %d; all samples)" %
          ("", "Escape", "SIGTERM", samples))
    try:
        for name, root, mode, ready in cases:
            medians = []
            details = []
            for by_signal in (False, True):
                times = [sample(bin_dir, display, keyboard, root, mode, ready, by_signal)
                         for _ in range(samples)]
                got = [t for t in times if t is not None]
                medians.append(statistics.median(got) if got else float("nan"))
                details.append(" ".join("%.0f" % t for t in got))
            print("%-36s %10.0f %10.0f   [%s] [%s]" % (name, medians[0], medians[1], details[0],
                                                      details[1]))
    finally:
        x.terminate()
        x.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("load average after: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
