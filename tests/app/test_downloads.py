"""Whole-program tests of a load that waits, and of the program's end while it waits.

The address list holds internet addresses; every proxy variable points at a local
server that takes the connection and never answers, so a click on an address starts
a load that stalls (for the 30 s of the program's own stall time-out). A local file
can stall too: one on the test's own FUSE file system whose reads wait
(tests/fixtures/stalled_fs.py), and /proc/kmsg, whose read waits for the kernel to log
something. A load can also wait for its decode: a progressive JPEG made of thousands
of scans, given on the command line, keeps the decoder program busy for many seconds.
The program runs on its own Xvfb, as in test_window.py.

Run from the source folder, e.g.
    IMAGEVCL_BINARY=build/test/bin/imagevcl python3 -m unittest -v tests.app.test_downloads
"""

import ctypes
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    from . import harness
    from . import test_opening as opening
    from . import test_program as program_tests
    from . import test_window as window_tests
except ImportError:  # run as a script from tests/app
    import harness
    import test_opening as opening
    import test_program as program_tests
    import test_window as window_tests

Rect = harness.Rect
FIXTURES = os.path.join(harness.SOURCE_DIR, "tests", "fixtures")
BLACK = 0x000000

# A marker gdb prints each time the scheme's destructor runs.
SCHEME_GONE = "SCHEME-DESTRUCTOR-RAN"
GDB_SCRIPT = f"""set pagination off
set confirm off
handle SIGTERM nostop noprint pass
handle SIGINT nostop noprint pass
handle SIGHUP nostop noprint pass
handle SIGPIPE nostop noprint pass
break TClassSimpleForm_1AB4490::~TClassSimpleForm_1AB4490
commands
silent
printf "{SCHEME_GONE}\\n"
continue
end
run
quit $_exitcode
"""


