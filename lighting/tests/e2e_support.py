"""What the end-to-end scripts and the program benches share: the check that fails a scenario, the
drivers' one main (a scenario run in a work folder that a pass removes), bounded waits that say what
they waited for, private X servers that hold their display number with the standard lock, a watch over its windows'
map and configure events, fast screen reads, an environment without the machine's proxy
settings, a private network for the program, and a user data folder whose store has already seen
the first-run notice.

Imported by lighting/tests/lighting_e2e.py (beside it), shell/tests/program_e2e.py,
shell/tests/options_e2e.py and bench/program_bench.py (through a path entry computed from their own
location).
"""

import ctypes
import ctypes.util
import json
import os
import select
import shutil
import signal
import struct
import sys
import subprocess
import tempfile
import threading
import time
import zlib

SEEN_INFO_TRUE = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                  "<userDefaultRoot>\n    <seen_info>true</seen_info>\n</userDefaultRoot>\n")


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


# What the scenario is waiting for right now, for the line that reports an overrun.
_current_wait = ["the start"]
_started_processes = []
# The running scenario's work folder, named by the line that reports a failure.
_work_folder = [None]

# Set to 1, a passed scenario's work folder is kept too (a failed one always is).
KEEP_VARIABLE = "VELORIN_E2E_KEEP"
KEEP_USAGE = ("The screenshots and logs of a failed run are kept in a folder it names; those of a "
              "passed run are removed unless %s=1 is set." % KEEP_VARIABLE)


def _scenario_overrun(signal_number, frame):
    raise CheckFailed("the scenario did not finish within its bound, while waiting for %s" %
                      _current_wait[0])


def bound_scenario(seconds):
    """Fails the scenario (with a line naming what it was waiting for) once it has run for
    `seconds`, below the test runner's own limit, so that its clean-up still runs."""
    signal.signal(signal.SIGALRM, _scenario_overrun)
    signal.alarm(seconds)


def run_driver(scenarios, start, bound_seconds, usage, arguments=(), argv=None):
    """The main of an end-to-end driver: `argv` (by default the command line) is the driver, the
    program under test, a scenario named in `scenarios` and up to as many more words as
    `arguments` names. `start(program, work, words)` makes the object the scenario function is
    given (the program's absolute path, a fresh work folder in the temporary folder, the extra
    words); its `finish()` stops what it started, whatever the outcome. The run is bounded by
    `bound_seconds`, which should stay below the test's own limit so that the clean-up still runs.

    Exit code 0 when every check held: the work folder is removed unless KEEP_VARIABLE is 1.
    1 when a check failed ("FAILED: ..."), 2 on a wrong call (`usage` and KEEP_USAGE printed);
    any failure keeps the work folder and says where it is."""
    argv = sys.argv if argv is None else argv
    if not 3 <= len(argv) <= 3 + len(arguments) or argv[2] not in scenarios:
        print(usage, file=sys.stderr)
        print(KEEP_USAGE, file=sys.stderr)
        return 2
    name = argv[2]
    driver = os.path.splitext(os.path.basename(argv[0]))[0]
    work = tempfile.mkdtemp(prefix="velorin-%s-%s-" % (driver, name))
    _work_folder[0] = work
    bound_scenario(bound_seconds)
    passed = False
    scenario = None
    try:
        try:
            scenario = start(os.path.abspath(argv[1]), work, argv[3:])
            scenarios[name](scenario)
        finally:
            if scenario is not None:
                scenario.finish()
        passed = True
    except CheckFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        if not passed:
            print("screenshots and logs kept in %s" % work, file=sys.stderr)
    if os.environ.get(KEEP_VARIABLE) == "1":
        print("passed; screenshots and logs kept in %s (%s=1)" % (work, KEEP_VARIABLE))
        return 0
    try:
        shutil.rmtree(work)
    except OSError as error:
        print("FAILED: the scenario passed, but its work folder %s could not be removed: %s" %
              (work, error), file=sys.stderr)
        return 1
    print("passed")
    return 0


def track(process):
    """Remembers a started process, so that it is stopped should the X server go away."""
    _started_processes.append(process)
    return process


def wait_until(predicate, seconds, what, step=0.05):
    """Polls `predicate` until it gives a true value, which is returned. After `seconds` the
    scenario fails with a line saying what was awaited."""
    _current_wait[0] = what
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise CheckFailed("waited %g s for %s" % (seconds, what))
        time.sleep(step)


