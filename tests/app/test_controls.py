"""Whole-program tests of what a user runs into with the main window's controls: the
bar under the picture, the zoom bar held and looked at, clicks on rows already
chosen, the tab cycle and the window's place on a small screen.

Every test starts its own X server and program and judges by screenshots (and, for
the address list, by the requests a local server of the test receives). Positions are
client coordinates, as in test_window.

Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl python3 -m unittest -v tests.app.test_controls
"""

import http.server
import threading
import time
import unittest

try:
    from . import harness
    from . import test_program as program_tests
    from . import test_window as window_tests
except ImportError:  # run as a script from tests/app
    import harness
    import test_program as program_tests
    import test_window as window_tests

Rect = harness.Rect
GREY = window_tests.GREY
BLACK = 0x000000
MAROON = window_tests.MAROON
PICTURE_AREA = window_tests.PICTURE_AREA
INFO_LINE = window_tests.INFO_LINE
TRACK_BAR = window_tests.TRACK_BAR
COLOUR_LIST = window_tests.COLOUR_LIST
ADDRESS_LIST = window_tests.ADDRESS_LIST
CLIENT_HEIGHT = window_tests.CLIENT_HEIGHT
SPLITTER_HEIGHT = window_tests.SPLITTER_HEIGHT

ZOOM_START, PAGE_STEP, ZOOM_MIN, ZOOM_MAX = 100, 30, 5, 300


def zoom_of(shot, background=GREY):
    """The zoom position the picture area shows, or None when no single one fits."""
    box = window_tests.picture_box(shot, background)
    found = [p for p in range(ZOOM_MIN, ZOOM_MAX + 1) if window_tests.expected_box(p) == box]
    return found[0] if len(found) == 1 else None


