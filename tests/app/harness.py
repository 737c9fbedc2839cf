"""Drives the real imagevcl binary on a private Xvfb, as a person at the screen would.

Every XSession owns one Xvfb on a display it picks itself, so sessions run side by
side. The program under test and the server die with the test process (parent-death
signal) and are killed by XSession.close(), which the tests call through addCleanup.
"""

import ctypes
import glob
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from dataclasses import dataclass

try:
    import Xlib
except ImportError:  # an interpreter of its own (pyenv, venv) beside Debian's python3-xlib
    sys.path.append("/usr/lib/python3/dist-packages")
    import Xlib
import Xlib.display
import Xlib.error
from Xlib import X, Xatom
from Xlib.protocol import event as xevent

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Generous upper bounds against hanging; a sanitizer build starts slowly.
START_TIMEOUT = 20.0
WINDOW_TIMEOUT = 20.0
TOOL_TIMEOUT = 15.0


def program_path():
    """The binary under test: IMAGEVCL_BINARY, or the newest one under build/."""
    path = os.environ.get("IMAGEVCL_BINARY")
    if path:
        return path
    found = glob.glob(os.path.join(SOURCE_DIR, "build", "*", "bin", "imagevcl"))
    if not found:
        raise RuntimeError("imagevcl not built: set IMAGEVCL_BINARY")
    return max(found, key=os.path.getmtime)


def shots_dir():
    """Where screenshots go: IMAGEVCL_SHOTS, or a temporary folder."""
    path = os.environ.get("IMAGEVCL_SHOTS") or os.path.join(tempfile.gettempdir(), "imagevcl-shots")
    os.makedirs(path, exist_ok=True)
    return path


def _die_with_parent():
    # A killed test runner (a CTest time-out) must not leave servers behind.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _stop(proc, grace=3.0):
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int


class Screenshot:
    """Pixels of the screen (or a part of it) as 0xRRGGBB values."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self._rgb = rgb  # 3 bytes a pixel, rows top to bottom

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width} x {self.height}")
        i = (y * self.width + x) * 3
        r, g, b = self._rgb[i : i + 3]
        return (r << 16) | (g << 8) | b

    def __eq__(self, other):
        if not isinstance(other, Screenshot):
            return NotImplemented
        return (self.width, self.height, self._rgb) == (other.width, other.height, other._rgb)

    __hash__ = None

    def differences(self, other):
        """How many pixels differ from `other`, a picture of the same size."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError(f"{self.width} x {self.height} against {other.width} x {other.height}")
        a, b = self._rgb, other._rgb
        return sum(a[i : i + 3] != b[i : i + 3] for i in range(0, len(a), 3))

    def crop(self, rect):
        rows = []
        for y in range(rect.y, rect.y + rect.height):
            start = (y * self.width + rect.x) * 3
            rows.append(self._rgb[start : start + rect.width * 3])
        return Screenshot(rect.width, rect.height, b"".join(rows))

    def save_png(self, path):
        raw = b"".join(
            b"\0" + self._rgb[y * self.width * 3 : (y + 1) * self.width * 3] for y in range(self.height)
        )

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
                    + chunk(b"IEND", b""))

    @classmethod
    def load_png(cls, path):
        """Reads 8-bit RGB or RGBA PNGs without interlace (what save_png and
        `import PNG24:`/`PNG32:` write)."""
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError(f"{path}: not a PNG")
        pos, idat, header = 8, [], None
        while pos < len(data):
            (length,) = struct.unpack_from(">I", data, pos)
            kind = data[pos + 4 : pos + 8]
            body = data[pos + 8 : pos + 8 + length]
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat.append(body)
            pos += 12 + length
        width, height, depth, colour, _, _, interlace = header
        channels = {2: 3, 6: 4}.get(colour)
        if depth != 8 or channels is None or interlace:
            raise ValueError(f"{path}: unsupported PNG layout {header}")
        raw = zlib.decompress(b"".join(idat))
        stride = width * channels
        prev = bytearray(stride)
        out = bytearray()
        for y in range(height):
            kind = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            prev = line
            for x in range(width):
                out += line[x * channels : x * channels + 3]
        return cls(width, height, bytes(out))


