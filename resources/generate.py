#!/usr/bin/env python3
"""Draws the program's own pictures and writes every resource file next to this script.

    python3 resources/generate.py [--preview DIR]

Zelvik the turtle is drawn from signed distance shapes: each shape knows how far a
point lies outside it, which gives antialiased edges, even outlines and a puffy
light-and-shadow look for free. The same drawing, at other scales, gives the icon.
Only the standard library is used, so the outputs can be remade anywhere; they are
kept in the repository and the build only reads them.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------- shapes
# A shape is (distance function, bounding box). Distances and boxes are in drawing
# units: one unit is one pixel of the start picture.


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def circle(cx, cy, r):
    def d(x, y):
        return math.hypot(x - cx, y - cy) - r

    return d, (cx - r, cy - r, cx + r, cy + r)


def ellipse(cx, cy, rx, ry):
    # Close to the true distance near the edge, which is all the edge needs.
    def d(x, y):
        px, py = (x - cx) / rx, (y - cy) / ry
        k0 = math.hypot(px, py)
        if k0 < 1e-9:
            return -min(rx, ry)
        k1 = math.hypot(px / rx, py / ry)
        return k0 * (k0 - 1.0) / k1

    return d, (cx - rx, cy - ry, cx + rx, cy + ry)


def limb(x0, y0, x1, y1, r0, r1):
    """A segment with a radius going from r0 to r1: arms and legs."""
    vx, vy = x1 - x0, y1 - y0
    ll = vx * vx + vy * vy

    def d(x, y):
        h = clamp(((x - x0) * vx + (y - y0) * vy) / ll, 0.0, 1.0)
        return math.hypot(x - x0 - vx * h, y - y0 - vy * h) - (r0 + (r1 - r0) * h)

    r = max(r0, r1)
    return d, (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r)


def arc(cx, cy, radius, a0, a1, w):
    """A stroke of half-width w along a circle, angles in degrees (y grows downwards)."""
    a0, a1 = math.radians(a0), math.radians(a1)
    ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (a0, a1)]

    def d(x, y):
        a = math.atan2(y - cy, x - cx)
        while a < a0:
            a += 2 * math.pi
        if a <= a1:
            return abs(math.hypot(x - cx, y - cy) - radius) - w
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - w

    r = radius + w
    return d, (cx - r, cy - r, cx + r, cy + r)


def segment(x0, y0, x1, y1, w):
    return limb(x0, y0, x1, y1, w, w)


def below(y0):
    """Everything under the line y = y0."""
    return (lambda x, y: y0 - y), (-1e9, y0, 1e9, 1e9)


def union(*shapes, k=0.0):
    """Shapes joined; with k > 0 the joints are filled in smoothly."""
    fs = [s[0] for s in shapes]

    def d(x, y):
        m = fs[0](x, y)
        for f in fs[1:]:
            b = f(x, y)
            if k > 0.0:
                h = clamp(0.5 + 0.5 * (b - m) / k, 0.0, 1.0)
                m = b + (m - b) * h - k * h * (1.0 - h)
            else:
                m = min(m, b)
        return m

    boxes = [s[1] for s in shapes]
    box = (min(b[0] for b in boxes), min(b[1] for b in boxes),
           max(b[2] for b in boxes), max(b[3] for b in boxes))
    return d, box


def intersect(a, b):
    fa, fb = a[0], b[0]
    ba, bb = a[1], b[1]
    box = (max(ba[0], bb[0]), max(ba[1], bb[1]), min(ba[2], bb[2]), min(ba[3], bb[3]))
    return (lambda x, y: max(fa(x, y), fb(x, y))), box


def inset(shape, w):
    f, b = shape
    return (lambda x, y: f(x, y) + w), b


def mirror(shape, cx):
    f, b = shape
    return (lambda x, y: f(2 * cx - x, y)), (2 * cx - b[2], b[1], 2 * cx - b[0], b[3])


# ---------------------------------------------------------------- canvas


class Canvas:
    """Premultiplied RGBA in 0..1 floats; (px + 0.5) / scale + ox is the drawing x of
    pixel px."""

    def __init__(self, w, h, scale=1.0, ox=0.0, oy=0.0):
        self.w, self.h = w, h
        self.scale, self.ox, self.oy = scale, ox, oy
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def paint(self, shape, color, feather=0.0, opacity=1.0):
        """color is an (r, g, b) in 0..1 or a function (x, y, d, f) -> (r, g, b)."""
        f, (x0, y0, x1, y1) = shape
        s = self.scale
        pad = feather + 1.5 / s
        ix0 = max(0, int(math.floor((x0 - pad - self.ox) * s)))
        iy0 = max(0, int(math.floor((y0 - pad - self.oy) * s)))
        ix1 = min(self.w, int(math.ceil((x1 + pad - self.ox) * s)) + 1)
        iy1 = min(self.h, int(math.ceil((y1 + pad - self.oy) * s)) + 1)
        const = not callable(color)
        for iy in range(iy0, iy1):
            y = (iy + 0.5) / s + self.oy
            row = iy * self.w
            for ix in range(ix0, ix1):
                x = (ix + 0.5) / s + self.ox
                d = f(x, y)
                if feather > 0.0:
                    cov = smoothstep(feather, -feather, d)
                else:
                    cov = clamp(0.5 - d * s, 0.0, 1.0)
                if cov <= 0.0:
                    continue
                cov *= opacity
                r, g, b = color if const else color(x, y, d, f)
                p = self.px[row + ix]
                k = 1.0 - cov
                p[0] = r * cov + p[0] * k
                p[1] = g * cov + p[1] * k
                p[2] = b * cov + p[2] * k
                p[3] = cov + p[3] * k

    def rgba8(self, x, y):
        """Straight-alpha bytes of one pixel."""
        r, g, b, a = self.px[y * self.w + x]
        if a <= 0.0:
            return 0, 0, 0, 0
        q = lambda v: int(clamp(round(v / a * 255.0), 0, 255))
        return q(r), q(g), q(b), int(clamp(round(a * 255.0), 0, 255))

    def on_white8(self, x, y):
        r, g, b, a = self.px[y * self.w + x]
        q = lambda v: int(clamp(round((v + 1.0 - a) * 255.0), 0, 255))
        return q(r), q(g), q(b)


# ---------------------------------------------------------------- the turtle

LIGHT = (-0.45, -0.60, 0.66)
_l = math.sqrt(sum(c * c for c in LIGHT))
LIGHT = tuple(c / _l for c in LIGHT)


def rgb(r, g, b):
    return (r / 255.0, g / 255.0, b / 255.0)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def puffy(base, shadow, thickness, shine=0.35):
    """Cartoon light: a soft-edged shadow band away from the light, a small gloss spot
    towards it; the shape is treated as a cushion `thickness` units deep."""
    hi = mix(base, (1.0, 1.0, 1.0), 0.55)

    def color(x, y, d, f):
        e = 0.35
        gx = f(x + e, y) - f(x - e, y)
        gy = f(x, y + e) - f(x, y - e)
        gl = math.hypot(gx, gy) or 1.0
        m = 1.0 - clamp(-d / thickness, 0.0, 1.0)
        nz = math.sqrt(max(0.0, 1.0 - m * m))
        nx, ny = gx / gl * m, gy / gl * m
        lam = nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]
        c = mix(shadow, base, smoothstep(0.05, 0.25, lam))
        gloss = smoothstep(0.93, 0.975, lam) * shine
        return mix(c, hi, gloss)

    return color


CX = 127.5
OUTLINE = rgb(38, 44, 36)
SKIN = rgb(132, 206, 92)
SKIN_SH = rgb(72, 152, 64)
SHELL = rgb(196, 124, 58)
SHELL_SH = rgb(140, 80, 38)
SCUTE = rgb(118, 68, 32)
BELLY = rgb(250, 232, 160)
BELLY_SH = rgb(214, 182, 104)
BELLY_LINE = rgb(186, 148, 80)
EYE = rgb(255, 255, 255)
EYE_SH = rgb(206, 214, 226)
PUPIL = rgb(28, 30, 44)
MOUTH = rgb(128, 28, 44)
TONGUE = rgb(242, 112, 124)
CHEEK = rgb(255, 128, 140)
GROUND = rgb(200, 204, 210)
LINE_W = 2.6


def outlined(cv, shape, fill, width=LINE_W, line=OUTLINE, min_px=1.0):
    # Drawn small, an outline keeps at least min_px pixels so it does not fade away.
    w = max(width, min_px / cv.scale)
    cv.paint(shape, line)
    cv.paint(inset(shape, w), fill)


def draw_head(cv):
    # Below about a fifth of full size (the 16 px icon) the face keeps only what still
    # reads: bigger eyes with thin rims, pupils, the grin.
    tiny = cv.scale < 0.2
    outlined(cv, ellipse(CX, 76, 50, 43), puffy(SKIN, SKIN_SH, 30))
    # Eyes: white, the pupils turned towards the waving hand.
    for side in (-1, 1):
        if tiny:
            # Whites of 4 x 5 pixels and pupils of 2 x 2, set on the pixel grid of
            # icon_canvas(16) so that they stay crisp.
            ex = CX + side * 19.5
            outlined(cv, ellipse(ex, 59.75, 13, 16.25), EYE, width=1.0, min_px=0.35)
            cv.paint(circle(ex, 63, 7.5), PUPIL)
            continue
        ex = CX + side * 19
        outlined(cv, ellipse(ex, 64, 13, 16), puffy(EYE, EYE_SH, 9, shine=0.0), width=2.2)
        cv.paint(circle(ex - 3 + side, 66, 8.0), PUPIL)
        cv.paint(circle(ex - 6 + side, 62, 3.2), EYE)
        cv.paint(circle(ex + 1 + side, 70.5, 1.5), EYE)
        # Lifted brows: a cheerful face.
        cv.paint(arc(ex, 67, 23, 248, 292, 1.4), OUTLINE)
    if not tiny:
        for side in (-1, 1):
            cv.paint(ellipse(CX + side * 35, 88, 9, 5.5), CHEEK, feather=3.0, opacity=0.75)
            cv.paint(ellipse(CX + side * 5, 83, 1.6, 1.2), SKIN_SH)
    # The grin: a circle cut by a line, the tongue inside it.
    mouth = intersect(circle(CX, 74, 30) if tiny else circle(CX, 78, 26), below(91))
    outlined(cv, mouth, MOUTH, width=2.2, min_px=0.8)
    if not tiny:
        cv.paint(intersect(inset(mouth, 2.2), circle(CX + 3, 110, 11)), TONGUE)


def draw_turtle(cv):
    # A soft shadow on the ground.
    cv.paint(ellipse(CX, 333, 74, 8), GROUND, feather=3.5, opacity=0.8)

    # Legs with round feet and three toes each.
    leg = union(limb(CX - 22, 262, CX - 26, 312, 17, 15), ellipse(CX - 33, 321, 25, 12.5), k=6)
    for s in (leg, mirror(leg, CX)):
        outlined(cv, s, puffy(SKIN, SKIN_SH, 14))
    for side in (-1, 1):
        for i in range(3):
            tx = CX + side * (44 - i * 9)
            cv.paint(ellipse(tx, 326, 3.2, 2.4), mix(SKIN, (1, 1, 1), 0.5))

    # The shell behind the body, its rim split into plates.
    shell = ellipse(CX, 198, 71, 83)
    outlined(cv, shell, puffy(SHELL, SHELL_SH, 40))
    rim = inset(shell, 3.0)
    for deg in range(-90, 270, 30):
        a = math.radians(deg + 15)
        x0, y0 = CX + 40 * math.cos(a), 205 + 52 * math.sin(a)
        x1, y1 = CX + 80 * math.cos(a), 198 + 94 * math.sin(a)
        cv.paint(intersect(segment(x0, y0, x1, y1, 1.3), rim), SCUTE)

    # The neck, then the arms over the rim.
    outlined(cv, limb(CX, 110, CX, 146, 21, 23), puffy(SKIN, SKIN_SH, 16))

    # Right arm (on the picture's right) hangs with the hand at the hip.
    arm = union(limb(CX + 56, 162, CX + 80, 208, 14, 11.5), circle(CX + 82, 219, 13.5), k=5)
    outlined(cv, arm, puffy(SKIN, SKIN_SH, 12))

    # Left arm raised, waving with an open hand.
    wave = union(
        limb(CX - 56, 166, CX - 92, 116, 14, 11.5),
        circle(CX - 97, 103, 15),
        limb(CX - 108, 96, CX - 116, 84, 5.4, 5),
        limb(CX - 100, 92, CX - 103, 76, 5.4, 5),
        limb(CX - 90, 93, CX - 86, 78, 5.4, 5),
        limb(CX - 84, 104, CX - 75, 98, 5, 4.6),
        k=3.5,
    )
    outlined(cv, wave, puffy(SKIN, SKIN_SH, 12))
    # Motion marks beside the waving hand.
    for r, a0, a1 in ((27, 192, 232), (35, 198, 226)):
        cv.paint(arc(CX - 98, 96, r, a0, a1, 1.5), OUTLINE)
    for r, a0, a1 in ((29, 300, 338), (37, 306, 332)):
        cv.paint(arc(CX - 98, 96, r, a0, a1, 1.5), OUTLINE)

    # The belly plate with its seams.
    belly = ellipse(CX, 207, 52, 66)
    outlined(cv, belly, puffy(BELLY, BELLY_SH, 32, shine=0.5))
    inner = inset(belly, 7.0)
    cv.paint(intersect(segment(CX, 140, CX, 280, 1.3), inner), BELLY_LINE)
    for yy in (178, 209, 240):
        cv.paint(intersect(arc(CX, yy - 150, 150, 60, 120, 1.3), inner), BELLY_LINE)

    draw_head(cv)


# ---------------------------------------------------------------- file formats


def info_header(w, h, bits, image_size):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, image_size, 0, 0, 0, 0)


def start_picture():
    w, h = 255, 350
    # The figure's middle, (108, 187), goes to the middle of the picture at a size
    # that leaves about seven pixels in ten white.
    scale = 0.87
    cv = Canvas(w, h, scale, 108 - w / 2 / scale, 187 - h / 2 / scale)
    draw_turtle(cv)
    rows = []
    white = 0
    for y in range(h - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(w):
            r, g, b = cv.on_white8(x, y)
            white += (r, g, b) == (255, 255, 255)
            row += bytes((b, g, r, 0))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    data = info_header(w, h, 32, len(pixels)) + pixels
    assert len(data) == 357040, len(data)
    share = white / (w * h)
    return data, share, cv


def icon_canvas(n):
    # The head fills the square; a little room keeps the outline off the border. The
    # smallest icon is cut tighter: every pixel counts there.
    side = 104.0 if n < 20 else 110.0
    return Canvas(n, n, n / side, CX - side / 2, 76 - side / 2)


def draw_icon(n):
    cv = icon_canvas(n)
    draw_head(cv)
    return cv


def icon_image(cv):
    n = cv.w
    color = bytearray()
    mask = bytearray()
    stride = (n + 31) // 32 * 4
    for y in range(n - 1, -1, -1):
        bits = bytearray(stride)  # a set bit lets the desktop show through
        for x in range(n):
            r, g, b, a = cv.rgba8(x, y)
            color += bytes((b, g, r, a))
            if a == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    data = info_header(n, 2 * n, 32, len(color)) + color + mask
    assert len(data) == 40 + n * n * 4 + stride * n
    return data


def png(cv, on_white=False):
    raw = bytearray()
    for y in range(cv.h):
        raw.append(0)
        for x in range(cv.w):
            if on_white:
                raw += bytes(cv.on_white8(x, y)) + b"\xff"
            else:
                raw += bytes(cv.rgba8(x, y))

    def chunk(tag, body):
        return (struct.pack(">I", len(body)) + tag + body +
                struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


ADDRESSES = [
    ("https://pngimg.com/file/uploads/kruzhki-s-pivom-v-rukah-900x377.png", 67),
    ("https://pngimg.com/file/uploads/bytovaja-tehnika.png", 52),
    ("https://pngimg.com/file/uploads/chernyj-noutbuk-900x696.png", 59),
    ("https://pngimg.com/file/uploads/chernyj-monitor-900x848.png", 59),
    ("https://pngimg.com/file/uploads/koshelek-1.png", 46),
    ("https://pngimg.com/file/uploads/naushniki.png", 45),
    ("https://pngimg.com/file/uploads/chernil.png", 43),
    ("https://pngimg.com/file/uploads/128_9_2.png", 43),
]


def address_list():
    for line, n in ADDRESSES:
        assert len(line) == n, (line, len(line))
    data = b"".join(line.encode("ascii") + b"\r\n" for line, _ in ADDRESSES) + b"\r\n\x00"
    assert len(data) == 433, len(data)
    return data


MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity
      type="win32"
      name="Zelvik.ImageVCL"
      version="1.0.0.0"
      processorArchitecture="*"/>
  <dependency>
    <dependentAssembly>
      <assemblyIdentity
          type="win32"
          name="Microsoft.Windows.Common-Controls"
          version="6.0.0.0"
          processorArchitecture="*"
          publicKeyToken="6595b64144ccf1df"
          language="*"/>
    </dependentAssembly>
  </dependency>
</assembly>
"""


