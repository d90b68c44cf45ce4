#!/usr/bin/env python3
"""Writes gif_tables_oracle.out: what gif_tables_oracle.yrl must print for
GIFs whose frames carry colour tables of their own (the .setup imports this
file to write the GIFs).

The composite is modelled from the format: the screen starts in the global
table's background colour; each frame draws, in the colours of its own table
(else the global one), every pixel that is not its transparent index; the
transparent index of a graphic control block holds until the next one.
Frames read one by one give their own pixels, transparent ones in the first
colour their table lacks (blue outermost, red fastest). Pictures are shown
as runs of one colour along each row, equal rows together.
Run: python3 gif_tables_oracle.py > gif_tables_oracle.out
"""
import struct

WHITE, BLACK, BLUE = (255, 255, 255), (0, 0, 0), (0, 0, 255)


def lzw(indices, m):
    clear, eoi = 1 << m, (1 << m) + 1
    codes = [(clear, m + 1)]
    size = m + 1
    table, nxt = {(i,): i for i in range(clear)}, eoi + 1
    w = ()
    for k in indices:
        if w + (k,) in table:
            w += (k,)
            continue
        codes.append((table[w], size))
        if nxt < 4096:
            table[w + (k,)] = nxt
            if nxt == 1 << size and size < 12:
                size += 1
            nxt += 1
        else:
            codes.append((clear, size))
            table, nxt, size = {(i,): i for i in range(clear)}, eoi + 1, m + 1
        w = (k,)
    codes += [(table[w], size), (eoi, size)]
    acc = n = 0
    data = bytearray()
    for c, s in codes:
        acc |= c << n
        n += s
        while n >= 8:
            data.append(acc & 255)
            acc >>= 8
            n -= 8
    if n:
        data.append(acc)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return bytes([m]) + blocks + b"\x00"


def table(colours):
    """Flag bits (size field) and bytes of a table padded to a power of two."""
    n = 2
    while n < len(colours):
        n *= 2
    full = list(colours) + [BLACK] * (n - len(colours))
    return n.bit_length() - 2, b"".join(bytes(c) for c in full), full


# A GIF: screen size, global table, background index and its parts, each
# ("control", transparent index or None, delay, disposal) or
# ("frame", left, top, width, height, rows of indexes, local table or None).
GIFS = [
    # White screen, then a 30 x 20 blue box at (40, 30): each frame brings
    # a table of its own, both using index 0.
    ("two.gif", 100, 80, [WHITE, BLACK], 0, [
        ("control", None, 10, 0), ("frame", 0, 0, 100, 80, [[0] * 100] * 80, [WHITE, BLACK]),
        ("control", None, 10, 0), ("frame", 40, 30, 30, 20, [[0] * 30] * 20, [BLUE, BLACK])]),
    # Frame 1 in a table of its own over part of the screen; frame 2 in
    # another table, index 1 transparent, so frame 1 (or the background)
    # shows through; frame 3 with no table of its own, the transparency
    # still in force.
    ("shine.gif", 12, 8, [(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120)], 2, [
        ("frame", 1, 1, 8, 5, [[(x + y) % 4 for x in range(8)] for y in range(5)],
         [(200, 0, 0), (0, 200, 0), (0, 0, 200), (0, 0, 0)]),
        ("control", 1, 5, 1),
        ("frame", 4, 2, 7, 6, [[1 if (x + y) % 3 else 2 + y % 2 for x in range(7)] for y in range(6)],
         [(1, 1, 1), (99, 99, 99), (255, 128, 0), (0, 128, 255)]),
        ("frame", 0, 6, 5, 2, [[0, 1, 3, 0, 1], [1, 1, 0, 3, 3]], None)]),
]


def encode(sw, sh, gct, bg, parts):
    bits, gbytes, _ = table(gct)
    out = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0xF0 | bits, bg, 0) + gbytes
    for p in parts:
        if p[0] == "control":
            _, transparent, delay, disposal = p
            flags = disposal << 2 | (transparent is not None)
            out += b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\x00"
        else:
            _, left, top, w, h, rows, lct = p
            flags, lbytes = 0, b""
            if lct is not None:
                lbits, lbytes, _ = table(lct)
                flags = 0x80 | lbits
            out += b"\x2c" + struct.pack("<HHHHB", left, top, w, h, flags) + lbytes
            out += lzw([i for row in rows for i in row], 2)
    return out + b";"


def write(folder):
    for name, sw, sh, gct, bg, parts in GIFS:
        with open("%s/%s" % (folder, name), "wb") as f:
            f.write(encode(sw, sh, gct, bg, parts))


def rgb(c):
    return c[0] << 16 | c[1] << 8 | c[2]


def colour(colours, i):
    return rgb(colours[i]) if i < len(colours) else 0


def first_absent(colours):
    present = set(colours)
    for b in range(256):
        for g in range(256):
            for r in range(256):
                if (r, g, b) not in present:
                    return r << 16 | g << 8 | b


def show(pixels, w, h):
    """Runs along each row, "count*rrggbb"; equal rows after one another as one line."""
    lines = []
    for y in range(h):
        row = pixels[y * w:(y + 1) * w]
        runs, x = [], 0
        while x < w:
            start = x
            while x < w and row[x] == row[start]:
                x += 1
            runs.append("%d*%x" % (x - start, row[start]))
        text = " ".join(runs)
        if lines and lines[-1][2] == text:
            lines[-1][1] = y
        else:
            lines.append([y, y, text])
    for first, last, text in lines:
        print("rows %d-%d: %s" % (first, last, text))


def main():
    for name, sw, sh, gct, bg, parts in GIFS:
        gfull = table(gct)[2]
        print("%s composite %dx%d" % (name, sw, sh))
        screen = [colour(gfull, bg)] * (sw * sh)
        transparent = None
        for p in parts:
            if p[0] == "control":
                transparent = p[1]
                continue
            _, left, top, w, h, rows, lct = p
            cmap = table(lct)[2] if lct is not None else gfull
            for y in range(h):
                for x in range(w):
                    if rows[y][x] != transparent:
                        screen[(top + y) * sw + left + x] = colour(cmap, rows[y][x])
        show(screen, sw, sh)

        print("%s frames %d %d %d" % (name, sw, sh, colour(gfull, bg)))
        transparent, delay, disposal = None, "nil", "nil"
        for p in parts:
            if p[0] == "control":
                transparent, delay, disposal = p[1], p[2], p[3]
                continue
            _, left, top, w, h, rows, lct = p
            cmap = table(lct)[2] if lct is not None else gfull
            key = None if transparent is None else first_absent(cmap)
            print("frame %d %d %s %s %s" % (left, top, "nil" if key is None else key, disposal, delay))
            show([key if i == transparent else colour(cmap, i) for row in rows for i in row], w, h)


if __name__ == "__main__":
    main()
