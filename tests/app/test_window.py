"""Whole-program tests of the main window's controls, driven by mouse and keys.

Every test starts its own X server and program, uses the window as a person would
and judges by screenshots only; at the end it closes the window like a window
manager and expects exit code 0 with nothing reported on stderr. All positions
below are client coordinates (the client area starts at window point 5,5).

Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/apptest2/bin/imagevcl python3 -m unittest -v tests.app.test_window
"""

import os
import re
import socket
import time
import unittest

try:
    from . import harness
    from . import test_program as program_tests
except ImportError:  # run as a script from tests/app
    import harness
    import test_program as program_tests

Rect = harness.Rect

GREY = 0x808080
WHITE = 0xFFFFFF
LIGHT_GREEN = 0xC0DCC0  # the info line
RED = 0xFF0000  # clRed, 0x0000FF as the class library writes it
MAROON = 0x800000
GREEN = 0x008000

CLIENT_OFFSET = 5
CLIENT_WIDTH, CLIENT_HEIGHT = 747, 529
PICTURE_AREA = Rect(0, 0, 747, 390)
INFO_LINE = Rect(0, 514, 747, 15)
# The zoom line's text starts at 20,435 and grows to the right up to the mode list.
ZOOM_LINE = Rect(0, 431, 184, 30)
TRACK_BAR = Rect(10, 400, 165, 30)
# The lists' insides, without their frames and scroll bars.
MODE_LIST = Rect(188, 402, 74, 81)
COLOUR_LIST = Rect(288, 402, 60, 81)
ADDRESS_LIST = Rect(388, 402, 320, 81)
SPLITTER_HEIGHT = 8
SPLITTER_BUTTON_X = 373  # the middle of the 100-px button

START_PICTURE = Rect(246, 20, 255, 350)  # 255 x 350, centred in 747 x 390
MODES = ["Center", "Stretch", "ScaleMin", "Mosaic", "None", "ScaleMax"]

WAIT_TIMEOUT = 10.0  # against hanging only; every wait ends as soon as the screen agrees


def round_half_even(value):
    return round(value)  # Python rounds halves to even


def zoomed_size(position):
    """The start picture's size on the screen at zoom `position` percent."""
    return round_half_even(255 * position / 100), round_half_even(350 * position / 100)


def centred_span(size, room):
    """First and last pixel of `size` centred in `room`, cut to the room."""
    first = (room - size) // 2
    return max(first, 0), min(first + size, room) - 1


def dark(colour):
    return max(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF) < 0x60


def text_rows(shot, rect):
    """The (top, bottom) bands of rows in `rect` that hold dark (text) pixels."""
    bands, top = [], None
    for y in range(rect.y, rect.y + rect.height):
        inked = any(dark(shot.pixel(x, y)) for x in range(rect.x, rect.x + rect.width))
        if inked and top is None:
            top = y
        elif not inked and top is not None:
            bands.append((top, y - 1))
            top = None
    if top is not None:
        bands.append((top, rect.y + rect.height - 1))
    return bands


def has_text(shot):
    return any(dark(shot.pixel(x, y)) for y in range(shot.height) for x in range(shot.width))


def picture_box(shot, background):
    """First and last non-background pixel along the picture area's middle row and
    column: the visible extent of a picture with a light border, (left, right, top, bottom)."""
    row = PICTURE_AREA.height // 2
    column = PICTURE_AREA.width // 2
    xs = [x for x in range(PICTURE_AREA.width) if shot.pixel(x, row) != background]
    ys = [y for y in range(PICTURE_AREA.height) if shot.pixel(column, y) != background]
    if not xs or not ys:
        return None
    return min(xs), max(xs), min(ys), max(ys)


def expected_box(position):
    width, height = zoomed_size(position)
    return (*centred_span(width, PICTURE_AREA.width), *centred_span(height, PICTURE_AREA.height))


