#!/usr/bin/env python3
"""Draws the program icon, a cache: rows of lines, each a tag cell and data
words, one line lit as a hit. Writes zavadudado.ico with a 32x32 and a 16x16
image of 16 colours. Run it after changing the picture and commit the .ico,
so that the build needs no generator."""

import os
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, TEAL, GREY, YELLOW, WHITE, NAVY = 0, 6, 8, 11, 15, 4
TRANSPARENT = None


def draw(size, left, top, rows, fill_height, tag_width, words, word_width, hit_row):
    """A grid of cache lines; returns rows of palette indices or TRANSPARENT."""
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    right = left + 1 + tag_width + words * (word_width + 1)
    bottom = top + rows * (fill_height + 1)
    for y in range(top, bottom + 1):
        row_from_top = (y - top) // (fill_height + 1)
        on_row_line = (y - top) % (fill_height + 1) == 0
        for x in range(left, right + 1):
            column = x - left
            on_tag_line = column == 0 or column == tag_width + 1
            in_data = column > tag_width + 1
            on_word_line = in_data and (column - tag_width - 1) % (word_width + 1) == 0
            if on_row_line or on_tag_line or on_word_line or x == right:
                pixels[y][x] = BLACK
            elif not in_data:
                pixels[y][x] = NAVY if row_from_top == hit_row else TEAL
            else:
                pixels[y][x] = YELLOW if row_from_top == hit_row else WHITE
    # A shadow to the right and below, so the block stands off the desktop.
    for y in range(top + 1, bottom + 2):
        if right + 1 < size:
            pixels[y][right + 1] = GREY
    for x in range(left + 1, right + 2):
        if bottom + 1 < size and x < size:
            pixels[bottom + 1][x] = GREY
    return pixels


def image_bytes(pixels):
    """BITMAPINFOHEADER, palette, 4-bit colour rows and the 1-bit mask, bottom up."""
    size = len(pixels)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, colour in enumerate(row):
            index = 0 if colour is TRANSPARENT else colour
            if x % 2 == 0:
                line[x // 2] |= index << 4
            else:
                line[x // 2] |= index
            if colour is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def icon_file(images):
    """The icon directory followed by its images."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    data = b""
    for size, body in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(body), offset + len(data))
        data += body
    return directory + entries + data


def main():
    large = draw(32, left=2, top=3, rows=6, fill_height=3, tag_width=5, words=4, word_width=4, hit_row=2)
    small = draw(16, left=1, top=2, rows=4, fill_height=2, tag_width=2, words=3, word_width=2, hit_row=1)
    ico = icon_file([(32, image_bytes(large)), (16, image_bytes(small))])
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zavadudado.ico")
    with open(target, "wb") as out:
        out.write(ico)


if __name__ == "__main__":
    main()
