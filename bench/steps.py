#!/usr/bin/env python3
"""Stepping between two pictures as a person does: imagevcl started with a tiny picture
and a 5120 x 2880 wallpaper (RGB, and RGBA), then Home and Down pressed in turn, each
load timed from the key to the wallpaper on screen, with the CPU time of the process
and of its decoder program (utime and stime from /proc) from the key to the screen
settled, from the files on disk and over loopback (python's http.server). The first load
of a run takes its memory fresh from the system, every later one the memory of the one
before (see src/platform/codec/SpareBlock.h and src/platform/remote/SparePixelFile.h): it
is given beside the figures of the RUNS after it, their median, their 90th percentile and
their slowest over their fastest. feh's figure is bench/peers': a whole run showing the
wallpaper and ending, less the same for the tiny picture, median of five.

The window's picture area is watched through the X server at one point away from its
middle: the tiny picture leaves it the background's colour there, the wallpaper does
not. The wallpapers are smooth drawings, as desktop wallpapers are, with no colour
chunks (so no colour conversion), made once with ImageMagick and kept with the other
benchmark pictures. With --formats, the same wallpapers are also stepped to as HEIC,
AVIF or JPEG XL (made from the PNGs with heif-enc, avifenc and cjxl), which the decoder
program decodes and hands over in its memory files; their figures are named
steps_FORMAT_..., PNG's keep their names. Ends with "NAME = VALUE UNIT" lines.

Usage: bench/steps.py [RUNS] [--formats png,heic,avif,jxl] [--sources local,loopback]
       (uses the Release build in build/bench; png and both sources unless told)
"""

import argparse
import functools
import http.server
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shown  # noqa: E402  (its window finding and Xlib, with the fallback to Debian's)
from shown import Xlib  # noqa: E402
import Xlib.display  # noqa: E402
import Xlib.X  # noqa: E402
import Xlib.XK  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE, "build", "bench")
OURS = os.path.join(BUILD, "bin", "imagevcl")
PICTURES_MAKER = os.path.join(BUILD, "bin", "make_bench_pictures")
TIMEOUT = 30.0
SETTLE = 0.3  # after a picture is on screen, for what the load still does behind it
TICK = os.sysconf("SC_CLK_TCK")

# name: ImageMagick's arguments after `convert`, writing the file named last.
WALLPAPERS = {
    "rgb": ["-seed", "7", "-size", "5120x2880", "gradient:#1a3a5c-#d08040", "-swirl", "60",
            "(", "-size", "5120x2880", "plasma:fractal", "-blur", "0x8", ")",
            "-compose", "overlay", "-composite", "-depth", "8",
            "-define", "png:color-type=2", "-define", "png:exclude-chunk=all"],
    "rgba": ["-seed", "9", "-size", "5120x2880", "gradient:#2050a0-#f0c060", "-swirl", "90",
             "(", "-size", "5120x2880", "plasma:fractal", "-blur", "0x12", ")",
             "-compose", "overlay", "-composite",
             "(", "-size", "5120x2880", "gradient:white-#00000040", ")",
             "-alpha", "off", "-compose", "copy_opacity", "-composite", "-depth", "8",
             "-define", "png:color-type=6", "-define", "png:exclude-chunk=all"],
}


# format: the command making the file named last from the PNG named before it.
ENCODERS = {
    "heic": lambda png, out: ["heif-enc", "-q", "80", png, "-o", out],
    "avif": lambda png, out: ["avifenc", "-s", "8", "-d", "8", png, out],
    "jxl": lambda png, out: ["cjxl", "-e", "3", png, out],
}