def describe_end(returncode, log_text, tail_lines=40):
    """How a program that has ended did so, and the end of its log, for the line that fails a
    scenario: "exited with code 1; the last 40 of its 112 log lines: ...", "was killed by signal
    11 (SIGSEGV); its log is empty". `returncode` is Popen's (negative: the signal)."""
    if returncode is None:
        how = "is still running"
    elif returncode < 0:
        try:
            name = signal.Signals(-returncode).name
        except ValueError:
            name = "unknown signal"
        how = "was killed by signal %d (%s)" % (-returncode, name)
    else:
        how = "exited with code %d" % returncode
    lines = log_text.splitlines()
    if not lines:
        return how + "; its log is empty"
    if len(lines) <= tail_lines:
        return "%s; its log:\n%s" % (how, "\n".join(lines))
    return "%s; the last %d of its %d log lines:\n%s" % (how, tail_lines, len(lines),
                                                         "\n".join(lines[-tail_lines:]))


PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy")


def clean_environment(**settings):
    """This process's environment without any proxy setting (upper or lower case), plus
    `settings`: the programs a test starts must not depend on the machine's proxies."""
    env = {name: value for name, value in os.environ.items()
           if name.lower() not in PROXY_VARIABLES}
    env.update(settings)
    return env


def private_network(command):
    """`command` run in a network namespace of its own with only its loopback up: the program's
    built-in news address (on 127.0.0.1) then reaches nothing but what the test serves there,
    never a server on the machine or another test's. The X server stays reachable through its
    socket file. Fails the scenario with a clear line when no namespace can be made."""
    unshare = shutil.which("unshare")
    ip = shutil.which("ip") or "/usr/sbin/ip"
    check(unshare and os.path.exists(ip),
          "cannot make a private network: unshare or ip is missing (run scripts/install-deps)")
    probe = subprocess.run([unshare, "-rn", ip, "link", "set", "lo", "up"],
                           capture_output=True, text=True, timeout=20)
    check(probe.returncode == 0,
          "cannot enter a private network namespace (unshare -rn): " + probe.stderr.strip())
    return [unshare, "-rn", "sh", "-c", '"$0" link set lo up && exec "$@"', ip] + list(command)


def start_xvfb(width, height, prefix=()):
    """(process, display name) of a new Xvfb of the given size on a display number of its own
    (start_x_server), started through the command `prefix` when one is given (for instance
    taskset and its cores). Waits at most 15 s for it to answer."""
    # -noreset: a server whose last client leaves resets itself, refusing whoever connects
    # meanwhile (the next program a test starts would find no display).
    return start_x_server(lambda display: list(prefix) + [
        "Xvfb", display, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
        "-noreset"], "Xvfb", 15)


# The first display number our X servers try, as xvfb-run does from its own base: below it are
# the numbers people's own sessions usually take.
X_DISPLAY_BASE = 10
# How many numbers a start tries when the server refuses the one picked because another server
# took it meanwhile (ours started side by side pick the same free number).
X_START_TRIES = 10


def x_display_taken(number):
    """Whether an X server holds display `number`: its lock file, or its socket file (a server
    started without the lock, or one whose lock is gone)."""
    return (os.path.exists("/tmp/.X%d-lock" % number) or
            os.path.exists("/tmp/.X11-unix/X%d" % number))


def free_display_number(start=X_DISPLAY_BASE):
    """The first display number from `start` up that no X server holds."""
    number = start
    while x_display_taken(number):
        number += 1
    return number


def x_lock_holder(number):
    """The process id written in display `number`'s lock file; None when there is none."""
    try:
        with open("/tmp/.X%d-lock" % number) as lock:
            return int(lock.read().strip())
    except (OSError, ValueError):
        return None


_answer_xlib = []
# Xlib is not made thread-safe here (no XInitThreads): servers started from several threads ask
# one at a time.
_answer_lock = threading.Lock()


def x_display_answers(display):
    """Whether an X server on `display` accepts a connection (XOpenDisplay), closed at once."""
    with _answer_lock:
        if not _answer_xlib:
            _answer_xlib.append(_xlib())
        x11 = _answer_xlib[0]
        connection = x11.XOpenDisplay(display.encode())
        if not connection:
            return False
        x11.XCloseDisplay(connection)
        return True


