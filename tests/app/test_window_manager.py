"""The main window under a real window manager (openbox): its frame, not the window
inside it, stands where the form's outer rectangle is placed, centred on the screen."""

import time
import unittest

try:
    from . import harness
    from .test_program import MAIN_CAPTION, MAIN_RECT, ProgramTestCase
except ImportError:
    import harness
    from test_program import MAIN_CAPTION, MAIN_RECT, ProgramTestCase

# The form's outer rectangle, 763 x 568 centred on 1024 x 768.
OUTER_LEFT, OUTER_TOP = 130, 100


class WindowManagerTests(ProgramTestCase):
    def start_managed(self, *args):
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        self.session.start_window_manager()
        self.program = self.session.run(args)
        return self.program

    def settled_frame(self, win, timeout=10.0):
        """The frame's widths and rectangle once the window manager has framed win and
        it stays put for a moment."""
        deadline, last, since = time.monotonic() + timeout, None, time.monotonic()
        while True:
            extents = self.session.frame_extents(win)
            outer = self.session.outer_window(win)
            now = (extents, self.session.geometry(outer), self.session.geometry(win))
            if now != last:
                last, since = now, time.monotonic()
            elif extents is not None and outer != win and time.monotonic() - since > 0.5:
                return now
            if time.monotonic() > deadline:
                self.fail(f"the window was never framed and settled: {now}")
            time.sleep(0.05)

    def test_the_real_frame_stands_where_the_outer_rectangle_is_placed(self):
        self.start_managed()
        win = self.wait_window(MAIN_CAPTION)
        (left, right, top, bottom), frame, client = self.settled_frame(win)
        self.assertGreater(top, 0, "openbox draws a title bar")
        self.assertEqual((frame.x, frame.y), (OUTER_LEFT, OUTER_TOP))
        self.assertEqual(frame.width, left + client.width + right)
        self.assertEqual(frame.height, top + client.height + bottom)
        # The window inside the frame keeps the client size the scheme was made for.
        self.assertEqual(client, harness.Rect(OUTER_LEFT + left, OUTER_TOP + top,
                                              MAIN_RECT.width, MAIN_RECT.height))
        self.close_main_window(win)
        self.assert_ends_with_zero()


if __name__ == "__main__":
    unittest.main()
