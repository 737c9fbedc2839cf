"""Whole-program tests of the formats people's own pictures come in: a phone photo's
JPEG turned as its EXIF orientation says, AVIF, HEIC, JPEG XL and WebP, each opened from
the command line and judged by the screen and the info line, as a person would.

The pictures are made by the test with Debian's encoders (ImageMagick, exiftool,
avifenc, heif-enc, cjxl, cwebp). Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl python3 -m unittest -v tests.app.test_formats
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
ORANGE = 0xFF8000
RED = 0xFF0000
TEAL = 0x008080

# (file name, the size as shown, the encoder's command line after its input and output)
FORMATS = [
    ("picture.avif", (90, 50), lambda src, out: ["avifenc", "-l", "-s", "10", src, out]),
    ("picture.heic", (70, 40), lambda src, out: ["heif-enc", "-L", "-o", out, src]),
    ("picture.jxl", (50, 30), lambda src, out: ["cjxl", "-d", "0", src, out]),
    ("picture.webp", (80, 44), lambda src, out: ["cwebp", "-quiet", "-q", "90", src, "-o", out]),
]


def mapped_libraries(pid):
    """The names of the shared objects the process has mapped."""
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


def children(pid):
    """The processes `pid` started that still run (its decoder program)."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                if entry.isdigit() and int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(entry))
        except OSError:
            pass
    return found


def decoding_libraries(pid):
    """The shared objects of the program and of its decoder program, where every format
    but PNG is decoded."""
    libraries = mapped_libraries(pid)
    for child in children(pid):
        try:
            libraries |= mapped_libraries(child)
        except OSError:
            pass
    return libraries


def loaded(libraries, prefix):
    return any(name.startswith(prefix) for name in libraries)


def near(colour, expected, slack=24):
    return all(abs(((colour >> s) & 0xFF) - ((expected >> s) & 0xFF)) <= slack for s in (0, 8, 16))


class FormatTests(opening.OpeningTestCase):
    def make(self, *command):
        subprocess.run(command, check=True, capture_output=True, timeout=60)

    def wait_box(self, size, colour, what):
        """The picture of `size` centred in the picture area, its middle of `colour`."""
        box = opening.picture_box((*size, colour))
        return self.wait_for(what, lambda s: window_tests.picture_box(s, GREY) == box and near(
            s.pixel(PICTURE_AREA.width // 2, PICTURE_AREA.height // 2), colour))

    def test_a_photo_stands_as_it_was_taken_and_new_formats_open(self):
        # A 120 x 60 photo stored sideways: orientation 6 says "turn it a quarter
        # clockwise". Its stored top-left corner is red; shown, that corner is at the
        # top right of a 60 x 120 picture.
        stored = os.path.join(self.folder, "stored.png")
        self.make("convert", "-size", "120x60", f"xc:#{ORANGE:06X}", "-fill", f"#{RED:06X}",
                  "-draw", "rectangle 0,0 19,19", stored)
        photo = os.path.join(self.folder, "photo.jpg")
        self.make("convert", stored, "-quality", "95", photo)
        self.make("exiftool", "-q", "-overwrite_original", "-Orientation#=6", photo)
        names = [photo]
        for name, size, encoder in FORMATS:
            source = os.path.join(self.folder, name + ".png")
            # Truecolour: heif-enc misreads the palette PNG a single colour would make.
            self.make("convert", "-size", f"{size[0]}x{size[1]}", f"xc:#{TEAL:06X}", f"PNG24:{source}")
            out = os.path.join(self.folder, name)
            self.make(*encoder(source, out))
            names.append(out)

        self.launch(*names)
        shown = self.wait_box((60, 120), ORANGE, "the photo upright, 60 x 120")
        # The large libraries of downloads and of the newer formats are loaded by the
        # first picture that needs them, not by the start.
        at_start = decoding_libraries(self.program.pid)
        for library in ("libcurl", "libssl", "libavif", "libheif", "libjxl", "libimagevcl-webp"):
            self.assertFalse(loaded(at_start, library), f"{library} loaded before any picture needed it")
        left, right, top, bottom = window_tests.picture_box(shown, GREY)
        self.assertTrue(near(shown.pixel(right - 5, top + 5), RED), "the red corner is not at the top right")
        self.assertTrue(near(shown.pixel(left + 5, top + 5), ORANGE), "the top left is not the photo's")
        shot = self.settled()
        self.save(shot, "formats-turned-photo.png")
        self.assert_info(shot, (60, 120, ORANGE))

        for (name, size, _), library in zip(FORMATS, ("libavif", "libheif", "libjxl", "libwebp")):
            self.keys("Down")
            self.wait_box(size, TEAL, name)
            shot = self.settled()
            self.assert_info(shot, (*size, TEAL))
            self.assertTrue(loaded(decoding_libraries(self.program.pid), library),
                            f"{name} shown without {library}")
        # WebP is decoded in the program's own process, as PNG is.
        self.assertTrue(loaded(mapped_libraries(self.program.pid), "libimagevcl-webp"),
                        "the WebP picture was not decoded by the program itself")
        self.close_and_expect_zero()


if __name__ == "__main__":
    unittest.main()