def start_x_server(command_for, what, seconds, log_path=None):
    """(process, display name) of a new X server (tracked) whose command line for a display
    name ":N" is `command_for(":N")`.

    The server holds its number with the standard lock (/tmp/.X<N>-lock), so a server started
    later in another network namespace, whose own abstract sockets are free, is refused instead
    of replacing the socket file our programs in private networks reach the server through. N is
    the first number from X_DISPLAY_BASE up that no server holds; a server refused because
    another took N meanwhile is started again on the next free number, X_START_TRIES times at
    most. The server is ready once the lock is its own and it answers a connection, waited for
    at most `seconds`. Its output goes to `log_path` (when given), which the failures quote."""
    log = open(log_path, "w+b") if log_path else tempfile.TemporaryFile()
    number = free_display_number()
    try:
        for _ in range(X_START_TRIES):
            display = ":%d" % number
            log.seek(0)
            log.truncate()
            process = track(subprocess.Popen(command_for(display), stdout=log,
                                             stderr=subprocess.STDOUT))
            deadline = time.monotonic() + seconds
            while process.poll() is None:
                if x_lock_holder(number) == process.pid and x_display_answers(display):
                    return process, display
                if time.monotonic() >= deadline:
                    stop_process(process)
                    log.seek(0)
                    raise CheckFailed("%s on %s did not answer within %g s; %s" % (
                        what, display, seconds,
                        describe_end(process.returncode, log.read().decode(errors="replace"))))
                time.sleep(0.02)
            log.seek(0)
            text = log.read().decode(errors="replace")
            if "already active" not in text:
                raise CheckFailed("%s on %s ended before it answered: it %s" % (
                    what, display, describe_end(process.returncode, text)))
            number = free_display_number(number + 1)
        raise CheckFailed("%s was refused %d display numbers in a row, taken by other servers "
                          "as it started; the last refusal:\n%s" % (what, X_START_TRIES, text))
    finally:
        log.close()


def stop_process(process):
    """Stops a started process: a termination request, 10 s for it to end, then KILL."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class LoggedRun:
    """A started program (tracked) whose output goes to the log file `log_path`."""

    def __init__(self, command, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.started = time.monotonic()
        self.process = track(subprocess.Popen(command, env=env, stdout=self.log,
                                              stderr=subprocess.STDOUT))

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, seconds):
        """The exit code, or None when the program still runs after `seconds`."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        self.log.flush()
        with open(self.log_path) as log:
            return log.read()

    def check_running(self, when):
        """Fails the scenario with how the program ended (exit code or signal) and the end of
        its log, unless it is still running."""
        if not self.running():
            raise CheckFailed("the program ended %s: it %s" %
                              (when, describe_end(self.process.returncode, self.output())))


def read_layout(program):
    """The program's layout facts (panel, close spot, link buttons, sliders, asset heights, click
    points), as the build writes them from the program's own headers into assets/layout.json beside it."""
    path = os.path.join(os.path.dirname(os.path.abspath(program)), "assets", "layout.json")
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        raise CheckFailed("cannot read the layout file %s (build the layout target): %s"
                          % (path, error))


def asset_folder_for(layout, height):
    """The asset folder the program picks for a desktop of that height (shell/src/AssetPolicy.cpp):
    down the layout's table while the entries still cover the height."""
    heights = layout["asset_heights"]
    chosen = heights[0]
    for entry in heights:
        if entry < height:
            break
        chosen = entry
    return str(chosen)


def click_point(layout, width, height, name):
    """(x, y) of the click point `name` (info, logo or news_close) on a screen of that size, top-left
    origin, as the layout writer works it out with the program's own placement rules."""
    points = layout.get("click_points", {}).get("%dx%d" % (width, height))
    check(points is not None, "the layout file has no click points for a %dx%d screen (the "
          "layout writer lists the screen sizes)" % (width, height))
    return points[name + "_x"], points[name + "_y"]


def info_button_point(layout, width):
    """The middle of the info button's white glyph, the same distance from the top and the left
    edge on a desktop platform; it depends on the screen width alone."""
    for size, points in layout.get("click_points", {}).items():
        if int(size.split("x")[0]) == width:
            return points["info_x"]
    raise CheckFailed("the layout file has no click points for a screen %d wide" % width)


def news_close_point(layout, width, height):
    """The middle of the news panel's close hot spot."""
    return click_point(layout, width, height, "news_close")


def fresh_data_home(work, seen):
    """A new user data folder in `work`; with `seen`, its store has seen the first-run notice."""
    path = tempfile.mkdtemp(dir=work, prefix="data-")
    if seen:
        write_seen_store(path)
    return path


