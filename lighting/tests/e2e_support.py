"""What the end-to-end scripts share: the check that fails a scenario, a private Xvfb on a display
number it picks itself, and a user data folder whose store has already seen the first-run notice.

Imported by lighting/tests/lighting_e2e.py (beside it) and shell/tests/program_e2e.py (through a
path entry computed from that script's own location).
"""

import os
import subprocess
import time

SEEN_INFO_TRUE = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                  "<userDefaultRoot>\n    <seen_info>true</seen_info>\n</userDefaultRoot>\n")


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def start_xvfb(width, height):
    """(process, display name) of a new Xvfb of the given size (-displayfd: no number is guessed).
    Waits at most 15 s for the number; a server that reports none is stopped before failing."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
         "%dx%dx24" % (width, height), "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        raise CheckFailed("Xvfb did not report a display number")
    return process, ":" + number.decode().strip()


def write_seen_store(data_home):
    """Makes data_home/velorin-lighting/UserDefault.xml with seen_info true."""
    store = os.path.join(data_home, "velorin-lighting")
    os.makedirs(store)
    with open(os.path.join(store, "UserDefault.xml"), "w") as f:
        f.write(SEEN_INFO_TRUE)
