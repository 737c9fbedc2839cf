#!/usr/bin/env python3
"""Whole runs of a peer viewer that cannot end by itself once its picture is shown
(nsxiv): from its start to the picture shown in its window and the program ended.

The window is found as the top-level window that appears, and its middle pixel is
asked of the X server every half millisecond until it is no longer the window's
background colour (set through the server's X resources to magenta, which no
benchmark picture has in its middle); then q is pressed through XTEST and the run
ends when the program has exited. Finding the window, asking, the key and the exit
cost a run on a tiny picture the same, so they drop out of the difference bench/peers
takes. Prints the median of RUNS runs in seconds.

Usage: bench/shown.py DISPLAY RUNS -- PROGRAM [ARGS...]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

try:
    import Xlib
except ImportError:  # an interpreter of its own beside Debian's python3-xlib
    sys.path.append("/usr/lib/python3/dist-packages")
    import Xlib
import Xlib.display
import Xlib.X
import Xlib.XK
import Xlib.Xatom
from Xlib.ext import xtest

BACKGROUND = b"\xff\x00\xff"  # magenta, as the X server gives it: blue, green, red
RESOURCES = b"Nsxiv.window.background: #ff00ff\n"
TIMEOUT = 60.0


def new_window(display, root, before):
    for child in root.query_tree().children:
        if child.id not in before and child.get_attributes().map_state == Xlib.X.IsViewable:
            return child
    return None


def one_run(display, root, program, environment):
    """Seconds from the start to the program's exit after its picture was shown."""
    before = {w.id for w in root.query_tree().children}
    start = time.monotonic()
    proc = subprocess.Popen(program, env=environment, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        deadline = start + TIMEOUT
        window = None
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise RuntimeError(f"{program[0]} ended before it showed its picture")
            window = window or new_window(display, root, before)
            if window is not None:
                geometry = window.get_geometry()
                pixel = window.get_image(geometry.width // 2, geometry.height // 2, 1, 1,
                                         Xlib.X.ZPixmap, 0xFFFFFFFF).data[0:3]
                if pixel != BACKGROUND:
                    break
            time.sleep(0.0005)
        else:
            raise RuntimeError(f"{program[0]}: no picture within {TIMEOUT} s")
        window.set_input_focus(Xlib.X.RevertToParent, Xlib.X.CurrentTime)
        key = display.keysym_to_keycode(Xlib.XK.string_to_keysym("q"))
        xtest.fake_input(display, Xlib.X.KeyPress, key)
        xtest.fake_input(display, Xlib.X.KeyRelease, key)
        display.sync()
        proc.wait(timeout=TIMEOUT)
        return time.monotonic() - start
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    name, runs, program = sys.argv[1], int(sys.argv[2]), sys.argv[4:]
    display = Xlib.display.Display(name)
    if not display.has_extension("XTEST"):
        print("shown: the X server has no XTEST extension", file=sys.stderr)
        return 1
    root = display.screen().root
    root.change_property(display.intern_atom("RESOURCE_MANAGER"), Xlib.Xatom.STRING, 8,
                         RESOURCES)
    display.sync()
    with tempfile.TemporaryDirectory() as config:
        # No scripts or settings of the user's; the picture goes through no cache.
        environment = dict(os.environ, DISPLAY=name, XDG_CONFIG_HOME=config,
                           XDG_CACHE_HOME=config)
        times = [one_run(display, root, program, environment) for _ in range(runs)]
    print(f"{statistics.median(times):.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
