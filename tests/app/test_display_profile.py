"""The display's colour profile, as a colour manager puts it on the root window of a
real X server (_ICC_PROFILE, and _ICC_PROFILE_n for the server's monitor n): read by the
program at its first load and again after it changes, for the monitor its window is on,
and the pictures it loads converted to it.

The display profile is colord's, which swaps red and green: an untagged red picture
(taken as sRGB) shows green on it and red without it. Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl \
    IMAGEVCL_DISPLAY_PROFILE_TESTS=build/test/bin/display_profile_tests \
    python3 -m unittest -v tests.app.test_display_profile
"""

import os
import subprocess
import unittest

try:
    from . import harness
    from . import test_opening as opening
    from . import test_program as program_tests
except ImportError:  # run as a script from tests/app
    import harness
    import test_opening as opening
    import test_program as program_tests

SWAPPED_RED_AND_GREEN = "/usr/share/color/icc/colord/SwappedRedAndGreen.icc"
RED = 0xFF0000
GREEN = 0x00FF00


MONITOR_WIDTH = 1024
MONITOR_HEIGHT = 768


def set_display_profile(session, profile, monitor=0):
    """The root window's profile for the server's monitor `monitor`, as a colour manager
    sets it; None removes it."""
    atom = session.x.intern_atom("_ICC_PROFILE" + (f"_{monitor}" if monitor else ""))
    if profile is None:
        session.root.delete_property(atom)
    else:
        session.root.change_property(atom, harness.Xatom.CARDINAL, 8, profile)
    session.x.sync()


def red_pictures(folder, sizes):
    """Red pictures of the sizes, with no word about their colours: lossless WebP, whose
    unit turns pictures into the display's colours."""
    names = []
    for k, (width, height) in enumerate(sizes):
        png = os.path.join(folder, f"red{k}.png")
        name = os.path.join(folder, f"red{k}.webp")
        harness.Screenshot(width, height, bytes([0xFF, 0, 0]) * (width * height)).save_png(png)
        subprocess.run(["cwebp", "-quiet", "-lossless", png, "-o", name], check=True)
        names.append(name)
    return names


def xrandr(session, *args):
    return subprocess.run(["xrandr", *args], env=session.environment(), check=True,
                          capture_output=True, text=True, timeout=harness.TOOL_TIMEOUT).stdout


def split_into_monitors(session):
    """Two monitors side by side on the session's wide screen, the left one first in the
    server's list and the right one second. The right one holds the screen's output, made
    the primary one: the toolkit puts its screen first, the server's list does not."""
    size = f"{MONITOR_WIDTH}/270x{MONITOR_HEIGHT}/200"
    xrandr(session, "--setmonitor", "LEFT", f"{size}+0+0", "none")
    xrandr(session, "--setmonitor", "RIGHT", f"{size}+{MONITOR_WIDTH}+0", "screen")
    xrandr(session, "--output", "screen", "--primary")
    listed = [line.split()[1].lstrip("*+") for line in xrandr(session, "--listmonitors").splitlines()[1:]]
    if listed != ["LEFT", "RIGHT"]:
        raise RuntimeError(f"the server lists the monitors as {listed}")


class ProfileReadingTests(unittest.TestCase):
    def test_the_root_windows_profile_is_read_and_followed(self):
        # The reading itself, in a test program under the xcb platform: it changes the
        # property while it runs and asks for the profile after each change.
        session = harness.XSession()
        self.addCleanup(session.close)
        session.start()
        program = session.run(binary=os.environ["IMAGEVCL_DISPLAY_PROFILE_TESTS"])
        code = program.wait(240)
        self.assertEqual(code, 0, program.stdout() + program.stderr())


class ShownColourTests(opening.OpeningTestCase):
    def test_pictures_are_shown_in_the_display_profile_of_their_load(self):
        with open(SWAPPED_RED_AND_GREEN, "rb") as f:
            swapped = f.read()
        sizes = [(60, 40), (70, 30), (50, 50)]
        names = red_pictures(self.folder, sizes)

        # The profile is there before the program starts.
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        set_display_profile(self.session, swapped)
        self.program = self.session.run(names, env=self.offline_environment())
        self.win = self.wait_window(program_tests.MAIN_CAPTION)
        self.rect = self.session.geometry(self.win)
        self.wait_picture((*sizes[0], GREEN), "the first red picture green on the swapping display")

        # Removed while the program runs: the next load shows plain red.
        set_display_profile(self.session, None)
        self.keys("Down")
        self.wait_picture((*sizes[1], RED), "the second picture red without a display profile")

        # Set again: the next load uses it.
        set_display_profile(self.session, swapped)
        self.keys("Down")
        self.wait_picture((*sizes[2], GREEN), "the third picture green once the profile is back")
        self.close_and_expect_zero()


class MonitorTests(opening.OpeningTestCase):
    def test_each_load_takes_the_profile_of_the_windows_monitor(self):
        with open(SWAPPED_RED_AND_GREEN, "rb") as f:
            swapped = f.read()
        # Each load: the server's monitor the window is on, the one whose property holds
        # the swapping profile (the other one's has none), the colour red is shown in.
        # The program puts its window on the primary monitor, the right one; the test
        # moves it from there as a person drags it.
        loads = [
            (1, 1, GREEN),
            (0, 1, RED),
            (0, 0, GREEN),
            (1, 0, RED),
        ]
        sizes = [(60, 40), (70, 30), (50, 50), (40, 60)]
        names = red_pictures(self.folder, sizes)

        self.session = harness.XSession(screen=(2 * MONITOR_WIDTH, MONITOR_HEIGHT))
        self.addCleanup(self.session.close)
        self.session.start()
        split_into_monitors(self.session)
        set_display_profile(self.session, swapped, monitor=loads[0][1])
        self.program = self.session.run(names, env=self.offline_environment())
        self.win = self.wait_window(program_tests.MAIN_CAPTION)
        self.rect = self.session.geometry(self.win)

        for k, ((on, monitor, colour), size) in enumerate(zip(loads, sizes)):
            what = f"load {k}: the window on monitor {on}, the profile on monitor {monitor}"
            if k > 0:
                if on != loads[k - 1][0]:
                    self.session.xdotool("windowmove", "--sync", self.win.id, on * MONITOR_WIDTH + 130, 100)
                    self.rect = self.session.geometry(self.win)
                if monitor != loads[k - 1][1]:
                    set_display_profile(self.session, None, monitor=loads[k - 1][1])
                    set_display_profile(self.session, swapped, monitor=monitor)
                self.keys("Down")
            inside = on * MONITOR_WIDTH <= self.rect.x <= (on + 1) * MONITOR_WIDTH - self.rect.width
            self.assertTrue(inside, f"{what}: the window is at {self.rect}")
            self.wait_picture((*size, colour), f"{what}: red shown as {colour:06X}")
        self.close_and_expect_zero()


if __name__ == "__main__":
    unittest.main()
