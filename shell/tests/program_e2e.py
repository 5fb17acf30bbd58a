#!/usr/bin/env python3
"""End-to-end checks of the program under its own virtual X server, one scenario per run.

    program_e2e.py PROGRAM SCENARIO [WIDTHxHEIGHT]

Every wait is bounded; the program and the X server started here are stopped by their process
ids when the scenario ends. Exit code 0 when every check of the scenario held.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

# The helpers shared with the lighting layer's end-to-end script, which sits below this layer.
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "lighting", "tests"))
from e2e_support import CheckFailed, check, start_xvfb, write_seen_store  # noqa: E402

TITLE = "Velorin Lighting Simulation"


def wait_until(predicate, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return value
        time.sleep(step)


class VirtualScreen:
    """An Xvfb of the given size on a display number it picks itself (-displayfd)."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.process, self.display = start_xvfb(width, height)

    def environment(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def run(self, *command):
        return subprocess.run(list(command), env=self.environment(), capture_output=True,
                              text=True, timeout=20)

    def windows(self):
        """(id, name, class text, geometry) of each top-level window."""
        tree = self.run("xwininfo", "-root", "-children").stdout
        found = []
        for line in tree.splitlines():
            match = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \((.*?)\)\s+(\d+x\d+[+-]-?\d+[+-]-?\d+)',
                             line)
            if match:
                found.append(match.groups())
        return found

    def notice(self):
        # SDL's message box carries the caption as its name and no window class.
        return next((w for w in self.windows() if w[1] == TITLE and w[2] == ""), None)

    def program_window(self):
        """The program's window once it is shown (the engine creates it hidden, long before)."""
        for window in self.windows():
            if '"velorin-lighting"' in window[2]:
                state = self.run("xwininfo", "-id", window[0]).stdout
                if "IsViewable" in state:
                    return window
        return None

    def program_window_created(self):
        return any('"velorin-lighting"' in w[2] for w in self.windows())

    def point_at(self, geometry):
        width, height, x, y = parse_geometry(geometry)
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, self.width), min(y + height, self.height)
        self.run("xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2))
        time.sleep(0.2)

    def key(self, name):
        self.run("xdotool", "key", name)

    def screenshot(self, png_path):
        """Saves a PNG for people and returns the raw RGB rows for checks."""
        self.run("import", "-window", "root", png_path)
        raw_path = png_path + ".rgb"
        self.run("import", "-window", "root", "-depth", "8", "rgb:" + raw_path)
        with open(raw_path, "rb") as raw:
            data = raw.read()
        os.remove(raw_path)
        check(len(data) == self.width * self.height * 3,
              "screenshot %s has %d bytes, expected %d" % (png_path, len(data),
                                                            self.width * self.height * 3))
        return data

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def parse_geometry(geometry):
    match = re.match(r"(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)", geometry)
    width, height, x, y = match.groups()
    return int(width), int(height), int(x.replace("+", "", 1)), int(y.replace("+", "", 1))


def brightest(data, width, left, top, right, bottom):
    """The largest channel sum in the rectangle (screen coordinates, top-left origin)."""
    best = 0
    for y in range(top, bottom):
        row = y * width * 3
        for x in range(left, right, 2):
            offset = row + x * 3
            value = data[offset] + data[offset + 1] + data[offset + 2]
            if value > best:
                best = value
    return best


def send_close_request(display_name, window_id):
    """Asks the window to close the way a window manager does when the user clicks its close
    button: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, sent to the window's owner."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.restype = ctypes.c_int
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessageEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):  # XEvent: every event type padded to 24 longs
        _fields_ = [("client", ClientMessageEvent), ("pad", ctypes.c_long * 24)]

    client_message = 33
    display = x11.XOpenDisplay(display_name.encode())
    check(display, "cannot open X display %s to send the close request" % display_name)
    try:
        event = Event()
        event.client.type = client_message
        event.client.display = display
        event.client.window = window_id
        event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        # Event mask 0: delivered to the client that created the window.
        sent = x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        check(sent != 0, "XSendEvent could not send the close request")
    finally:
        x11.XCloseDisplay(display)


class ProgramRun:
    def __init__(self, screen, program, data_home, log_path, extra_env=None):
        env = screen.environment()
        env["XDG_DATA_HOME"] = data_home
        env.update(extra_env or {})
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([program], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        self.log.flush()
        with open(self.log_path) as log:
            return log.read()

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            if self.wait_exit(5) is None:
                self.process.kill()
                self.process.wait()
        self.log.close()


class Scenario:
    def __init__(self, program, size, work):
        self.program = program
        self.width, self.height = size
        self.work = work
        self.screen = None
        self.runs = []

    def start_screen(self):
        self.screen = VirtualScreen(self.width, self.height)

    def start(self, data_home, name, program=None, extra_env=None):
        run = ProgramRun(self.screen, program or self.program, data_home,
                         os.path.join(self.work, name + ".log"), extra_env)
        self.runs.append(run)
        return run

    def data_home(self, seen=False):
        path = tempfile.mkdtemp(dir=self.work, prefix="data-")
        if seen:
            write_seen_store(path)
        return path

    def wait_window(self, run, seconds=30):
        window = wait_until(lambda: self.screen.program_window() or not run.running(), seconds)
        check(run.running(), "the program ended before its window appeared:\n" + run.output())
        check(window, "the program window did not appear within %d s" % seconds)
        return window

    def check_window(self, window):
        # The X server applies the frame size asynchronously: give it a moment to settle.
        expected = "%dx%d+0+0" % (self.width, self.height)
        window = wait_until(
            lambda: (lambda w: w if w and w[3] == expected else None)(self.screen.program_window()),
            5) or self.screen.program_window() or window
        window_id, name, _, geometry = window
        check(name == TITLE, "window title %r" % name)
        title = self.screen.run("xdotool", "getwindowname", window_id).stdout.strip()
        check(title == TITLE, "xdotool title %r" % title)
        check(geometry == expected, "window geometry %s, expected %s" % (geometry, expected))
        # Borderless: no frame decorations asked of a window manager. Without a window manager
        # running, SDL has no motif atom to set, so only a present hint is checked.
        hints = self.screen.run("xprop", "-id", window_id, "_MOTIF_WM_HINTS").stdout
        check("not found" in hints or "no such atom" in hints or
              re.search(r"=\s*0x2, 0x0, 0x0", hints) or re.search(r"=\s*2, 0, 0", hints),
              "the window asks for decorations: " + hints.strip())

    def escape_ends(self, run, window):
        self.screen.point_at(window[3])
        self.screen.key("Escape")
        code = run.wait_exit(10)
        check(code is not None, "the program did not end within 10 s of Escape")
        check(code == 0, "exit code %s after Escape:\n%s" % (code, run.output()))

    def finish(self):
        for run in self.runs:
            run.stop()
        if self.screen:
            self.screen.stop()


def first_run(s):
    """Notice before the window with the key already on disk; window rules; splash; keys."""
    s.start_screen()
    home = s.data_home()
    store = os.path.join(home, "velorin-lighting", "UserDefault.xml")
    run = s.start(home, "first-run")
    notice = wait_until(lambda: s.screen.notice() or not run.running(), 20)
    check(run.running(), "the program ended before the notice:\n" + run.output())
    check(notice, "no first-run notice within 20 s")
    check(not s.screen.program_window_created(),
          "the program window exists while the notice is up")
    notice_width = parse_geometry(notice[3])[0]
    check(notice_width <= s.width, "the notice is %d px wide on a %d px screen: its text is cut off"
          % (notice_width, s.width))
    check(os.path.exists(store), "UserDefault.xml is not on disk while the notice is up")
    with open(store) as text:
        content = text.read()
    check(re.search(r"<seen_info>\s*true\s*</seen_info>", content),
          "seen_info is not true on disk: " + content)
    time.sleep(0.3)
    s.screen.screenshot(os.path.join(s.work, "notice.png"))

    s.screen.point_at(notice[3])
    s.screen.key("Return")
    check(wait_until(lambda: s.screen.notice() is None, 5), "the notice stayed after Return")

    window = s.wait_window(run)
    s.check_window(window)
    time.sleep(0.6)
    splash = s.screen.screenshot(os.path.join(s.work, "splash.png"))
    w, h = s.width, s.height
    check(brightest(splash, w, w // 4, h // 4, 3 * w // 4, 3 * h // 4) > 200,
          "no splash picture in the middle of the screen")
    time.sleep(3.0)
    s.screen.screenshot(os.path.join(s.work, "after-splash.png"))

    s.screen.point_at(window[3])
    s.screen.key("a")
    s.screen.key("space")
    time.sleep(0.5)
    check(run.running(), "a key other than Escape ended the program")
    s.escape_ends(run, window)

    # Second run on the same profile: straight to the window, no notice at any moment.
    second = s.start(home, "second-run")
    saw_notice = []

    def window_or_notice():
        if s.screen.notice():
            saw_notice.append(True)
        return s.screen.program_window() or not second.running()

    wait_until(window_or_notice, 30)
    check(not saw_notice, "the notice showed again on the second run")
    window = s.wait_window(second, 1)
    s.check_window(window)
    s.escape_ends(second, window)


def png_size(path):
    with open(path, "rb") as picture:
        header = picture.read(24)
    check(header[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return struct.unpack(">II", header[16:24])


def close_news_panel(s, folder):
    """Presses the panel's close hot spot, as a user would, so that what lies below shows."""
    background = os.path.join(os.path.dirname(s.program), "assets", folder, "bg_news_zarim.png")
    bg_width, bg_height = png_size(background)
    w, h = s.width, s.height
    scale = h * 0.75 / bg_height if h < w else w / bg_width
    x = w / 2 + (1284 - bg_width / 2) * scale
    y = h - (h / 2 + (1267 - bg_height / 2) * scale)
    s.screen.run("xdotool", "mousemove", str(int(x)), str(int(y)))
    time.sleep(0.2)
    s.screen.run("xdotool", "click", "1")
    time.sleep(0.5)


def insufficient_driver(s, extra_env):
    """After the splash, the message stands just above the middle of the window."""
    s.start_screen()
    run = s.start(s.data_home(seen=True), "driver", extra_env=extra_env)
    window = s.wait_window(run)
    s.check_window(window)
    time.sleep(3.5)
    s.screen.screenshot(os.path.join(s.work, "driver-message-with-news.png"))
    close_news_panel(s, "1080")
    picture = s.screen.screenshot(os.path.join(s.work, "driver-message.png"))
    w, h = s.width, s.height
    # Size 32 text: its lower edge one label height (about 40 px) above the middle.
    band = brightest(picture, w, w // 4, h // 2 - 110, 3 * w // 4, h // 2 - 20)
    check(band > 300, "no bright text in the band above the middle (brightest %d)" % band)
    below = brightest(picture, w, w // 4, h // 2 + 20, 3 * w // 4, h // 2 + 110)
    check(below < band, "the band below the middle is as bright as the one above")
    s.escape_ends(run, window)


def gl_version_15(s):
    insufficient_driver(s, {"MESA_GL_VERSION_OVERRIDE": "1.5"})


def no_float_textures(s):
    insufficient_driver(
        s, {"MESA_EXTENSION_OVERRIDE": "-GL_ARB_texture_float -GL_ATI_texture_float"})


def missing_splash(s):
    """A copy of the program whose asset folders lack splash.png runs on without it."""
    bin_dir = os.path.join(s.work, "bin")
    source_assets = os.path.join(os.path.dirname(s.program), "assets")
    os.makedirs(bin_dir)
    copy = os.path.join(bin_dir, "velorin-lighting")
    shutil.copy2(s.program, copy)
    for root, _, files in os.walk(source_assets):
        target = os.path.join(bin_dir, "assets", os.path.relpath(root, source_assets))
        os.makedirs(target, exist_ok=True)
        for name in files:
            if name != "splash.png":
                os.symlink(os.path.join(root, name), os.path.join(target, name))
    s.start_screen()
    run = s.start(s.data_home(seen=True), "missing-splash", program=copy)
    window = s.wait_window(run)
    s.check_window(window)
    time.sleep(3.0)
    check(run.running(), "the program ended without its splash picture:\n" + run.output())
    s.screen.screenshot(os.path.join(s.work, "missing-splash.png"))
    check("splash.png" in run.output(), "no log line names splash.png:\n" + run.output())
    s.escape_ends(run, window)


def no_display(s):
    """Without any X server: one clear line on stderr and a non-zero exit, no crash."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    env["XDG_DATA_HOME"] = s.data_home(seen=True)
    result = subprocess.run([s.program], env=env, capture_output=True, text=True, timeout=30)
    check(result.returncode > 0, "exit code %d without a display" % result.returncode)
    check("cannot open the OpenGL window" in result.stderr,
          "no clear reason on stderr:\n" + result.stderr)


def splash_showing(picture, width, height):
    """The splash: its bright title in the middle, the top band (where the table's buttons sit
    once the splash has gone) still dark."""
    middle = brightest(picture, width, width // 4, height // 4, 3 * width // 4, 3 * height // 4)
    top = brightest(picture, width, 0, 0, width, height // 8)
    return middle > 200 and top < 150


def table_showing(picture, width, height):
    return brightest(picture, width, 0, 0, width, height // 8) > 200


def set_minimised(s, window_id, minimised):
    """What a window manager does on minimise and restore: SDL takes a window whose _NET_WM_STATE
    holds _NET_WM_STATE_HIDDEN as minimised, and as restored once it no longer does."""
    if minimised:
        result = s.screen.run("xprop", "-id", window_id, "-f", "_NET_WM_STATE", "32a", "-set",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN")
    else:
        result = s.screen.run("xprop", "-id", window_id, "-remove", "_NET_WM_STATE")
    check(result.returncode == 0, "xprop failed: " + result.stderr)


def close_window(s):
    """Closing the window, as through a window manager's close button, ends the program with 0."""
    s.start_screen()
    run = s.start(s.data_home(seen=True), "close-window")
    window = s.wait_window(run)
    s.check_window(window)
    time.sleep(3.0)  # past the splash: the scene runs
    check(run.running(), "the program ended on its own:\n" + run.output())
    send_close_request(s.screen.display, int(window[0], 16))
    code = run.wait_exit(10)
    check(code is not None, "the program did not end within 10 s of the close request")
    check(code == 0, "exit code %s after the close request:\n%s" % (code, run.output()))
    check(wait_until(lambda: not s.screen.program_window_created(), 5),
          "the program window is still there after the program ended")


def minimise_restore(s):
    """Minimised during the splash, the splash waits: it is still up after a minimised time longer
    than itself, goes once the window has been back for the rest of its time, and the program
    runs on afterwards."""
    s.start_screen()
    run = s.start(s.data_home(seen=True), "minimise-restore")
    window = s.wait_window(run)
    s.check_window(window)
    w, h = s.width, s.height
    time.sleep(0.3)
    set_minimised(s, window[0], True)
    time.sleep(3.0)  # longer than the whole splash
    minimised = s.screen.screenshot(os.path.join(s.work, "minimised.png"))
    check(run.running(), "the program ended while minimised:\n" + run.output())
    check(splash_showing(minimised, w, h),
          "the splash went while the window was minimised: updates did not stop")

    set_minimised(s, window[0], False)
    restored_at = time.monotonic()
    time.sleep(0.5)
    restored = s.screen.screenshot(os.path.join(s.work, "restored.png"))
    check(splash_showing(restored, w, h),
          "the splash went at once after the restore: the minimised time counted as frame time")

    # The splash has at most its 2.0 s left, counted from the restore.
    gone = wait_until(lambda: table_showing(
        s.screen.screenshot(os.path.join(s.work, "after-restore.png")), w, h), 6, step=0.2)
    check(gone, "the splash did not go within 6 s of the restore: updates did not resume")
    print("splash went %.1f s after the restore" % (time.monotonic() - restored_at))

    # A second minimise after the splash: the program stays, and restore brings the table back.
    set_minimised(s, window[0], True)
    time.sleep(1.0)
    check(run.running(), "the program ended while minimised:\n" + run.output())
    set_minimised(s, window[0], False)
    time.sleep(0.5)
    check(run.running(), "the program ended after the restore:\n" + run.output())
    again = s.screen.screenshot(os.path.join(s.work, "restored-again.png"))
    check(table_showing(again, w, h), "the table is not shown after the second restore")
    s.escape_ends(run, window)


SCENARIOS = {
    "first-run": first_run,
    "gl-version-1.5": gl_version_15,
    "no-float-textures": no_float_textures,
    "missing-splash": missing_splash,
    "no-display": no_display,
    "close-window": close_window,
    "minimise-restore": minimise_restore,
}


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[2] not in SCENARIOS:
        print("usage: program_e2e.py PROGRAM {%s} [WIDTHxHEIGHT]" % ",".join(SCENARIOS),
              file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    size = (1920, 1080)
    if len(sys.argv) == 4:
        width, height = sys.argv[3].split("x")
        size = (int(width), int(height))
    work = tempfile.mkdtemp(prefix="velorin-e2e-%s-" % sys.argv[2])
    scenario = Scenario(program, size, work)
    try:
        SCENARIOS[sys.argv[2]](scenario)
    except CheckFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        print("screenshots and logs kept in %s" % work, file=sys.stderr)
        return 1
    finally:
        scenario.finish()
    print("passed; screenshots and logs in %s" % work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
