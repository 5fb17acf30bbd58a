#!/usr/bin/env python3
"""End-to-end checks of the lighting controls: the program on its own 1920x1080 virtual X server.

    lighting_e2e.py PROGRAM controls            sliders brighten the table monotonically, thirds
                                                fire their flashers, a slider press fires none
    lighting_e2e.py PROGRAM CASE                a broken-file case of fault_cases.json (beside
                                                this script; scripts/windows-faults runs the
                                                same cases under Wine): a damaged or missing
                                                light map (logged, message shown, Escape) or a
                                                broken store (logged, kept aside, notice)

The screen is read with XGetImage (through ctypes) so that a flash lasting a few frames can be
sampled as it happens. Every wait is bounded; the processes started here are stopped by their ids.
Exit code 0 when every check held.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from e2e_support import (CheckFailed, LoggedRun, Screen, WindowWatch,  # noqa: E402
                         check, clean_environment, describe_end, format_geometry,
                         info_button_point, news_close_point, private_network, read_layout,
                         run_driver, start_xvfb, wait_until, write_seen_store)

WIDTH, HEIGHT = 1920, 1080
# The 1080-high playfield is 540 wide, centred: x 690..1230. The flashers light its upper part,
# the first one the left half, the second the right half.
FLASHER_1_REGION = (690, 0, 270, 400)
FLASHER_2_REGION = (960, 0, 270, 400)
PLAYFIELD_REGION = (690, 0, 540, 1080)
# Slider and news panel positions on this screen, set by use_layout from the program's layout
# file before a scenario runs.
ENV_SLIDER_X = GI_SLIDER_X = SLIDER_BOTTOM_Y = SLIDER_TOP_Y = None
NEWS_CLOSE = INFO_XY = None


def use_layout(program):
    """Works out where the sliders, the close hot spot and the info button are at WIDTHxHEIGHT
    (view coordinates, top-left origin) from the numbers the program itself uses."""
    global ENV_SLIDER_X, GI_SLIDER_X, SLIDER_BOTTOM_Y, SLIDER_TOP_Y, NEWS_CLOSE, INFO_XY
    layout = read_layout(program)
    # Upright sliders (desktop scale): the environment slider's lower end (its minimum) lies
    # env_drop slider lengths below the top edge and its upper end one length higher; on this
    # landscape screen the general-illumination slider stands beside it. At 1920x1080: x = 33
    # and 83, from view y 600 up to view y 200.
    sliders = layout["sliders"]
    scale = WIDTH / sliders["reference_width"] * sliders["desktop_factor"]
    length = sliders["track_width"] * scale
    ENV_SLIDER_X = int(sliders["env_x"] * scale)
    GI_SLIDER_X = int(sliders["gi_x_beside"] * scale)
    SLIDER_BOTTOM_Y = round(sliders["env_drop"] * length)
    SLIDER_TOP_Y = round((sliders["env_drop"] - 1) * length)
    NEWS_CLOSE = news_close_point(layout, WIDTH, HEIGHT)
    INFO_XY = info_button_point(layout, WIDTH)


class Session:
    """An Xvfb watched from its start, a fresh user data folder that has seen the notice, and the
    program in a network namespace of its own."""

    def __init__(self, program, folder, store=None):
        """`folder`: where the log and the user data go (the run's to keep or remove). `store`:
        the text the user data store starts with; by default one that has seen the notice."""
        self.temp = folder
        self.xvfb = None
        self.program = None
        self.screen = None
        self.watch = None
        self.run = None
        self.xvfb, self.display = start_xvfb(WIDTH, HEIGHT)
        self.watch = WindowWatch(self.display)
        self.env = clean_environment(DISPLAY=self.display,
                                     XDG_DATA_HOME=os.path.join(self.temp, "data"))
        self.store = os.path.join(self.env["XDG_DATA_HOME"], "velorin-lighting", "UserDefault.xml")
        if store is None:
            write_seen_store(self.env["XDG_DATA_HOME"])
        else:
            os.makedirs(os.path.dirname(self.store))
            with open(self.store, "w") as f:
                f.write(store)
        self.screen = Screen(self.display)
        self.run = LoggedRun(private_network([program]), self.env,
                             os.path.join(self.temp, "program.log"))
        self.program = self.run.process

    def xdotool(self, *args):
        try:
            subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                           timeout=10, stdout=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise CheckFailed("xdotool %s did not finish within 10 s" % " ".join(map(str, args)))

    def click_in_background(self):
        return subprocess.Popen(["xdotool", "click", "1"], env=self.env,
                                stdout=subprocess.DEVNULL)

    def log_text(self):
        return self.run.output()

    def running(self):
        return self.run.running()

    def check_running(self, when):
        self.run.check_running(when)

    def wait_past_splash(self):
        """The window is mapped covering the screen, then the splash (2 s of frames) gives way to
        the table, whose link buttons light the top band."""
        mapped = self.watch.wait_map("velorin-lighting", 30, alive=self.running)
        self.check_running("before its window was mapped")
        check(mapped, "the program window was not mapped within 30 s")
        check(mapped[3] == (WIDTH, HEIGHT, 0, 0), "the window was first mapped at %s" %
              format_geometry(mapped[3]))
        wait_until(lambda: not self.running() or
                   self.screen.picture((0, 0, WIDTH, HEIGHT // 8)).brightest(
                       0, 0, WIDTH, HEIGHT // 8) > 200, 15, "the splash to give way")
        self.check_running("during the splash")

    def veiled(self):
        """The news panel's veil darkens the info button's glyph while the panel is shown."""
        return self.screen.mean((INFO_XY, INFO_XY, 1, 1))[0] < 200

    def close_news_panel(self):
        """Presses the news panel's close hot spot and waits until its veil has gone."""
        wait_until(self.veiled, 10, "the news panel's veil before its close hot spot is pressed")
        self.xdotool("mousemove", *NEWS_CLOSE, "click", 1)
        wait_until(lambda: not self.veiled(), 10,
                   "the news panel to close after a press on its close hot spot")

    def quit_with_escape(self):
        self.xdotool("mousemove", WIDTH // 2, HEIGHT // 2, "key", "Escape")
        try:
            status = self.program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the program did not end within 10 s of Escape")
        check(status == 0, "after Escape the program " + describe_end(status, self.log_text()))

    def stop(self):
        if self.screen:
            self.screen.close()
        if self.watch:
            self.watch.close()
        for process in (self.program, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        if self.run:
            self.run.log.close()


def sample(session, region, seconds):
    """(time since start, brightness) pairs, as fast as the screen can be read."""
    start = time.monotonic()
    samples = []
    while time.monotonic() - start < seconds:
        samples.append((time.monotonic() - start, session.screen.brightness(region)))
    return samples


def settled_brightness(session, region, before, what):
    """The region's brightness once it differs from `before` (a frame with the change drawn):
    one slider move changes the levels at once, so the first changed frame is the whole change."""
    readings = []

    def changed():
        readings.append(session.screen.brightness(region))
        return abs(readings[-1] - before) > 0.05

    wait_until(changed, 5, what)
    return readings[-1]


def drag_slider(session, x, levels):
    """Presses the slider's thumb at its current middle value and drags it through the given
    values (0 bottom .. 1 top), reading the playfield once each step is drawn."""
    readings = []
    to_y = lambda v: round(SLIDER_BOTTOM_Y + (SLIDER_TOP_Y - SLIDER_BOTTOM_Y) * v)
    session.xdotool("mousemove", x, to_y(0.5), "mousedown", 1)
    previous = session.screen.brightness(PLAYFIELD_REGION)
    for value in levels:
        session.xdotool("mousemove", x, to_y(value))
        previous = settled_brightness(session, PLAYFIELD_REGION, previous,
                                      "the playfield to change with the slider at %.2f" % value)
        readings.append(previous)
    session.xdotool("mousemove", x, to_y(0.5), "mouseup", 1)
    if levels[-1] != 0.5:
        settled_brightness(session, PLAYFIELD_REGION, previous,
                           "the playfield to change with the slider back in the middle")
    return readings


def flash(session, press, lit_region):
    """Presses at `press` and follows the lit region from before the press until it has been
    back at rest for a while: (rest, [(time since the first brightening, brightness)])."""
    base = session.screen.brightness(lit_region)
    session.xdotool("mousemove", *press)
    # xdotool lingers about 100 ms after the click, longer than half the flash: sample meanwhile.
    clicker = session.click_in_background()
    onset = []

    def brightened():
        value = session.screen.brightness(lit_region)
        if value - base > 2.0:
            onset.append((time.monotonic(), value))
            return True
        return False

    wait_until(brightened, 5, "the region to brighten after the press at %s" % (press,))
    start = onset[0][0]
    curve = [(0.0, onset[0][1])]
    # Seven 60 Hz frames up and down: followed for a good deal longer than that.
    while time.monotonic() - start < 0.8:
        curve.append((time.monotonic() - start, session.screen.brightness(lit_region)))
    clicker.wait(timeout=10)
    return base, curve


def check_flash(session, press, lit_region, other_region, name):
    base_other = session.screen.brightness(other_region)
    base_lit, lit = flash(session, press, lit_region)
    peak_time, peak = max(lit, key=lambda s: s[1])
    print("%s: rest %.1f, peak %.1f at %.0f ms after it began, %d samples" %
          (name, base_lit, peak, peak_time * 1000, len(lit)))
    check(peak - base_lit > 15, "%s: the flasher region did not brighten (%.1f -> %.1f)" %
          (name, base_lit, peak))
    # The generous bounds stand for "a few frames" to the peak and "about ten" back to rest,
    # counted from the first brightened frame, so a slow delivery of the press does not count.
    check(peak_time < 0.3, "%s: the peak came only %.0f ms after the flash began" %
          (name, peak_time * 1000))
    late = [b for t, b in lit if t > 0.5]
    check(late and max(abs(b - base_lit) for b in late) < 1.0,
          "%s: the picture did not return to rest" % name)
    other_now = session.screen.brightness(other_region)
    check(abs(other_now - base_other) < 1.0, "%s: the other region did not return to rest" % name)
    return peak - base_lit


def scenario_controls(run):
    session = run.session()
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
    back = []
    wait_until(lambda: back.append(session.screen.brightness(PLAYFIELD_REGION)) or
               abs(back[-1] - rest) < 1.0, 5,
               "the playfield back at its start brightness %.1f with the sliders back in the "
               "middle" % rest)

    left_rise = check_flash(session, (300, 700), FLASHER_1_REGION, FLASHER_2_REGION,
                            "left-third press")
    right_rise = check_flash(session, (1650, 700), FLASHER_2_REGION, FLASHER_1_REGION,
                             "right-third press")
    check(left_rise > 0 and right_rise > 0, "flashes measured")

    # A press on a slider's track moves the slider to the pressed value and fires no
    # flasher, though it lies in the left third. The slider's move shows that the press has
    # been handled; a flash would have begun on the same frame and peaked a few frames
    # later, above the level the move settles at.
    to_y = lambda v: round(SLIDER_BOTTOM_Y + (SLIDER_TOP_Y - SLIDER_BOTTOM_Y) * v)
    before = session.screen.brightness(FLASHER_1_REGION)
    session.xdotool("mousemove", ENV_SLIDER_X, to_y(0.75), "click", 1)
    settled_brightness(session, FLASHER_1_REGION, before,
                       "the environment slider to move to the press on its track")
    after = [b for _, b in sample(session, FLASHER_1_REGION, 0.4)]
    check(after[-1] > before, "the press on the track did not raise the environment level")
    check(max(after) - after[-1] < 1.0,
          "a press on a slider fired a flasher (%.1f, peak %.1f, settled %.1f)" %
          (before, max(after), after[-1]))
    session.quit_with_escape()


FAULT_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fault_cases.json")


def fault_cases():
    with open(FAULT_CASES) as f:
        return json.load(f)["cases"]


def light_map_case(run, case):
    """A copy of the program whose 1080 folder has the case's map truncated or removed: the line
    is logged, the program runs on with a message in the middle and nothing of the table, takes
    a press, and Escape ends it with 0."""
    # The engine finds its assets beside the executable: a copy of both, with the map damaged
    # (a failed run keeps it with its log, to be run again by hand).
    root = tempfile.mkdtemp(dir=run.work, prefix="damaged-")
    source_assets = os.path.join(os.path.dirname(run.program), "assets")
    assets = os.path.join(root, "assets")
    for folder, _, files in os.walk(source_assets):
        target = os.path.join(assets, os.path.relpath(folder, source_assets))
        os.makedirs(target, exist_ok=True)
        for name in files:
            os.symlink(os.path.join(folder, name), os.path.join(target, name))
    damaged = os.path.join(assets, "1080", case["map"])
    check(case["damage"] in ("truncate", "remove"), "unknown damage %r" % case["damage"])
    if case["damage"] == "truncate":
        with open(os.path.realpath(damaged), "rb") as f:
            head = f.read(case["keep_bytes"])
        os.unlink(damaged)
        with open(damaged, "wb") as f:
            f.write(head)
    else:
        os.unlink(damaged)
    copy = os.path.join(root, "velorin-lighting")
    shutil.copy2(run.program, copy)

    session = run.session(copy)
    session.wait_past_splash()
    session.check_running("with a damaged light map")
    log = session.log_text()
    check(case["log"] in log, "no log line %r:\n%s" % (case["log"], log))
    session.close_news_panel()
    # The message in the middle, nothing of the table around it.
    message = session.screen.brightness((WIDTH // 2 - 300, HEIGHT // 2 - 30, 600, 60))
    table = session.screen.brightness((700, 100, 520, 300))
    print("%s: message band %.1f, table area %.1f" % (case["map"], message, table))
    check(message > 2.0, "no message in the middle of the screen")
    check(table < 1.0, "something of the table is drawn")
    session.xdotool("mousemove", 300, 700, "click", 1)
    # Handled before the Escape that follows it; the exit code tells it did not crash.
    session.quit_with_escape()


def store_case(run, case):
    """The store starts with the case's broken text: the line is logged, the notice shows (the
    store reads as empty), the broken file is kept aside byte for byte and a valid store with
    seen_info true replaces it."""
    session = run.session(store=case["store"])
    notice = session.watch.wait_map("", 20, alive=session.running)
    check(session.running(), "the program ended before the notice:\n" + session.log_text())
    check(notice, "no first-run notice was mapped within 20 s")
    width, height, x, y = notice[3]
    session.xdotool("mousemove", x + width // 2, y + height // 2, "key", "Return")
    session.wait_past_splash()
    session.quit_with_escape()
    log = session.log_text()
    check(case["log"] in log, "no log line %r:\n%s" % (case["log"], log))
    with open(session.store + ".corrupt") as f:
        kept = f.read()
    check(kept == case["store"], "the broken store was kept aside as %r" % kept)
    with open(session.store) as f:
        content = f.read()
    check("<seen_info>true</seen_info>" in content,
          "no valid store replaced the broken one: %r" % content)


def scenario_fault(name):
    case = fault_cases()[name]
    check(case["kind"] in ("light-map", "store"), "unknown case kind %r" % case["kind"])
    return lambda run: (light_map_case if case["kind"] == "light-map" else store_case)(run, case)


SCENARIOS = {"controls": scenario_controls}
SCENARIOS.update({name: scenario_fault(name) for name in fault_cases()})


class Run:
    """One scenario's program and work folder; every session it starts is stopped by finish()."""

    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.sessions = []

    def session(self, program=None, store=None):
        folder = tempfile.mkdtemp(dir=self.work, prefix="session-")
        session = Session(program or self.program, folder, store)
        self.sessions.append(session)
        return session

    def finish(self):
        for session in self.sessions:
            session.stop()


def start_run(program, work, words):
    use_layout(program)
    return Run(program, work)


def main():
    return run_driver(SCENARIOS, start_run, 150,  # below the test's own limit of 180 s
                      __doc__.strip())


if __name__ == "__main__":
    sys.exit(main())
