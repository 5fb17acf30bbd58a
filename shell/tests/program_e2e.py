#!/usr/bin/env python3
"""End-to-end checks of the program under its own virtual X server, one scenario per run.

    program_e2e.py PROGRAM SCENARIO [WIDTHxHEIGHT]

Every wait is bounded; the program and the X server started here are stopped by their process
ids when the scenario ends. Exit code 0 when every check of the scenario held. A failed run keeps
its screenshots and logs in the folder it names; a passed one removes them unless
VELORIN_E2E_KEEP=1 is set.
"""

import ctypes
import ctypes.util
import functools
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

# The helpers shared with the lighting layer's end-to-end script, which sits below this layer.
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "lighting", "tests"))
from e2e_support import (CheckFailed, Screen, WindowWatch,  # noqa: E402
                         check, clean_environment, describe_end, format_geometry,
                         private_network, start_xvfb, stop_process, wait_until)
import e2e_support  # noqa: E402  (by module name: the helpers below wrap its own)

TITLE = "Velorin Lighting Simulation"
PROGRAM_CLASS = "velorin-lighting"
NOTICE_CLASS = ""  # SDL's message box carries the caption as its name and no window class


class VirtualScreen:
    """An Xvfb of the given size on a display number of its own (start_xvfb), watched from its
    start for every window that is created, configured and mapped on it."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.process, self.display = start_xvfb(width, height)
        self.watch = WindowWatch(self.display)
        self.screen = Screen(self.display)

    def environment(self, **settings):
        return clean_environment(DISPLAY=self.display, **settings)

    def run(self, *command):
        try:
            return subprocess.run(list(command), env=self.environment(), capture_output=True,
                                  text=True, timeout=20)
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s did not finish within 20 s" % " ".join(command))

    def windows(self):
        """(id, name, class text, geometry) of each top-level window, mapped or not."""
        tree = self.run("xwininfo", "-root", "-children").stdout
        found = []
        for line in tree.splitlines():
            match = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \((.*?)\)\s+(\d+x\d+[+-]-?\d+[+-]-?\d+)',
                             line)
            if match:
                found.append(match.groups())
        return found

    def program_window_created(self):
        return any('"%s"' % PROGRAM_CLASS in w[2] for w in self.windows())

    def press_at(self, x, y, *actions):
        """Moves the pointer to (x, y) and then, in the same X client so that the server takes
        them in this order, does `actions` (xdotool words such as "key", "Escape" or "click",
        "1"). Without a window manager the keyboard follows the pointer."""
        result = self.run("xdotool", "mousemove", str(int(x)), str(int(y)), *actions)
        check(result.returncode == 0, "xdotool failed: " + result.stderr)

    def picture(self):
        return self.screen.picture()

    def screenshot(self, png_path):
        """Reads the whole screen, keeps it as a PNG for people and returns it for checks."""
        picture = self.screen.picture()
        picture.save_png(png_path)
        return picture

    def stop(self):
        self.screen.close()
        self.watch.close()
        stop_process(self.process)


def parse_geometry(geometry):
    match = re.match(r"(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)", geometry)
    width, height, x, y = match.groups()
    return int(width), int(height), int(x.replace("+", "", 1)), int(y.replace("+", "", 1))


def centre_of(geometry):
    """The middle of the window's (width, height, x, y) on the screen."""
    width, height, x, y = geometry
    return x + width // 2, y + height // 2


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