class StallingServer:
    """Accepts connections on 127.0.0.1 and never answers; notes who came and left."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.accepted = threading.Event()
        self.closed = threading.Event()
        self.stopping = False
        self.connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(conn)
            self.accepted.set()
            threading.Thread(target=self._hold, args=(conn,), daemon=True).start()

    def _hold(self, conn):
        try:
            while conn.recv(4096):
                pass  # a request, or a proxy's CONNECT: heard, never answered
        except OSError:
            pass
        self.closed.set()

    def stop(self):
        self.stopping = True
        self.listener.close()
        for conn in self.connections:
            try:
                conn.close()
            except OSError:
                pass


class StalledLoadTestCase(window_tests.WindowTestCase):
    """The main window with a stalling server behind every proxy variable."""

    def offline_environment(self):
        self.stalling = StallingServer()
        self.addCleanup(self.stalling.stop)
        proxy = f"http://127.0.0.1:{self.stalling.port}"
        env = {name: proxy for name in ("http_proxy", "https_proxy", "all_proxy",
                                        "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY")}
        env.update(no_proxy="", NO_PROXY="")
        return env

    def first_address_row(self):
        rows = window_tests.text_rows(self.start_shot, window_tests.ADDRESS_LIST)
        self.assertTrue(rows, "no rows in the address list")
        return window_tests.ADDRESS_LIST.x + 100, (rows[0][0] + rows[0][1]) // 2

    def start_stalled_load(self):
        self.click(*self.first_address_row())
        self.assertTrue(self.stalling.accepted.wait(window_tests.WAIT_TIMEOUT),
                        "the click started no download")

    def unchanged_parts(self, shot):
        return [shot.crop(r) for r in (window_tests.PICTURE_AREA, window_tests.INFO_LINE,
                                       window_tests.ZOOM_LINE)]


class EscTests(StalledLoadTestCase):
    def test_esc_ends_a_stalled_load_and_changes_nothing(self):
        before = self.unchanged_parts(self.start_shot)
        self.start_stalled_load()
        self.keys("Escape")
        # The transfer ends at once: its connection goes.
        self.assertTrue(self.stalling.closed.wait(1.0), "Esc did not end the load within 1 s")
        time.sleep(0.2)
        shot = self.settled()
        self.save(shot, "downloads-after-esc.png")
        for what, a, b in zip(("picture area", "info line", "zoom line"), before,
                              self.unchanged_parts(shot)):
            self.assert_same(f"the {what}", a, b, shot)
        # The window takes input again: a mode picked with the mouse acts.
        self.choose_mode_by_click("Stretch")
        self.wait_for("the picture stretched", self.check_stretch)
        self.close_and_expect_zero()


class CloseDuringLoadTests(StalledLoadTestCase):
    def test_close_button_during_a_stalled_load_ends_with_zero(self):
        self.start_stalled_load()
        self.close_main_window(self.win)
        self.assert_ends_with_zero(timeout=2.0)


class StalledFileSystem:
    """The test's own FUSE file system (tests/fixtures/stalled_fs.py): every read of its
    stalled-read.png waits until released, or for two minutes. open() mounts it, and
    skips the test where this machine cannot mount; close() kills it (a read it holds
    then fails) and unmounts, whatever happened before. Should the test process be
    killed first, the file system unmounts itself."""

    MNT_DETACH = 2

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="imagevcl-stalled-")
        self.mount = os.path.join(self.root, "mount")
        self.control = os.path.join(self.root, "control")
        os.mkdir(self.mount)
        os.mkdir(self.control)
        self.proc = None

    def open(self):
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            raise unittest.SkipTest("/dev/fuse cannot be opened here: no FUSE mount")
        with open(os.path.join(self.control, "log"), "wb") as log:
            self.proc = subprocess.Popen(
                [sys.executable, os.path.join(FIXTURES, "stalled_fs.py"), self.mount, self.control],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10.0
        while not self.has_event("mounted"):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(self.control, "log")) as f:
                    raise unittest.SkipTest(f"cannot mount a FUSE file system here: {f.read()}")
            time.sleep(0.02)
        return self

    def close(self):
        if self.proc is not None:
            self.proc.kill()
            try:
                self.proc.wait(5.0)
            except subprocess.TimeoutExpired:
                pass
        ctypes.CDLL(None, use_errno=True).umount2(self.mount.encode(), self.MNT_DETACH)
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    def file(self, name):
        return os.path.join(self.mount, name)

    def has_event(self, line):
        try:
            with open(os.path.join(self.control, "events")) as f:
                return line in f.read().splitlines()
        except FileNotFoundError:
            return False

    def release(self):
        """Lets the waiting reads answer."""
        with open(os.path.join(self.control, "release"), "w"):
            pass


def child_processes(pid, name):
    """`pid`'s children whose name begins with `name` (the kernel keeps 15 characters)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                comm, rest = f.read().split(" (", 1)[1].rsplit(")", 1)
            if int(rest.split()[1]) == pid and comm.startswith(name):
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def gone(pid):
    """The process has ended and been reaped (or is a zombie its new parent reaps)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def reader_processes(pid):
    """The file readers `pid` has running: its children named imagevcl-reader."""
    return [p for p in child_processes(pid, "imagevcl-reader") if not gone(p)]


def held_after_kill(pid):
    """The process is killed, and the kernel holds it in a wait no signal ends: in
    uninterruptible sleep with SIGKILL pending."""
    try:
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
    except OSError:
        return False
    kill = 1 << (signal.SIGKILL - 1)
    pending = int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)
    return fields["State"].split()[0] == "D" and pending & kill != 0


def wait_channel(pid):
    try:
        with open(f"/proc/{pid}/wchan") as f:
            return f.read()
    except OSError:
        return ""


class StalledFileTestCase(window_tests.WindowTestCase):
    """The program given on its command line a file whose read never returns, read by
    a reader program of the program's own. A reader is killed when its load ends;
    `held`: the kernel then keeps it until the call answers (release()), as it keeps a
    call a FUSE daemon has taken, whatever signal comes."""

    held = False
    stall_in_the_read = True

    def setUp(self):
        path = self.stalled_file()
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        self.program = self.session.run([path], env=self.program_environment())
        self.win = self.wait_window(program_tests.MAIN_CAPTION)
        self.rect = self.session.geometry(self.win)
        deadline = time.monotonic() + window_tests.WAIT_TIMEOUT
        while not self.stalled():
            self.assertLess(time.monotonic(), deadline, "the load never reached the stalled call")
            time.sleep(0.02)
        self.readers = reader_processes(self.program.pid)
        if self.stall_in_the_read:
            self.assertEqual(len(self.readers), 1, "not one reader program for the load")
        self.start_shot = self.wait_for("the start picture", lambda s: (
            s.pixel(window_tests.START_PICTURE.x - 1, 200) == window_tests.GREY
            and s.pixel(window_tests.START_PICTURE.x, 200) == window_tests.WHITE))

    def program_environment(self):
        return self.offline_environment()

    def release(self):
        pass

    def test_esc_gives_the_window_back_within_a_second(self):
        self.keys("Escape")
        esc = time.monotonic()
        # The colour list's first row, clBlack: the picture area turns black.
        self.click(window_tests.COLOUR_LIST.x + 30, window_tests.COLOUR_LIST.y + 3)
        self.wait_for("the picture area black after a colour click", lambda s: s.pixel(5, 5) == BLACK,
                      timeout=1.0)
        self.assertLess(time.monotonic() - esc, 1.0, "the window did not answer within 1 s of Esc")
        self.assert_readers_end("Esc")
        self.close_and_expect_zero()

    def test_close_button_ends_the_program_with_zero_within_two_seconds(self):
        self.close_main_window(self.win)
        # The process itself has ended, not only its window.
        self.assert_ends_with_zero(timeout=2.0)
        self.assert_readers_end("the program's end")

    def assert_readers_end(self, after):
        """Within a second of `after`, no reader of the load runs but one the kernel
        holds, killed; that one ends once its call answers."""
        deadline = time.monotonic() + 1.0
        while True:
            left = [p for p in self.readers if not gone(p)]
            if all(held_after_kill(p) for p in left) or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if not self.held:
            self.assertEqual(left, [], f"the reader still runs 1 s after {after}")
            return
        self.assertEqual(len(left), 1, f"the reader the file system holds is gone after {after}")
        self.assertTrue(held_after_kill(left[0]), f"the reader runs on after {after}, not killed")
        self.release()
        deadline = time.monotonic() + window_tests.WAIT_TIMEOUT
        while not gone(left[0]):
            self.assertLess(time.monotonic(), deadline, "the reader did not end once its call answered")
            time.sleep(0.05)


class StalledFuseTestCase(StalledFileTestCase):
    """A file on the test's own FUSE mount whose call `stall` waits until released."""

    name = stall = None

    def stalled_file(self):
        self.fs = StalledFileSystem()
        self.addCleanup(self.fs.close)  # after the program has ended: cleanups run last first
        self.fs.open()
        return self.fs.file(self.name)

    def stalled(self):
        return self.fs.has_event(self.stall)

    def release(self):
        self.fs.release()