def write_seen_store(data_home):
    """Makes data_home/velorin-lighting/UserDefault.xml with seen_info true."""
    store = os.path.join(data_home, "velorin-lighting")
    os.makedirs(store)
    with open(os.path.join(store, "UserDefault.xml"), "w") as f:
        f.write(SEEN_INFO_TRUE)


class _XAnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong)]


class _XCreateWindowEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("parent", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("override_redirect", ctypes.c_int)]


class _XConfigureEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("above", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _XMapEvent(ctypes.Structure):  # also the layout of Unmap and Destroy up to `window`
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):  # every event type padded to 24 longs
    _fields_ = [("type", ctypes.c_int), ("any", _XAnyEvent), ("create", _XCreateWindowEvent),
                ("configure", _XConfigureEvent), ("map", _XMapEvent),
                ("pad", ctypes.c_long * 24)]


class _XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_error = _X_ERROR_HANDLER(lambda display, error: 0)
_X_IO_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)


def _on_x_server_gone(display):
    # Xlib ends the process once this returns, so the failure is reported and the processes
    # started here are stopped first.
    print("FAILED: the X server went away while waiting for %s" % _current_wait[0],
          file=sys.stderr, flush=True)
    if _work_folder[0]:
        print("screenshots and logs kept in %s" % _work_folder[0], file=sys.stderr, flush=True)
    for process in _started_processes:
        if process.poll() is None:
            process.kill()
    os._exit(1)


_x_server_gone = _X_IO_ERROR_HANDLER(_on_x_server_gone)


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XClassHint)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
    # A window can go between its event and a question about it; Xlib's default handler would end
    # this process on the BadWindow that follows.
    x11.XSetErrorHandler(_ignore_x_error)
    x11.XSetIOErrorHandler.restype = ctypes.c_void_p
    x11.XSetIOErrorHandler.argtypes = [_X_IO_ERROR_HANDLER]
    x11.XSetIOErrorHandler(_x_server_gone)
    return x11


class WindowWatch:
    """Records, from the moment it is made, every top-level window's creation, configure, map,
    unmap and destroy event on the display (SubstructureNotify on the root window). Polling the
    window tree could miss a brief wrong geometry; the event stream cannot.

    Each window's geometry is followed from its CreateNotify through every ConfigureNotify, so at
    its MapNotify the geometry it is mapped with is known. The window class is read as the map
    arrives (the window still exists then)."""

    CREATE, DESTROY, UNMAP, MAP, CONFIGURE = 16, 17, 18, 19, 22
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display_name):
        self._x11 = _xlib()
        self._display = self._x11.XOpenDisplay(display_name.encode())
        check(self._display, "cannot open X display %s to watch its windows" % display_name)
        root = self._x11.XDefaultRootWindow(self._display)
        self._x11.XSelectInput(self._display, root, self.SUBSTRUCTURE_NOTIFY_MASK)
        self._x11.XSync(self._display, 0)
        self._lock = threading.Condition()
        self._geometry = {}  # window -> (width, height, x, y)
        self.maps = []  # (time, window, class name, (width, height, x, y)) per MapNotify
        self.unmaps = []  # (time, window)
        self.events = []  # (time, kind, window, geometry or None), everything seen
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _class_of(self, window):
        hint = _XClassHint()
        if not self._x11.XGetClassHint(self._display, window, ctypes.byref(hint)):
            return ""
        name = ctypes.string_at(hint.res_class).decode(errors="replace") if hint.res_class else ""
        for pointer in (hint.res_name, hint.res_class):
            if pointer:
                self._x11.XFree(pointer)
        return name

    def _handle(self, event):
        now = time.monotonic()
        kind = event.type
        with self._lock:
            if kind == self.CREATE:
                c = event.create
                self._geometry[c.window] = (c.width, c.height, c.x, c.y)
                self.events.append((now, "create", c.window, self._geometry[c.window]))
            elif kind == self.CONFIGURE:
                c = event.configure
                self._geometry[c.window] = (c.width, c.height, c.x, c.y)
                self.events.append((now, "configure", c.window, self._geometry[c.window]))
            elif kind == self.MAP:
                window = event.map.window
                geometry = self._geometry.get(window)
                self.maps.append((now, window, self._class_of(window), geometry))
                self.events.append((now, "map", window, geometry))
            elif kind == self.UNMAP:
                self.unmaps.append((now, event.map.window))
                self.events.append((now, "unmap", event.map.window, None))
            elif kind == self.DESTROY:
                self.events.append((now, "destroy", event.map.window, None))
            else:
                return
            self._lock.notify_all()

    def _run(self):
        fd = self._x11.XConnectionNumber(self._display)
        event = _XEvent()
        while not self._stop:
            while self._x11.XPending(self._display) > 0:
                self._x11.XNextEvent(self._display, ctypes.byref(event))
                self._handle(event)
            try:
                select.select([fd], [], [], 0.05)
            except (OSError, ValueError):
                return  # the server went away

    def wait_map(self, window_class, seconds, alive=lambda: True, since=0.0):
        """The first MapNotify (time, window, class, geometry) of a window of that class at or
        after the monotonic time `since`, waiting at most `seconds` and no longer than `alive()`
        stays true; None when there is none."""
        _current_wait[0] = "a window of class %r to be mapped" % window_class
        deadline = time.monotonic() + seconds
        with self._lock:
            while True:
                found = next((m for m in self.maps if m[2] == window_class and m[0] >= since),
                             None)
                if found or time.monotonic() >= deadline or not alive():
                    return found
                self._lock.wait(0.05)

    def maps_of(self, window_class):
        with self._lock:
            return [m for m in self.maps if m[2] == window_class]

    def history(self, window):
        with self._lock:
            return [e for e in self.events if e[2] == window]

    def close(self):
        self._stop = True
        self._thread.join(timeout=5)
        self._x11.XCloseDisplay(self._display)