class ProgramRun(e2e_support.LoggedRun):
    """The program on the virtual screen, in a network namespace of its own, with its output in
    a log file."""

    def __init__(self, screen, program, data_home, log_path, extra_env=None):
        env = screen.environment(XDG_DATA_HOME=data_home, **(extra_env or {}))
        super().__init__(private_network([program]), env, log_path)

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
        return e2e_support.fresh_data_home(self.work, seen)

    def expected_geometry(self):
        return (self.width, self.height, 0, 0)

    def wait_window(self, run, seconds=30):
        """The program window's first MapNotify (time, window, class, geometry); the window must
        be mapped at its final place and size, covering the screen: checked on the event itself,
        not by a later look at the tree."""
        mapped = self.screen.watch.wait_map(PROGRAM_CLASS, seconds, alive=run.running,
                                            since=run.started)
        if not mapped:
            run.check_running("before its window was mapped")
            raise CheckFailed("the program window was not mapped within %d s" % seconds)
        _, window, _, geometry = mapped
        check(geometry == self.expected_geometry(),
              "the window was first mapped at %s, expected %s; its events: %s" %
              (format_geometry(geometry), format_geometry(self.expected_geometry()),
               self.describe_history(window)))
        return mapped

    def describe_history(self, window):
        return ", ".join("%s %s" % (kind, format_geometry(geometry))
                         for _, kind, _, geometry in self.screen.watch.history(window))

    def check_window(self, mapped):
        """Title, borderless, and no change of place or size since it was mapped."""
        _, window, _, _ = mapped
        window_id = "0x%x" % window
        title = self.screen.run("xdotool", "getwindowname", window_id).stdout.strip()
        check(title == TITLE, "window title %r" % title)
        # Borderless: no frame decorations asked of a window manager. Without a window manager
        # running, SDL has no motif atom to set, so only a present hint is checked.
        hints = self.screen.run("xprop", "-id", window_id, "_MOTIF_WM_HINTS").stdout
        check("not found" in hints or "no such atom" in hints or
              re.search(r"=\s*0x2, 0x0, 0x0", hints) or re.search(r"=\s*2, 0, 0", hints),
              "the window asks for decorations: " + hints.strip())
        self.check_geometry_held(window)

    def check_geometry_held(self, window):
        moved = [(kind, geometry) for _, kind, _, geometry in self.screen.watch.history(window)
                 if kind in ("configure", "map") and geometry != self.expected_geometry()]
        check(not moved, "the window left %s: %s" % (format_geometry(self.expected_geometry()),
                                                     self.describe_history(window)))

    def escape_ends(self, run, mapped):
        self.screen.press_at(*centre_of(mapped[3]), "key", "Escape")
        code = run.wait_exit(10)
        check(code is not None, "the program did not end within 10 s of Escape")
        check(code == 0, "after Escape the program " + describe_end(code, run.output()))

    def wait_picture(self, condition, seconds, what):
        """Reads the screen until `condition(picture)` holds; returns that picture."""
        found = []

        def look():
            picture = self.screen.picture()
            if condition(picture):
                found.append(picture)
                return True
            return False

        wait_until(look, seconds, what)
        return found[0]

    def finish(self):
        for run in self.runs:
            run.stop()
        if self.screen:
            self.screen.stop()


