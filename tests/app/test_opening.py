"""Whole-program tests of the ways a person hands the viewer their own pictures: the
command line (files, folders, addresses), Ctrl+V with names on the clipboard, and
the options the program reads itself. The real binary on its own Xvfb, judged by
screenshots; the info line is read back with OCR (tesseract), as a person reads it.

Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl python3 -m unittest -v tests.app.test_opening
"""

import functools
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

try:
    from . import harness
    from . import test_program as program_tests
    from . import test_window as window_tests
    from . import xdnd
except ImportError:  # run as a script from tests/app
    import harness
    import test_program as program_tests
    import test_window as window_tests
    import xdnd

Rect = harness.Rect
GREY = window_tests.GREY
WHITE = window_tests.WHITE
ADDRESS_LIST = window_tests.ADDRESS_LIST
PICTURE_AREA = window_tests.PICTURE_AREA

# Solid pictures, each with a size and a colour of its own: (width, height, colour).
A = (400, 300, 0xFFA500)
FOLDER = {"1.png": (60, 40, 0x0000FF), "2.png": (70, 50, 0x00A000), "10.png": (80, 60, 0xA000A0)}
SERVED = (120, 80, 0xC00000)
ON_CLIPBOARD = (200, 100, 0x008080)
# File names of bytes a name may hold (any but NUL and '/'), each a picture of its own.
ODD = [(b"new\nline.png", (90, 70, 0x3030C0)), (b"cr\rname.png", (110, 64, 0xC03030)),
       (b" blank.png ", (130, 58, 0x30A030)), (b"\xff\xfe.png", (150, 52, 0xA0A030))]
# The same kinds in a folder, where a picture ends in its extension; in natural order.
ODD_IN_FOLDER = [(b" lead.png", (66, 90, 0x6060E0)), (b"cr\rname.png", (76, 96, 0xE06060)),
                 (b"new\nline.png", (86, 102, 0x60E060)), (b"x\xff\xfe.png", (96, 108, 0xE0E060))]


def write_picture(path, size):
    width, height, colour = size
    pixel = bytes(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF))
    harness.Screenshot(width, height, pixel * (width * height)).save_png(path)


def write_pictures(folder, pictures):
    """Writes (name, size) pictures into folder; their paths, as bytes."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, size in pictures:
        paths.append(os.path.join(os.fsencode(folder), name))
        write_picture(paths[-1], size)
    return paths


def file_uri(path):
    """A file: address of a path of any bytes, as a file manager writes it."""
    return "file://" + urllib.parse.quote(os.fsencode(path))


def picture_box(size):
    """Where a picture of that size stands in the picture area in mode Center."""
    width, height, _ = size
    return (*window_tests.centred_span(width, PICTURE_AREA.width),
            *window_tests.centred_span(height, PICTURE_AREA.height))


def is_highlight(colour):
    return (colour & 0xFF) - (colour >> 16) > 0x40


def info_text(size, count=1):
    width, height, _ = size
    return f"INFO:Width-{width}Height-{height}Count-{count}"


class LocalServer:
    """Serves a folder over http on 127.0.0.1 for as long as the test runs."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{name}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if "slow" in self.path:
            time.sleep(2.0)  # long enough to drop something while the program waits
        super().do_GET()


