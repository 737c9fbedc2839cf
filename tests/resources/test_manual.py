"""The manual pages as the build writes them: they render without a warning, and the
main page agrees with what the program says of itself (--help, --version), with the
README, and with the environment the code reads."""

import os
import re
import subprocess
import sys
import unittest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.environ.get("IMAGEVCL_BINARY")
# Where the build writes the pages with the version filled in.
PAGES_DIR = os.environ.get("IMAGEVCL_MANUAL_DIR")
PAGES = ("imagevcl.1", "imagevcl-decoder.1", "imagevcl-reader.1")
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT",
            "EXIT STATUS", "EXAMPLES")


def run_without_display(*args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    return subprocess.run([PROGRAM, *args], env=env, capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


def read_source(*parts):
    with open(os.path.join(SOURCE_DIR, *parts), encoding="utf-8") as f:
        return f.read()


class ManualTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not PAGES_DIR:
            raise unittest.SkipTest("IMAGEVCL_BINARY or IMAGEVCL_MANUAL_DIR not set")
        with open(os.path.join(PAGES_DIR, "imagevcl.1"), encoding="utf-8") as f:
            cls.page = f.read()
        env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0")
        cls.rendered = subprocess.run(["man", "-l", os.path.join(PAGES_DIR, "imagevcl.1")],
                                      env=env, capture_output=True, text=True, check=True,
                                      timeout=60).stdout
        # man underlines and emboldens by overstriking even into a pipe: plain text.
        cls.rendered = re.sub(r".\x08", "", cls.rendered)

    def section(self, name):
        """The rendered text of one section, up to the next heading."""
        match = re.search(rf"^{name}\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)", self.rendered, re.M | re.S)
        self.assertIsNotNone(match, f"no section {name}")
        return match.group(1)

    def test_pages_render_without_warnings_and_have_the_sections(self):
        for page in PAGES:
            with self.subTest(page=page):
                done = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                                       os.path.join(PAGES_DIR, page)],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, "")
                self.assertNotIn("@PROJECT_VERSION@", open(os.path.join(PAGES_DIR, page)).read())
        headings = re.findall(r"^([A-Z][A-Z ]+)$", self.rendered, re.M)
        for name in SECTIONS:
            self.assertIn(name, headings)

    def test_version_is_the_pages_and_needs_no_window(self):
        done = run_without_display("--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        self.assertRegex(done.stdout, r"^imagevcl \d+\.\d+\.\d+\n$")
        version = done.stdout.split()[1]
        self.assertIn(f'"ImageVCL {version}"', self.page.splitlines()[0])
        # "--version" ends the reading of options as --help does, wherever it stands.
        self.assertEqual(run_without_display("a.png", "--version").stdout, done.stdout)

    def test_options_agree_between_help_the_page_and_the_readme(self):
        done = run_without_display("--help")
        self.assertEqual(done.returncode, 0, done.stderr)
        in_help = set(re.findall(r"^  ((?:--?|/)[a-z-]*)", done.stdout, re.M))
        in_help |= set(re.findall(r"^  -h, (--[a-z]+)", done.stdout, re.M))
        self.assertTrue({"-h", "--help", "--version", "--", "/ih"} <= in_help, in_help)
        options = self.section("OPTIONS")
        in_page = set(re.findall(r"^       ((?:--?|/)[a-z-]*)", options, re.M))
        in_page |= set(re.findall(r"^       -h, (--[a-z]+)", options, re.M))
        self.assertEqual(in_help, in_page)
        readme = read_source("README.md")
        for option in in_help - {"-h"}:
            self.assertIn(f"imagevcl {option}", readme)

    def test_the_environment_names_every_variable_the_program_reads(self):
        environment = self.section("ENVIRONMENT")
        read = set()
        for folder, _, files in os.walk(os.path.join(SOURCE_DIR, "src")):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    text = read_source(folder, name)
                    read |= set(re.findall(r'(?:getenv|qgetenv|Environment)\("([A-Za-z_]+)"\)', text))
        self.assertIn("SSL_CERT_FILE", read)
        for variable in read | {"DISPLAY", "http_proxy", "https_proxy", "no_proxy"}:
            self.assertRegex(environment, rf"\b{variable}\b")


if __name__ == "__main__":
    sys.exit(unittest.main())
