#!/usr/bin/env python3
"""Checks the end-to-end driver itself: when the program ends before the scenario expects it to,
the failure line says how it ended (exit code or signal) and shows the end of its log.

    program_e2e_early_end.py

Each case runs program_e2e.py on a stand-in program, a shell script that ends in a chosen way
before any window appears, and compares the driver's failure line. Exit code 0 when every case
held.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "program_e2e.py")

# (name, scenario, the stand-in's commands, the failure line the driver must print)
CASES = [
    ("an exit code and a short log", "close-window",
     "echo 'starting'\necho 'cannot go on'\nexit 3",
     "FAILED: the program ended before its window was mapped: it exited with code 3; its log:\n"
     "starting\ncannot go on\n"),
    ("a signal and an empty log", "close-window",
     "kill -SEGV $$",
     "FAILED: the program ended before its window was mapped: it was killed by signal 11 "
     "(SIGSEGV); its log is empty\n"),
    ("the tail of a long log", "close-window",
     "seq 1 100\nexit 1",
     "FAILED: the program ended before its window was mapped: it exited with code 1; the last 40 "
     "of its 100 log lines:\n" + "".join("%d\n" % n for n in range(61, 101))),
    ("before the first-run notice", "first-run",
     "echo 'no notice today'\nkill -ABRT $$",
     "FAILED: the program ended before the notice: it was killed by signal 6 (SIGABRT); its "
     "log:\nno notice today\n"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory(prefix="velorin-early-end-") as work:
        for number, (name, scenario, commands, expected) in enumerate(CASES):
            program = os.path.join(work, "stand-in-%d" % number)
            with open(program, "w") as script:
                # No core file: the signal is the end under test, not a crash to keep.
                script.write("#!/bin/sh\nulimit -c 0\n" + commands + "\n")
            os.chmod(program, 0o755)
            try:
                result = subprocess.run([sys.executable, DRIVER, program, scenario], cwd=work,
                                        capture_output=True, text=True, timeout=120)
            except subprocess.TimeoutExpired:
                print("FAILED: %s: the driver did not end within 120 s" % name, file=sys.stderr)
                failures += 1
                continue
            # The driver's own last line names the folder it kept; the failure comes before it.
            report, _, kept = result.stderr.partition("screenshots and logs kept in ")
            kept = kept.strip()
            if re.match(re.escape(os.path.join(tempfile.gettempdir(), "velorin-program_e2e-")),
                        kept):
                shutil.rmtree(kept, ignore_errors=True)
            if result.returncode != 1 or report != expected:
                print("FAILED: %s: the driver ended with exit code %d (expected 1) and "
                      "reported:\n%s\nexpected:\n%s" % (name, result.returncode, result.stderr,
                                                        expected), file=sys.stderr)
                failures += 1
            else:
                print("ok: %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