class StalledFuseReadTests(StalledFuseTestCase):
    """A read the kernel makes for its page cache, which a fatal signal ends: the
    killed reader ends at once."""

    name, stall = "stalled-read.png", "read stalled-read.png 0"


class StalledFuseDirectReadTests(StalledFuseTestCase):
    """A direct_io read: the reader's own read is the request the daemon has taken."""

    name, stall, held = "stalled-direct.png", "read stalled-direct.png 0", True


class StalledFuseOpenTests(StalledFuseTestCase):
    """An open the daemon has taken and never answers."""

    name, stall, held = "stalled-open.png", "open stalled-open.png", True


class StalledFuseFlushTests(StalledFuseTestCase):
    """The file read whole; the flush of its close waits, after the load is over: the
    reader, kept or killed by then, holds nothing of the program."""

    name, stall = "stalled-flush.png", "flush stalled-flush.png"
    stall_in_the_read = False

    def assert_readers_end(self, after):
        self.release()


class KernelLogReadTests(StalledFileTestCase):
    """/proc/kmsg, whose read waits until the kernel logs something: a wait the kill
    ends, so the reader ends with the load."""

    def stalled_file(self):
        try:
            fd = os.open("/proc/kmsg", os.O_RDONLY | os.O_NONBLOCK)
        except OSError as e:
            raise unittest.SkipTest(f"/proc/kmsg cannot be read here (not root?): {e}")
        try:
            # What the kernel has logged so far would reach the program first.
            for _ in range(100000):
                os.read(fd, 65536)
        except BlockingIOError:
            pass
        finally:
            os.close(fd)
        return "/proc/kmsg"

    def stalled(self):
        return any("syslog" in wait_channel(p) for p in reader_processes(self.program.pid))