class Program:
    """One run of the binary; its output goes to files in the session's folder."""

    def __init__(self, proc, out_path, err_path):
        self.proc = proc
        self._out_path = out_path
        self._err_path = err_path

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        """The exit code; raises TimeoutError if the program is still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"imagevcl (pid {self.pid}) still running after {timeout} s") from None

    def stderr(self):
        with open(self._err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self._out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        _stop(self.proc)


class XSession:
    """A private X server with the program under test on it."""

    def __init__(self, screen=(SCREEN_WIDTH, SCREEN_HEIGHT)):
        self.screen_width, self.screen_height = screen
        self.tmp = tempfile.mkdtemp(prefix="imagevcl-x-")
        self.server = None
        self.display_name = None
        self.x = None
        self.programs = []
        self.window_manager = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    # -- the server

    def start(self):
        read_fd, write_fd = os.pipe()
        try:
            with open(os.path.join(self.tmp, "xvfb.log"), "wb") as log:
                self.server = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                     f"{self.screen_width}x{self.screen_height}x24", "-nolisten", "tcp"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    pass_fds=(write_fd,), preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
        try:
            number = self._read_display_number(read_fd)
        finally:
            os.close(read_fd)
        self.display_name = f":{number}"
        self.x = Xlib.display.Display(self.display_name)
        self.root = self.x.screen().root
        return self

    def _read_display_number(self, fd):
        # Xvfb writes the number once it accepts connections.
        text, deadline = b"", time.monotonic() + START_TIMEOUT
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.server.poll() is not None:
                raise RuntimeError(f"Xvfb did not start: {self._server_log()}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise RuntimeError(f"Xvfb closed its display pipe: {self._server_log()}")
                text += chunk
        return int(text.strip())

    def _server_log(self):
        try:
            with open(os.path.join(self.tmp, "xvfb.log"), encoding="utf-8", errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def close(self):
        for program in self.programs:
            program.stop()
        if self.window_manager is not None:
            _stop(self.window_manager)
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
        if self.server is not None:
            _stop(self.server)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start_window_manager(self, command=("openbox",)):
        """A window manager on the server, once it names itself on the root window
        (_NET_SUPPORTING_WM_CHECK); it reads no one's own settings."""
        home = os.path.join(self.tmp, "home")
        os.makedirs(home, exist_ok=True)
        env = self.environment({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        with open(os.path.join(self.tmp, "wm.log"), "wb") as log:
            self.window_manager = subprocess.Popen(list(command), env=env, stdin=subprocess.DEVNULL,
                                                   stdout=log, stderr=log, preexec_fn=_die_with_parent)
        check = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + START_TIMEOUT
        while self.root.get_full_property(check, Xatom.WINDOW) is None:
            if self.window_manager.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{command[0]} did not start")
            time.sleep(0.05)

    def frame_extents(self, win):
        """The window manager's frame widths around win (left, right, top, bottom), or
        None while it has set none."""
        prop = win.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        return tuple(prop.value) if prop is not None and len(prop.value) == 4 else None

    def outer_window(self, win):
        """The root window's child that holds win: a window manager's frame, or win."""
        while True:
            parent = win.query_tree().parent
            if parent == self.root:
                return win
            win = parent

    # -- the program

    def environment(self, extra=None):
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display_name
        env["QT_QPA_PLATFORM"] = "xcb"
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        # No session bus: without one the toolkit's D-Bus thread may start a bus of its
        # own for the display, or give up, at its own pace, and what it holds at exit
        # differs from run to run.
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        # The toolkit keeps its objects to the end of the process.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        if "detect_leaks=1" in env["ASAN_OPTIONS"]:
            env["LSAN_OPTIONS"] = self._lsan_options(env.get("LSAN_OPTIONS", ""))
        env.update(extra or {})
        return env

    def _lsan_options(self, given):
        # The system libraries' caches live to the end of the process; the program's
        # own leaks still count.
        if "suppressions=" in given:
            return given
        path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "lsan.supp")
        return ":".join(filter(None, [given, f"suppressions={path}", "print_suppressions=0"]))

    def run(self, args=(), env=None, binary=None, cwd=None):
        n = len(self.programs)
        out_path = os.path.join(self.tmp, f"program{n}.out")
        err_path = os.path.join(self.tmp, f"program{n}.err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            proc = subprocess.Popen([binary or program_path(), *args], env=self.environment(env),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err, cwd=cwd,
                                    preexec_fn=_die_with_parent)
        program = Program(proc, out_path, err_path)
        self.programs.append(program)
        return program

    # -- windows

    def window_name(self, win):
        try:
            prop = win.get_full_text_property(self.x.intern_atom("_NET_WM_NAME"),
                                              self.x.intern_atom("UTF8_STRING"))
            if prop is None:
                prop = win.get_wm_name()
        except Xlib.error.XError:
            return None
        if isinstance(prop, bytes):
            prop = prop.decode("utf-8", "replace")
        return prop

    def _viewable(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except Xlib.error.XError:
            return False

    def windows(self, name=None):
        """Viewable windows (top-level and below) whose caption is exactly `name`,
        or all viewable named windows when name is None."""
        found, pending = [], [self.root]
        while pending:
            parent = pending.pop()
            try:
                children = parent.query_tree().children
            except Xlib.error.XError:
                continue
            for win in children:
                if not self._viewable(win):
                    continue
                caption = self.window_name(win)
                if caption is not None and (name is None or caption == name):
                    found.append(win)
                pending.append(win)
        return found

    def wait_window(self, name, timeout=WINDOW_TIMEOUT, program=None):
        """The first viewable window captioned `name`; fails early when `program`
        ends before it shows."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.windows(name)
            if found:
                return found[0]
            if program is not None and not program.running():
                raise AssertionError(f"program ended with {program.proc.returncode} before a "
                                     f"window {name!r} appeared; stderr:\n{program.stderr()}")
            if time.monotonic() > deadline:
                shown = [self.window_name(w) for w in self.windows()]
                raise TimeoutError(f"no window {name!r} within {timeout} s; visible: {shown}")
            time.sleep(0.05)

    def geometry(self, win):
        """The window's inner rectangle in screen coordinates."""
        geo = win.get_geometry()
        origin = self.root.translate_coords(win, 0, 0)
        return Rect(origin.x, origin.y, geo.width, geo.height)

    def protocols(self, win):
        prop = win.get_full_property(self.x.intern_atom("WM_PROTOCOLS"), Xatom.ATOM)
        return [self.x.get_atom_name(a) for a in (prop.value if prop else [])]

    def send_close(self, win):
        """The close request a window manager sends for the title bar's close button."""
        wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=win, client_type=wm_protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()

    def set_work_area(self, rect):
        """The part of the screen a desktop's panels leave to windows, as a window
        manager announces it (_NET_WORKAREA on the root window)."""
        self.root.change_property(self.x.intern_atom("_NET_WORKAREA"), Xatom.CARDINAL, 32,
                                  [rect.x, rect.y, rect.width, rect.height])
        self.x.sync()

    # -- input, through the XTEST extension as from a real keyboard and mouse

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.environment(), check=True,
                       timeout=TOOL_TIMEOUT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def focus(self, win):
        self.xdotool("windowfocus", "--sync", win.id)

    def key(self, win, *keys):
        self.focus(win)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, win, text):
        self.focus(win)
        self.xdotool("type", "--clearmodifiers", text)

    def move(self, win, x, y):
        """Puts the pointer at (x, y) inside the window."""
        # `mousemove --sync` waits for the pointer to move: where it already is, it
        # would wait for ever.
        target = self.root.translate_coords(win, x, y)
        pointer = self.root.query_pointer()
        if (pointer.root_x, pointer.root_y) == (target.x, target.y):
            return
        self.xdotool("mousemove", "--sync", "--window", win.id, x, y)

    def click(self, win, x, y, button=1):
        """Clicks at (x, y) inside the window."""
        self.move(win, x, y)
        self.xdotool("click", button)

    def drag(self, win, start, end, steps=4, button=1):
        """Presses at `start`, moves in `steps` even steps to `end` and releases there,
        all window coordinates: a hand on the mouse sends moves between press and release.
        One xdotool run sends them all over one connection: from separate runs a busy
        server may take a later move before the press."""
        self.move(win, *start)
        args, last = ["mousedown", button], tuple(start)
        for i in range(1, steps + 1):
            point = (start[0] + (end[0] - start[0]) * i // steps,
                     start[1] + (end[1] - start[1]) * i // steps)
            if point != last:
                args += ["mousemove", "--sync", "--window", win.id, *point]
                last = point
        self.xdotool(*args, "mouseup", button)

    def wheel(self, win, x, y, clicks):
        """Turns the wheel over (x, y): positive clicks scroll down, negative up."""
        self.move(win, x, y)
        for _ in range(abs(clicks)):
            self.xdotool("click", 5 if clicks > 0 else 4)

    # -- pictures of the screen

    def screenshot(self):
        width, height = self.screen_width, self.screen_height
        image = self.root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        bpp = next(f.bits_per_pixel for f in self.x.display.info.pixmap_formats if f.depth == image.depth)
        if bpp != 32:
            raise RuntimeError(f"unexpected {bpp} bits a pixel")
        data = image.data
        if isinstance(data, str):
            data = data.encode("latin-1")
        rgb = bytearray(width * height * 3)
        if self.x.display.info.image_byte_order == X.LSBFirst:  # B G R X
            rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        else:  # X R G B
            rgb[0::3], rgb[1::3], rgb[2::3] = data[1::4], data[2::4], data[3::4]
        return Screenshot(width, height, bytes(rgb))

    def screenshot_file(self, path):
        """The whole screen through ImageMagick, as a person's screenshot tool takes it."""
        subprocess.run(["import", "-window", "root", f"PNG24:{path}"], env=self.environment(),
                       check=True, timeout=TOOL_TIMEOUT)
        return path
