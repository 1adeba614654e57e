#!/usr/bin/env python3
"""Draws the pictures of the Windows programs at build time: icons, the CD
launcher's hand cursor, its background, text area and button bitmaps (a set
for screens of more than 8 bits per pixel and one of 8 bits or less), and
the download wizard's header strip and toolbox bitmap.

  make_art.py setup OUTDIR     -> setup.ico
  make_art.py autorun OUTDIR   -> autorun.ico, hand.cur, background*.bmp,
                                  textarea*.bmp, button<n>*.bmp, hover<n>*.bmp
  make_art.py wizard OUTDIR    -> vantor.ico, header.bmp, toolbox.bmp,
                                  spin0.ico .. spin7.ico, stage_now.ico,
                                  stage_done.ico, package_states.bmp,
                                  package_items.bmp, find.ico

Files ending in "_8" are the 256-colour set.  The sizes match the launcher's
dialog at the usual 96 dots per inch (see autorun/layout.h).
"""
import math
import os
import struct
import sys

# A 5x7 font for the button labels, one string of 7 rows of 5 bits a letter.
FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001",
    "B": "11110 10001 10001 11110 10001 10001 11110",
    "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111",
    "I": "01110 00100 00100 00100 00100 00100 01110",
    "K": "10001 10010 10100 11000 10100 10010 10001",
    "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001",
    "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110",
    "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110",
    "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010",
    "X": "10001 10001 01010 00100 01010 10001 10001",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}

BUTTONS = ["INSTALL", "DISKETTE", "DOWNLOAD", "WEB", "ABOUT", "EXIT"]
BUTTON_SIZE = (210, 40)
BACKGROUND_SIZE = (700, 390)
TEXTAREA_SIZE = (420, 336)

# The colours of the pictures, also the 256-colour set's palette.
PALETTE = [
    (0, 0, 0), (255, 255, 255), (20, 40, 110), (40, 70, 160), (230, 140, 20),
    (250, 190, 60), (235, 235, 225), (200, 210, 230), (60, 60, 60), (120, 130, 150),
]


class Picture:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.pixels = [[colour] * width for _ in range(height)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.pixels[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[x] = colour

    def text(self, x, y, words, scale, colour):
        for letter in words:
            rows = FONT[letter].split()
            for r, bits in enumerate(rows):
                for c, bit in enumerate(bits):
                    if bit == "1":
                        self.fill(x + c * scale, y + r * scale, x + (c + 1) * scale,
                                  y + (r + 1) * scale, colour)
            x += 6 * scale

    def bmp(self, eight_bit):
        w, h = self.width, self.height
        if eight_bit:
            stride = (w + 3) & ~3
            palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
            palette += b"\0" * (4 * (256 - len(PALETTE)))
            rows = []
            for y in range(h - 1, -1, -1):
                row = bytes(PALETTE.index(p) for p in self.pixels[y])
                rows.append(row + b"\0" * (stride - w))
            bits, count = b"".join(rows), 8
        else:
            stride = (w * 3 + 3) & ~3
            palette = b""
            rows = []
            for y in range(h - 1, -1, -1):
                row = b"".join(struct.pack("<BBB", b, g, r) for r, g, b in self.pixels[y])
                rows.append(row + b"\0" * (stride - w * 3))
            bits, count = b"".join(rows), 24
        info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, count, 0, len(bits), 2835, 2835,
                           256 if eight_bit else 0, 0)
        offset = 14 + len(info) + len(palette)
        head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
        return head + info + palette + bits


def icon(picture, cursor=None):
    """An .ico (or, with a hot spot, a .cur) of one 32-bit image, black
    pixels of the colour (0, 0, 1) being transparent."""
    w, h = picture.width, picture.height
    xor = b""
    mask_rows = []
    for y in range(h - 1, -1, -1):
        row_mask = bytearray((w + 31) // 32 * 4)
        for x, (r, g, b) in enumerate(picture.pixels[y]):
            clear = (r, g, b) == (0, 0, 1)
            xor += struct.pack("<BBBB", 0 if clear else b, 0 if clear else g,
                               0 if clear else r, 0 if clear else 255)
            if clear:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(row_mask))
    image = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor), 0, 0, 0, 0)
    image += xor + b"".join(mask_rows)
    kind = 2 if cursor else 1
    hot_x, hot_y = cursor if cursor else (1, 32)
    head = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, hot_x, hot_y, len(image), 6 + 16)
    return head + entry + image


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def setup_icon(colour):
    p = Picture(32, 32, (0, 0, 1))
    for y in range(32):
        for x in range(32):
            if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 15 ** 2:
                p.pixels[y][x] = colour
    p.text(6, 9, "M", 3, (255, 255, 255))
    return p


def spinner_icon(frame):
    """Eight dots on a ring, the one of the frame lit."""
    p = Picture(32, 32, (0, 0, 1))
    for dot in range(8):
        angle = dot * math.pi / 4
        cx, cy = 16 + 11 * math.sin(angle), 16 - 11 * math.cos(angle)
        colour = PALETTE[4] if dot == frame else PALETTE[9]
        for y in range(32):
            for x in range(32):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 3.2 ** 2:
                    p.pixels[y][x] = colour
    return p


def stage_icon(done):
    """16 by 16: an arrow for the stage that runs, a tick for one done."""
    p = Picture(16, 16, (0, 0, 1))
    if done:
        for x in range(3, 14):
            y = 8 + (x - 3) if x < 7 else 12 - (x - 7)
            p.fill(x, y - 1, x + 1, y + 2, PALETTE[3])
    else:
        for x in range(4, 12):
            half = 12 - x if x >= 8 else 4
            p.fill(x, 8 - half if x >= 8 else 6, x + 1, 8 + half if x >= 8 else 10, PALETTE[4])
    return p


