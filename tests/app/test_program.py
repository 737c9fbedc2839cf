"""Whole-program tests: the real imagevcl on its own Xvfb, used as a person would.

Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/apptest/bin/imagevcl python3 -m unittest -v tests.app.test_program
Every test starts its own X server and program, so classes may run in parallel.
"""

import os
import signal
import time
import unittest

try:
    from . import harness
except ImportError:  # run as a script from tests/app
    import harness

MAIN_CAPTION = "ImageVCL"
BOX_CAPTION = "Zelvik Info"

GREY = 0x808080
WHITE = 0xFFFFFF

# The window is modelled 763 x 568 with a 3-px frame and a 26-px title bar, centred
# on 1024 x 768; Xvfb has no window manager, so the X window is the client area.
MAIN_RECT = harness.Rect(130, 100, 757, 539)

# Stderr lines that mean the program went wrong even when it exits with 0.
FAULT_MARKERS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                 "QPainter::", "QObject::", "QWidget::")


class ProgramTestCase(unittest.TestCase):
    def start(self, *args):
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        self.program = self.session.run(args)
        return self.program

    def wait_window(self, caption):
        return self.session.wait_window(caption, program=self.program)

    def assert_ends_with_zero(self, timeout=10.0):
        try:
            code = self.program.wait(timeout)
        except TimeoutError as e:
            self.fail(f"{e}; stderr:\n{self.program.stderr()}")
        self.assertEqual(code, 0, f"exit code {code}; stderr:\n{self.program.stderr()}")
        self.assert_no_fault_reported()

    def assert_no_fault_reported(self):
        err = self.program.stderr()
        for marker in FAULT_MARKERS:
            self.assertNotIn(marker, err, f"stderr:\n{err}")

    def close_main_window(self, win):
        # A window manager only sends the request to windows that ask for it.
        self.assertIn("WM_DELETE_WINDOW", self.session.protocols(win))
        self.session.send_close(win)

    def wait_painted(self, win, x, y, colour, timeout=10.0):
        """A screenshot once window point (x, y) shows `colour`, or the last one taken
        when it never does (the caller's assertions then report what is there)."""
        rect = self.session.geometry(win)
        deadline = time.monotonic() + timeout
        while True:
            shot = self.session.screenshot()
            if shot.pixel(rect.x + x, rect.y + y) == colour or time.monotonic() > deadline:
                return shot.crop(rect)
            time.sleep(0.1)


def ok_button_centre(box):
    """The centre of the box's lowest band of drawn rows: its button row, under the text."""
    background = box.pixel(1, 1)
    bands, current = [], None
    for y in range(box.height):
        xs = [x for x in range(box.width) if box.pixel(x, y) != background]
        if xs:
            if current is None:
                current = [y, y, min(xs), max(xs)]
            else:
                current = [current[0], y, min(current[2], min(xs)), max(current[3], max(xs))]
        elif current is not None:
            bands.append(current)
            current = None
    if current is not None:
        bands.append(current)
    if len(bands) < 2:
        raise AssertionError(f"expected text and a button in the box, found bands {bands}")
    top, bottom, left, right = bands[-1]
    return (left + right) // 2, (top + bottom) // 2


# Which window the first arguments lead to, and how the person then ends the program.
#   name             arguments                shows         ended by
START_CASES = [
    ("no_argument", [], MAIN_CAPTION, "close"),
    ("ih_then_return", ["/ih"], BOX_CAPTION, "return"),
    ("ih_then_click_ok", ["/ih"], BOX_CAPTION, "click"),
    ("ih_in_quotes", ['"/ih"'], BOX_CAPTION, "return"),
    ("ih_in_two_pairs_of_quotes", ['""/ih""'], MAIN_CAPTION, "close"),
    ("ih_with_one_quote", ['"/ih'], MAIN_CAPTION, "close"),
    ("ih_upper_case", ["/IH"], MAIN_CAPTION, "close"),
    ("ih_as_second_argument", ["x", "/ih"], MAIN_CAPTION, "close"),
    ("ih_with_more_arguments", ["/ih", "more", "args"], BOX_CAPTION, "return"),
]


