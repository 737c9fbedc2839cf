"""The display's colour profile, as a colour manager puts it on the root window of a
real X server (_ICC_PROFILE): read by the program at its first load and again after it
changes, and the pictures it loads converted to it.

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


def set_display_profile(session, profile):
    """The root window's profile, as a colour manager sets it; None removes it."""
    atom = session.x.intern_atom("_ICC_PROFILE")
    if profile is None:
        session.root.delete_property(atom)
    else:
        session.root.change_property(atom, harness.Xatom.CARDINAL, 8, profile)
    session.x.sync()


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
        # Three red pictures of their own sizes, with no word about their colours: lossless
        # WebP, whose unit turns pictures into the display's colours.
        sizes = [(60, 40), (70, 30), (50, 50)]
        names = []
        for k, (width, height) in enumerate(sizes):
            png = os.path.join(self.folder, f"red{k}.png")
            name = os.path.join(self.folder, f"red{k}.webp")
            harness.Screenshot(width, height, bytes([0xFF, 0, 0]) * (width * height)).save_png(png)
            subprocess.run(["cwebp", "-quiet", "-lossless", png, "-o", name], check=True)
            names.append(name)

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


if __name__ == "__main__":
    unittest.main()
