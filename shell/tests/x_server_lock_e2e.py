#!/usr/bin/env python3
"""The private X servers of the Python drivers and benches hold their display number with the
standard lock, so that a server started on the same number in another network namespace (where
our abstract socket is not seen) is refused and our socket file, through which the programs in
private networks reach our server, stays ours.

    x_server_lock_e2e.py

Cases: e2e_support.start_xvfb (the program, lighting and bench drivers), the options driver's
Xvfb and its Xorg with the dummy video driver, and servers started side by side (each its own
number and lock). Exit code 0 when every check held; each failed check is named on stderr.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "lighting", "tests"))
sys.path.insert(0, HERE)
import e2e_support  # noqa: E402
from e2e_support import (CheckFailed, check, start_xvfb, stop_process, wait_until,  # noqa: E402
                         x_lock_holder)
import options_e2e  # noqa: E402

INTRUDER_SECONDS = 10


def socket_file(display):
    return "/tmp/.X11-unix/X" + display[1:]


def inode(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None


def check_held(process, display, what):
    """An Xvfb started on `display` in a private network is refused ("already active"), and our
    socket file is still the same file and answers a client in a private network."""
    number = int(display[1:])
    check(x_lock_holder(number) == process.pid,
          "%s on %s does not hold its lock (/tmp/.X%d-lock names %s, the server is %d)" %
          (what, display, number, x_lock_holder(number), process.pid))
    ours = inode(socket_file(display))
    check(ours is not None, "%s on %s has no socket file %s" % (what, display,
                                                                 socket_file(display)))
    intruder = subprocess.Popen(["unshare", "-rn", "Xvfb", display, "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        # Refused at once with the lock; without it the intruder runs, and replaces the file.
        try:
            wait_until(lambda: intruder.poll() is not None or
                       inode(socket_file(display)) != ours, INTRUDER_SECONDS,
                       "the Xvfb started on %s from another network to end" % display)
        except CheckFailed:
            pass
        ran = intruder.poll() is None
    finally:
        stop_process(intruder)
    output = intruder.stdout.read()
    intruder.stdout.close()
    check(not ran, "an Xvfb started on %s from another network ran beside %s" % (display, what))
    check(intruder.returncode != 0 and "already active for display %d" % number in output,
          "the Xvfb started on %s from another network was not refused as the lock's: it %s" %
          (display, e2e_support.describe_end(intruder.returncode, output)))
    check(inode(socket_file(display)) == ours,
          "the socket file of %s on %s is gone or was replaced" % (what, display))
    reached = subprocess.run(["unshare", "-rn", "xdpyinfo", "-display", display],
                             capture_output=True, text=True, timeout=20)
    check(reached.returncode == 0, "a client in a private network cannot reach %s on %s: %s" %
          (what, display, reached.stderr.strip()))


def case_start_xvfb(work):
    process, display = start_xvfb(320, 240)
    try:
        check_held(process, display, "start_xvfb's Xvfb")
    finally:
        stop_process(process)


def case_options_xvfb(work):
    server = options_e2e.XServer(work, screens=[(320, 240), (200, 100)])
    try:
        check_held(server.process, server.display, "the options driver's Xvfb")
    finally:
        server.stop()


def case_options_xorg(work):
    server = options_e2e.XServer(work, dummy=True)
    try:
        check_held(server.process, server.display, "the options driver's Xorg")
    finally:
        server.stop()


def case_side_by_side(work):
    """Four servers started at once pick the same free number; all but one are refused it and
    start again on the next, so each ends with a number and lock of its own."""
    started, failures = [], []

    def start():
        try:
            started.append(start_xvfb(64, 64))
        except CheckFailed as failure:
            failures.append(str(failure))

    threads = [threading.Thread(target=start) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    try:
        check(not failures, "a start beside others failed: %s" % "; ".join(failures))
        displays = [display for _, display in started]
        check(len(set(displays)) == len(displays) == 4,
              "servers started side by side share numbers: %s" % displays)
        for process, display in started:
            check(process.poll() is None and x_lock_holder(int(display[1:])) == process.pid,
                  "the server on %s does not hold its lock" % display)
    finally:
        for process, _ in started:
            stop_process(process)


CASES = [("start_xvfb", case_start_xvfb), ("options Xvfb", case_options_xvfb),
         ("options Xorg dummy", case_options_xorg), ("side by side", case_side_by_side)]


def main():
    for tool in ("Xvfb", "unshare", "xdpyinfo"):
        if not shutil.which(tool):
            print("FAILED: %s is missing (run scripts/install-deps)" % tool, file=sys.stderr)
            return 1
    failed = 0
    for name, case in CASES:
        work = tempfile.mkdtemp(prefix="velorin-x-server-lock-")
        try:
            case(work)
            print("ok: %s" % name)
        except CheckFailed as failure:
            failed += 1
            print("FAILED: %s: %s" % (name, failure), file=sys.stderr)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