class OpeningTestCase(window_tests.WindowTestCase):
    """The program started with arguments of the test's choosing, on pictures the
    test makes in a folder of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="imagevcl-pictures-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def launch(self, *args, cwd=None):
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        env = self.offline_environment()
        env.update(no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")  # the test's own server
        self.program = self.session.run(args, env=env, cwd=cwd)
        self.win = self.wait_window(program_tests.MAIN_CAPTION)
        self.rect = self.session.geometry(self.win)

    def wait_picture(self, size, what):
        return self.wait_for(what, lambda s: window_tests.picture_box(s, GREY) == picture_box(size)
                             and s.pixel(PICTURE_AREA.width // 2, PICTURE_AREA.height // 2) == size[2])

    def read_info_line(self, shot):
        """The info line's text as OCR reads it, without blanks."""
        crop = os.path.join(self.session.tmp, "info.png")
        shot.crop(window_tests.INFO_LINE).save_png(crop)
        big = os.path.join(self.session.tmp, "info-big.png")
        # The window's face is a bitmap one: its pixels made six times larger whole, then
        # blurred by half of one, read as the strokes OCR knows. Read smoothed by Lanczos
        # as for an outline face, it showed dashes and digits that are not there (one
        # line in ten, on forty sizes); this way none.
        subprocess.run(["convert", crop, "-colorspace", "gray", "-scale", "600%", "-blur", "0x3",
                        "-bordercolor", "white", "-border", "20", big], check=True, timeout=30)
        text = subprocess.run(["tesseract", big, "-", "--psm", "7", "-c",
                               "tessedit_char_whitelist=INFOWidthHeightCount-:0123456789"],
                              check=True, capture_output=True, text=True, timeout=30).stdout
        return re.sub(r"\s+", "", text)

    def assert_info(self, shot, size, count=1):
        read = self.read_info_line(shot)
        self.assertEqual(read, info_text(size, count), f"screenshot: {self.save_failure(shot, 'info line')}")

    def assert_info_untouched(self, shot):
        """The info line still reads "INFO:" alone: its text ends where that word does."""
        line = shot.crop(window_tests.INFO_LINE)
        inked = [x for x in range(line.width) for y in range(line.height) if window_tests.dark(line.pixel(x, y))]
        self.assertTrue(inked, "the info line shows no text")
        self.assertLess(max(inked), 40, f"the info line says more than INFO:; {self.save_failure(shot, 'info')}")

    def assert_rows_in_steps(self, bands):
        """Highlighted bands one row apart each: the first (cut by the list's top) ends
        a row's height above the second."""
        self.assertNotIn(None, bands, f"a step without a current row: {bands}")
        pitch = bands[1][1] - bands[0][1]
        self.assertEqual(bands[1][1] - bands[1][0] + 1, pitch, f"rows {bands}")
        for k, band in enumerate(bands[1:], start=1):
            self.assertEqual(band, (bands[1][0] + (k - 1) * pitch, bands[1][1] + (k - 1) * pitch), f"rows {bands}")

    def assert_each_a_row(self, sizes, what):
        """The pictures of `sizes` are the rows on top of the list, one row each, the
        first current and shown: Down steps through the others (a name cut in two
        would be a row that loads nothing, a lost one a picture missing). Then a click
        on the second row shows it."""
        self.wait_picture(sizes[0], f"{what}: the first picture")
        bands = [self.selected_rows(self.settled())]
        self.assertLessEqual(bands[0][0], ADDRESS_LIST.y + 2, f"{what}: the first row is not on top: {bands}")
        for k, size in enumerate(sizes[1:], start=1):
            self.keys("Down")
            self.wait_picture(size, f"{what}: picture {k}")
            if k == 1:
                bands.append(self.selected_rows(self.settled()))
                self.assert_rows_in_steps(bands)
        self.keys("Home")
        self.wait_picture(sizes[0], f"{what}: the first picture again")
        self.settled()
        self.click(ADDRESS_LIST.x + 40, (bands[1][0] + bands[1][1]) // 2)
        self.wait_picture(sizes[1], f"{what}: the second row clicked")

    def told(self):
        """The program's lines about names it refused."""
        return [line for line in self.program.stderr().splitlines() if line.startswith("imagevcl: '")]

    def selected_rows(self, shot):
        """The (top, bottom) band of the address list's highlighted row: blue, where
        text is black or grey on white and white on the highlight."""
        x = ADDRESS_LIST.x + ADDRESS_LIST.width - 8
        ys = [y for y in range(ADDRESS_LIST.y, ADDRESS_LIST.y + ADDRESS_LIST.height)
              if is_highlight(shot.pixel(x, y))]
        return (min(ys), max(ys)) if ys else None


class CommandLineTests(OpeningTestCase):
    """`imagevcl a.png nope.png pictures/ http://...`: the rows and the first picture."""

    def test_files_folders_and_addresses(self):
        write_picture(os.path.join(self.folder, "a.png"), A)
        pictures = os.path.join(self.folder, "pictures")
        os.makedirs(os.path.join(pictures, "sub"))
        for name, size in FOLDER.items():
            write_picture(os.path.join(pictures, name), size)
        # Not rows: a hidden picture, a file of no picture format, a sub-folder's picture.
        write_picture(os.path.join(pictures, ".hidden.png"), (30, 30, 0xFFFF00))
        with open(os.path.join(pictures, "notes.txt"), "w") as f:
            f.write("not a picture\n")
        write_picture(os.path.join(pictures, "sub", "3.png"), (30, 30, 0xFFFF00))
        served = tempfile.mkdtemp(prefix="imagevcl-served-")
        self.addCleanup(shutil.rmtree, served, ignore_errors=True)
        write_picture(os.path.join(served, "c.png"), SERVED)
        server = LocalServer(served)
        self.addCleanup(server.close)

        # Relative names, from the folder the program starts in.
        self.launch("a.png", "nope.png", "pictures/", server.url("c.png"), cwd=self.folder)

        shot = self.wait_picture(A, "a.png, the first picture named")
        shot = self.settled()
        self.save(shot, "opening-command-line.png")
        self.assert_info(shot, A)
        first = self.selected_rows(shot)
        self.assertIsNotNone(first, "no row of the address list is current")
        self.assertLessEqual(first[0], ADDRESS_LIST.y + 2, f"the current row is not the first: {first}")
        self.assertIn("nope.png", self.program.stderr())

        # The list's keys step through the rows: the folder in natural order, then
        # the address. nope.png has no row: the first Down shows 1.png.
        steps = [("pictures/1.png", FOLDER["1.png"]), ("pictures/2.png", FOLDER["2.png"]),
                 ("pictures/10.png", FOLDER["10.png"]), ("c.png over http", SERVED)]
        bands = [first]
        for what, size in steps:
            self.keys("Down")
            self.wait_picture(size, what)
            shot = self.settled()
            bands.append(self.selected_rows(shot))
        self.assert_rows_in_steps(bands)
        self.assert_info(shot, SERVED)
        self.save(shot, "opening-served.png")

        # Above the list's own rows: the next is the first internet address, which
        # cannot load here, so the picture stays.
        self.keys("Down")
        shot = self.wait_for("the first built-in row current", lambda s: self.selected_rows(s) != bands[-1])
        self.assert_rows_in_steps(bands + [self.selected_rows(shot)])
        self.wait_picture(SERVED, "the picture kept")
        self.close_and_expect_zero()

    def test_names_of_any_bytes_are_one_row_each(self):
        # Names with line breaks, blanks at their ends, bytes that are no UTF-8; names
        # that begin like an address but are files here; a folder holding such names.
        pictures = ODD + [(b"http:x.png", (170, 46, 0x30A0A0)), (b"file:ok.png", (190, 40, 0xA030A0))]
        write_pictures(self.folder, pictures)
        write_pictures(os.path.join(self.folder, "odd"), ODD_IN_FOLDER[1:3])
        self.launch(*[name for name, _ in pictures], "odd", cwd=self.folder)
        self.assert_each_a_row([size for _, size in pictures + ODD_IN_FOLDER[1:3]], "the command line")
        self.assertEqual(self.told(), [])
        self.close_and_expect_zero()

    def test_a_name_that_is_nothing_adds_no_row_and_is_told_why(self):
        pipe = os.path.join(self.folder, "pipe.png")
        os.mkfifo(pipe)
        # A file: address with %00 names nothing, not the picture its path would be
        # cut to at the NUL byte; nor does a bad escape name the file of its letters.
        write_picture(os.path.join(self.folder, "a"), A)
        write_picture(os.path.join(self.folder, "a%zz.png"), A)
        f = self.folder
        refused = [
            (os.path.join(f, "nope.png"), "no such file or folder"),
            ("ftp://127.0.0.1/x.png", "no such file or folder"),
            (pipe, "not a file or folder"),
            ("/dev/zero", "not a file or folder"),
            (f"file://{f}/a%00.png", "%00 in the address"),
            (f"file://{f}/a%zz.png", "a bad escape in the address ('%' without two hex digits)"),
            (f"file://{f}/sub%2Fa.png", "%2F in a file: path"),
            (f"file://{f}/a b.png", "a blank or a control character in the address"),
            ("file://otherhost/a.png", "a file: address of another host"),
            ("file:ok.png", "a file: address without a path from the root"),
            ("http:x.png", "a web address without a host"),
            ("https://", "a web address without a host"),
            ("http://127.0.0.1/new\nline.png", "a blank or a control character in the address"),
            ("", "an empty name"),
        ]
        self.launch(*[name for name, _ in refused], cwd=f)
        # The start window as ever: the start picture, the list's own rows, none current.
        shot = self.wait_for("the start picture", lambda s: s.pixel(window_tests.START_PICTURE.x, 200) == WHITE)
        shot = self.settled()
        self.assertIsNone(self.selected_rows(shot), "a row is current")
        self.assert_info_untouched(shot)
        # One line each, in their order; a line break in a name is shown as an escape.
        expected = [f"imagevcl: '{name}': {why}".replace("\n", "\\n") for name, why in refused]
        self.assertEqual(self.told(), expected)
        self.close_and_expect_zero()


class OptionTests(program_tests.ProgramTestCase):
    """The options the program reads itself, and those of the toolkit it leaves alone."""

    def run_without_display(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        return subprocess.run([harness.program_path(), *args], env=env, capture_output=True, text=True,
                              timeout=30, stdin=subprocess.DEVNULL)

    def test_help_and_unknown_options_need_no_window(self):
        for args in (["--help"], ["-h"], ["a.png", "--help"]):
            with self.subTest(args=args):
                done = self.run_without_display(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("Usage: imagevcl [PICTURE...]", done.stdout)
                self.assertIn("png jpg jpeg", done.stdout)
                self.assertEqual(done.stderr, "")
        # The toolkit's options are unknown to the program too.
        for args in (["-x"], ["--bogus"], ["a.png", "-reverse"], ["-qwindowgeometry", "300x200+10+10"]):
            with self.subTest(args=args):
                done = self.run_without_display(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(f"unknown option '{[a for a in args if a.startswith('-')][0]}'", done.stderr)
                self.assertEqual(done.stdout, "")

    def test_the_toolkit_hears_none_of_the_arguments(self):
        # After "--" the toolkit's own options reach the program as names (of no
        # file); the window stays exactly the one a start with no argument shows.
        reference = None
        cases = [[], ["--", "-qwindowgeometry", "300x200+10+10"], ["--", "-reverse"],
                 ["--", "-qwindowtitle", "Foo"], ["--", "-style", "windows"]]
        for args in cases:
            with self.subTest(args=args):
                self.start(*args)
                win = self.wait_window(program_tests.MAIN_CAPTION)
                self.assertEqual(self.session.geometry(win), program_tests.MAIN_RECT)
                self.wait_painted(win, 20, 200, GREY)
                shot = self.settled_window(win)
                if reference is None:
                    reference = shot
                else:
                    self.assertEqual(shot.differences(reference), 0, "the window differs from the plain start")
                    for name in args[1:]:
                        self.assertIn(f"'{name}': no such file or folder", self.program.stderr())
                self.close_main_window(win)
                self.assert_ends_with_zero()

    def settled_window(self, win):
        rect = self.session.geometry(win)
        previous = self.session.screenshot().crop(rect)
        deadline = time.monotonic() + 10.0
        while True:
            time.sleep(0.1)
            shot = self.session.screenshot().crop(rect)
            if shot == previous or time.monotonic() > deadline:
                return shot
            previous = shot


class PasteTests(OpeningTestCase):
    """Ctrl+V with names on the clipboard, put there by xclip as by a file manager."""

    def clipboard(self, text, target=None):
        args = ["xclip", "-quiet", "-selection", "clipboard", "-i"] + (["-t", target] if target else [])
        owner = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=self.session.environment())
        self.addCleanup(harness._stop, owner)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        time.sleep(0.3)  # xclip owns the selection once it has read its input

    def test_paste_a_path_a_folder_and_words(self):
        write_picture(os.path.join(self.folder, "clip.png"), ON_CLIPBOARD)
        pictures = os.path.join(self.folder, "my pictures")
        os.makedirs(pictures)
        for name, size in FOLDER.items():
            write_picture(os.path.join(pictures, name), size)
        self.launch()
        start = self.wait_for("the start picture", lambda s: s.pixel(window_tests.START_PICTURE.x, 200) == WHITE)

        # Words are no names: nothing happens.
        self.clipboard("just some words")
        self.keys("ctrl+v")
        time.sleep(0.5)
        shot = self.settled()
        self.assertIsNone(self.selected_rows(shot))
        self.assert_same("the picture area", start.crop(PICTURE_AREA), shot.crop(PICTURE_AREA), shot)

        # A path as plain text: its row on top, current, and the picture shown.
        self.clipboard(os.path.join(self.folder, "clip.png"))
        self.keys("ctrl+v")
        shot = self.wait_picture(ON_CLIPBOARD, "the pasted picture")
        shot = self.settled()
        self.save(shot, "opening-paste.png")
        self.assert_info(shot, ON_CLIPBOARD)
        first = self.selected_rows(shot)
        self.assertLessEqual(first[0], ADDRESS_LIST.y + 2, f"the pasted row is not the first: {first}")

        # A folder as a file manager copies it (a URI list, blank in its name): its
        # pictures come after the pasted file, the first of them current and shown.
        self.clipboard("file://" + pictures.replace(" ", "%20") + "\r\n", target="text/uri-list")
        self.keys("ctrl+v")
        self.wait_picture(FOLDER["1.png"], "the folder's first picture")
        shot = self.settled()
        bands = [first, self.selected_rows(shot)]
        for name in ("2.png", "10.png"):
            self.keys("Down")
            self.wait_picture(FOLDER[name], f"the folder's {name}")
            bands.append(self.selected_rows(self.settled()))
        self.assert_rows_in_steps(bands)
        self.keys("Home")
        self.wait_picture(ON_CLIPBOARD, "the pasted picture again")
        self.close_and_expect_zero()

    def test_paste_files_whose_names_hold_any_bytes(self):
        # A file manager copies files as a uri-list, every odd byte escaped.
        paths = write_pictures(self.folder, ODD)
        self.launch()
        self.wait_for("the start picture", lambda s: s.pixel(window_tests.START_PICTURE.x, 200) == WHITE)
        self.clipboard("".join(file_uri(p) + "\r\n" for p in paths), target="text/uri-list")
        self.keys("ctrl+v")
        self.assert_each_a_row([size for _, size in ODD], "the paste")
        self.assertEqual(self.told(), [])
        self.close_and_expect_zero()


class DropTests(OpeningTestCase):
    """Files and folders dragged from a file manager onto the window (XDND)."""

    def test_drop_a_folder_and_a_file_anywhere_and_refuse_words(self):
        write_picture(os.path.join(self.folder, "dropped.png"), ON_CLIPBOARD)
        pictures = os.path.join(self.folder, "pictures")
        os.makedirs(pictures)
        for name, size in FOLDER.items():
            write_picture(os.path.join(pictures, name), size)
        self.launch()
        start = self.wait_for("the start picture", lambda s: s.pixel(window_tests.START_PICTURE.x, 200) == WHITE)
        self.assertTrue(xdnd.xdnd_aware(self.session.x, self.win), "the window takes no drops")
        source = xdnd.DragSource(self.session.x)
        self.addCleanup(source.close)

        def over(x, y):  # client point to root point
            return self.rect.x + window_tests.CLIENT_OFFSET + x, self.rect.y + window_tests.CLIENT_OFFSET + y

        # Words are refused where they are dragged: nothing changes.
        accepted, _ = source.drop(self.win, *over(300, 200), "text/plain;charset=utf-8", b"just words")
        self.assertFalse(accepted, "the window took a drag of plain words")
        shot = self.settled()
        self.assert_same("the picture area", start.crop(PICTURE_AREA), shot.crop(PICTURE_AREA), shot)

        # A folder and a file dropped on the mode list, far from the address list.
        uris = f"file://{pictures}\r\nfile://{self.folder}/dropped.png\r\n".encode()
        accepted, finished = source.drop(self.win, *over(200, 440), "text/uri-list", uris)
        self.assertTrue(accepted and finished, f"drop: accepted {accepted}, finished {finished}")
        shot = self.wait_picture(FOLDER["1.png"], "the folder's first picture")
        shot = self.settled()
        self.save(shot, "opening-drop.png")
        self.assert_info(shot, FOLDER["1.png"])
        bands = [self.selected_rows(shot)]
        self.assertLessEqual(bands[0][0], ADDRESS_LIST.y + 2, f"the first dropped row is not on top: {bands}")
        for what, size in [("2.png", FOLDER["2.png"]), ("10.png", FOLDER["10.png"]), ("dropped.png", ON_CLIPBOARD)]:
            self.keys("Down")
            self.wait_picture(size, what)
            bands.append(self.selected_rows(self.settled()))
        self.assert_rows_in_steps(bands)
        self.close_and_expect_zero()

    def test_drop_a_folder_and_files_whose_names_hold_any_bytes(self):
        odd = os.path.join(self.folder, "odd")
        write_pictures(odd, ODD_IN_FOLDER)
        paths = write_pictures(self.folder, ODD[:2])
        self.launch()
        self.wait_for("the start picture", lambda s: s.pixel(window_tests.START_PICTURE.x, 200) == WHITE)
        source = xdnd.DragSource(self.session.x)
        self.addCleanup(source.close)
        # The folder, the files, and one that names nothing: told, and left out.
        uris = "".join(file_uri(p) + "\r\n" for p in [odd, *paths]) + "file://otherhost/a.png\r\n"
        point = (self.rect.x + 300, self.rect.y + 200)
        accepted, finished = source.drop(self.win, *point, "text/uri-list", uris.encode())
        self.assertTrue(accepted and finished, f"drop: accepted {accepted}, finished {finished}")
        self.assert_each_a_row([size for _, size in ODD_IN_FOLDER + ODD[:2]], "the drop")
        self.assertEqual(self.told(), ["imagevcl: 'file://otherhost/a.png': a file: address of another host"])
        self.close_and_expect_zero()

    def test_a_drop_during_a_download_waits_for_it(self):
        served = tempfile.mkdtemp(prefix="imagevcl-served-")
        self.addCleanup(shutil.rmtree, served, ignore_errors=True)
        write_picture(os.path.join(served, "slow.png"), SERVED)
        write_picture(os.path.join(self.folder, "dropped.png"), ON_CLIPBOARD)
        server = LocalServer(served)
        self.addCleanup(server.close)
        self.launch(server.url("slow.png"))
        source = xdnd.DragSource(self.session.x)
        self.addCleanup(source.close)
        time.sleep(0.5)  # the download has begun
        point = (self.rect.x + 300, self.rect.y + 200)
        accepted, _ = source.drop(self.win, *point, "text/uri-list", f"file://{self.folder}/dropped.png\r\n".encode())
        self.assertTrue(accepted)
        # The address loads first; the dropped picture comes after it, not lost.
        self.wait_picture(ON_CLIPBOARD, "the dropped picture after the download")
        shot = self.settled()
        bands = [self.selected_rows(shot)]
        self.keys("Up")
        self.wait_picture(SERVED, "the downloaded picture, one row up")
        bands.insert(0, self.selected_rows(self.settled()))
        self.assert_rows_in_steps(bands)
        self.close_and_expect_zero()


if __name__ == "__main__":
    unittest.main()
