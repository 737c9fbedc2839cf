"""The desktop entry and the AppStream metainfo, as `cmake --install` puts them in
place, pass the desktop's own validators, and the entry opens the files and
addresses a file manager hands it, of exactly the MIME types the table of formats
lists."""

import configparser
import os
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.environ.get("IMAGEVCL_BUILD_DIR")
# Prints the table's MIME types, as the build writes them into the entry.
MIME_TYPES_TOOL = os.environ.get("IMAGEVCL_MIME_TYPES")


class InstalledDesktopFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD_DIR:
            raise unittest.SkipTest("IMAGEVCL_BUILD_DIR not set")
        cls.prefix = tempfile.mkdtemp(prefix="imagevcl-install-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        cls.desktop = os.path.join(cls.prefix, "share", "applications", "imagevcl.desktop")
        cls.metainfo = os.path.join(cls.prefix, "share", "metainfo", "io.github.zelvik.imagevcl.metainfo.xml")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.prefix], check=False)

    def validate(self, *command):
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout + done.stderr

    def test_desktop_entry_is_valid_and_opens_what_it_is_given(self):
        # The validator exits 0 on warnings: they count too.
        self.assertEqual(self.validate("desktop-file-validate", self.desktop).strip(), "")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.desktop)
        section = entry["Desktop Entry"]
        self.assertEqual(section["Exec"], "imagevcl %U")
        types = section["MimeType"].split(";")
        self.assertEqual(types[-1], "", "the list ends with ';'")
        types = types[:-1]
        for needed in ("image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/tiff",
                       "image/vnd.microsoft.icon", "image/x-portable-pixmap", "image/x-xpixmap",
                       "image/x-tga", "image/avif", "image/heic", "image/jxl"):
            self.assertIn(needed, types)
        if not MIME_TYPES_TOOL:
            self.skipTest("IMAGEVCL_MIME_TYPES not set")
        table = subprocess.run([MIME_TYPES_TOOL], check=True, capture_output=True, text=True,
                               timeout=60).stdout.strip().split(";")[:-1]
        self.assertEqual(types, table)

    def test_metainfo_is_valid_and_names_the_entry(self):
        out = self.validate("appstreamcli", "validate", "--no-net", self.metainfo)
        self.assertIn("Validation was successful", out)
        with open(self.metainfo, encoding="utf-8") as f:
            self.assertIn('<launchable type="desktop-id">imagevcl.desktop</launchable>', f.read())


if __name__ == "__main__":
    sys.exit(unittest.main())
