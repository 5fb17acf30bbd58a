#!/usr/bin/env python3
"""Checks the end-to-end drivers' one main (e2e_support.run_driver) without a program or an X
server: a stand-in driver (this script, called with --stand-in) runs scenarios that pass, fail a
check or break, and each case compares the exit code, the report and what is left of the work
folder in a temporary folder of the case's own.

    e2e_driver_test.py

Exit code 0 when every case held.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_support  # noqa: E402


class StandIn:
    """What a driver's start makes: it notes in $STAND_IN_FINISHED that finish() ran. The word
    "refused" fails the start; "stuck" fails the finish, as a program that would not stop."""

    def __init__(self, program, work, words):
        e2e_support.check(words[:1] != ["refused"], "the start refused the word")
        self.work = work
        self.stuck = words[:1] == ["stuck"]

    def finish(self):
        with open(os.environ["STAND_IN_FINISHED"], "w") as note:
            note.write("finished")
        e2e_support.check(not self.stuck, "the stand-in did not stop")


def screenshot(run):
    with open(os.path.join(run.work, "screen.png"), "w") as picture:
        picture.write("a picture")


def passing(run):
    screenshot(run)


def failing(run):
    screenshot(run)
    e2e_support.check(False, "the flash did not show")


def breaking(run):
    screenshot(run)
    raise RuntimeError("a fault in the driver itself")


STAND_IN_SCENARIOS = {"passing": passing, "failing": failing, "breaking": breaking}

# (name, scenario and words, VELORIN_E2E_KEEP or None, exit code, the report (stdout + stderr) as
# a pattern in which WORK stands for the work folder, whether the folder is left, whether finish
# ran)
CASES = [
    ("a pass removes its folder", ["passing"], None, 0, r"passed\n", False, True),
    ("a pass with the keep variable keeps it", ["passing"], "1", 0,
     r"passed; screenshots and logs kept in WORK \(VELORIN_E2E_KEEP=1\)\n", True, True),
    ("a keep variable other than 1 keeps nothing", ["passing"], "0", 0, r"passed\n", False, True),
    ("a failed check keeps the folder and says where", ["failing"], None, 1,
     r"FAILED: the flash did not show\nscreenshots and logs kept in WORK\n", True, True),
    ("a fault in the driver keeps the folder and says where", ["breaking"], "0", 1,
     r"screenshots and logs kept in WORK\nTraceback (?s:.*)"
     r"RuntimeError: a fault in the driver itself\n", True, True),
    ("a start that fails keeps the folder", ["passing", "refused"], None, 1,
     r"FAILED: the start refused the word\nscreenshots and logs kept in WORK\n", True, False),
    ("a finish that fails fails a passed scenario and keeps the folder", ["passing", "stuck"],
     None, 1, r"FAILED: the stand-in did not stop\nscreenshots and logs kept in WORK\n", True,
     True),
    ("an unknown scenario is a usage error and makes no folder", ["flying"], None, 2,
     r"usage: stand-in PROGRAM SCENARIO \[WORD\]\n.*VELORIN_E2E_KEEP=1.*\n", None, False),
    ("too many words are a usage error", ["passing", "one", "two"], None, 2,
     r"usage: stand-in PROGRAM SCENARIO \[WORD\]\n.*VELORIN_E2E_KEEP=1.*\n", None, False),
]


def run_case(folder, scenario_and_words, keep):
    # The driver makes its work folder in $TMPDIR: here, a folder that holds nothing else.
    work_place = os.path.join(folder, "work")
    os.mkdir(work_place)
    env = dict(os.environ, TMPDIR=work_place, STAND_IN_FINISHED=os.path.join(folder, "finished"))
    env.pop(e2e_support.KEEP_VARIABLE, None)
    if keep is not None:
        env[e2e_support.KEEP_VARIABLE] = keep
    result = subprocess.run([sys.executable, os.path.abspath(__file__), "--stand-in",
                             "/nowhere/program"] + scenario_and_words, env=env,
                            capture_output=True, text=True, timeout=60)
    left = os.listdir(work_place)
    return result, work_place, left, os.path.exists(env["STAND_IN_FINISHED"])


def check_case(case):
    """The problems of one case, empty when it held."""
    name, scenario_and_words, keep, code, report, kept, finished = case
    with tempfile.TemporaryDirectory(prefix="velorin-e2e-driver-test-") as folder:
        result, work_place, left, finish_ran = run_case(folder, scenario_and_words, keep)
        problems = []
        if result.returncode != code:
            problems.append("exit code %d, expected %d" % (result.returncode, code))
        work = os.path.join(work_place, left[0]) if len(left) == 1 else None
        if kept is None:
            if left:
                problems.append("a usage error left %s" % left)
        elif kept:
            if work is None or not os.path.isdir(work):
                problems.append("no work folder was kept: %s" % left)
            elif not re.fullmatch(r"velorin-e2e_driver_test-%s-\w+" % scenario_and_words[0],
                                  left[0]):
                problems.append("the work folder is named %s" % left[0])
            elif scenario_and_words[1:] == [] and not os.path.exists(
                    os.path.join(work, "screen.png")):
                problems.append("the kept folder lost its screenshot")
        elif left:
            problems.append("the work folder was left: %s" % left)
        pattern = report.replace("WORK", re.escape(work) if work else "NO-FOLDER")
        if not re.fullmatch(pattern, result.stdout + result.stderr):
            problems.append("reported:\n%s%s\nexpected (as a pattern):\n%s" %
                            (result.stdout, result.stderr, pattern))
        if finish_ran != finished:
            problems.append("finish %s" % ("ran" if finish_ran else "did not run"))
        return problems


def main():
    if sys.argv[1:2] == ["--stand-in"]:
        return e2e_support.run_driver(STAND_IN_SCENARIOS, StandIn, 30,
                                      "usage: stand-in PROGRAM SCENARIO [WORD]",
                                      arguments=("WORD",), argv=[sys.argv[0]] + sys.argv[2:])
    failures = 0
    for case in CASES:
        problems = check_case(case)
        if problems:
            failures += 1
            print("FAILED: %s: %s" % (case[0], "; ".join(problems)), file=sys.stderr)
        else:
            print("ok: %s" % case[0])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