def splash_showing(picture):
    """The splash: its bright title in the middle, the top band (where the table's buttons sit
    once the splash has gone) still dark."""
    w, h = picture.width, picture.height
    middle = picture.brightest(w // 4, h // 4, 3 * w // 4, 3 * h // 4, 4, 3)
    top = picture.brightest(0, 0, w, h // 8, 4, 3)
    return middle > 200 and top < 150


def table_showing(picture):
    """The splash has gone: the link buttons light the top band."""
    return picture.brightest(0, 0, picture.width, picture.height // 8, 4, 3) > 200


@functools.lru_cache(maxsize=None)
def layout():
    """The layout facts of the program under test (the first argument), from the file the build
    writes beside it."""
    return e2e_support.read_layout(sys.argv[1])


def info_button_point(width):
    """The middle of the info button's white glyph, as far from the top as from the left."""
    return e2e_support.info_button_point(layout(), width)


def veiled(picture):
    """The news panel's veil darkens the info button's glyph while the panel is shown."""
    xy = info_button_point(picture.width)
    return picture.pixel(xy, xy)[0] < 200


def png_size(path):
    with open(path, "rb") as picture:
        header = picture.read(24)
    check(header[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return struct.unpack(">II", header[16:24])


def close_news_panel(s, folder):
    """Presses the panel's close hot spot, as a user would, and waits until the veil has gone, so
    that what lies below shows."""
    background = os.path.join(os.path.dirname(s.program), "assets", folder, "bg_news_zarim.png")
    bg_width, bg_height = png_size(background)
    panel = layout()["news_panel"]
    spot = layout()["news_close_spot"]
    w, h = s.width, s.height
    scale = h * panel["height_fraction"] / bg_height if h < w else w / bg_width
    x = w / 2 + (spot["x"] - bg_width / 2) * scale
    y = h - (h / 2 + (spot["y"] - bg_height / 2) * scale)
    s.wait_picture(veiled, 10, "the news panel's veil before its close hot spot is pressed")
    s.screen.press_at(x, y, "click", "1")
    return s.wait_picture(lambda p: not veiled(p), 10,
                          "the news panel to close after a press on its close hot spot")


# Per desktop: the asset folder chosen from its height and the playfield fitting the program
# logs for it (the maps of a folder are as tall as its name says; below 0.925 of their height the
# playfield is shrunk smoothly, otherwise drawn at scale 1).
FIRST_RUN_FOLDERS = {(1920, 1080): "1080", (1280, 1024): "1050", (800, 480): "600",
                     (1080, 1920): "1920"}
FIRST_RUN_FITTING = {
    (1920, 1080): ["No smooth scaling", "1920x1080 (1080.000000): Scale 1.000000"],
    (1280, 1024): ["No smooth scaling", "1280x1024 (1050.000000): Scale 1.000000"],
    (800, 480): ["Smooth scaling", "800x480 (600.000000): Scale 0.800000"],
    (1080, 1920): ["No smooth scaling", "1080x1920 (1920.000000): Scale 1.000000"],
}
FITTING_LINE = re.compile(r"^(-?\d+)x(-?\d+) \(([0-9.]+)\): Scale ([0-9.]+)$")


def check_fitting(s, run, folder):
    """The playfield was fitted once, to the whole desktop, with the maps of the chosen folder:
    the logged playfield height is that of the folder's maps, and the two fitting lines are the
    expected ones, in order."""
    lines = run.output().splitlines()
    fitting = [i for i, line in enumerate(lines) if FITTING_LINE.match(line)]
    check(len(fitting) == 1, "expected one fitting line, found %d in:\n%s"
          % (len(fitting), run.output()))
    at = fitting[0]
    _, map_height = png_size(os.path.join(os.path.dirname(s.program), "assets", folder, "env.png"))
    logged_height = float(FITTING_LINE.match(lines[at]).group(3))
    check(logged_height == map_height == int(folder),
          "the playfield is %s high, the maps of folder %s are %d high: another folder was chosen"
          % (logged_height, folder, map_height))
    got = lines[at - 1:at + 1] if at > 0 else lines[at:at + 1]
    expected = FIRST_RUN_FITTING[(s.width, s.height)]
    check(got == expected, "fitting lines %r, expected %r" % (got, expected))
    smoothing = [line for line in lines if line in ("Smooth scaling", "No smooth scaling")]
    check(len(smoothing) == 1, "the scaling was chosen %d times" % len(smoothing))


def first_run(s):
    """Notice before the window with the key already on disk; the window mapped at its final
    geometry; splash; keys; a second run without the notice whose Escape, sent the moment the
    window is mapped, ends it."""
    s.start_screen()
    home = s.data_home()
    store = os.path.join(home, "velorin-lighting", "UserDefault.xml")
    run = s.start(home, "first-run")
    notice = s.screen.watch.wait_map(NOTICE_CLASS, 20, alive=run.running)
    run.check_running("before the notice")
    check(notice, "no first-run notice was mapped within 20 s")
    check(not s.screen.program_window_created(),
          "the program window exists while the notice is up")
    notice_width, notice_height, notice_x, notice_y = notice[3]
    check(notice_width <= s.width, "the notice is %d px wide on a %d px screen: its text is cut off"
          % (notice_width, s.width))
    check(os.path.exists(store), "UserDefault.xml is not on disk while the notice is up")
    with open(store) as text:
        content = text.read()
    check(re.search(r"<seen_info>\s*true\s*</seen_info>", content),
          "seen_info is not true on disk: " + content)
    # Drawn: its text makes the box more than one colour.
    region = (notice_x, notice_y, notice_width, notice_height)
    wait_until(lambda: len(set(s.screen.screen.picture(region).rgb[0::3])) > 2, 10,
               "the notice's text to be drawn")
    s.screen.screenshot(os.path.join(s.work, "notice.png"))

    s.screen.press_at(*centre_of(notice[3]), "key", "Return")
    wait_until(lambda: any(u[1] == notice[1] for u in s.screen.watch.unmaps), 5,
               "the notice to go after Return")

    mapped = s.wait_window(run)
    s.check_window(mapped)
    splash = s.wait_picture(splash_showing, 10, "the splash picture in the middle of the screen")
    splash.save_png(os.path.join(s.work, "splash.png"))
    s.wait_picture(table_showing, 15, "the splash to give way to the table").save_png(
        os.path.join(s.work, "after-splash.png"))
    folder = FIRST_RUN_FOLDERS[(s.width, s.height)]
    check_fitting(s, run, folder)

    # Keys other than Escape keep it running. The press on the close hot spot after them is
    # handled after them (the server delivers in order), so once the panel has closed they have
    # been handled too.
    s.screen.press_at(*centre_of(mapped[3]), "key", "a", "key", "space")
    close_news_panel(s, folder)
    run.check_running("after keys other than Escape")
    s.escape_ends(run, mapped)
    s.check_geometry_held(mapped[1])

    # Second run on the same profile: straight to the window, no notice at any moment; Escape
    # the moment the window is mapped ends it.
    notices_before = len(s.screen.watch.maps_of(NOTICE_CLASS))
    second = s.start(home, "second-run")
    mapped = s.wait_window(second)
    s.screen.press_at(*centre_of(mapped[3]), "key", "Escape")
    code = second.wait_exit(10)
    check(code is not None, "Escape sent the moment the window was mapped did not end the "
          "program within 10 s")
    check(code == 0, "after Escape the program " + describe_end(code, second.output()))
    check(len(s.screen.watch.maps_of(NOTICE_CLASS)) == notices_before,
          "the notice showed again on the second run")


def insufficient_driver(s, extra_env):
    """After the splash, the message stands just above the middle of the window."""
    s.start_screen()
    run = s.start(s.data_home(seen=True), "driver", extra_env=extra_env)
    mapped = s.wait_window(run)
    s.check_window(mapped)
    s.wait_picture(table_showing, 15, "the splash to go").save_png(
        os.path.join(s.work, "driver-message-with-news.png"))
    picture = close_news_panel(s, "1080")
    picture.save_png(os.path.join(s.work, "driver-message.png"))
    w, h = s.width, s.height
    # Size 32 text: its lower edge one label height (about 40 px) above the middle.
    band = picture.brightest(w // 4, h // 2 - 110, 3 * w // 4, h // 2 - 20)
    check(band > 300, "no bright text in the band above the middle (brightest %d)" % band)
    below = picture.brightest(w // 4, h // 2 + 20, 3 * w // 4, h // 2 + 110)
    check(below < band, "the band below the middle is as bright as the one above")
    s.escape_ends(run, mapped)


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
    mapped = s.wait_window(run)
    s.check_window(mapped)
    s.wait_picture(table_showing, 15, "the table (its link buttons) without a splash picture"
                   ).save_png(os.path.join(s.work, "missing-splash.png"))
    run.check_running("without its splash picture")
    check("splash.png" in run.output(), "no log line names splash.png:\n" + run.output())
    s.escape_ends(run, mapped)


def no_display(s):
    """Without any X server: one clear line on stderr and a non-zero exit, no crash."""
    env = clean_environment(XDG_DATA_HOME=s.data_home(seen=True))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    try:
        result = subprocess.run(private_network([s.program]), env=env, capture_output=True,
                                text=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise CheckFailed("the program without a display did not end within 30 s")
    check(result.returncode > 0, "exit code %d without a display" % result.returncode)
    check("cannot open the OpenGL window" in result.stderr,
          "no clear reason on stderr:\n" + result.stderr)


def set_minimised(s, window, minimised):
    """What a window manager does on minimise and restore: SDL takes a window whose _NET_WM_STATE
    holds _NET_WM_STATE_HIDDEN as minimised, and as restored once it no longer does."""
    window_id = "0x%x" % window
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
    mapped = s.wait_window(run)
    s.check_window(mapped)
    s.wait_picture(table_showing, 15, "the splash to go")  # the scene runs
    run.check_running("on its own")
    send_close_request(s.screen.display, mapped[1])
    code = run.wait_exit(10)
    check(code is not None, "the program did not end within 10 s of the close request")
    check(code == 0, "after the close request the program " +
          describe_end(code, run.output()))
    wait_until(lambda: not s.screen.program_window_created(), 5,
               "the program window to go after the program ended")


def minimise_restore(s):
    """Minimised during the splash, the splash waits: it is still up after a minimised time longer
    than itself, goes only once the window has been back for the rest of its time, and the
    program runs on afterwards."""
    s.start_screen()
    run = s.start(s.data_home(seen=True), "minimise-restore")
    mapped = s.wait_window(run)
    window = mapped[1]
    # Minimised as soon as the splash is drawn (before its first frame, there would be nothing
    # on the screen to check).
    s.wait_picture(splash_showing, 10, "the splash's first frame")
    set_minimised(s, window, True)
    # The splash had at least this much of its 2 s left when the minimise was made (its frames
    # began no earlier than the map).
    left_at_minimise = 2.0 - (time.monotonic() - mapped[0])
    check(left_at_minimise > 0.6, "the minimise came only %.2f s after the map: too late to "
          "check the splash" % (2.0 - left_at_minimise))
    # The splash lasts 2 s of frame time: held minimised for longer than that, it must stay. The
    # wait is the duration under test, not a wait for something to happen.
    time.sleep(3.0)
    minimised = s.screen.screenshot(os.path.join(s.work, "minimised.png"))
    run.check_running("while minimised")
    check(splash_showing(minimised),
          "the splash went while the window was minimised: updates did not stop")

    set_minimised(s, window, False)
    restored_at = time.monotonic()
    s.screen.screenshot(os.path.join(s.work, "restored.png"))
    s.wait_picture(table_showing, 8, "the splash to go after the restore: updates did not resume"
                   ).save_png(os.path.join(s.work, "after-restore.png"))
    gone_after = time.monotonic() - restored_at
    print("splash went %.2f s after the restore" % gone_after)
    # It goes once it has had what it had left at the minimise; had the minimised time counted
    # as frame time, it would go on the first frame after the restore.
    check(gone_after > left_at_minimise / 2,
          "the splash went %.2f s after the restore, with at least %.2f s of it left at the "
          "minimise: the minimised time counted as frame time" % (gone_after, left_at_minimise))

    # A second minimise after the splash: the program stays, and restore brings the table back.
    set_minimised(s, window, True)
    time.sleep(1.0)  # held minimised: the duration under test
    run.check_running("while minimised")
    set_minimised(s, window, False)
    s.wait_picture(table_showing, 5, "the table after the second restore").save_png(
        os.path.join(s.work, "restored-again.png"))
    run.check_running("after the restore")
    s.escape_ends(run, mapped)
    s.check_geometry_held(window)


def hostile_store(s):
    """A user-defaults store of 200,000 root attributes (2.3 MB, seen_info set inside) is refused
    unread with one log line saying why: the start goes on as a first run, the notice and then the
    window show, and the flag written kept the hostile file aside whole."""
    s.start_screen()
    home = s.data_home()
    folder = os.path.join(home, "velorin-lighting")
    os.makedirs(folder)
    store = os.path.join(folder, "UserDefault.xml")
    hostile = ('<?xml version="1.0"?>\n<userDefaultRoot' +
               "".join(' a%d=""' % i for i in range(200000)) +
               ">\n    <seen_info>true</seen_info>\n</userDefaultRoot>\n")
    with open(store, "w") as f:
        f.write(hostile)
    run = s.start(home, "hostile-store")
    notice = s.screen.watch.wait_map(NOTICE_CLASS, 20, alive=run.running)
    check(run.running(), "the program ended before the notice:\n" + run.output())
    check(notice, "no first-run notice within 20 s: the store's load holds up the start")
    check(re.search(r'CCUserDefault: ".*UserDefault\.xml" is unreadable \(larger than 64 KiB',
                    run.output()), "no log line says why the store was refused:\n" + run.output())
    with open(store + ".corrupt") as kept:
        check(kept.read() == hostile, "the refused store was not kept aside whole")
    with open(store) as text:
        check(re.search(r"<seen_info>\s*true\s*</seen_info>", text.read()),
              "seen_info is not true on disk after the notice")
    s.screen.press_at(*centre_of(notice[3]), "key", "Return")
    mapped = s.wait_window(run)
    s.check_window(mapped)
    s.escape_ends(run, mapped)


SCENARIOS = {
    "first-run": first_run,
    "gl-version-1.5": gl_version_15,
    "no-float-textures": no_float_textures,
    "missing-splash": missing_splash,
    "no-display": no_display,
    "close-window": close_window,
    "minimise-restore": minimise_restore,
    "hostile-store": hostile_store,
}


def start_scenario(program, work, words):
    """The scenario on a screen of the size the optional WIDTHxHEIGHT word gives (1920x1080 by
    default)."""
    size = (1920, 1080)
    if words:
        match = re.fullmatch(r"(\d+)x(\d+)", words[0])
        check(match, "the screen size %r is not WIDTHxHEIGHT" % words[0])
        size = (int(match.group(1)), int(match.group(2)))
    return Scenario(program, size, work)


def main():
    return e2e_support.run_driver(
        SCENARIOS, start_scenario, 150,  # below the test's own limit of 180 s
        "usage: program_e2e.py PROGRAM {%s} [WIDTHxHEIGHT]" % ",".join(SCENARIOS),
        arguments=("WIDTHxHEIGHT",))


if __name__ == "__main__":
    sys.exit(main())