def slow_jpeg(side):
    """A progressive JPEG, `side` x `side`, whose decode takes long and little memory:
    three components at full resolution, each coefficient of each in 14 scans of its
    own (a first scan and 13 refinements), 2649 scans in all, every one a pass over
    every block. All coefficients are zero (mid grey), so each scan is a few bytes of
    end-of-band runs."""
    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    def entropy(bits):
        """(value, count) pairs as entropy-coded bytes: 0xFF stuffed, 1s to the end."""
        out, acc, n = bytearray(), 0, 0
        for value, count in bits:
            for i in range(count - 1, -1, -1):
                acc, n = acc << 1 | (value >> i) & 1, n + 1
                if n == 8:
                    out += b"\xFF\x00" if acc == 0xFF else bytes([acc])
                    acc, n = 0, 0
        if n:
            acc = acc << (8 - n) | (1 << (8 - n)) - 1
            out += b"\xFF\x00" if acc == 0xFF else bytes([acc])
        return bytes(out)

    def scan(component, first, last, high, low, data):
        return segment(0xDA, bytes([1, component + 1, 0, first, last, high << 4 | low])) + data

    blocks = ((side + 7) // 8) ** 2
    frame = struct.pack(">BHHB", 8, side, side, 3) + b"".join(bytes([c + 1, 0x11, 0]) for c in range(3))
    out = b"\xFF\xD8" + segment(0xDB, b"\x00" + b"\x01" * 64) + segment(0xC2, frame)
    # One code in each table, "0": the DC difference 0, and the run of 2^14 + 14 bits
    # blocks with no coefficient left (EOB14).
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\xE0")
    dc = entropy([(0, 1)] * blocks)
    runs = -(-blocks // 32767)
    ac = entropy([pair for i in range(runs)
                  for pair in ((0, 1), (blocks // runs + (i < blocks % runs) - 16384, 14))])
    for c in range(3):
        out += scan(c, 0, 0, 0, 0, dc)
    for c in range(3):
        for k in range(1, 64):
            out += scan(c, k, k, 0, 13, ac)
            out += b"".join(scan(c, k, k, high, high - 1, ac) for high in range(13, 0, -1))
    return out + b"\xFF\xD9"


def decoder_processes(pid):
    """The decoder programs `pid` has running: its children named imagevcl-decoder."""
    return child_processes(pid, "imagevcl-decode")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class LongDecodeTests(opening.OpeningTestCase):
    """A picture named on the command line whose decode takes many seconds: the window
    stands and paints meanwhile; Esc and the close button end the decode at once. A
    JPEG decodes in the program itself and stops by itself once its load is given up."""

    # About 10 s of decoding here, far longer than every bound below.
    SIDE = 4096

    def start_long_decode(self):
        path = os.path.join(self.folder, "scans.jpg")
        with open(path, "wb") as f:
            f.write(slow_jpeg(self.SIDE))
        self.launch(path)
        self.start_shot = self.wait_for("the start picture while the decode runs", lambda s: (
            s.pixel(window_tests.START_PICTURE.x - 1, 200) == window_tests.GREY
            and s.pixel(window_tests.START_PICTURE.x, 200) == window_tests.WHITE))
        self.start_picture = self.start_shot.crop(window_tests.START_PICTURE)
        deadline = time.monotonic() + window_tests.WAIT_TIMEOUT
        while time.monotonic() < deadline:
            if cpu_seconds(self.program.pid) > 1.0:
                return
            time.sleep(0.05)
        self.fail(f"the program does not decode; stderr:\n{self.program.stderr()}")

    def assert_decode_stops(self, within, what):
        """The program's CPU time stands still within `within` seconds of `what`: the
        decode has stopped, not only been left to run on."""
        deadline = time.monotonic() + within
        while True:
            before = cpu_seconds(self.program.pid)
            time.sleep(0.25)
            if cpu_seconds(self.program.pid) - before < 0.1:
                return
            if time.monotonic() > deadline:
                self.fail(f"the decode still runs {within} s after {what}")

    def test_no_decoder_program_before_a_picture_needs_one(self):
        self.launch()
        self.wait_painted(self.win, 20, 200, window_tests.GREY)
        time.sleep(0.5)
        self.assertEqual(decoder_processes(self.program.pid), [])
        self.close_and_expect_zero()

    def test_esc_ends_the_decode_and_gives_the_window_back(self):
        self.start_long_decode()
        self.keys("Escape")
        self.assert_decode_stops(1.0, "Esc")
        # The window takes input again at once: a mode picked with the mouse acts,
        # long before the decode would have ended.
        self.choose_mode_by_click("Stretch")
        self.wait_for("the start picture stretched", self.check_stretch, timeout=3.0)
        self.assertEqual(decoder_processes(self.program.pid), [], "a JPEG went to the decoder program")
        self.close_and_expect_zero()

    def test_close_button_during_the_decode_ends_with_zero(self):
        self.start_long_decode()
        self.close_main_window(self.win)
        self.assert_ends_with_zero(timeout=2.0)


class QuitRequestTests(program_tests.ProgramTestCase):
    """A quit request ends the loop; the scheme's destructor runs before the end.

    The program runs under gdb, whose breakpoint on the scheme's destructor prints
    a marker and goes on: the marker is what the destructor running looks like from
    outside."""

    def start_under_gdb(self, env):
        if shutil.which("gdb") is None:
            self.skipTest("gdb is missing (tools/setup test installs it)")
        folder = tempfile.mkdtemp(prefix="imagevcl-gdb-")
        self.addCleanup(shutil.rmtree, folder, True)
        script = os.path.join(folder, "commands.gdb")
        with open(script, "w") as f:
            f.write(GDB_SCRIPT)
        self.session = harness.XSession()
        self.addCleanup(self.session.close)
        self.session.start()
        # Leak checking does not work under a debugger; the plain run of
        # test_program.py checks leaks on the same path.
        env = dict(env, ASAN_OPTIONS="detect_leaks=0")
        self.program = self.session.run(("-q", "-batch", "-x", script, harness.program_path()),
                                        env=env, binary="gdb")
        self.win = self.wait_window(program_tests.MAIN_CAPTION)

    def inferior_pid(self):
        """The program gdb runs: gdb's child."""
        deadline = time.monotonic() + harness.START_TIMEOUT
        while time.monotonic() < deadline:
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.program.pid:
                    return int(entry)
            time.sleep(0.05)
        self.fail("gdb started no program")

    def assert_torn_down(self):
        self.assert_ends_with_zero(timeout=30.0)
        self.assertEqual(self.program.stdout().count(SCHEME_GONE), 1,
                         f"stdout:\n{self.program.stdout()}\nstderr:\n{self.program.stderr()}")

    def test_quit_request_while_idle(self):
        self.start_under_gdb({})
        os.kill(self.inferior_pid(), signal.SIGTERM)
        self.assert_torn_down()

    def test_quit_request_while_a_load_waits(self):
        stalling = StallingServer()
        self.addCleanup(stalling.stop)
        proxy = f"http://127.0.0.1:{stalling.port}"
        self.start_under_gdb({"https_proxy": proxy, "http_proxy": proxy, "no_proxy": ""})
        # The first address row, as the window test finds it, once the window has painted.
        shot = self.wait_painted(self.win, 20, 200, window_tests.GREY)
        client = shot.crop(Rect(window_tests.CLIENT_OFFSET, window_tests.CLIENT_OFFSET,
                                window_tests.CLIENT_WIDTH, window_tests.CLIENT_HEIGHT))
        rows = window_tests.text_rows(client, window_tests.ADDRESS_LIST)
        self.assertTrue(rows, "no rows in the address list")
        self.session.click(self.win, window_tests.ADDRESS_LIST.x + 100 + window_tests.CLIENT_OFFSET,
                           (rows[0][0] + rows[0][1]) // 2 + window_tests.CLIENT_OFFSET)
        self.assertTrue(stalling.accepted.wait(window_tests.WAIT_TIMEOUT), "the click started no download")
        os.kill(self.inferior_pid(), signal.SIGTERM)
        self.assert_torn_down()


if __name__ == "__main__":
    unittest.main()
