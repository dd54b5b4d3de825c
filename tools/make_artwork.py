#!/usr/bin/env python3
"""Draws Tramivo's artwork and writes it in the formats the program loads.

    tools/make_artwork.py            # writes forms/*.bmp, forms/tramivo.ico,
                                     # forms/about.jpg, docs/exemple.jpg and
                                     # the desktop icons in packaging/icons/

Only the standard library is used: BMP and ICO bytes are written by hand, the
JPEG files are made from PPM files with cjpeg (Debian: libjpeg-turbo-progs).
The output is deterministic, so running the script again changes nothing.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The 16-colour palette of Windows bitmaps, in its usual order.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)


def palette256():
    """16 standard colours, a 6x6x6 colour cube, then a ramp of greys."""
    pal = list(VGA)
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        v = (len(pal) - 232) * 255 // 23
        pal.append((v, v, v))
    return pal


def nearest(pal, rgb):
    return min(range(len(pal)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(pal[i], rgb)))


class Canvas:
    """A grid of palette indices with a few drawing primitives."""

    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def art(self, x0, y0, rows, colours):
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch in colours:
                    self.set(x0 + dx, y0 + dy, colours[ch])


# --- Speed-button glyphs: 40 x 20, normal image left, greyed image right -----

KEY = {'k': BLACK, 'y': YELLOW, 'w': WHITE, 's': SILVER, 'd': GRAY,
       'b': NAVY, 'B': BLUE, 'm': MAROON, 'r': RED, 'g': GREEN}

OPEN_FOLDER = [
    "....................",
    "....................",
    "....................",
    "............kkk.....",
    "...........k...k.k..",
    "................kk..",
    "..kkkkk........kkk..",
    ".kyyyyyk............",
    ".kyyyyyykkkkkkkk....",
    ".kyyyyyyyyyyyyyyk...",
    ".kyyyyyyyyyyyyyyk...",
    ".kyyyykkkkkkkkkkkkk.",
    ".kyyykwswswswswswsk.",
    ".kyyykswswswswswsk..",
    ".kyykwswswswswswsk..",
    ".kyykswswswswswk....",
    ".kykwswswswswswk....",
    ".kykswswswswswk.....",
    ".kkkkkkkkkkkkkk.....",
    "....................",
]

FLOPPY = [
    "....................",
    "..kkkkkkkkkkkkkkkk..",
    "..kbkwwwwwwwwwwkbk..",
    "..kbkwwwwwwwwwwkbk..",
    "..kbkwddddddddwkbk..",
    "..kbkwwwwwwwwwwkbk..",
    "..kbkwddddddddwkbk..",
    "..kbkwwwwwwwwwwkbk..",
    "..kbbkkkkkkkkkkbbk..",
    "..kbbbbbbbbbbbbbbk..",
    "..kbbbbbbbbbbbbbbk..",
    "..kbbbsssssssssbbk..",
    "..kbbbskkssssssbbk..",
    "..kbbbskkssssssbbk..",
    "..kbbbskkssssssbbk..",
    "..kbbbsssssssssbbk..",
    "..kkkkkkkkkkkkkkkk..",
    "....................",
    "....................",
    "....................",
]

DOOR = [
    "....................",
    "...kkkkkkkkkkkk.....",
    "...kddddddddddk.....",
    "...kdkkkkkkkkdk.....",
    "...kdkmmmmmmkdk.....",
    "...kdkmkkkkmkdk.....",
    "...kdkmkmmkmkdk.....",
    "...kdkmkkkkmkdk.....",
    "...kdkmmmmmmkdk..r..",
    "...kdkmmmmyymkdk.rr.",
    "...kdkmmmmyymkdkrrrr",
    "...kdkmmmmmmmkdk.rr.",
    "...kdkmkkkkmkdk..r..",
    "...kdkmkmmkmkdk.....",
    "...kdkmkkkkmkdk.....",
    "...kdkmmmmmmkdk.....",
    "...kdkkkkkkkkdk.....",
    "...kddddddddddk.....",
    "..kkkkkkkkkkkkkk....",
    "....................",
]


def glyph(rows):
    """The 40 x 20 glyph: the drawing, then its greyed (embossed) copy."""
    c = Canvas(40, 20, OLIVE)
    c.art(0, 0, rows, KEY)
    # Greyed copy: the outlines in grey with a white highlight down and to
    # the right; the coloured fills vanish into the background.
    for y in range(20):
        for x in range(20):
            idx = c.px[y][x]
            if idx in (BLACK, GRAY, RED):
                if c.px[y][20 + x] == OLIVE or c.px[y][20 + x] == WHITE:
                    c.px[y][20 + x] = GRAY
                if x + 1 < 20 and y + 1 < 20 and c.px[y + 1][20 + x + 1] == OLIVE:
                    c.px[y + 1][20 + x + 1] = WHITE
    # Keep the bottom-left pixel olive: it names the transparent colour.
    assert c.px[19][0] == OLIVE
    return c


def bmp4(canvas):
    """A 16-colour BITMAPINFOHEADER bitmap, rows bottom-up."""
    stride = ((canvas.w * 4 + 31) // 32) * 4
    pixels = bytearray()
    for y in reversed(range(canvas.h)):
        row = bytearray(stride)
        for x in range(canvas.w):
            v = canvas.px[y][x]
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        pixels += row
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 4, 0,
                       len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(pal)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return head + info + pal + bytes(pixels)


# --- Application icon: a camera and a projected line ------------------------

def emblem_rgb(x, y):
    """Colour of pixel (x, y) of the 32 x 32 emblem, or None where transparent."""
    # Red projected line on the right, slightly slanted.
    lx = 27 + (y - 16) / 10.0
    if 1 <= y <= 30 and abs(x - lx) < 1.0:
        return (230, 20, 20)
    # Flash housing on top of the body.
    if 6 <= y <= 9 and 5 <= x <= 11:
        if y == 6 or x in (5, 11):
            return (0, 0, 0)
        return (150, 150, 160)
    # Body.
    if 9 <= y <= 26 and 1 <= x <= 22:
        if y in (9, 26) or x in (1, 22):
            return (0, 0, 0)
        d = math.hypot(x - 12, y - 18)
        if d <= 6.5:  # lens
            if d <= 2.0:
                return (200, 230, 255) if (x - 12) + (y - 18) < 0 else (20, 40, 120)
            if d <= 4.5:
                return (30, 60, 150)
            return (10, 10, 10)
        shade = 150 - (y - 10) * 3
        return (shade, shade, shade + 10)
    return None


def ico_image(bits):
    pal = VGA if bits == 4 else palette256()
    size = 32
    idx = [[0] * size for _ in range(size)]
    mask = [[1] * size for _ in range(size)]
    cache = {}
    for y in range(size):
        for x in range(size):
            rgb = emblem_rgb(x, y)
            if rgb is None:
                continue
            if rgb not in cache:
                cache[rgb] = nearest(pal, rgb)
            idx[y][x] = cache[rgb]
            mask[y][x] = 0
    stride = ((size * bits + 31) // 32) * 4
    xor = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if bits == 4:
                row[x // 2] |= idx[y][x] << 4 if x % 2 == 0 else idx[y][x]
            else:
                row[x] = idx[y][x]
        xor += row
    and_stride = ((size + 31) // 32) * 4
    andm = bytearray()
    for y in reversed(range(size)):
        row = bytearray(and_stride)
        for x in range(size):
            if mask[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        andm += row
    colours = len(pal)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0,
                       len(xor) + len(andm), 0, 0, 0, 0)
    pal_bytes = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in pal)
    return colours, info + pal_bytes + bytes(xor) + bytes(andm)


def ico():
    images = [ico_image(4), ico_image(8)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for colours, data in images:
        bits = 4 if colours == 16 else 8
        out += struct.pack('<BBBBHHII', 32, 32, colours % 256, 0, 1, bits,
                           len(data), offset + len(body))
        body += data
    return out + body


# --- Desktop icons: the emblem at any size, and as SVG --------------------
#
# The same drawing as emblem_rgb, in continuous coordinates of the 32-unit
# square (pixel x of the 32 x 32 emblem covers [x, x + 1]).

APP_ID = 'org.example.tramivo.Tramivo'
ICON_SIZES = (16, 32, 48, 64, 128, 256)
LINE_RED = (230, 20, 20)
FLASH_GREY = (150, 150, 160)
LENS_RINGS = ((7.0, (10, 10, 10)), (5.0, (30, 60, 150)))
LENS_LIGHT, LENS_DARK = (200, 230, 255), (20, 40, 120)
LENS_CENTRE, LENS_GLASS = (12.5, 18.5), 2.5


def line_centre(y):
    return 27.5 + (y - 16.5) / 10.0


def body_shade(y):
    shade = 150 - (y - 10.5) * 3
    return (shade, shade, shade + 10)


def emblem_at(x, y):
    """Colour at point (x, y) of the emblem, or None where transparent."""
    if 1 <= y < 31 and abs(x - line_centre(y)) < 1.0:
        return LINE_RED
    if 6 <= y < 10 and 5 <= x < 12:
        return FLASH_GREY if y >= 7 and 6 <= x < 11 else (0, 0, 0)
    if 9 <= y < 27 and 1 <= x < 23:
        if not (10 <= y < 26 and 2 <= x < 22):
            return (0, 0, 0)
        d = math.hypot(x - LENS_CENTRE[0], y - LENS_CENTRE[1])
        if d < LENS_GLASS:
            return LENS_LIGHT if (x - LENS_CENTRE[0]) + (y - LENS_CENTRE[1]) < 0 else LENS_DARK
        for radius, colour in reversed(LENS_RINGS):
            if d < radius:
                return colour
        return body_shade(y)
    return None


def icon_pixels(size):
    """RGBA rows of the emblem drawn at size x size, 4 x 4 samples a pixel."""
    if size == 32:  # the program's own icon, pixel for pixel
        return [[(*emblem_rgb(x, y), 255) if emblem_rgb(x, y) else (0, 0, 0, 0)
                 for x in range(size)] for y in range(size)]
    n = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = emblem_at((px + (sx + 0.5) / n) * 32 / size, (py + (sy + 0.5) / n) * 32 / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            row.append((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))) if a
                       else (0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    h, w = len(rows), len(rows[0])
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def svg():
    def rgb(c):
        return '#%02x%02x%02x' % tuple(int(v) for v in c)
    top, bottom = 1.0, 31.0
    line = '%g,%g %g,%g %g,%g %g,%g' % (line_centre(top) - 1, top, line_centre(top) + 1, top,
                                        line_centre(bottom) + 1, bottom, line_centre(bottom) - 1, bottom)
    cx, cy = LENS_CENTRE
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
        '<defs><linearGradient id="body" x1="0" y1="10" x2="0" y2="26" gradientUnits="userSpaceOnUse">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        '<clipPath id="glass"><circle cx="%g" cy="%g" r="%g"/></clipPath></defs>'
        % (rgb(body_shade(10)), rgb(body_shade(26)), cx, cy, LENS_GLASS),
        '<rect x="1" y="9" width="22" height="18" fill="#000000"/>',
        '<rect x="2" y="10" width="20" height="16" fill="url(#body)"/>',
        '<rect x="5" y="6" width="7" height="4" fill="#000000"/>',
        '<rect x="6" y="7" width="5" height="3" fill="%s"/>' % rgb(FLASH_GREY),
    ]
    parts += ['<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, radius, rgb(colour))
              for radius, colour in LENS_RINGS]
    parts += [
        '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, LENS_GLASS, rgb(LENS_DARK)),
        '<polygon clip-path="url(#glass)" points="%g,%g %g,%g %g,%g" fill="%s"/>'
        % (cx - 3, cy - 3, cx + 3, cy - 3, cx - 3, cy + 3, rgb(LENS_LIGHT)),
        '<polygon points="%s" fill="%s"/>' % (line, rgb(LINE_RED)),
        '</svg>',
    ]
    return ('\n'.join(parts) + '\n').encode()


# --- Colour pictures (JPEG through cjpeg) ----------------------------------

def ppm(w, h, pixel):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            data += bytes(max(0, min(255, int(v))) for v in pixel(x, y))
    return b'P6\n%d %d\n255\n' % (w, h) + bytes(data)


def line_scene(w, h, lines, line_width):
    """A dark rounded object on a darker ground, crossed by bright red lines
    that bend where they cross the object, as a projector line does."""
    cx, cy = w * 0.5, h * 0.55
    rx, ry = w * 0.30, h * 0.38

    def pixel(x, y):
        u, v = (x - cx) / rx, (y - cy) / ry
        inside = u * u + v * v < 1.0
        depth = math.sqrt(max(0.0, 1.0 - u * u - v * v)) if inside else 0.0
        if inside:
            base = 40 + 70 * depth * (0.6 + 0.4 * max(0.0, -u))
            r, g, b = base * 0.9, base * 0.75, base * 0.6
        else:
            fade = 25 + 15 * y / h
            r, g, b = fade * 0.6, fade * 0.65, fade * 0.8
        for i in range(lines):
            x0 = w * (0.18 + 0.64 * i / max(1, lines - 1))
            # The line slants a little and shifts sideways with the depth.
            lx = x0 + (y - h / 2) * 0.05 + depth * w * 0.06
            d = abs(x - lx)
            if d < line_width:
                k = 1.0 - d / line_width
                r = r + (255 - r) * k
                g = g + (30 - g) * k * 0.8
                b = b + (30 - b) * k * 0.8
        return r, g, b
    return pixel


def about_picture(w, h):
    scene = line_scene(w, h, 3, 1.8)

    def pixel(x, y):
        r, g, b = scene(x, y)
        # A small camera emblem in the bottom-left corner.
        e = emblem_rgb(int((x - 2) * 32 / 36), int((y - 62) * 32 / 36))
        if 2 <= x < 38 and 62 <= y < 98 and e is not None and e[0] < 200:
            return e
        return r, g, b
    return pixel


def jpeg(path, w, h, pixel, quality):
    with tempfile.NamedTemporaryFile(suffix='.ppm', delete=False) as f:
        f.write(ppm(w, h, pixel))
        tmp = f.name
    try:
        data = subprocess.run(['cjpeg', '-quality', str(quality), '-optimize', tmp],
                              check=True, stdout=subprocess.PIPE).stdout
    finally:
        os.unlink(tmp)
    write(path, data)


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    print('wrote', rel, len(data), 'bytes')


def main():
    write('forms/open.bmp', bmp4(glyph(OPEN_FOLDER)))
    write('forms/save.bmp', bmp4(glyph(FLOPPY)))
    write('forms/exit.bmp', bmp4(glyph(DOOR)))
    write('forms/tramivo.ico', ico())
    for size in ICON_SIZES:
        write('packaging/icons/%dx%d/%s.png' % (size, size, APP_ID), png(icon_pixels(size)))
    write('packaging/icons/scalable/%s.svg' % APP_ID, svg())
    jpeg('forms/about.jpg', 96, 100, about_picture(96, 100), 90)
    jpeg('docs/exemple.jpg', 800, 600, line_scene(800, 600, 7, 2.5), 92)
    return 0


if __name__ == '__main__':
    sys.exit(main())