def thumb_centre(shot):
    """The track bar's thumb: the widest run of near-white pixels on a row of the bar."""
    best = None
    for y in range(TRACK_BAR.y, TRACK_BAR.y + TRACK_BAR.height):
        run = []
        for x in range(TRACK_BAR.x, TRACK_BAR.x + TRACK_BAR.width + 1):
            inside = x < TRACK_BAR.x + TRACK_BAR.width
            if inside and all(((shot.pixel(x, y) >> s) & 0xFF) >= 0xF5 for s in (0, 8, 16)):
                run.append(x)
                continue
            if 6 <= len(run) <= 24 and (best is None or len(run) > best[0]):
                best = (len(run), (run[0] + run[-1]) // 2, y)
            run = []
    if best is None:
        raise AssertionError("no track bar thumb on the screen")
    return best[1], best[2]


class WindowTestCase(program_tests.ProgramTestCase):
    """The program started with its main window shown and painted."""

    def setUp(self):
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        self.program = self.session.run(env=self.offline_environment())
        self.win = self.wait_window(program_tests.MAIN_CAPTION)
        self.rect = self.session.geometry(self.win)
        self.start_shot = self.wait_for("the start picture", lambda s: (
            s.pixel(START_PICTURE.x - 1, 200) == GREY and s.pixel(START_PICTURE.x, 200) == WHITE
            and s.pixel(400, 520) == LIGHT_GREEN))
        self.start_shot = self.settled()
        self.start_picture = self.start_shot.crop(START_PICTURE)

    def offline_environment(self):
        # The address list holds internet addresses. Should a click ever land on one,
        # its load must fail at once on this machine: every proxy points at a local
        # port that is bound but never listens.
        guard = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(guard.close)
        guard.bind(("127.0.0.1", 0))
        proxy = f"http://127.0.0.1:{guard.getsockname()[1]}"
        env = {name: proxy for name in ("http_proxy", "https_proxy", "all_proxy",
                                        "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY")}
        env.update(no_proxy="", NO_PROXY="")
        return env

    # -- the screen

    def shot(self):
        """The client area as it is on the screen now."""
        client = Rect(self.rect.x + CLIENT_OFFSET, self.rect.y + CLIENT_OFFSET, CLIENT_WIDTH, CLIENT_HEIGHT)
        return self.session.screenshot().crop(client)

    def save(self, shot, name):
        path = os.path.join(harness.shots_dir(), name)
        shot.save_png(path)
        return path

    def wait_for(self, what, predicate, timeout=WAIT_TIMEOUT):
        """The first screenshot for which `predicate` holds; fails, keeping the last
        one, when none does within the time-out."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.shot()
            if predicate(shot):
                return shot
            if time.monotonic() > deadline:
                path = self.save_failure(shot, what)
                self.fail(f"the screen never showed {what} within {timeout} s; last screenshot: {path}")
            time.sleep(0.05)

    def settled(self, timeout=WAIT_TIMEOUT):
        """A screenshot once two in a row agree: the program has done its painting."""
        deadline = time.monotonic() + timeout
        previous = self.shot()
        while True:
            time.sleep(0.1)
            shot = self.shot()
            if shot == previous:
                return shot
            if time.monotonic() > deadline:
                self.fail(f"the window kept changing for {timeout} s")
            previous = shot

    def save_failure(self, shot, what):
        name = re.sub(r"[^A-Za-z0-9]+", "-", f"{self.id().split('.')[-1]} {what}").strip("-")
        return self.save(shot, f"failed-{name}.png")

    def assert_same(self, what, before, after, shot):
        if before != after:
            path = self.save_failure(shot, what)
            self.fail(f"{what} changed in {before.differences(after)} pixels; screenshot: {path}")

    def assert_changed(self, what, before, after, shot):
        if before == after:
            path = self.save_failure(shot, what)
            self.fail(f"{what} did not change; screenshot: {path}")

    # -- mouse and keys, in client coordinates

    def click(self, x, y):
        self.session.click(self.win, x + CLIENT_OFFSET, y + CLIENT_OFFSET)

    def drag(self, start, end, steps=4):
        self.session.drag(self.win, (start[0] + CLIENT_OFFSET, start[1] + CLIENT_OFFSET),
                          (end[0] + CLIENT_OFFSET, end[1] + CLIENT_OFFSET), steps)

    def wheel(self, x, y, clicks):
        self.session.wheel(self.win, x + CLIENT_OFFSET, y + CLIENT_OFFSET, clicks)

    def keys(self, *keys):
        self.session.key(self.win, *keys)

    # -- the controls

    def mode_rows(self):
        """The middle y of each mode list row, read from the start screen."""
        rows = text_rows(self.start_shot, MODE_LIST)
        self.assertEqual(len(rows), len(MODES), f"mode list rows {rows}")
        return [(top + bottom) // 2 for top, bottom in rows]

    def choose_mode_by_click(self, mode):
        self.click(MODE_LIST.x + 10, self.mode_rows()[MODES.index(mode)])

    def focus_colour_list(self):
        # The top of the first row: clBlack, picked already; the click picks it again
        # (the area turns black), which changes no colour a test then looks for.
        self.click(COLOUR_LIST.x + 30, COLOUR_LIST.y + 3)

    def focus_track_bar(self):
        # A click on the thumb itself leaves the position where it is.
        self.click(*thumb_centre(self.shot()))

    def wait_zoomed(self, position, what=None):
        return self.wait_for(what or f"the picture at {position}%",
                             lambda s: picture_box(s, GREY) == expected_box(position))

    # -- what the picture area shows in each mode

    def check_center(self, shot):
        return shot.crop(PICTURE_AREA) == self.start_shot.crop(PICTURE_AREA)

    def check_stretch(self, shot):
        # The picture's white border on all four corners and edge middles: no grey left.
        edges = [(0, 0), (373, 0), (746, 0), (0, 194), (746, 194), (0, 389), (373, 389), (746, 389)]
        return all(shot.pixel(x, y) == WHITE for x, y in edges)

    def check_scale_min(self, shot):
        # 255 x 350 scaled to the full 390 height: 284 wide from x 231.
        return (all(shot.pixel(230, y) == GREY and shot.pixel(515, y) == GREY for y in (0, 194, 389))
                and all(shot.pixel(x, y) == WHITE for x in (231, 514) for y in (0, 389)))

    def check_mosaic(self, shot):
        # Whole tiles from the corner at 0 and 255, the third cut at the right, a second
        # row cut at the bottom.
        tile = self.start_picture
        return (shot.crop(Rect(0, 0, 255, 350)) == tile and shot.crop(Rect(255, 0, 255, 350)) == tile
                and shot.crop(Rect(510, 0, 237, 350)) == tile.crop(Rect(0, 0, 237, 350))
                and shot.crop(Rect(0, 350, 255, 40)) == tile.crop(Rect(0, 0, 255, 40)))

    def check_none(self, shot):
        return (shot.crop(Rect(0, 0, 255, 350)) == self.start_picture
                and shot.pixel(255, 0) == GREY and shot.pixel(0, 350) == GREY and shot.pixel(746, 389) == GREY)

    def mode_check(self, mode):
        return {"Center": self.check_center, "Stretch": self.check_stretch, "ScaleMin": self.check_scale_min,
                "Mosaic": self.check_mosaic, "None": self.check_none, "ScaleMax": self.check_scale_min}[mode]

    def close_and_expect_zero(self):
        self.close_main_window(self.win)
        self.assert_ends_with_zero(timeout=10.0)


class TextLineTests(WindowTestCase):
    """The info and zoom lines change on their own events only."""

    def test_start_screen(self):
        shot = self.start_shot
        left, top = START_PICTURE.x, START_PICTURE.y
        right, bottom = left + START_PICTURE.width - 1, top + START_PICTURE.height - 1
        points = [
            ("inside the top-left corner", left + 2, top + 2, WHITE),
            ("inside the top-right corner", right - 2, top + 2, WHITE),
            ("inside the bottom-left corner", left + 2, bottom - 2, WHITE),
            ("inside the bottom-right corner", right - 2, bottom - 2, WHITE),
            ("left of the picture", left - 1, top + 2, GREY),
            ("above the picture", left + 2, top - 1, GREY),
            ("right of the picture", right + 1, bottom - 2, GREY),
            ("below the picture", right - 2, bottom + 1, GREY),
            ("the picture area's last pixel", 746, 389, GREY),
            ("the info line's left end", 0, 528, LIGHT_GREEN),
            ("the info line's right end", 746, 522, LIGHT_GREEN),
        ]
        path = self.save(shot, "window-start.png")
        for what, x, y, colour in points:
            with self.subTest(what, x=x, y=y):
                self.assertEqual(f"{shot.pixel(x, y):06x}", f"{colour:06x}", f"screenshot: {path}")
        self.assertNotEqual(shot.pixel(10, 513), LIGHT_GREEN, "the info line reaches above 514")
        self.assertTrue(has_text(shot.crop(INFO_LINE)), "the info line shows no text")
        self.assertTrue(has_text(shot.crop(ZOOM_LINE)), "the zoom line shows no text")
        self.close_and_expect_zero()

    def test_info_and_zoom_lines_follow_their_events(self):
        info0, zoom0 = self.start_shot.crop(INFO_LINE), self.start_shot.crop(ZOOM_LINE)

        # A mode: neither line changes.
        self.choose_mode_by_click("Stretch")
        self.wait_for("the stretched picture", self.check_stretch)
        shot = self.settled()
        self.assert_same("the info line after a mode", info0, shot.crop(INFO_LINE), shot)
        self.assert_same("the zoom line after a mode", zoom0, shot.crop(ZOOM_LINE), shot)
        self.choose_mode_by_click("Center")
        self.wait_for("the start picture again", self.check_center)

        # A zoom: the zoom line changes, the info line does not.
        self.focus_track_bar()
        self.keys("Next")
        self.wait_zoomed(130)
        shot = self.settled()
        zoom1 = shot.crop(ZOOM_LINE)
        self.assert_changed("the zoom line after a zoom", zoom0, zoom1, shot)
        self.assert_same("the info line after a zoom", info0, shot.crop(INFO_LINE), shot)

        # A colour: the info line changes, the zoom line does not.
        self.focus_colour_list()
        self.keys("Down")  # clMaroon
        self.wait_for("maroon around the picture", lambda s: s.pixel(5, 5) == MAROON)
        shot = self.settled()
        info1 = shot.crop(INFO_LINE)
        self.assert_changed("the info line after a colour", info0, info1, shot)
        self.assertTrue(has_text(info1), "the info line lost its text")
        self.assert_same("the zoom line after a colour", zoom1, shot.crop(ZOOM_LINE), shot)

        # Another colour tells the same sizes again; a mode still changes nothing.
        self.keys("Down")  # clGreen
        self.wait_for("green around the picture", lambda s: s.pixel(5, 5) == GREEN)
        shot = self.settled()
        self.assert_same("the info line after a second colour", info1, shot.crop(INFO_LINE), shot)
        self.choose_mode_by_click("None")
        self.wait_for("the picture at the corner", lambda s: s.pixel(300, 200) == GREEN and s.pixel(0, 0) == WHITE)
        shot = self.settled()
        self.assert_same("the info line after a later mode", info1, shot.crop(INFO_LINE), shot)
        self.assert_same("the zoom line after a later mode", zoom1, shot.crop(ZOOM_LINE), shot)
        self.close_and_expect_zero()


class ViewModeTests(WindowTestCase):
    """The mode list lays the picture out in the area."""

    def test_modes_chosen_with_the_keyboard(self):
        # key, the mode it selects
        steps = [("Down", "Stretch"), ("Down", "ScaleMin"), ("Down", "Mosaic"), ("Down", "None"),
                 ("Down", "ScaleMax"), ("Home", "Center")]
        self.choose_mode_by_click("Center")
        shots = {}
        for key, mode in steps:
            with self.subTest(mode, key=key):
                self.keys(key)
                shots[mode] = self.wait_for(f"mode {mode}", self.mode_check(mode))
                self.save(shots[mode], f"window-{mode.lower()}.png")
        if "ScaleMin" in shots and "ScaleMax" in shots:
            # A picture smaller than the area either way: both scale it alike.
            self.assert_same("ScaleMax against ScaleMin", shots["ScaleMin"].crop(PICTURE_AREA),
                             shots["ScaleMax"].crop(PICTURE_AREA), shots["ScaleMax"])
        self.close_and_expect_zero()

    def test_modes_chosen_with_the_mouse(self):
        for mode in ["None", "Mosaic", "Center"]:
            with self.subTest(mode):
                self.choose_mode_by_click(mode)
                self.wait_for(f"mode {mode}", self.mode_check(mode))
        self.close_and_expect_zero()


class ZoomTests(WindowTestCase):
    """The track bar zooms the picture in mode Center."""

    def test_keys_move_the_bar(self):
        # keys, the position they lead to
        steps = [
            (("Next",), 130),
            (("Right",), 131),
            (("Down",), 132),
            (("Left",), 131),
            (("Up",), 130),
            (("Right",) * 20, 150),
            (("Prior",), 120),
            (("End",), 300),
            (("Next",), 300),  # stays at the maximum, as the next step shows
            (("Prior",), 270),
            (("Home",), 5),
            (("Left",), 5),  # stays at the minimum
            (("Next",), 35),
        ]
        self.focus_track_bar()
        zoom_lines = {100: self.start_shot.crop(ZOOM_LINE)}
        for keys, position in steps:
            with self.subTest(keys=" ".join(keys), position=position):
                self.keys(*keys)
                self.wait_zoomed(position)
                shot = self.settled()
                line = shot.crop(ZOOM_LINE)
                if position in zoom_lines:
                    self.assert_same(f"the zoom line back at {position}", zoom_lines[position], line, shot)
                else:
                    for other, seen in zoom_lines.items():
                        self.assertNotEqual(seen, line, f"the zoom line at {position} reads as at {other}")
                    zoom_lines[position] = line
                if position == 150:
                    self.save(shot, "window-zoomed.png")
                self.assert_same("the info line", self.start_shot.crop(INFO_LINE), shot.crop(INFO_LINE), shot)
        self.close_and_expect_zero()

    def test_thumb_dragged_with_the_mouse(self):
        y = thumb_centre(self.start_shot)[1]
        # Past either end of the bar the thumb stops at the end.
        self.drag(thumb_centre(self.start_shot), (TRACK_BAR.x + TRACK_BAR.width + 40, y))
        self.wait_zoomed(300, "the picture at the maximum")
        self.drag(thumb_centre(self.settled()), (0, y))
        self.wait_zoomed(5, "the picture at the minimum")

        # In the middle: a size that belongs to exactly one position; a key goes on from it.
        self.drag(thumb_centre(self.settled()), (TRACK_BAR.x + TRACK_BAR.width // 2, y))
        shot = self.wait_for("a middle zoom", lambda s: picture_box(s, GREY) not in (expected_box(5), None))
        shot = self.settled()
        box = picture_box(shot, GREY)
        found = [p for p in range(5, 301) if expected_box(p) == box]
        self.assertEqual(len(found), 1, f"the picture's extent {box} fits positions {found}")
        position = found[0]
        self.assertTrue(100 < position < 200, f"the middle of the bar gave {position}%")
        self.keys("Right")
        self.wait_zoomed(position + 1)
        self.close_and_expect_zero()

    def test_zoom_leaves_other_modes_alone(self):
        zoom_line = self.start_shot.crop(ZOOM_LINE)
        for mode in MODES[1:]:
            with self.subTest(mode):
                self.choose_mode_by_click(mode)
                self.wait_for(f"mode {mode}", self.mode_check(mode))
                before = self.settled()
                self.focus_track_bar()
                self.keys("Next")
                shot = self.wait_for("a new zoom line", lambda s: s.crop(ZOOM_LINE) != zoom_line)
                shot = self.settled()
                zoom_line = shot.crop(ZOOM_LINE)
                self.assert_same(f"the picture in {mode}", before.crop(PICTURE_AREA), shot.crop(PICTURE_AREA), shot)
        self.close_and_expect_zero()


class ColourTests(WindowTestCase):
    """The colour list paints the picture area's background."""

    def test_red_picked_with_the_keyboard(self):
        self.focus_colour_list()
        self.keys(*["Down"] * 9)  # clMaroon ... clSilver, clRed
        self.wait_for("red around the picture", lambda s: s.pixel(5, 5) == RED)
        shot = self.settled()
        self.save(shot, "window-red.png")
        points = [("top-left", 0, 0), ("left", 100, 200), ("right", 700, 200), ("bottom-right", 746, 389),
                  ("above the picture", 373, 19), ("below the picture", 373, 370)]
        for what, x, y in points:
            with self.subTest(what, x=x, y=y):
                self.assertEqual(f"{shot.pixel(x, y):06x}", f"{RED:06x}")
        self.assert_same("the picture", self.start_picture, shot.crop(START_PICTURE), shot)
        self.assert_changed("the info line", self.start_shot.crop(INFO_LINE), shot.crop(INFO_LINE), shot)
        self.close_and_expect_zero()


class AddressListTests(WindowTestCase):
    """The address list's empty last row."""

    def test_empty_row_changes_nothing(self):
        def at_end(shot):
            # Scrolled to the end, the last text row (the eighth) has room for one more below.
            rows = text_rows(shot, ADDRESS_LIST)
            return len(rows) >= 2 and rows[-1][1] < ADDRESS_LIST.y + ADDRESS_LIST.height - 12

        self.wheel(ADDRESS_LIST.x + 100, ADDRESS_LIST.y + 40, 5)
        self.wait_for("the address list scrolled to its end", at_end)
        scrolled = self.settled()
        # The empty ninth row lies one row below the last text, blank and inside the
        # list; a click anywhere else could start a load.
        rows = text_rows(scrolled, ADDRESS_LIST)
        pitch = rows[-1][0] - rows[-2][0]
        y = (rows[-1][0] + rows[-1][1]) // 2 + pitch
        self.assertLess(y + pitch // 2, ADDRESS_LIST.y + ADDRESS_LIST.height, f"rows {rows}")
        blank = Rect(ADDRESS_LIST.x, rows[-1][1] + 1, ADDRESS_LIST.width, pitch)
        self.assertFalse(has_text(scrolled.crop(blank)), f"text below the last row {rows[-1]}")

        x = ADDRESS_LIST.x + 100
        self.click(x, y)
        self.wait_for("the empty row selected", lambda s: s.pixel(x, y) != WHITE)
        shot = self.settled()
        self.save(shot, "window-empty-row.png")
        self.assert_same("the picture area", scrolled.crop(PICTURE_AREA), shot.crop(PICTURE_AREA), shot)
        self.assert_same("the info line", scrolled.crop(INFO_LINE), shot.crop(INFO_LINE), shot)
        self.assert_same("the zoom line", scrolled.crop(ZOOM_LINE), shot.crop(ZOOM_LINE), shot)
        self.close_and_expect_zero()


class SplitterTests(WindowTestCase):
    """The bar under the picture area: dragged, and its button."""

    def area_height(self, shot):
        """The grey picture area's height along column 20."""
        height = 0
        while height < PICTURE_AREA.height and shot.pixel(20, height) == GREY:
            height += 1
        return height

    def drag_bar(self, press_y=394, release_y=300):
        self.drag((100, press_y), (100, release_y))
        # The point pressed on stays under the pointer: the bar moves as far as the pointer.
        height = PICTURE_AREA.height - (press_y - release_y)
        shot = self.wait_for(f"a {height}-px picture area", lambda s: self.area_height(s) == height)
        return height, shot

    def test_drag_and_button(self):
        height, shot = self.drag_bar()
        shot = self.settled()
        self.save(shot, "window-dragged.png")
        self.assertEqual(shot.pixel(20, 290), GREY)
        self.assertNotEqual(shot.pixel(20, 310), GREY)

        self.click(SPLITTER_BUTTON_X, height + SPLITTER_HEIGHT // 2)
        shot = self.wait_for("a collapsed picture area", lambda s: self.area_height(s) == 0)
        self.save(shot, "window-collapsed.png")
        self.assertFalse(any(shot.pixel(x, y) == GREY for x in (20, 373, 700) for y in range(0, 390, 10)),
                         "grey left after the collapse")
        self.click(SPLITTER_BUTTON_X, SPLITTER_HEIGHT // 2)
        self.wait_for(f"the {height}-px area back", lambda s: self.area_height(s) == height)
        self.close_and_expect_zero()

    def test_button_from_start(self):
        self.click(SPLITTER_BUTTON_X, PICTURE_AREA.height + SPLITTER_HEIGHT // 2)
        self.wait_for("a collapsed picture area", lambda s: self.area_height(s) == 0)
        self.click(SPLITTER_BUTTON_X, SPLITTER_HEIGHT // 2)
        self.wait_for("the start screen back", lambda s: s.crop(PICTURE_AREA) == self.start_shot.crop(PICTURE_AREA))
        self.close_and_expect_zero()

    def test_picture_is_fitted_when_the_area_shrinks(self):
        # A re-layout of mode Center reduces a picture larger than the area to fit it,
        # its proportions kept: 255 x 350 in 747 x h is (h * 255 / 350) x h, centred.
        height, _ = self.drag_bar()
        shot = self.settled()
        width = int(height * START_PICTURE.width / START_PICTURE.height)
        left = (PICTURE_AREA.width - width) // 2
        xs = [x for x in range(PICTURE_AREA.width) if shot.pixel(x, height // 2) != GREY]
        extent = (xs[0], xs[-1]) if xs else None
        if extent != (left, left + width - 1):
            self.fail(f"the picture spans x {extent} in the {height}-px area, not {width} px from "
                      f"{left}; screenshot: {self.save_failure(shot, 'extent')}")
        ys = [y for y in range(height) if shot.pixel(left + width // 2, y) != GREY]
        self.assertEqual((ys[0], ys[-1]) if ys else None, (0, height - 1),
                         "the fitted picture takes the area's whole height")
        self.close_and_expect_zero()


if __name__ == "__main__":
    unittest.main()
