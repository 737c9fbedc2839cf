"""Whole-program test of an animated GIF: opened from the command line, its frames
follow one another on the screen over the picture area's grey, as the file's disposal
says, and loop, while the info line keeps the load's size and frame count.

The GIF is made by the test with ImageMagick. Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl python3 -m unittest -v tests.app.test_animation
"""

import os
import subprocess
import unittest

try:
    from . import test_opening as opening
    from . import test_window as window_tests
except ImportError:  # run as a script from tests/app
    import test_opening as opening
    import test_window as window_tests

GREY = window_tests.GREY
PICTURE_AREA = window_tests.PICTURE_AREA
RED, GREEN, BLUE = 0xFF0000, 0x00FF00, 0x0000FF
SIZE = (80, 50)


class AnimationTests(opening.OpeningTestCase):
    def test_the_frames_play_over_the_background_and_loop(self):
        gif = os.path.join(self.folder, "three.gif")
        # Red, cleared to the background after it; green over the left half only; blue.
        subprocess.run(["convert", "-delay", "40", "-dispose", "Background", "-size", "80x50", "xc:red",
                        "-dispose", "None", "-size", "40x50", "-page", "80x50+0+0", "xc:lime",
                        "-size", "80x50", "-page", "+0+0", "xc:blue", "-loop", "0", gif],
                       check=True, capture_output=True, timeout=60)
        self.launch(gif)
        left, right, top, bottom = opening.picture_box((*SIZE, RED))
        middle = (top + bottom) // 2

        def frame(left_colour, right_colour):
            # The picture where a still of its size would stand, grey around it.
            return lambda s: (s.pixel(left - 3, middle) == GREY and s.pixel(right + 3, middle) == GREY
                              and s.pixel(left + 10, middle) == left_colour
                              and s.pixel(right - 10, middle) == right_colour)

        first = self.wait_for("the first frame, red", frame(RED, RED))
        self.assert_info(first, (*SIZE, RED), count=3)
        second = self.wait_for("the second frame: green beside the cleared grey", frame(GREEN, GREY))
        self.save(second, "animation-second-frame.png")
        third = self.wait_for("the third frame, blue", frame(BLUE, BLUE))
        self.assert_info(third, (*SIZE, BLUE), count=3)
        self.wait_for("the first frame again: it loops", frame(RED, RED))
        self.close_and_expect_zero()


if __name__ == "__main__":
    unittest.main()
