#!/usr/bin/env python3
"""End-to-end checks of the program's command line, its choice of monitor and X screen, and its
first-run notice under termination requests, one scenario per run.

    options_e2e.py PROGRAM SCENARIO

Each scenario starts its own X server (Xvfb, or Xorg with the dummy video driver where two
monitors are needed) on a display number it holds with the standard lock; every wait is bounded, and
what was started here is stopped by its process id when the scenario ends. Exit code 0 when every
check of the scenario held. A failed run keeps its logs in the folder it names; a passed one
removes them unless VELORIN_E2E_KEEP=1 is set.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "lighting", "tests"))
sys.path.insert(0, HERE)
from e2e_support import (CheckFailed, Screen, WindowWatch, _xlib,  # noqa: E402
                         LoggedRun, check, clean_environment, format_geometry,
                         private_network, read_layout, start_x_server, stop_process, wait_until)
import e2e_support  # noqa: E402
from program_e2e import NOTICE_CLASS, PROGRAM_CLASS, centre_of, table_showing  # noqa: E402

PROGRAM = None  # the program under test, from the command line
STORE_TRUE = re.compile(r"<seen_info>\s*true\s*</seen_info>")
STORE_FALSE = re.compile(r"<seen_info>\s*false\s*</seen_info>")


class XServer:
    """A private X server: Xvfb with the given screens, or Xorg with the dummy video driver and
    a configuration of this test's own (which, with xrandr, can report several monitors)."""

    def __init__(self, work, screens=None, dummy=False):
        if dummy:
            xorg = shutil.which("Xorg")
            check(xorg and os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"),
                  "Xorg with the dummy video driver is missing (run scripts/install-deps)")
            config = os.path.join(work, "xorg.conf")
            with open(config, "w") as f:
                f.write(DUMMY_CONFIG)
            empty = os.path.join(work, "xorg.conf.d")
            os.makedirs(empty, exist_ok=True)

            def command(display):
                return [xorg, display, "-config", config, "-configdir", empty,
                        "-logfile", os.path.join(work, "xorg.log"), "-noreset", "-nolisten",
                        "tcp", "-novtswitch", "-sharevts"]
            what = "Xorg"
        else:
            def command(display):
                words = ["Xvfb", display, "-nolisten", "tcp", "-noreset"]
                for index, (width, height) in enumerate(screens):
                    words += ["-screen", str(index), "%dx%dx24" % (width, height)]
                return words
            what = "Xvfb"
        # Xorg takes the same lock as Xvfb when given its number.
        self.process, self.display = start_x_server(
            command, what, 30, os.path.join(work, what.lower() + "-output.log"))

    def run(self, *command, screen=0):
        env = clean_environment(DISPLAY="%s.%d" % (self.display, screen))
        try:
            return subprocess.run(list(command), env=env, capture_output=True, text=True,
                                  timeout=20)
        except subprocess.TimeoutExpired:
            raise CheckFailed("%s did not finish within 20 s" % " ".join(command))

    def top_level_windows(self, screen=0):
        tree = self.run("xwininfo", "-root", "-children", screen=screen).stdout
        return re.findall(r"^\s*(0x[0-9a-f]+) ", tree, re.M)

    def stop(self):
        stop_process(self.process)


# One virtual card of plenty of memory; the screen's size and monitors are set with xrandr.
DUMMY_CONFIG = """Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection
"""


