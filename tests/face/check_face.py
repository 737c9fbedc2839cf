"""The platform's face names no toolkit type, not even in a forward declaration:
the headers in src/platform/ (not its backend folders) are what the elements see. And
the Qt backend holds only toolkit code: a file in src/platform/qt/ that names nothing
of Qt belongs to the toolkit-free middle (src/platform/core/), which is built with no
Qt on its include path."""

import pathlib
import re
import sys
import unittest

FACE = pathlib.Path(__file__).resolve().parents[2] / "src" / "platform"
BACKEND = FACE / "qt"
# Qt's classes, namespaces and macros: QWidget, QImage, Qt::, Q_OBJECT, qreal ...
TOOLKIT = re.compile(r"\bQ[A-Z][A-Za-z0-9]*\b|\bQt::|\bQ_[A-Z_]+\b|\bq(?:real|int64|uint32)\b|<Q")


def code_lines(path):
    """The lines of a header without its comments."""
    text = re.sub(r"/\*.*?\*/", "", path.read_text(), flags=re.S)
    for number, line in enumerate(text.splitlines(), 1):
        yield number, line.split("//", 1)[0]


class FaceTest(unittest.TestCase):
    def test_face_headers_name_no_toolkit_type(self):
        headers = sorted(FACE.glob("*.h"))
        self.assertTrue(headers, f"no headers in {FACE}")
        found = [f"{h.name}:{n}: {line.strip()}" for h in headers for n, line in code_lines(h)
                 if TOOLKIT.search(line)]
        self.assertEqual(found, [])

    def test_every_backend_file_uses_the_toolkit(self):
        files = sorted(p for p in BACKEND.iterdir() if p.suffix in (".h", ".cpp"))
        self.assertTrue(files, f"no files in {BACKEND}")
        free = [f.name for f in files
                if not any(TOOLKIT.search(line) for _, line in code_lines(f))]
        self.assertEqual(free, [])


if __name__ == "__main__":
    sys.exit(unittest.main())