MAGENTA = (255, 0, 255)


def package_states():
    """Five 16 by 16 check boxes on magenta (transparent): none (0),
    unchecked, checked, checked and required, partly checked."""
    p = Picture(80, 16, MAGENTA)
    for state in range(1, 5):
        x0 = state * 16
        p.fill(x0 + 2, 2, x0 + 14, 14, PALETTE[8])
        p.fill(x0 + 3, 3, x0 + 13, 13, PALETTE[1] if state != 3 else PALETTE[7])
        if state in (2, 3):
            for x in range(5, 12):
                y = 8 + (x - 5) // 2 if x < 8 else 11 - (x - 8)
                p.fill(x0 + x, y - 1, x0 + x + 1, y + 1, PALETTE[0])
        elif state == 4:
            p.fill(x0 + 5, 5, x0 + 11, 11, PALETTE[9])
    return p


def package_items():
    """Four 20 by 16 item pictures: a category, an open category, a
    required package, a package."""
    p = Picture(80, 16, MAGENTA)
    for image in range(4):
        x0 = image * 20
        if image < 2:
            p.fill(x0 + 2, 4, x0 + 9, 6, PALETTE[4])
            p.fill(x0 + 2, 6, x0 + 18, 14, PALETTE[5] if image else PALETTE[4])
        else:
            p.fill(x0 + 4, 3, x0 + 16, 14, PALETTE[2] if image == 2 else PALETTE[3])
            p.fill(x0 + 4, 7, x0 + 16, 8, PALETTE[7])
    return p


def find_icon():
    """16 by 16: a magnifying glass."""
    p = Picture(16, 16, (0, 0, 1))
    for y in range(16):
        for x in range(16):
            d = (x + 0.5 - 6) ** 2 + (y + 0.5 - 6) ** 2
            if 3.2 ** 2 <= d <= 4.8 ** 2:
                p.pixels[y][x] = PALETTE[8]
    for i in range(9, 15):
        p.fill(i, i, i + 2, i + 2, PALETTE[8])
    return p


def hand_cursor():
    p = Picture(32, 32, (0, 0, 1))
    p.fill(10, 2, 14, 18, (0, 0, 0))      # the finger
    p.fill(11, 3, 13, 17, (255, 255, 255))
    p.fill(6, 14, 22, 28, (0, 0, 0))      # the hand
    p.fill(7, 15, 21, 27, (255, 255, 255))
    return p


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("setup", "autorun", "wizard"):
        sys.exit("usage: make_art.py setup|autorun|wizard OUTDIR")
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    if sys.argv[1] == "setup":
        write(os.path.join(out, "setup.ico"), icon(setup_icon(PALETTE[3])))
        return
    if sys.argv[1] == "wizard":
        write(os.path.join(out, "vantor.ico"), icon(setup_icon(PALETTE[2])))
        header = Picture(498, 70, PALETTE[1])
        header.fill(0, 0, 8, 70, PALETTE[3])
        header.text(24, 21, "MEROVIA", 4, PALETTE[2])
        write(os.path.join(out, "header.bmp"), header.bmp(False))
        toolbox = Picture(16, 16, PALETTE[6])
        toolbox.fill(2, 2, 14, 14, PALETTE[3])
        write(os.path.join(out, "toolbox.bmp"), toolbox.bmp(False))
        for frame in range(8):
            write(os.path.join(out, "spin%d.ico" % frame), icon(spinner_icon(frame)))
        write(os.path.join(out, "stage_now.ico"), icon(stage_icon(False)))
        write(os.path.join(out, "stage_done.ico"), icon(stage_icon(True)))
        write(os.path.join(out, "package_states.bmp"), package_states().bmp(False))
        write(os.path.join(out, "package_items.bmp"), package_items().bmp(False))
        write(os.path.join(out, "find.ico"), icon(find_icon()))
        return
    write(os.path.join(out, "autorun.ico"), icon(setup_icon(PALETTE[4])))
    write(os.path.join(out, "hand.cur"), icon(hand_cursor(), cursor=(11, 2)))

    background = Picture(*BACKGROUND_SIZE, PALETTE[2])
    background.fill(0, 0, BACKGROUND_SIZE[0], 12, PALETTE[3])
    background.fill(0, BACKGROUND_SIZE[1] - 12, BACKGROUND_SIZE[0], BACKGROUND_SIZE[1], PALETTE[3])
    background.text(470, 364, "MEROVIA", 2, PALETTE[7])
    textarea = Picture(*TEXTAREA_SIZE, PALETTE[6])
    textarea.fill(0, 0, TEXTAREA_SIZE[0], 4, PALETTE[7])
    pictures = {"background": background, "textarea": textarea}
    for n, label in enumerate(BUTTONS, 1):
        for kind, face, ink in (("button", PALETTE[3], PALETTE[1]), ("hover", PALETTE[4], PALETTE[0])):
            b = Picture(*BUTTON_SIZE, PALETTE[9])
            b.fill(2, 2, BUTTON_SIZE[0] - 2, BUTTON_SIZE[1] - 2, face)
            scale = 3
            width = len(label) * 6 * scale - scale
            b.text((BUTTON_SIZE[0] - width) // 2, (BUTTON_SIZE[1] - 7 * scale) // 2, label, scale, ink)
            pictures["%s%d" % (kind, n)] = b
    for name, picture in pictures.items():
        write(os.path.join(out, name + ".bmp"), picture.bmp(False))
        write(os.path.join(out, name + "_8.bmp"), picture.bmp(True))


if __name__ == "__main__":
    main()