class Run(LoggedRun):
    """The program with `arguments` on `display`, in a network namespace of its own, its output
    in a log file, its user data in `data_home`."""

    def __init__(self, work, name, arguments, display, data_home, extra_env=None):
        env = clean_environment(XDG_DATA_HOME=data_home, **(extra_env or {}))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        super().__init__(private_network([PROGRAM] + list(arguments)), env,
                         os.path.join(work, name + ".log"))

    def signal(self, number):
        # The namespace's launcher execs the program: the process started is the program.
        self.process.send_signal(number)

    def stop(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.log.close()


class Scenario:
    def __init__(self, work):
        self.work = work
        self.servers = []
        self.watches = []
        self.screens = []
        self.runs = []
        self.layout = read_layout(PROGRAM)

    def server(self, **options):
        server = XServer(self.work, **options)
        self.servers.append(server)
        return server

    def watch(self, display):
        watch = WindowWatch(display)
        self.watches.append(watch)
        return watch

    def screen(self, display):
        screen = Screen(display)
        self.screens.append(screen)
        return screen

    def data_home(self, seen=True):
        return e2e_support.fresh_data_home(self.work, seen)

    def start(self, name, arguments, display, data_home, extra_env=None):
        run = Run(self.work, name, arguments, display, data_home, extra_env)
        self.runs.append(run)
        return run

    def finish(self):
        for run in self.runs:
            run.stop()
        for item in self.screens + self.watches:
            item.close()
        for server in self.servers:
            server.stop()


def store_text(data_home):
    path = os.path.join(data_home, "velorin-lighting", "UserDefault.xml")
    check(os.path.exists(path), "no user-defaults store at %s" % path)
    with open(path) as f:
        return f.read()


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def wait_program_window(watch, run, geometry, seconds=40):
    mapped = watch.wait_map(PROGRAM_CLASS, seconds, alive=run.running, since=run.started)
    if not mapped:
        check(run.running(), "the program ended before its window was mapped:\n" + run.output())
        raise CheckFailed("the program window was not mapped within %d s" % seconds)
    check(mapped[3] == geometry, "the window was mapped at %s, expected %s:\n%s" %
          (format_geometry(mapped[3]), format_geometry(geometry), run.output()))
    return mapped


def fitting_line(run, width, height, folder):
    """The playfield fitting's log line names the frame and the height of the maps it loaded,
    which are as tall as the asset folder's name says."""
    pattern = r"^%dx%d \(%s\.000000\): Scale " % (width, height, folder)
    wait_until(lambda: re.search(pattern, run.output(), re.M), 20,
               "the fitting line for %dx%d from folder %s" % (width, height, folder))


def press(server, x, y, *actions, screen=0):
    result = server.run("xdotool", "mousemove", str(int(x)), str(int(y)), *actions,
                        screen=screen)
    check(result.returncode == 0, "xdotool failed: " + result.stderr)


def escape_ends(server, run, geometry, screen=0):
    width, height, x, y = geometry
    press(server, x + width // 2, y + height // 2, "key", "Escape", screen=screen)
    code = run.wait_exit(15)
    check(code is not None, "the program did not end within 15 s of Escape")
    check(code == 0, "exit code %s after Escape:\n%s" % (code, run.output()))


def veiled_at(screen_reader, x, y):
    """The news panel's veil darkens the info button's white glyph at (x, y)."""
    return screen_reader.picture((x, y, 1, 1)).pixel(0, 0)[0] < 200


def close_panel_and_press_logo(s, server, screen_reader, run, geometry, opened_file):
    """On a window at `geometry`: the news panel's veil is pressed away at its close spot and the
    logo button then opens the home page, at the click points the layout writer gives for the
    window's size, offset by the window's place."""
    width, height, left, top = geometry
    points = s.layout["click_points"].get("%dx%d" % (width, height))
    check(points, "the layout file has no click points for %dx%d" % (width, height))
    info = (left + points["info_x"], top + points["info_y"])
    wait_until(lambda: veiled_at(screen_reader, *info), 20,
               "the news panel's veil over the info button at %d,%d" % info)
    press(server, left + points["news_close_x"], top + points["news_close_y"], "click", "1")
    wait_until(lambda: not veiled_at(screen_reader, *info), 10,
               "the panel to close after a press at its close spot (%d,%d)" %
               (left + points["news_close_x"], top + points["news_close_y"]))
    press(server, left + points["logo_x"], top + points["logo_y"], "click", "1")
    home = re.search(r"^home page:\s+(\S+)", subprocess.run(
        [PROGRAM, "--version"], capture_output=True, text=True, timeout=20).stdout, re.M)
    check(home, "--version names no home page")
    wait_until(lambda: os.path.exists(opened_file) and open(opened_file).read().strip(), 10,
               "the opener to be started by a press on the logo button")
    with open(opened_file) as f:
        opened = f.read().strip()
    check(opened == home.group(1), "the logo button opened %r, expected %r" %
          (opened, home.group(1)))
    check(run.running(), "the program ended after the presses:\n" + run.output())


def fake_opener(s):
    """A folder with an `xdg-open` that writes its argument to a file: (PATH, that file)."""
    folder = tempfile.mkdtemp(dir=s.work, prefix="opener-")
    opened = os.path.join(folder, "opened")
    script = os.path.join(folder, "xdg-open")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" > "%s"\n' % opened)
    os.chmod(script, 0o755)
    return folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), opened


# Command lines that leave no window and write nothing: arguments, exit code, and what the
# standard output and error must match (whole text, regular expressions).
USAGE = r"Usage: velorin-lighting \[OPTION\]\.\.\.\n(.*\n)*"
REFUSED = r"velorin-lighting: %s\n" + USAGE
COMMAND_LINES = [
    ("help", ["--help"], 0, USAGE, ""),
    ("short help", ["-h"], 0, USAGE, ""),
    ("version", ["--version"], 0, r"velorin-lighting 1\.0\nnews banner: .*\n(.*\n)*", ""),
    ("short version", ["-V"], 0, r"velorin-lighting 1\.0\n(.*\n)*", ""),
    ("help wins over the rest", ["--monitor", "0", "--windowed", "--help"], 0, USAGE, ""),
    ("version with list", ["--version", "--monitor", "list"], 0, r"velorin-lighting 1\.0\n(.*\n)*",
     ""),
    ("monitor list", ["--monitor", "list"], 0, r"0: screen 1920x1080\+0\+0\n", ""),
    ("monitor list with =", ["--monitor=list"], 0, r"0: screen 1920x1080\+0\+0\n", ""),
    ("list with other options", ["--windowed", "--monitor", "list"], 0,
     r"0: screen 1920x1080\+0\+0\n", ""),
    ("monitor that does not exist", ["--monitor", "1"], 2, "",
     r"velorin-lighting: option '--monitor': there is no monitor 1; there is 1 monitor \(0\)\n"),
    ("monitor far beyond", ["--monitor=63"], 2, "", r".*there is no monitor 63; .*\n"),
    ("huge monitor number", ["--monitor", "99999999999999999999"], 2, "",
     REFUSED % r"option '--monitor': '99999999999999999999' is not a monitor number \(0 to 63\) "
     r"nor 'list'"),
    ("negative monitor", ["--monitor=-1"], 2, "",
     REFUSED % r"option '--monitor': '-1' is not a monitor number .*"),
    ("monitor without value", ["--monitor"], 2, "", REFUSED % r"option '--monitor' needs a .*"),
    ("monitor twice", ["--monitor", "0", "--monitor", "0"], 2, "",
     REFUSED % r"option '--monitor' is given twice"),
    ("negative size", ["--windowed=-1280x800"], 2, "",
     REFUSED % r"option '--windowed': '-1280x800' is not a size WIDTHxHEIGHT with sides from 160 "
     r"to 16384"),
    ("negative size as next argument", ["--windowed", "-1280x800"], 2, "",
     REFUSED % r"unknown option '-1280x800'"),
    ("huge size", ["--windowed", "99999999999x800"], 2, "",
     REFUSED % r"option '--windowed': '99999999999x800' is not a size .*"),
    ("tiny size", ["--windowed", "12x12"], 2, "", REFUSED % r"option '--windowed': '12x12' .*"),
    ("zero size", ["--windowed=0x0"], 2, "", REFUSED % r"option '--windowed': '0x0' .*"),
    ("size without height", ["--windowed=1280x"], 2, "",
     REFUSED % r"option '--windowed': '1280x' .*"),
    ("url with a control character", ["--news-url", "http://127.0.0.1/\x01x"], 2, "",
     REFUSED % r"option '--news-url': 'http://127\.0\.0\.1/\?x' is not a usable address: it holds "
     r"a control character"),
    ("url with a leading dash", ["--news-url=-http://127.0.0.1/"], 2, "",
     REFUSED % r"option '--news-url': '-http://127\.0\.0\.1/' is not a usable address: it starts "
     r"with '-'"),
    ("url without value", ["--news-url"], 2, "", REFUSED % r"option '--news-url' needs a value.*"),
    ("unknown option", ["--frobnicate"], 2, "", REFUSED % r"unknown option '--frobnicate'"),
    ("unknown short option", ["-x"], 2, "", REFUSED % r"unknown option '-x'"),
    ("unknown option after help", ["--help", "--frobnicate"], 2, "",
     REFUSED % r"unknown option '--frobnicate'"),
    ("stray argument", ["table"], 2, "", REFUSED % r"unexpected argument 'table'"),
    ("help with a value", ["--help=yes"], 2, "", REFUSED % r"option '--help' takes no value"),
]


def command_lines(s):
    """Each command line of the table against the real program on a 1920x1080 Xvfb: exit code,
    standard output and error, no window created on the server and no file written to the user
    data folder."""
    server = s.server(screens=[(1920, 1080)])
    watch = s.watch(server.display)
    failures = []
    for name, arguments, code, out, err in COMMAND_LINES:
        home = s.data_home(seen=False)
        events_before = len(watch.events)
        env = clean_environment(DISPLAY=server.display, XDG_DATA_HOME=home)
        try:
            result = subprocess.run([PROGRAM] + arguments, env=env, capture_output=True,
                                    text=True, timeout=30)
        except subprocess.TimeoutExpired:
            failures.append("%s: did not end within 30 s (a window?)" % name)
            continue
        # Let a window that was made (and perhaps already gone) reach the watch.
        server.run("xwininfo", "-root")
        time.sleep(0.1)
        problems = []
        if result.returncode != code:
            problems.append("exit code %d, expected %d" % (result.returncode, code))
        if not re.fullmatch(out, result.stdout):
            problems.append("stdout %r does not match %r" % (result.stdout, out))
        if not re.fullmatch(err, result.stderr):
            problems.append("stderr %r does not match %r" % (result.stderr, err))
        if len(watch.events) != events_before:
            problems.append("windows were made: %r" % (watch.events[events_before:],))
        if files_below(home):
            problems.append("files written: %r" % files_below(home))
        if problems:
            failures.append("%s %r: %s" % (name, arguments, "; ".join(problems)))
    check(not failures, "\n".join(failures))
    print("%d command lines checked" % len(COMMAND_LINES))


def intern_motif_hints(display):
    """SDL writes a window's decoration hints only when the atom exists (a window manager makes
    it); made here, so the hints tell a framed window from a borderless one without one."""
    x11 = _xlib()
    connection = x11.XOpenDisplay(display.encode())
    check(connection, "cannot open %s" % display)
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XInternAtom(connection, b"_MOTIF_WM_HINTS", 0)
    x11.XSync(connection, 0)
    return x11, connection


def decorations(server, window):
    hints = server.run("xprop", "-id", "0x%x" % window, "_MOTIF_WM_HINTS").stdout
    match = re.search(r"=\s*([^,\s]+), ([^,\s]+), ([^,\s]+)", hints)
    check(match, "the window has no decoration hints: %r" % hints)
    return int(match.group(3), 0)


def windowed(s):
    """--windowed: a framed window of the size asked for, centred on the monitor, whose height
    picks the asset folder; without a size 1280x800; combined with --monitor 0. The default run
    is a borderless window covering the screen, for contrast."""
    server = s.server(screens=[(1920, 1080)])
    x11, connection = intern_motif_hints(server.display)
    watch = s.watch(server.display)
    reader = s.screen(server.display)
    path, opened = fake_opener(s)
    try:
        cases = [
            ("default size", ["--windowed"], (1280, 800, 320, 140), "800"),
            ("with a size and a monitor", ["--monitor", "0", "--windowed=1280x720"],
             (1280, 720, 320, 180), "720"),
            ("larger than the monitor", ["--windowed", "2200x1300"], (2200, 1300, 0, 0), "1440"),
        ]
        for name, arguments, geometry, folder in cases:
            run = s.start("windowed-" + folder, arguments, server.display, s.data_home(),
                          {"PATH": path})
            mapped = wait_program_window(watch, run, geometry)
            check(decorations(server, mapped[1]) == 1, "%s: the window asks for no frame" % name)
            hints = server.run("xprop", "-id", "0x%x" % mapped[1], "WM_NORMAL_HINTS").stdout
            check("minimum size: %d by %d" % geometry[:2] in hints,
                  "%s: size hints %r" % (name, hints))
            fitting_line(run, geometry[0], geometry[1], folder)
            if geometry[:2] == (1280, 720):
                close_panel_and_press_logo(s, server, reader, run, geometry, opened)
            escape_ends(server, run, geometry)
        run = s.start("full", [], server.display, s.data_home())
        mapped = wait_program_window(watch, run, (1920, 1080, 0, 0))
        check(decorations(server, mapped[1]) == 0, "the full-screen window asks for a frame")
        fitting_line(run, 1920, 1080, "1080")
        escape_ends(server, run, (1920, 1080, 0, 0))
    finally:
        x11.XCloseDisplay(connection)


def set_up_two_monitors(server):
    """One screen of 3200x1080 shown whole by the output DUMMY0 (so that the pointer reaches all
    of it), split with RandR 1.5 monitors as `xrandr --setmonitor` makes them: LEFT, 1920x1080
    at the origin, and RIGHT, 1280x1024 right of it, made primary."""
    for command in (["xrandr", "--newmode", "3200x1080", "288.00", "3200", "3408", "3744", "4288",
                     "1080", "1083", "1093", "1120", "-hsync", "+vsync"],
                    ["xrandr", "--addmode", "DUMMY0", "3200x1080"],
                    ["xrandr", "--output", "DUMMY0", "--mode", "3200x1080", "--pos", "0x0"],
                    ["xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "DUMMY0"],
                    ["xrandr", "--setmonitor", "*RIGHT", "1280/340x1024/270+1920+0", "none"]):
        result = server.run(*command)
        check(result.returncode == 0, "%s failed: %s" % (" ".join(command), result.stderr))
    listed = server.run("xrandr", "--listmonitors").stdout
    check(listed.startswith("Monitors: 2"), "the server does not report two monitors:\n" + listed)


def two_monitors(s):
    """On an X server that reports two monitors (the primary one right of the other): the list,
    the window covering the primary monitor at its place with the folder of its height, a press
    on the news close spot and on the logo button at that monitor's coordinates, --monitor 1,
    and a monitor that does not exist."""
    server = s.server(dummy=True)
    set_up_two_monitors(server)
    env = clean_environment(DISPLAY=server.display, XDG_DATA_HOME=s.data_home(seen=False))
    listed = subprocess.run([PROGRAM, "--monitor", "list"], env=env, capture_output=True,
                            text=True, timeout=20)
    check(listed.returncode == 0 and listed.stdout == "0: RIGHT 1280x1024+1920+0 (primary)\n"
          "1: LEFT 1920x1080+0+0\n", "--monitor list: %d %r %r" %
          (listed.returncode, listed.stdout, listed.stderr))
    watch = s.watch(server.display)
    home = s.data_home(seen=False)
    events_before = len(watch.events)
    missing = subprocess.run([PROGRAM, "--monitor", "2"], env=clean_environment(
        DISPLAY=server.display, XDG_DATA_HOME=home), capture_output=True, text=True, timeout=20)
    check(missing.returncode == 2 and missing.stderr ==
          "velorin-lighting: option '--monitor': there is no monitor 2; there are 2 monitors "
          "(0 to 1)\n", "--monitor 2: %d %r" % (missing.returncode, missing.stderr))
    check(not files_below(home), "--monitor 2 wrote %r" % files_below(home))
    server.run("xwininfo", "-root")
    time.sleep(0.1)
    check(len(watch.events) == events_before, "--monitor 2 made windows")

    reader = s.screen(server.display)
    path, opened = fake_opener(s)
    primary = (1280, 1024, 1920, 0)
    run = s.start("primary", [], server.display, s.data_home(), {"PATH": path})
    wait_program_window(watch, run, primary)
    fitting_line(run, 1280, 1024, "1050")
    close_panel_and_press_logo(s, server, reader, run, primary, opened)
    escape_ends(server, run, primary)

    left = (1920, 1080, 0, 0)
    run = s.start("monitor-1", ["--monitor", "1"], server.display, s.data_home())
    wait_program_window(watch, run, left)
    fitting_line(run, 1920, 1080, "1080")
    escape_ends(server, run, left)


def two_screens(s):
    """DISPLAY=:N.1 on a server with two X screens: the window covers screen 1, none is made on
    screen 0, and the folder follows screen 1's height."""
    server = s.server(screens=[(1920, 1080), (1280, 1024)])
    display = server.display + ".1"
    env = clean_environment(DISPLAY=display, XDG_DATA_HOME=s.data_home(seen=False))
    listed = subprocess.run([PROGRAM, "--monitor", "list"], env=env, capture_output=True,
                            text=True, timeout=20)
    check(listed.returncode == 0 and listed.stdout == "0: screen 1280x1024+0+0\n",
          "--monitor list on screen 1: %d %r %r" % (listed.returncode, listed.stdout,
                                                    listed.stderr))
    watch = s.watch(display)
    watch_first = s.watch(server.display + ".0")
    reader = s.screen(display)
    run = s.start("screen-1", [], display, s.data_home())
    geometry = (1280, 1024, 0, 0)
    wait_program_window(watch, run, geometry)
    fitting_line(run, 1280, 1024, "1050")
    # The reader's default size is screen 0's: screen 1 is read by its own size.
    whole = (0, 0, 1280, 1024)
    wait_until(lambda: table_showing(reader.picture(whole)), 20, "the table drawn on screen 1")
    reader.picture(whole).save_png(os.path.join(s.work, "screen-1.png"))
    check(not watch_first.maps_of(PROGRAM_CLASS), "a program window was mapped on screen 0")
    escape_ends(server, run, geometry, screen=1)


def no_display_first_start(s):
    """A first start without a display cannot show the notice: the flag is false on disk after
    it. The next start with a display shows the notice (the flag true while it is up), the one
    after that none."""
    home = s.data_home(seen=False)
    run = s.start("no-display", [], None, home)
    code = run.wait_exit(30)
    check(code == 1, "exit code %s without a display:\n%s" % (code, run.output()))
    check(STORE_FALSE.search(store_text(home)), "the flag is not false on disk after a start "
          "that could not show the notice:\n" + store_text(home))

    server = s.server(screens=[(1920, 1080)])
    watch = s.watch(server.display)
    run = s.start("with-display", [], server.display, home)
    notice = watch.wait_map(NOTICE_CLASS, 30, alive=run.running)
    check(notice, "no notice on the start after the one without a display:\n" + run.output())
    check(STORE_TRUE.search(store_text(home)), "the flag is not true while the notice is up")
    press(server, *centre_of(notice[3]), "key", "Return")
    mapped = wait_program_window(watch, run, (1920, 1080, 0, 0))
    escape_ends(server, run, mapped[3])

    notices = len(watch.maps_of(NOTICE_CLASS))
    run = s.start("third", [], server.display, home)
    mapped = wait_program_window(watch, run, (1920, 1080, 0, 0))
    check(len(watch.maps_of(NOTICE_CLASS)) == notices, "the notice showed a second time")
    escape_ends(server, run, mapped[3])


def termination_requests(s):
    """SIGTERM while the first-run notice is up, and SIGINT while the window is up: exit code 0,
    the store intact (the flag as written before the notice) and no window left."""
    server = s.server(screens=[(1920, 1080)])
    watch = s.watch(server.display)
    for number in (signal.SIGTERM, signal.SIGINT):
        home = s.data_home(seen=False)
        run = s.start("notice-%d" % number, [], server.display, home)
        notice = watch.wait_map(NOTICE_CLASS, 30, alive=run.running, since=run.started)
        check(notice, "no notice:\n" + run.output())
        run.signal(number)
        code = run.wait_exit(15)
        check(code is not None, "signal %d while the notice is up did not end the program" %
              number)
        check(code == 0, "exit code %s after signal %d at the notice:\n%s" %
              (code, number, run.output()))
        check(STORE_TRUE.search(store_text(home)), "the store after signal %d:\n%s" %
              (number, store_text(home)))
        wait_until(lambda: not server.top_level_windows(), 10,
                   "the notice's windows to go after signal %d" % number)
        check(not watch.maps_of(PROGRAM_CLASS), "the program window was made after the signal")

    for number in (signal.SIGINT, signal.SIGTERM):
        home = s.data_home()
        run = s.start("window-%d" % number, [], server.display, home)
        wait_program_window(watch, run, (1920, 1080, 0, 0))
        run.signal(number)
        code = run.wait_exit(15)
        check(code == 0, "exit code %s after signal %d with the window up:\n%s" %
              (code, number, run.output()))
        check(STORE_TRUE.search(store_text(home)), "the store after signal %d" % number)
        wait_until(lambda: not server.top_level_windows(), 10,
                   "the window to go after signal %d" % number)


SCENARIOS = {
    "command-lines": command_lines,
    "windowed": windowed,
    "two-monitors": two_monitors,
    "two-screens": two_screens,
    "no-display-first-start": no_display_first_start,
    "termination-requests": termination_requests,
}


def start_scenario(program, work, words):
    global PROGRAM
    PROGRAM = program
    return Scenario(work)


def main():
    return e2e_support.run_driver(
        SCENARIOS, start_scenario, 170,  # below the test's own limit of 200 s
        "usage: options_e2e.py PROGRAM {%s}" % ",".join(SCENARIOS))


if __name__ == "__main__":
    sys.exit(main())