def manifest():
    size = 581
    data = MANIFEST.encode("utf-8")
    assert len(data) <= size, len(data)
    # Brought to its fixed size with blank lines after the root element, where XML
    # allows any whitespace.
    data += b"\n" * (size - len(data))
    assert len(data) == size, len(data)
    return data


def write(rel, data):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{rel}: {len(data)} bytes")


def main(argv):
    preview = None
    if len(argv) >= 3 and argv[1] == "--preview":
        preview = argv[2]

    dib, share, cv = start_picture()
    print(f"start picture: white share {share:.4f}")
    if preview:
        write_preview(preview, "start_picture.png", png(cv, on_white=True))
    assert 0.65 <= share <= 0.75, share
    write("start_picture.dib", dib)

    sizes = {48: 9640, 32: 4264, 16: 1128}
    entries = b""
    for ident, n in enumerate((48, 32, 16), start=1):
        icv = draw_icon(n)
        img = icon_image(icv)
        assert len(img) == sizes[n], (n, len(img))
        write(f"icon_{n}.img", img)
        entries += struct.pack("<BBBBHHIH", n, n, 0, 0, 1, 32, len(img), ident)
        if preview:
            write_preview(preview, f"icon_{n}.png", png(icv))
    group = struct.pack("<HHH", 0, 1, 3) + entries
    assert len(group) == 48, len(group)
    write("icon_group.bin", group)

    for n in (16, 32, 48, 128, 256):
        write(f"icons/hicolor/{n}x{n}/apps/imagevcl.png", png(draw_icon(n)))

    write("str1.txt", address_list())
    write("manifest.xml", manifest())


def write_preview(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
