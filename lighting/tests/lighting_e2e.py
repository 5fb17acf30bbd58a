#!/usr/bin/env python3
"""End-to-end checks of the lighting controls: the program on its own 1920x1080 virtual X server.

    lighting_e2e.py PROGRAM controls            sliders brighten the table monotonically, thirds
                                                fire their flashers, a slider press fires none
    lighting_e2e.py PROGRAM damaged-light-map   a damaged gi.exr: logged, message shown, Escape

The screen is read with XGetImage (through ctypes) so that a flash lasting a few frames can be
sampled as it happens. Every wait is bounded; the processes started here are stopped by their ids.
Exit code 0 when every check held.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from e2e_support import CheckFailed, check, start_xvfb, write_seen_store  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
# The 1080-high playfield is 540 wide, centred: x 690..1230. The flashers light its upper part,
# the first one the left half, the second the right half.
FLASHER_1_REGION = (690, 0, 270, 400)
FLASHER_2_REGION = (960, 0, 270, 400)
PLAYFIELD_REGION = (690, 0, 540, 1080)
# Sliders at 1920x1080: scale 2/3, 400 points long, x = 33.3 and 83.3, from view y 600 (minimum)
# up to view y 200 (maximum).
ENV_SLIDER_X, GI_SLIDER_X = 33, 83
SLIDER_BOTTOM_Y, SLIDER_TOP_Y = 600, 200
# The news panel's close hot spot: (1284, 1267) in the 1400x1360 panel picture, which is scaled by
# 0.75 x window height / 1360 around the window centre.
NEWS_SCALE = HEIGHT * 0.75 / 1360.0
NEWS_CLOSE = (round(WIDTH / 2 + (1284 - 700) * NEWS_SCALE),
              round(HEIGHT / 2 - (1267 - 680) * NEWS_SCALE))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads rectangles of the root window; 24-bit TrueColor, 32 bits per pixel (BGRX)."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_int]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        check(self.display, "cannot open display %s" % display)
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def mean(self, region):
        """Mean red, green and blue (0..255) of the rectangle (x, y, w, h), top-left origin."""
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
        rows = b"".join(raw[row * stride:row * stride + w * 4] for row in range(h))
        count = w * h
        blue, green, red = (sum(rows[c::4]) / count for c in range(3))
        return red, green, blue

    def brightness(self, region):
        return sum(self.mean(region)) / 3.0

    def close(self):
        self.xlib.XCloseDisplay(self.display)


class Session:
    """An Xvfb, a fresh user data folder that has seen the notice, and the program."""

    def __init__(self, program):
        self.temp = tempfile.mkdtemp(prefix="velorin-lighting-e2e-")
        self.xvfb = None
        self.program = None
        self.screen = None
        self.log_path = os.path.join(self.temp, "program.log")
        self.xvfb, self.display = start_xvfb(WIDTH, HEIGHT)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.display
        self.env["XDG_DATA_HOME"] = os.path.join(self.temp, "data")
        write_seen_store(self.env["XDG_DATA_HOME"])
        self.screen = Screen(self.display)
        self.log = open(self.log_path, "w")
        self.program = subprocess.Popen([program], env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                       timeout=10, stdout=subprocess.DEVNULL)

    def click_in_background(self):
        return subprocess.Popen(["xdotool", "click", "1"], env=self.env,
                                stdout=subprocess.DEVNULL)

    def log_text(self):
        self.log.flush()
        with open(self.log_path) as f:
            return f.read()

    def wait_past_splash(self):
        """The window shows, then the splash (2 s of frames) gives way to the table."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            check(self.program.poll() is None, "the program ended early:\n" + self.log_text())
            result = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env,
                                    capture_output=True, text=True, timeout=10)
            if '("velorin-lighting"' in result.stdout:
                break
            time.sleep(0.1)
        else:
            raise CheckFailed("the program window did not appear within 30 s")
        time.sleep(3.5)

    def close_news_panel(self):
        """Closes the news panel when there is one; a press there without a panel fires the
        second flasher, which is back at rest long before the checks start."""
        self.xdotool("mousemove", *NEWS_CLOSE)
        self.xdotool("click", 1)
        time.sleep(0.6)

    def quit_with_escape(self):
        self.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
        time.sleep(0.2)
        self.xdotool("key", "Escape")
        try:
            status = self.program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the program did not end within 10 s of Escape")
        check(status == 0, "exit status %d after Escape" % status)

    def stop(self):
        if self.screen:
            self.screen.close()
        for process in (self.program, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        self.log.close()
        shutil.rmtree(self.temp, ignore_errors=True)


def sample(session, region, seconds):
    """(time since start, brightness) pairs, as fast as the screen can be read."""
    start = time.monotonic()
    samples = []
    while time.monotonic() - start < seconds:
        samples.append((time.monotonic() - start, session.screen.brightness(region)))
    return samples


def drag_slider(session, x, levels):
    """Presses the slider's thumb at its current middle value and drags it through the given
    values (0 bottom .. 1 top), reading the playfield after each step."""
    readings = []
    to_y = lambda v: round(SLIDER_BOTTOM_Y + (SLIDER_TOP_Y - SLIDER_BOTTOM_Y) * v)
    session.xdotool("mousemove", x, to_y(0.5))
    session.xdotool("mousedown", 1)
    for value in levels:
        session.xdotool("mousemove", x, to_y(value))
        time.sleep(0.25)
        readings.append(session.screen.brightness(PLAYFIELD_REGION))
    session.xdotool("mousemove", x, to_y(0.5))
    time.sleep(0.1)
    session.xdotool("mouseup", 1)
    time.sleep(0.25)
    return readings


def check_flash(session, press, lit_region, other_region, name):
    base_lit = session.screen.brightness(lit_region)
    base_other = session.screen.brightness(other_region)
    session.xdotool("mousemove", *press)
    # xdotool lingers about 100 ms after the click, longer than half the flash: sample meanwhile.
    clicker = session.click_in_background()
    lit = sample(session, lit_region, 0.8)
    clicker.wait(timeout=10)
    peak_time, peak = max(lit, key=lambda s: s[1])
    print("%s: rest %.1f, peak %.1f at %.0f ms, %d samples" %
          (name, base_lit, peak, peak_time * 1000, len(lit)))
    check(peak - base_lit > 15, "%s: the flasher region did not brighten (%.1f -> %.1f)" %
          (name, base_lit, peak))
    # Seven 60 Hz frames up and down: the generous bounds stand for "a few frames" to the peak
    # and "about ten" back to rest, with room for a loaded machine.
    check(peak_time < 0.3, "%s: the peak came only after %.0f ms" % (name, peak_time * 1000))
    late = [b for t, b in lit if t > 0.5]
    check(late and max(abs(b - base_lit) for b in late) < 1.0,
          "%s: the picture did not return to rest" % name)
    other_now = session.screen.brightness(other_region)
    check(abs(other_now - base_other) < 1.0, "%s: the other region did not return to rest" % name)
    return peak - base_lit


def scenario_controls(program):
    session = Session(program)
    try:
        session.wait_past_splash()
        session.close_news_panel()
        rest = session.screen.brightness(PLAYFIELD_REGION)
        check(rest > 20, "the table is dark at the start levels (%.1f)" % rest)

        levels = [0.0, 0.25, 0.5, 0.75, 1.0]
        for name, x in (("environment", ENV_SLIDER_X), ("general illumination", GI_SLIDER_X)):
            readings = drag_slider(session, x, levels)
            print("%s slider: %s" % (name, ", ".join("%.1f" % r for r in readings)))
            for lower, higher in zip(readings, readings[1:]):
                check(higher > lower, "%s slider: brightness does not rise with the slider: %s"
                      % (name, readings))
        back = session.screen.brightness(PLAYFIELD_REGION)
        check(abs(back - rest) < 1.0, "sliders back in the middle: %.1f, not %.1f" % (back, rest))

        left_rise = check_flash(session, (300, 700), FLASHER_1_REGION, FLASHER_2_REGION,
                                "left-third press")
        right_rise = check_flash(session, (1650, 700), FLASHER_2_REGION, FLASHER_1_REGION,
                                 "right-third press")
        check(left_rise > 0 and right_rise > 0, "flashes measured")

        # A press on a slider's thumb moves the slider (to the same middle value) and fires no
        # flasher, though it lies in the left third.
        before = session.screen.brightness(FLASHER_1_REGION)
        session.xdotool("mousemove", ENV_SLIDER_X, (SLIDER_BOTTOM_Y + SLIDER_TOP_Y) // 2)
        clicker = session.click_in_background()
        during = sample(session, FLASHER_1_REGION, 0.4)
        clicker.wait(timeout=10)
        highest = max(b for _, b in during)
        check(highest - before < 1.0, "a press on a slider fired a flasher (%.1f -> %.1f)" %
              (before, highest))
        session.quit_with_escape()
    finally:
        session.stop()


def scenario_damaged_light_map(program):
    # The engine finds its assets beside the executable: a copy of both, with gi.exr damaged.
    root = tempfile.mkdtemp(prefix="velorin-lighting-assets-")
    try:
        source_assets = os.path.join(os.path.dirname(os.path.abspath(program)), "assets")
        assets = os.path.join(root, "assets")
        for folder, _, files in os.walk(source_assets):
            target = os.path.join(assets, os.path.relpath(folder, source_assets))
            os.makedirs(target, exist_ok=True)
            for name in files:
                os.symlink(os.path.join(folder, name), os.path.join(target, name))
        damaged = os.path.join(assets, "1080", "gi.exr")
        with open(os.path.realpath(damaged), "rb") as f:
            head = f.read(4096)
        os.unlink(damaged)
        with open(damaged, "wb") as f:
            f.write(head)
        copy = os.path.join(root, "velorin-lighting")
        shutil.copy2(program, copy)

        session = Session(copy)
        try:
            session.wait_past_splash()
            check(session.program.poll() is None, "the program ended:\n" + session.log_text())
            log = session.log_text()
            check('Light map "gi.exr" could not be loaded' in log,
                  "no log line names gi.exr:\n" + log)
            session.close_news_panel()
            # The message in the middle, nothing of the table around it.
            message = session.screen.brightness((WIDTH // 2 - 300, HEIGHT // 2 - 30, 600, 60))
            table = session.screen.brightness((700, 100, 520, 300))
            print("damaged light map: message band %.1f, table area %.1f" % (message, table))
            check(message > 2.0, "no message in the middle of the screen")
            check(table < 1.0, "something of the table is drawn")
            session.xdotool("mousemove", 300, 700)
            session.xdotool("click", 1)
            time.sleep(0.3)
            check(session.program.poll() is None, "a press ended the program")
            session.quit_with_escape()
        finally:
            session.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)


SCENARIOS = {"controls": scenario_controls, "damaged-light-map": scenario_damaged_light_map}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        SCENARIOS[sys.argv[2]](sys.argv[1])
    except CheckFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