class SplitterReachTests(window_tests.WindowTestCase):
    """The bar under the picture area stays where it can be taken hold of."""

    def area_height(self, shot):
        """The grey picture area's height along column 180, between the zoom bar and
        the mode list: the controls stand in front of a taller area."""
        height = 0
        while height < CLIENT_HEIGHT and shot.pixel(180, height) == GREY:
            height += 1
        return height

    def info_line_top(self, shot):
        """The first row of the light green info line along the window's bottom."""
        top = CLIENT_HEIGHT
        while top > 0 and shot.pixel(700, top - 1) == window_tests.LIGHT_GREEN:
            top -= 1
        return top

    def test_bar_dragged_to_the_bottom_can_be_dragged_back(self):
        start = self.area_height(self.start_shot)
        self.drag((100, start + 4), (100, CLIENT_HEIGHT - 1))
        shot = self.wait_for("a taller picture area", lambda s: self.area_height(s) > start + 50)
        shot = self.settled()
        self.save(shot, "controls-bar-at-the-bottom.png")
        low = self.area_height(shot)
        # The whole bar stands above the info line, which keeps its place.
        info_top = self.info_line_top(self.start_shot)
        self.assertEqual(self.info_line_top(shot), info_top)
        self.assertLessEqual(low + SPLITTER_HEIGHT, info_top,
                             f"the bar reaches down to y {low + SPLITTER_HEIGHT - 1}, the info line "
                             f"starts at {info_top}")
        # Taken at its middle, the bar goes back up with the pointer.
        self.drag((100, low + SPLITTER_HEIGHT // 2), (100, 300 + SPLITTER_HEIGHT // 2))
        self.wait_for("the picture area 300 high again", lambda s: self.area_height(s) == 300)
        self.close_and_expect_zero()


class ZoomHoldTests(window_tests.WindowTestCase):
    """A button held beside the zoom bar's thumb."""

    def test_held_beside_the_thumb_it_pages_and_stops(self):
        x, y = window_tests.thumb_centre(self.start_shot)
        # Right of the thumb, where the pointer's own value is no page step from 100.
        self.session.move(self.win, x + 45 + window_tests.CLIENT_OFFSET, y + window_tests.CLIENT_OFFSET)
        self.session.xdotool("mousedown", 1)
        try:
            time.sleep(2.0)
            held = self.settled()
        finally:
            self.session.xdotool("mouseup", 1)
        position = zoom_of(held)
        self.save(held, "controls-zoom-held.png")
        self.assertIsNotNone(position, "the picture shows no zoom position")
        self.assertGreater(position, ZOOM_START, "the bar did not page toward the pointer")
        self.assertTrue((position - ZOOM_START) % PAGE_STEP == 0 or position == ZOOM_MAX,
                        f"held beside the thumb, the zoom went to {position}: no page step from "
                        f"{ZOOM_START}")
        # The button coming up is the end of the move: no new position.
        shot = self.settled()
        self.assertEqual(zoom_of(shot), position)
        self.close_and_expect_zero()


class ThumbLookTests(window_tests.WindowTestCase):
    """The zoom bar as it looks at start."""

    def test_plain_groove_and_a_16_px_thumb(self):
        shot = self.start_shot.crop(TRACK_BAR)
        self.save(shot, "controls-zoom-bar.png")
        background = shot.pixel(0, 0)
        x, y = window_tests.thumb_centre(self.start_shot)
        x, y = x - TRACK_BAR.x, y - TRACK_BAR.y
        top = bottom = y
        while top > 0 and shot.pixel(x, top - 1) != background:
            top -= 1
        while bottom < shot.height - 1 and shot.pixel(x, bottom + 1) != background:
            bottom += 1
        self.assertEqual(bottom - top + 1, 16, f"the thumb spans rows {top}..{bottom} across the bar")

        left = right = x
        while shot.pixel(left - 1, y) != background and left > 1:
            left -= 1
        while shot.pixel(right + 1, y) != background and right < shot.width - 2:
            right += 1
        # The groove beside the thumb: the same on either side, nothing filled up to it.
        before = [shot.pixel(10, row) for row in range(top, bottom + 1)]
        after = [shot.pixel(shot.width - 11, row) for row in range(top, bottom + 1)]
        self.assertTrue(any(p != background for p in before), "no groove left of the thumb")
        self.assertEqual([f"{p:06x}" for p in before], [f"{p:06x}" for p in after],
                         "the groove differs left and right of the thumb")
        self.close_and_expect_zero()


class RequestCounter(http.server.BaseHTTPRequestHandler):
    """A proxy that refuses every request, and counts them."""

    def refuse(self):
        with self.server.lock:
            self.server.requests.append(self.requestline)
        self.send_response(502)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()

    do_CONNECT = do_GET = do_HEAD = refuse

    def log_message(self, *args):
        pass


class ChosenRowTests(window_tests.WindowTestCase):
    """A click on the row already chosen chooses it again."""

    def offline_environment(self):
        # The addresses are https ones on the internet: every load goes to this local
        # proxy, which answers each with an error at once.
        self.proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RequestCounter)
        self.proxy.requests, self.proxy.lock = [], threading.Lock()
        thread = threading.Thread(target=self.proxy.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(thread.join, 5)
        self.addCleanup(self.proxy.server_close)
        self.addCleanup(self.proxy.shutdown)
        proxy = f"http://127.0.0.1:{self.proxy.server_address[1]}"
        env = {name: proxy for name in ("http_proxy", "https_proxy", "all_proxy",
                                        "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY")}
        env.update(no_proxy="", NO_PROXY="")
        return env

    def requests(self):
        with self.proxy.lock:
            return list(self.proxy.requests)

    def wait_requests(self, count, timeout=window_tests.WAIT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while len(self.requests()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.requests()

    def test_black_clicked_right_after_start(self):
        # clBlack is shown chosen at start; clicking it paints the area black and tells
        # the picture's size, as any other colour does.
        self.click(COLOUR_LIST.x + 30, COLOUR_LIST.y + 3)
        shot = self.wait_for("a black picture area", lambda s: s.pixel(5, 5) == BLACK)
        shot = self.settled()
        self.save(shot, "controls-black.png")
        self.assertEqual(shot.pixel(PICTURE_AREA.width - 1, PICTURE_AREA.height - 1), BLACK)
        self.assert_same("the picture", self.start_picture, shot.crop(window_tests.START_PICTURE), shot)
        info = shot.crop(INFO_LINE)
        self.assert_changed("the info line", self.start_shot.crop(INFO_LINE), info, shot)
        # The text is the sizes line a colour pick always gives: the next colour, with
        # the same picture, shows the very same line.
        self.keys("Down")
        shot = self.wait_for("maroon around the picture", lambda s: s.pixel(5, 5) == MAROON)
        shot = self.settled()
        self.assert_same("the info line after maroon", info, shot.crop(INFO_LINE), shot)
        self.close_and_expect_zero()

    def test_failed_address_is_tried_again_by_a_second_click(self):
        rows = window_tests.text_rows(self.start_shot, ADDRESS_LIST)
        self.assertGreaterEqual(len(rows), 2, f"address rows {rows}")
        y = (rows[0][0] + rows[0][1]) // 2
        self.click(ADDRESS_LIST.x + 100, y)
        self.assertEqual(len(self.wait_requests(1)), 1, "the first click sent no request")
        time.sleep(0.6)  # a second click of its own, not the end of a double click
        self.click(ADDRESS_LIST.x + 100, y)
        seen = self.wait_requests(2)
        self.assertEqual(len(seen), 2, f"requests after two clicks on one row: {seen}")
        self.assertEqual(seen[0], seen[1], "the two clicks asked for different addresses")
        self.assertTrue(seen[0].startswith("CONNECT "), seen[0])
        shot = self.settled()
        self.assert_same("the picture area after two failed loads", self.start_shot.crop(PICTURE_AREA),
                         shot.crop(PICTURE_AREA), shot)
        self.assertEqual(len(self.requests()), 2)
        self.close_and_expect_zero()


class TabCycleTests(window_tests.WindowTestCase):
    """Tab goes round the controls; the form itself is no stop."""

    def test_two_tabs_from_the_colour_list_reach_the_zoom_bar(self):
        rows = window_tests.text_rows(self.start_shot, COLOUR_LIST)
        self.assertGreaterEqual(len(rows), 2, f"colour rows {rows}")
        self.click(COLOUR_LIST.x + 30, (rows[1][0] + rows[1][1]) // 2)  # clMaroon
        self.wait_for("a maroon picture area", lambda s: s.pixel(5, 5) == MAROON)
        # The picture area, then the zoom bar, which pages at the next key.
        self.keys("Tab", "Tab", "Next")
        self.wait_for("the picture at 130%", lambda s: zoom_of(s, MAROON) == 130)
        self.close_and_expect_zero()


class SmallScreenTests(program_tests.ProgramTestCase):
    """The window centred on a screen smaller than itself."""

    def test_title_bar_stays_on_the_screen(self):
        # screen, the part a panel leaves to windows (None: the whole screen), where
        # the window then stands
        cases = [
            ((640, 480), None, (0, 0)),
            ((640, 480), Rect(0, 24, 640, 456), (0, 24)),
            ((900, 480), Rect(0, 30, 900, 450), ((900 - 763) // 2, 30)),
        ]
        width, height = program_tests.MAIN_RECT.width, program_tests.MAIN_RECT.height
        for screen, work_area, (x, y) in cases:
            with self.subTest(screen=screen, work_area=work_area):
                session = harness.XSession(screen=screen)
                self.addCleanup(session.close)
                session.start()
                if work_area is not None:
                    session.set_work_area(work_area)
                self.session = session
                self.program = session.run()
                win = self.wait_window(program_tests.MAIN_CAPTION)
                self.assertEqual(session.geometry(win), Rect(x, y, width, height))
                self.close_main_window(win)
                self.assert_ends_with_zero()


if __name__ == "__main__":
    unittest.main()