class InfoBoxTests(ProgramTestCase):
    """The first argument chooses between the information box and the main window."""

    def check_start(self, args, shows, ended_by):
        self.start(*args)
        win = self.wait_window(shows)
        other = BOX_CAPTION if shows == MAIN_CAPTION else MAIN_CAPTION
        self.assertEqual(self.session.windows(other), [], f"{other!r} shown beside {shows!r}")

        if ended_by == "close":
            self.close_main_window(win)
        elif ended_by == "return":
            self.session.key(win, "Return")
        else:
            # The button is drawn inside the box's own X window; find it on the screen,
            # once the box has painted its text and button.
            rect = self.session.geometry(win)
            deadline = time.monotonic() + 10.0
            while True:
                try:
                    x, y = ok_button_centre(self.session.screenshot().crop(rect))
                    break
                except AssertionError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.1)
            self.session.click(win, x, y)

        if shows == BOX_CAPTION:
            # After the box the program ends; the main window never comes.
            deadline = time.monotonic() + 10.0
            while self.program.running() and time.monotonic() < deadline:
                self.assertEqual(self.session.windows(MAIN_CAPTION), [], "main window after the box")
                time.sleep(0.05)
        self.assert_ends_with_zero()


def _start_case(args, shows, ended_by):
    def test(self):
        self.check_start(args, shows, ended_by)

    test.__doc__ = f"imagevcl {' '.join(args)} -> {shows!r}, ended by {ended_by}"
    return test


# One test per row, so each case can be run (and fail) on its own.
for _name, _args, _shows, _ended_by in START_CASES:
    setattr(InfoBoxTests, f"test_{_name}", _start_case(_args, _shows, _ended_by))


class MainWindowTests(ProgramTestCase):
    """The main window as it first appears."""

    def test_caption_position_and_size(self):
        self.start()
        win = self.wait_window(MAIN_CAPTION)
        self.assertEqual(win.query_tree().parent, self.session.root, "not a top-level window")
        self.assertEqual(self.session.geometry(win), MAIN_RECT)

    def test_picture_area_shows_the_start_picture_centred(self):
        self.start()
        win = self.wait_window(MAIN_CAPTION)
        shot = self.wait_painted(win, 20, 200, GREY)
        path = os.path.join(harness.shots_dir(), "main-window.png")
        shot.save_png(path)

        # The picture covers window x 251..505, y 25..374 on the grey area: its white
        # corners must sit exactly there, with grey one pixel outside.
        points = [
            ("grey area left of the picture", 20, 200, GREY),
            ("picture top-left", 251, 25, WHITE),
            ("inside near top-left", 255, 29, WHITE),
            ("picture top-right", 505, 25, WHITE),
            ("picture bottom-left", 251, 374, WHITE),
            ("picture bottom-right", 505, 374, WHITE),
            ("left of the top-left", 250, 25, GREY),
            ("above the top-left", 251, 24, GREY),
            ("right of the bottom-right", 506, 374, GREY),
            ("below the bottom-right", 505, 375, GREY),
            ("grey area top-left corner", 5, 5, GREY),
            ("grey area bottom-right corner", 751, 394, GREY),
        ]
        for what, x, y, colour in points:
            with self.subTest(what, x=x, y=y):
                self.assertEqual(f"{shot.pixel(x, y):06x}", f"{colour:06x}", f"screenshot: {path}")


class CloseTests(ProgramTestCase):
    """Closing the main window the way a window manager asks for it."""

    def test_close_request_ends_with_zero(self):
        self.start()
        win = self.wait_window(MAIN_CAPTION)
        self.close_main_window(win)
        self.assert_ends_with_zero(timeout=10.0)

    def test_close_after_clicks_and_keys(self):
        self.start()
        win = self.wait_window(MAIN_CAPTION)
        self.wait_painted(win, 20, 200, GREY)
        self.session.click(win, 20, 200)  # the grey area
        self.session.click(win, 378, 200)  # the picture
        self.session.key(win, "a", "Tab", "Left", "Right")
        self.assertTrue(self.program.running(), f"ended early; stderr:\n{self.program.stderr()}")
        self.close_main_window(win)
        self.assert_ends_with_zero(timeout=10.0)

    def test_termination_request_from_outside_ends_with_zero(self):
        # The desktop's "please quit" (SIGTERM, and Ctrl+C in a terminal): the loop
        # ends and the program goes down in order, with nothing left behind.
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.start()
                self.wait_window(MAIN_CAPTION)
                self.program.proc.send_signal(sig)
                self.assert_ends_with_zero(timeout=10.0)


if __name__ == "__main__":
    unittest.main()