def format_geometry(geometry):
    if geometry is None:
        return "unknown"
    width, height, x, y = geometry
    return "%dx%d%+d%+d" % (width, height, x, y)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Picture:
    """RGB rows of a screen rectangle, top-left origin."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def brightest(self, left, top, right, bottom, column_step=2, row_step=1):
        """The largest channel sum in the rectangle, looking at every `column_step`th column of
        every `row_step`th row (coarser steps suit large bright features and are faster)."""
        left, right = max(left, 0), min(right, self.width)
        best = 0
        if left >= right:
            return best
        add = int.__add__
        stride = 3 * column_step
        for y in range(max(top, 0), min(bottom, self.height), row_step):
            row = self.rgb[(y * self.width + left) * 3:(y * self.width + right) * 3]
            best = max(best, max(map(add, map(add, row[0::stride], row[1::stride]),
                                     row[2::stride])))
        return best

    def save_png(self, path):
        """Writes the picture as an 8-bit RGB PNG, for people to look at."""
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[y * stride:(y + 1) * stride]
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0,
                                                 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            out.write(chunk(b"IEND", b""))


class Screen:
    """Reads the root window with XGetImage: a whole screen in milliseconds, so a picture that
    lasts a few frames can be caught. 24-bit TrueColor, 32 bits per pixel (BGRX)."""

    def __init__(self, display):
        self.xlib = _xlib()
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_int]
        self.xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.xlib.XOpenDisplay(display.encode())
        check(self.display, "cannot open display %s" % display)
        self.root = self.xlib.XDefaultRootWindow(self.display)
        self.width = self.xlib.XDisplayWidth(self.display, 0)
        self.height = self.xlib.XDisplayHeight(self.display, 0)

    def _bgrx(self, region):
        x, y, w, h = region
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.xlib.XGetImage(self.display, self.root, x, y, w, h, all_planes, z_pixmap)
        check(image, "XGetImage failed")
        try:
            check(image.contents.bits_per_pixel == 32, "unexpected screen format")
            stride = image.contents.bytes_per_line
            raw = ctypes.string_at(image.contents.data, stride * h)
        finally:
            self.xlib.XFree(image.contents.data)
            self.xlib.XFree(image)
        if stride == w * 4:
            return raw
        return b"".join(raw[row * stride:row * stride + w * 4] for row in range(h))

    def picture(self, region=None):
        """The rectangle (x, y, w, h), by default the whole screen, as a Picture."""
        region = region or (0, 0, self.width, self.height)
        bgrx = self._bgrx(region)
        rgb = bytearray(region[2] * region[3] * 3)
        rgb[0::3] = bgrx[2::4]
        rgb[1::3] = bgrx[1::4]
        rgb[2::3] = bgrx[0::4]
        return Picture(region[2], region[3], bytes(rgb))

    def mean(self, region):
        """Mean red, green and blue (0..255) of the rectangle (x, y, w, h), top-left origin."""
        bgrx = self._bgrx(region)
        count = region[2] * region[3]
        blue, green, red = (sum(bgrx[c::4]) / count for c in range(3))
        return red, green, blue

    def brightness(self, region):
        return sum(self.mean(region)) / 3.0

    def close(self):
        self.xlib.XCloseDisplay(self.display)