def encoded(folder, name, form):
    """The wallpaper `name` (a PNG in `folder`) as `form`, made once; its file's name."""
    if form == "png":
        return name
    target = name[:-len(".png")] + "." + form
    path = os.path.join(folder, target)
    if not os.path.exists(path):
        part = os.path.join(folder, "part." + target)
        subprocess.run(ENCODERS[form](os.path.join(folder, name), part), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.rename(part, path)
    return target


def pictures():
    """The pictures' folder, the tiny picture's name and each wallpaper's."""
    paths = subprocess.run([PICTURES_MAKER], check=True, capture_output=True,
                           text=True).stdout.split()
    folder, tiny = os.path.dirname(paths[2]), os.path.basename(paths[2])
    names = {}
    for kind, arguments in WALLPAPERS.items():
        name = f"wallpaper_5120x2880_{kind}.png"
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            part = path + ".part.png"
            subprocess.run(["convert", *arguments, part], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.rename(part, path)
        names[kind] = name
    return folder, tiny, names


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def serve(folder):
    """python's http.server on 127.0.0.1 for the folder, on a thread; its base address."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def own_cpu_seconds(pid):
    """utime and stime, and the parent's pid."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK, int(fields[1])


def cpu_seconds(pid):
    """The process's CPU time with its running children's (the decoder program's)."""
    total = own_cpu_seconds(pid)[0]
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != pid:
            try:
                seconds, parent = own_cpu_seconds(int(entry))
            except (OSError, IndexError):
                continue  # ended meanwhile
            if parent == pid:
                total += seconds
    return total


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def stepping(display, root, environment, tiny, wallpaper, loads):
    """Seconds and CPU seconds of each load of the wallpaper, and the resident memory
    while the tiny picture is shown after the last one."""
    before = {w.id for w in root.query_tree().children}
    proc = subprocess.Popen([OURS, tiny, wallpaper], env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + TIMEOUT
        window = None
        while window is None or window.get_geometry().width < 400:  # not a helper window
            if time.monotonic() > deadline or proc.poll() is not None:
                raise RuntimeError("imagevcl showed no window")
            window = shown.new_window(display, root, before)
            if window is not None:
                before.add(window.id)
            time.sleep(0.01)
        time.sleep(1.0)  # the window laid out, the tiny picture in it
        geometry = window.get_geometry()
        x, y = geometry.x + 200, geometry.y + 100

        def pixel():
            return root.get_image(x, y, 1, 1, Xlib.X.ZPixmap, 0xFFFFFFFF).data[0:3]

        def until(shows):
            end = time.monotonic() + TIMEOUT
            while time.monotonic() < end:
                if shows(pixel()):
                    return time.monotonic()
                time.sleep(0.0005)
            raise RuntimeError("imagevcl: no picture within the time")

        def press(name):
            key = display.keysym_to_keycode(Xlib.XK.string_to_keysym(name))
            xtest.fake_input(display, Xlib.X.KeyPress, key)
            xtest.fake_input(display, Xlib.X.KeyRelease, key)
            display.sync()

        background = pixel()
        window.set_input_focus(Xlib.X.RevertToParent, Xlib.X.CurrentTime)
        display.sync()
        times, cpu = [], []
        for _ in range(loads):
            press("Home")
            until(lambda p: p == background)
            time.sleep(SETTLE)
            cpu_before = cpu_seconds(proc.pid)
            start = time.monotonic()
            press("Down")
            times.append(until(lambda p: p != background) - start)
            time.sleep(SETTLE)
            cpu.append(cpu_seconds(proc.pid) - cpu_before)
        press("Home")
        until(lambda p: p == background)
        time.sleep(SETTLE)
        return times, cpu, resident_mb(proc.pid)
    finally:
        proc.kill()
        proc.wait()


def feh_seconds(environment, path, tiny, runs=5):
    def run(p):
        start = time.monotonic()
        subprocess.run(["feh", "--on-last-slide", "quit", "-D", "0.001", "-g", "1920x1080",
                        "--scale-down", p], env=environment, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.monotonic() - start
    run(tiny)  # the first run fills the disk and font caches
    return (statistics.median(run(path) for _ in range(runs)) -
            statistics.median(run(tiny) for _ in range(runs)))


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered) + 0.5) - 1)]


def figure(name, value, unit):
    print(f"{name} = {value:.4g} {unit}", flush=True)


def main():
    parser = argparse.ArgumentParser(description="Steps between a tiny picture and a wallpaper.")
    parser.add_argument("runs", nargs="?", type=int, default=20)
    parser.add_argument("--formats", default="png",
                        help="comma-separated, of png," + ",".join(ENCODERS))
    parser.add_argument("--sources", default="local,loopback")
    arguments = parser.parse_args()
    runs = arguments.runs
    formats = arguments.formats.split(",")
    sources = arguments.sources.split(",")
    for form in formats:
        if form != "png" and form not in ENCODERS:
            parser.error(f"no format {form}")
    folder, tiny, wallpapers = pictures()
    xvfb, name = start_xvfb()
    server, base = serve(folder)
    try:
        display = Xlib.display.Display(name)
        root = display.screen().root
        # The loopback server is reached directly, whatever proxy the caller has.
        environment = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb",
                           no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
        have_feh = subprocess.run(["sh", "-c", "command -v feh"],
                                  stdout=subprocess.DEVNULL).returncode == 0
        for form in formats:
            prefix = "steps" if form == "png" else f"steps_{form}"
            for kind, png in wallpapers.items():
                wallpaper = encoded(folder, png, form)
                for source, at in (("local", folder), ("loopback", base)):
                    if source not in sources:
                        continue
                    times, cpu, resident = stepping(display, root, environment,
                                                    os.path.join(at, tiny),
                                                    os.path.join(at, wallpaper), runs + 1)
                    first, times, cpu = times[0], times[1:], cpu[1:]
                    key = f"{prefix}_{kind}_{source}"
                    print(f"-- {wallpaper}, {source}, each load's seconds/CPU ms: " +
                          " ".join(f"{t:.3f}/{c * 1000:.0f}" for t, c in zip(times, cpu)),
                          flush=True)
                    figure(f"{key}_first", first, "s")
                    figure(f"{key}_median", statistics.median(times), "s")
                    figure(f"{key}_p90", percentile(times, 0.9), "s")
                    figure(f"{key}_slowest_over_fastest", max(times) / min(times),
                           "  (goal <= 1.3)")
                    figure(f"{key}_cpu_median", statistics.median(cpu) * 1000, "ms")
                    figure(f"{key}_cpu_max", max(cpu) * 1000, "ms")
                    figure(f"{key}_resident_behind_tiny", resident, "MB")
                if have_feh and form == "png":
                    figure(f"steps_{kind}_feh", feh_seconds(environment,
                                                            os.path.join(folder, png),
                                                            os.path.join(folder, tiny)), "s")
        if not have_feh:
            print("steps: feh is missing (tools/setup bench installs it); its figures skipped")
    finally:
        server.shutdown()
        xvfb.kill()
        xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
