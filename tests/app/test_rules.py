"""Whole-program tests of rules that only the real program on a real X server shows.

Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl python3 -m unittest -v tests.app.test_rules
"""

import re
import subprocess
import unittest

try:
    from . import harness
    from .test_program import GREY, MAIN_CAPTION, ProgramTestCase
except ImportError:  # run as a script from tests/app
    import harness
    from test_program import GREY, MAIN_CAPTION, ProgramTestCase

X, Xatom = harness.X, harness.Xatom


class NativeWindowTests(ProgramTestCase):
    """The main window is one window of the X server: its controls are drawn inside it."""

    def xwininfo_tree(self, win):
        result = subprocess.run(["xwininfo", "-tree", "-id", str(win.id)],
                                env=self.session.environment(), check=True, capture_output=True,
                                text=True, timeout=harness.TOOL_TIMEOUT)
        return result.stdout

    def program_windows(self):
        """The viewable top-level windows that say they belong to the program."""
        pid_atom = self.session.x.intern_atom("_NET_WM_PID")
        found = []
        for win in self.session.root.query_tree().children:
            if win.get_attributes().map_state != X.IsViewable:
                continue
            pid = win.get_full_property(pid_atom, Xatom.CARDINAL)
            if pid is not None and pid.value and pid.value[0] == self.program.pid:
                found.append(win)
        return found

    def test_the_form_is_the_only_native_window(self):
        self.start()
        win = self.wait_window(MAIN_CAPTION)
        # Painted: every control has been made and shown by now.
        self.wait_painted(win, 20, 200, GREY)
        tree = self.xwininfo_tree(win)
        counted = re.search(r"^\s*(\d+) child(?:ren)?[.:]", tree, re.MULTILINE)
        self.assertIsNotNone(counted, tree)
        self.assertEqual(int(counted.group(1)), 0, f"native windows inside the form:\n{tree}")
        self.assertEqual([w.id for w in self.program_windows()], [win.id])
        self.close_main_window(win)
        self.assert_ends_with_zero()


if __name__ == "__main__":
    unittest.main()
