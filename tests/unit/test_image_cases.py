#!/usr/bin/env python3
"""Writes test_image_cases.inc: image files built byte by byte, with what a
reader must make of them.

BMP files are packed with struct; PNG files get their chunks from zlib and
crc32; GIF files are coded here with a small LZW coder (checked against a
decoder of its own). The expected pixels (blue, green, red, alpha) come from
models of the readers written from the file formats: BMP rows bottom-up
unless the height is negative, palette entries without alpha, 1-bit pixels
black or white; PNG palette and tRNS expansion; GIF frames composited on the
background colour of the global map, transparency in force until the next
graphic control block, each frame's pixels in the colours of its own map
(else the global one), key colours the first colour absent from a frame's
map. Quantiser cases come from a model
of median cut over a 5-bit histogram.
Run: python3 test_image_cases.py > test_image_cases.inc
"""
import random
import struct
import zlib

rng = random.Random(4120)
out = []


def emit(line=""):
    out.append(line)


def carray(name, data):
    """The bytes as a hex text, 64 bytes a line."""
    h = data.hex()
    lines = [h[i:i + 128] for i in range(0, len(h), 128)] or [""]
    emit("static const char %s[] =" % name)
    for ln in lines[:-1]:
        emit('    "%s"' % ln)
    emit('    "%s";' % lines[-1])


def bgra(rgb, alpha):
    r, g, b = rgb
    return bytes([b, g, r, alpha])


# --- BMP -----------------------------------------------------------------------
def bmp(width, height, bpp, file_rows, palette=(), used=0, header=40, compression=0,
        offset=None, cut=None, planes=1):
    """file_rows: the rows as they lie in the file (first file row first),
    each a bytes of the row's pixel data; padded to the stride here."""
    stride = ((width * bpp + 7) // 8 + 3) // 4 * 4
    rows = b"".join(r + bytes(max(0, stride - len(r))) for r in file_rows)
    if header == 40:
        pal = b"".join(bytes([b, g, r, 0]) for (r, g, b) in palette)
        info = struct.pack("<IiiHHIIiiII", 40, width, height, planes, bpp, compression,
                           len(rows), 2835, 2835, used, 0)
    else:
        pal = b"".join(bytes([b, g, r]) for (r, g, b) in palette)
        info = struct.pack("<IHHHH", 12, width, height, planes, bpp)
    if offset is None:
        offset = 14 + len(info) + len(pal)
    body = info + pal
    body += bytes(max(0, offset - 14 - len(body)))
    data = b"BM" + struct.pack("<IHHI", 14 + len(body) + len(rows), 0, 0, offset) + body + rows
    if cut is not None:
        data = data[:cut]
    return data


def bmp_expect(width, height, file_rows, bpp, palette=()):
    """Output rows top to bottom."""
    rows = []
    for r in file_rows:
        px = []
        for x in range(width):
            if bpp == 24:
                b, g, rr = r[3 * x:3 * x + 3]
                px.append(bytes([b, g, rr, 255]))
            elif bpp == 32:
                b, g, rr = r[4 * x:4 * x + 3]
                px.append(bytes([b, g, rr, 255]))
            elif bpp == 8:
                i = r[x]
                c = palette[i] if i < len(palette) else (0, 0, 0)
                px.append(bgra(c, 0))
            elif bpp == 1:
                bit = (r[x >> 3] >> (7 - (x & 7))) & 1
                v = 255 if bit else 0
                px.append(bytes([v, v, v, 0]))
        rows.append(b"".join(px))
    if height > 0:
        rows.reverse()
    return b"".join(rows)


cases = []   # (name, reader, data, ok, w, h, pixels, check_alpha)


def case(name, reader, data, expect=None, w=0, h=0, check_alpha=1):
    cases.append((name, reader, data, expect is not None, w, h, expect or b"", check_alpha))


def rnd(n):
    return bytes(rng.randrange(256) for _ in range(n))


# 1 x 1, 24 bits, offset 54: stride 4, 58 bytes needed.
px = bytes([10, 20, 30])
d = bmp(1, 1, 24, [px])
assert len(d) == 58
case("bmp_24_1x1", "bmp", d, bmp_expect(1, 1, [px], 24), 1, 1)
case("bmp_24_1x1_cut57", "bmp", d[:57])
case("bmp_len53", "bmp", d[:53])
case("bmp_bad_magic", "bmp", b"BX" + d[2:])
r0, r1 = rnd(6), rnd(6)
case("bmp_24_bottom_up", "bmp", bmp(2, 2, 24, [r0, r1]), bmp_expect(2, 2, [r0, r1], 24), 2, 2)
case("bmp_24_top_down", "bmp", bmp(2, -2, 24, [r0, r1]), bmp_expect(2, -2, [r0, r1], 24), 2, 2)
rows = [rnd(9) for _ in range(3)]
case("bmp_24_padded", "bmp", bmp(3, 3, 24, rows), bmp_expect(3, 3, rows, 24), 3, 3)
rows = [rnd(12) for _ in range(2)]
case("bmp_32", "bmp", bmp(3, -2, 32, rows), bmp_expect(3, -2, rows, 32), 3, 2)
case("bmp_32_bitfields", "bmp", bmp(3, -2, 32, rows, compression=3))
case("bmp_4bit", "bmp", bmp(4, 1, 4, [bytes([0x12, 0x34])], palette=[(1, 2, 3)] * 16))
case("bmp_rle8", "bmp", bmp(2, 1, 8, [bytes([0, 1])], palette=[(1, 2, 3)] * 256, compression=1))
case("bmp_16bit", "bmp", bmp(2, 1, 16, [bytes(4)]))
case("bmp_v4_header", "bmp", b"BM" + bytes(8) + struct.pack("<II", 122, 108) + bytes(120))
case("bmp_negative_width", "bmp", bmp(-1, 1, 24, [bytes(4)]))
# 8 bits: colours used 0 means 256 entries must be present.
pal = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(256)]
rows = [bytes([0, 255, 7]), bytes([128, 3, 1])]
case("bmp_8_used0", "bmp", bmp(3, 2, 8, rows, palette=pal), bmp_expect(3, 2, rows, 8, pal), 3, 2)
short = bmp(3, 2, 8, rows, palette=pal[:4], used=0)
case("bmp_8_used0_short_palette", "bmp", short)
rows = [bytes([0, 1, 1, 0])]
case("bmp_8_used2", "bmp", bmp(4, 1, 8, rows, palette=pal[:2], used=2),
     bmp_expect(4, 1, rows, 8, pal[:2]), 4, 1)
# Palette that needs one byte more than the file has.
# The rows (at 54) fit; the palette of 3 entries needs 66 bytes, 65 are there.
d = bmp(4, 1, 8, rows, palette=pal[:2], used=3, offset=54)
case("bmp_8_palette_past_end", "bmp", d[:14 + 40 + 11])
# Index past the palette count reads black.
rows = [bytes([0, 5])]
case("bmp_8_index_past_count", "bmp", bmp(2, 1, 8, rows, palette=pal[:2], used=2),
     bmp_expect(2, 1, rows, 8, pal[:2]), 2, 1)
# 1 bit: the palette says red, the pixels are black and white all the same.
rows = [bytes([0b10110000, 0b10000000]), bytes([0b01001111, 0])]
case("bmp_1bit", "bmp", bmp(9, 2, 1, rows, palette=[(255, 0, 0), (255, 0, 0)]),
     bmp_expect(9, 2, rows, 1), 9, 2, 0)
# Core header: unsigned 16-bit sizes, 3-byte palette entries, always bottom-up.
rows = [rnd(6), rnd(6)]
case("bmp_core_24", "bmp", bmp(2, 2, 24, rows, header=12) + bytes(30),
     bmp_expect(2, 2, rows, 24), 2, 2)
cpal = pal[:256]
rows = [bytes([5, 250]), bytes([77, 0])]
case("bmp_core_8", "bmp", bmp(2, 2, 8, rows, palette=cpal, header=12),
     bmp_expect(2, 2, rows, 8, cpal), 2, 2)
# Pixel data offset past the rows' room.
d = bmp(1, 1, 24, [px])
case("bmp_offset_past_end", "bmp", d[:10] + struct.pack("<I", 55) + d[14:])
case("bmp_offset_huge", "bmp", d[:10] + struct.pack("<I", 0xFFFFFFF0) + d[14:])
# Height -2^31 and a huge width: refused without overflow.
case("bmp_height_min", "bmp", d[:22] + struct.pack("<i", -2 ** 31) + d[26:])
case("bmp_width_huge", "bmp", d[:18] + struct.pack("<i", 2 ** 31 - 1) + d[22:])
# Empty image: width 0 is a picture of no pixels.
case("bmp_width0", "bmp", bmp(0, 3, 24, [b"", b"", b""]) + bytes(4), b"", 0, 3)


# --- PNG -----------------------------------------------------------------------
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(raw_rows, bpp):
    """Each row with a filter byte; the filter types go round 0..4."""
    outb = b""
    prev = bytes(len(raw_rows[0])) if raw_rows else b""
    for i, row in enumerate(raw_rows):
        ft = i % 5
        f = bytearray()
        for x in range(len(row)):
            a = row[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][ft]
            f.append((row[x] - pred) & 255)
        outb += bytes([ft]) + bytes(f)
        prev = row
    return outb


def png(width, height, depth, ctype, raw_rows, extra=(), bpp=1, interlace=0, idat=None):
    sig = b"\x89PNG\r\n\x1a\n"
    ihdr = struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, interlace)
    data = idat if idat is not None else zlib.compress(filtered(raw_rows, bpp))
    return sig + chunk(b"IHDR", ihdr) + b"".join(chunk(k, v) for k, v in extra) + \
        chunk(b"IDAT", data) + chunk(b"IEND", b"")


W, H = 5, 4
rgb = [[tuple(rng.randrange(256) for _ in range(3)) for _ in range(W)] for _ in range(H)]
raw = [bytes(v for p in row for v in p) for row in rgb]
d = png(W, H, 8, 2, raw, bpp=3)
case("png_rgb", "png", d, b"".join(bgra(p, 0) for row in rgb for p in row), W, H)
case("png_bad_signature", "png", b"\x89PNG\r\n\x1a\x0b" + d[8:])
case("png_short", "png", d[:7])
case("png_cut_in_idat", "png", d[:60])
case("png_no_iend", "png", d[:-12])
bad = bytearray(d)
bad[20] ^= 1   # inside IHDR: its CRC no longer matches
case("png_bad_crc", "png", bytes(bad))
rgba = [[tuple(rng.randrange(256) for _ in range(4)) for _ in range(W)] for _ in range(H)]
raw = [bytes(v for p in row for v in p) for row in rgba]
case("png_rgba", "png", png(W, H, 8, 6, raw, bpp=4),
     b"".join(bytes([p[2], p[1], p[0], p[3]]) for row in rgba for p in row), W, H)
# Palette with transparency: RGBA, entries past the tRNS list opaque.
plte = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(6)]
trns = [0, 128, 255]
idx = [[rng.randrange(6) for _ in range(W)] for _ in range(H)]
raw = [bytes(row) for row in idx]
extra = [(b"PLTE", b"".join(bytes(c) for c in plte)), (b"tRNS", bytes(trns))]
case("png_palette_trns", "png", png(W, H, 8, 3, raw, extra),
     b"".join(bgra(plte[i], trns[i] if i < len(trns) else 255) for row in idx for i in row), W, H)
case("png_palette", "png", png(W, H, 8, 3, raw, extra[:1]),
     b"".join(bgra(plte[i], 0) for row in idx for i in row), W, H)
# 2-bit palette: packed four to a byte, expanded.
idx2 = [[rng.randrange(4) for _ in range(W)] for _ in range(H)]
raw = []
for row in idx2:
    packed = bytearray((W * 2 + 7) // 8)
    for x, i in enumerate(row):
        packed[x // 4] |= i << (6 - 2 * (x % 4))
    raw.append(bytes(packed))
case("png_palette_2bit", "png", png(W, H, 2, 3, raw, extra[:1]),
     b"".join(bgra(plte[i], 0) for row in idx2 for i in row), W, H)
# RGB with a tRNS colour: alpha 0 on that colour, 255 elsewhere.
key = rgb[1][2]
raw = [bytes(v for p in row for v in p) for row in rgb]
case("png_rgb_trns", "png", png(W, H, 8, 2, raw, [(b"tRNS", struct.pack(">HHH", *key))], bpp=3),
     b"".join(bgra(p, 0 if p == key else 255) for row in rgb for p in row), W, H)
grey = [bytes(rng.randrange(256) for _ in range(W)) for _ in range(H)]
case("png_grey", "png", png(W, H, 8, 0, grey))
case("png_grey_1bit", "png", png(8, 1, 1, 0, [bytes([0xA5])]))
case("png_grey_alpha", "png", png(2, 1, 8, 4, [bytes(4)], bpp=2))
case("png_rgb16", "png", png(2, 1, 16, 2, [bytes(12)], bpp=6))
case("png_rgba16", "png", png(1, 1, 16, 6, [bytes(8)], bpp=8))
case("png_huge_ihdr", "png", png(100000, 100000, 8, 2, [], idat=zlib.compress(b"")))


def adam7(pixels, w, h):
    """Interlaced RGB data: the seven passes, each filtered row by row."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    outb = b""
    for x0, y0, dx, dy in passes:
        rows = []
        for y in range(y0, h, dy):
            row = [pixels[y][x] for x in range(x0, w, dx)]
            if row:
                rows.append(bytes(v for p in row for v in p))
        if rows:
            outb += filtered(rows, 3)
    return outb


W2, H2 = 11, 9
rgbi = [[tuple(rng.randrange(256) for _ in range(3)) for _ in range(W2)] for _ in range(H2)]
case("png_interlaced", "png", png(W2, H2, 8, 2, [], interlace=1, idat=zlib.compress(adam7(rgbi, W2, H2))),
     b"".join(bgra(p, 0) for row in rgbi for p in row), W2, H2)


# --- GIF -----------------------------------------------------------------------
def lzw_encode(indices, m):
    clear, eoi = 1 << m, (1 << m) + 1
    codes = []
    sizes = []
    size = m + 1

    def reset():
        return {(i,): i for i in range(clear)}, eoi + 1

    table, nxt = reset()
    codes.append(clear)
    sizes.append(size)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        codes.append(table[w])
        sizes.append(size)
        if nxt < 4096:
            table[wk] = nxt
            if nxt == (1 << size) and size < 12:
                size += 1
            nxt += 1
        else:
            codes.append(clear)
            sizes.append(size)
            table, nxt = reset()
            size = m + 1
        w = (k,)
    if w:
        codes.append(table[w])
        sizes.append(size)
    codes.append(eoi)
    sizes.append(size)
    acc = nbits = 0
    data = bytearray()
    for c, s in zip(codes, sizes):
        acc |= c << nbits
        nbits += s
        while nbits >= 8:
            data.append(acc & 255)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc & 255)
    return bytes(data)


def lzw_decode(data, m, count):
    clear, eoi = 1 << m, (1 << m) + 1
    pos = 0
    size = m + 1
    table = None
    nxt = 0
    prev = None
    outv = []
    bits = int.from_bytes(data, "little")
    total = len(data) * 8
    while pos + size <= total:
        c = (bits >> pos) & ((1 << size) - 1)
        pos += size
        if c == clear:
            table = {i: (i,) for i in range(clear)}
            nxt = eoi + 1
            size = m + 1
            prev = None
            continue
        if c == eoi:
            break
        if prev is None:
            entry = table[c]
        else:
            entry = table[c] if c in table else prev + (prev[0],)
            if nxt < 4096:
                table[nxt] = prev + (entry[0],)
                nxt += 1
                if nxt == (1 << size) and size < 12:
                    size += 1
        outv.extend(entry)
        prev = entry
    return outv[:count]


def sub_blocks(data):
    outb = b""
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        outb += bytes([len(part)]) + part
    return outb + b"\x00"


def color_table(colors):
    n = 2
    while n < len(colors):
        n *= 2
    full = list(colors) + [(0, 0, 0)] * (n - len(colors))
    return n.bit_length() - 2, b"".join(bytes(c) for c in full), full


def interlace_order(h):
    order = []
    for off, jump in ((0, 8), (4, 8), (2, 4), (1, 2)):
        order += list(range(off, h, jump))
    return order


def gif_image(left, top, w, h, rows, lct=None, interlace=False, m=None):
    flags = 0x40 if interlace else 0
    table = b""
    if lct is not None:
        bits, table, _ = color_table(lct)
        flags |= 0x80 | bits
    order = interlace_order(h) if interlace else list(range(h))
    indices = [i for r in order for i in rows[r]]
    if m is None:
        m = max(2, max(indices + [1]).bit_length())
    coded = lzw_encode(indices, m)
    assert lzw_decode(coded, m, len(indices)) == indices
    return b"\x2c" + struct.pack("<HHHHB", left, top, w, h, flags) + table + bytes([m]) + sub_blocks(coded)


def gif_gce(transparent=None, delay=0, disposal=0):
    flags = (disposal & 7) << 2 | (1 if transparent is not None else 0)
    return b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\x00"


def gif_file(sw, sh, gct, bg, parts, trailer=True):
    flags = 0
    table = b""
    if gct is not None:
        bits, table, _ = color_table(gct)
        flags = 0x80 | 0x70 | bits
    head = b"GIF89a" + struct.pack("<HHBBB", sw, sh, flags, bg, 0) + table
    return head + b"".join(parts) + (b";" if trailer else b"")


def padded_map(colors):
    return color_table(colors)[2] if colors is not None else None


def gif_composite(sw, sh, gct, bg, items):
    """items: ("gce", transparent) or ("img", left, top, w, h, rows, lct)."""
    def colour(cmap, i):
        return cmap[i] if cmap is not None and i < len(cmap) else (0, 0, 0)

    canvas = [colour(padded_map(gct), bg)] * (sw * sh)
    transparent = None
    for it in items:
        if it[0] == "gce":
            transparent = it[1]
        else:
            _, left, top, w, h, rows, lct = it[:7]
            cmap = padded_map(lct) if lct is not None else padded_map(gct)
            for r in range(h):
                for x in range(w):
                    i = rows[r][x]
                    if transparent is None or i != transparent:
                        canvas[(top + r) * sw + left + x] = colour(cmap, i)
    return b"".join(bgra(c, 0) for c in canvas)


def build_gif(sw, sh, gct, bg, items, trailer=True):
    parts = []
    for it in items:
        if it[0] == "gce":
            parts.append(gif_gce(it[1], *it[2:]))
        else:
            _, left, top, w, h, rows, lct = it[:7]
            interlace = it[7] if len(it) > 7 else False
            parts.append(gif_image(left, top, w, h, rows, lct, interlace))
    return gif_file(sw, sh, gct, bg, parts, trailer)


def grid(w, h, n):
    return [[rng.randrange(n) for _ in range(w)] for _ in range(h)]


gct = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30), (200, 100, 50), (1, 2, 3), (9, 9, 9)]
frame1 = grid(6, 5, 8)
frame2 = [[7 if (x + y) % 3 == 0 else rng.randrange(7) for x in range(3)] for y in range(2)]
gif_cases = []   # (name, items, sw, sh, gct, bg)

items = [("img", 0, 0, 6, 5, frame1, None), ("gce", 7), ("img", 2, 1, 3, 2, frame2, None)]
gif_cases.append(("gif_second_frame_partial_transparent", 6, 5, gct, 4, items))
# Transparency of the first frame's block still applies to the second frame.
items = [("gce", 7), ("img", 0, 0, 6, 5, frame1, None), ("img", 1, 2, 3, 2, frame2, None)]
gif_cases.append(("gif_transparency_carries_over", 6, 5, gct, 0, items))
# A later block without the flag ends it.
items = [("gce", 7), ("img", 0, 0, 6, 5, frame1, None), ("gce", None), ("img", 1, 2, 3, 2, frame2, None)]
gif_cases.append(("gif_transparency_cleared", 6, 5, gct, 0, items))
# A frame's local map colours only that frame's pixels; a later frame
# without one draws in the global map's colours again.
lct = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(8)]
items = [("img", 0, 0, 6, 5, frame1, None), ("img", 0, 0, 2, 2, [[1, 2], [3, 4]], lct),
         ("img", 1, 1, 2, 2, [[5, 6], [7, 0]], None)]
gif_cases.append(("gif_local_map_own_pixels", 6, 5, gct, 0, items))
# Two frames with maps of their own (of different sizes), the second with a
# transparent index: the first frame's colours show through it.
lct2 = [(250, 240, 230), (7, 77, 177), (90, 0, 180), (33, 66, 99)]
items = [("img", 0, 0, 6, 5, frame1, lct), ("gce", 3),
         ("img", 1, 1, 4, 3, [[(x * 3 + y) % 4 for x in range(4)] for y in range(3)], lct2)]
gif_cases.append(("gif_two_local_maps_transparent", 6, 5, gct, 2, items))
# Without a global map the background is black, whatever the frames' maps.
items = [("img", 1, 1, 3, 2, [[1, 2, 3], [0, 1, 2]], lct2), ("img", 4, 3, 2, 2, [[7, 6], [5, 4]], lct)]
gif_cases.append(("gif_local_maps_only", 6, 5, None, 1, items))
# Background shows where no frame draws; interlaced frame; frame of a larger code size.
big = grid(13, 11, 8)
items = [("img", 2, 1, 13, 11, big, None, True)]
gif_cases.append(("gif_interlaced_on_background", 16, 14, gct, 5, items))
many = [[(x * 7 + y * 3) % 256 for x in range(40)] for y in range(30)]
pal256 = [((i * 37) & 255, (i * 91) & 255, (i * 13) & 255) for i in range(256)]
items = [("img", 0, 0, 40, 30, many, None)]
gif_cases.append(("gif_256_colours", 40, 30, pal256, 0, items))
# Indexes past the map read black; no map at all reads black.
items = [("img", 0, 0, 2, 1, [[1, 3]], None)]
gif_cases.append(("gif_index_past_map", 2, 1, [(5, 6, 7), (8, 9, 10)], 0, items))
items = [("img", 0, 0, 2, 1, [[1, 0]], None)]
gif_cases.append(("gif_no_map", 2, 1, None, 0, items))

for name, sw, sh, g, bg, items in gif_cases:
    d = build_gif(sw, sh, g, bg, items)
    case(name, "gif", d, gif_composite(sw, sh, g, bg, items), sw, sh, 0)

d = build_gif(6, 5, gct, 0, [("img", 0, 0, 6, 5, frame1, None)], trailer=False)
case("gif_no_trailer", "gif", d)
d = build_gif(6, 5, gct, 0, [("img", 0, 0, 6, 5, frame1, None)])
case("gif_cut", "gif", d[:len(d) - 6])
case("gif_bad_signature", "gif", b"GIT89a" + d[6:])
# One pixel beyond the right edge, and beyond the bottom.
d = build_gif(6, 5, gct, 0, [("img", 1, 0, 6, 5, frame1, None)])
case("gif_frame_past_right", "gif", d)
wide = [row for row in frame1[:4]]
d = build_gif(6, 5, gct, 0, [("img", 0, 2, 6, 4, wide, None)])
case("gif_frame_past_bottom", "gif", d)
# Extension blocks other than graphic control are passed over.
comment = b"\x21\xfe" + sub_blocks(b"made by hand")
d = gif_file(6, 5, gct, 0, [comment, gif_image(0, 0, 6, 5, frame1)])
case("gif_comment", "gif", d, gif_composite(6, 5, gct, 0, [("img", 0, 0, 6, 5, frame1, None)]), 6, 5, 0)

# --- Animated ------------------------------------------------------------------
def first_absent(cmap):
    present = set(tuple(c) for c in cmap) if cmap else set()
    for b in range(256):
        for g in range(256):
            for r in range(256):
                if (r, g, b) not in present:
                    return r << 16 | g << 8 | b


anim = []   # (name, data, ok, sw, sh, background, frames)


def animated(name, sw, sh, g, bg, items):
    """items: ("gce", transparent, delay, disposal) or ("img", ...)."""
    transparent, delay, disposal = -1, -1, -1
    frames = []
    for it in items:
        if it[0] == "gce":
            transparent = it[1] if it[1] is not None else -1
            delay, disposal = it[2], it[3]
            continue
        _, left, top, w, h, rows, lct = it[:7]
        cmap = padded_map(lct) if lct is not None else padded_map(g)
        keyc = -1 if transparent < 0 else first_absent(cmap)
        pix = b""
        for r in range(h):
            for x in range(w):
                i = rows[r][x]
                if i == transparent:
                    pix += bytes([keyc & 255, (keyc >> 8) & 255, (keyc >> 16) & 255, 0])
                else:
                    col = cmap[i] if cmap is not None and i < len(cmap) else (0, 0, 0)
                    pix += bgra(col, 0)
        frames.append((left, top, w, h, keyc, delay, disposal, pix))
    gm = padded_map(g)
    bgc = gm[bg] if gm and bg < len(gm) else (0, 0, 0)
    anim.append((name, build_gif(sw, sh, g, bg, items), 1, sw, sh,
                 bgc[0] << 16 | bgc[1] << 8 | bgc[2], frames))


animated("anim_two_frames", 6, 5, gct, 5, [
    ("gce", None, 10, 1), ("img", 0, 0, 6, 5, frame1, None),
    ("gce", 7, 250, 2), ("img", 2, 1, 3, 2, frame2, None),
    ("img", 0, 3, 2, 2, [[7, 1], [2, 7]], lct)])
# Map holding black but not (1,0,0): key 0x010000; a map without black: 0.
animated("anim_key_after_black", 2, 1, [(0, 0, 0), (1, 1, 1)], 0,
         [("gce", 1, 0, 0), ("img", 0, 0, 2, 1, [[0, 1]], None)])
animated("anim_key_no_black", 2, 1, [(255, 255, 255), (1, 0, 0)], 1,
         [("gce", 0, 0, 0), ("img", 0, 0, 2, 1, [[0, 1]], None)])
full = [(r, 0, 0) for r in range(256)]
animated("anim_key_full_red_ramp", 2, 1, full, 3,
         [("gce", 0, 7, 3), ("img", 0, 0, 2, 1, [[0, 200]], None, True)])
animated("anim_interlaced", 16, 14, gct, 2, [("img", 2, 1, 13, 11, big, None, True)])
# Each frame in its own map's colours, the key colour from that map.
animated("anim_local_maps", 6, 5, gct, 2, [
    ("img", 0, 0, 6, 5, frame1, lct), ("gce", 3, 4, 1),
    ("img", 1, 1, 4, 3, [[(x * 3 + y) % 4 for x in range(4)] for y in range(3)], lct2),
    ("img", 0, 0, 2, 2, [[1, 2], [3, 0]], None)])
d = build_gif(6, 5, gct, 0, [("img", 0, 0, 6, 5, frame1, None), ("img", 1, 0, 6, 1, frame1[:1], None)])
anim.append(("anim_frame_past_right", d, 0, 0, 0, 0, []))
d = build_gif(6, 5, gct, 0, [("img", 0, 0, 6, 5, frame1, None)], trailer=False)
anim.append(("anim_no_trailer", d, 0, 0, 0, 0, []))


# --- Quantiser -----------------------------------------------------------------
def median_cut(pixels, w, h, wanted):
    """pixels: list of (r, g, b) in row order. Returns (map, indexes, count)."""
    counts = [0] * 32768
    for r, g, b in pixels:
        counts[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)] += 1
    comp = lambda i, a: [(i >> 10) & 31, (i >> 5) & 31, i & 31][a]
    boxes = [{"min": [0, 0, 0], "width": [255, 255, 255], "cells": [i for i in range(32768) if counts[i]],
              "pixels": w * h}]
    while len(boxes) < wanted:
        best, index, axis = -1, -1, 0
        for bi, box in enumerate(boxes):
            if len(box["cells"]) > 1:
                for a in range(3):
                    if box["width"][a] > best:
                        best, index, axis = box["width"][a], bi, a
        if index < 0:
            break
        box = boxes[index]
        cells = sorted(box["cells"], key=lambda i: comp(i, axis))
        half = box["pixels"] // 2 if box["pixels"] >= 0 else -((-box["pixels"]) // 2)   # C division
        s = half - counts[cells[0]]
        k = 1
        c = counts[cells[0]]
        q = 0
        while True:
            s -= counts[cells[q + 1]]
            if not (s >= 0 and q + 2 < len(cells)):
                break
            q += 1
            k += 1
            c += counts[cells[q]]
        mx = comp(cells[q], axis) * 8
        mn = comp(cells[q + 1], axis) * 8
        new = {"min": list(box["min"]), "width": list(box["width"]), "cells": cells[q + 1:], "pixels": c}
        box["cells"] = cells[:q + 1]
        box["pixels"] -= c
        new["width"][axis] = (new["min"][axis] + new["width"][axis] - mn) % 256
        new["min"][axis] = mn
        box["width"][axis] = (mx - box["min"][axis]) % 256
        boxes.append(new)
    cmap = [(0, 0, 0)] * wanted
    newidx = {}
    for bi, box in enumerate(boxes):
        n = len(box["cells"])
        sums = [sum(comp(i, a) * 8 for i in box["cells"]) for a in range(3)]
        cmap[bi] = tuple(v // n for v in sums)
        for i in box["cells"]:
            newidx[i] = bi
    idx = [newidx[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)] for r, g, b in pixels]
    return cmap, idx, len(boxes)


quant = []   # (name, w, h, wanted, pixels rgb list)
quant.append(("quant_red_blue", 4, 2, 4, [(255, 0, 0), (0, 0, 255)] * 4))
quant.append(("quant_one_colour", 3, 3, 16, [(255, 255, 255)] * 9))
quant.append(("quant_one_colour_want1", 2, 1, 1, [(17, 200, 255)] * 2))
for n, (w, h, colours, wanted) in enumerate([(16, 8, 5, 4), (16, 16, 40, 16), (20, 10, 200, 256),
                                             (32, 32, 1000, 8), (7, 3, 21, 2), (40, 40, 1600, 256)]):
    palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(colours)]
    # Uneven weights so that the pixel counts steer the medians.
    pix = [palette[min(int(rng.expovariate(4.0 / colours)), colours - 1)] for _ in range(w * h)]
    quant.append(("quant_random_%d" % n, w, h, wanted, pix))

# --- Output --------------------------------------------------------------------
emit("// Generated by test_image_cases.py: image files built byte by byte and what the readers make of them.")
for i, (name, reader, data, ok, w, h, pix, ca) in enumerate(cases):
    carray("fx_%s" % name, data)
    carray("px_%s" % name, pix)
emit("static const ImageReadCase imageReadCases[] = {")
for name, reader, data, ok, w, h, pix, ca in cases:
    emit('    {"%s", READER_%s, fx_%s, %d, %d, %d, px_%s, %d},' %
         (name, reader.upper(), name, ok, w, h, name, ca))
emit("};")

for name, data, ok, sw, sh, bgc, frames in anim:
    carray("fx_%s" % name, data)
    for j, f in enumerate(frames):
        carray("px_%s_%d" % (name, j), f[7])
    emit("static const GifFrameCase frames_%s[] = {" % name)
    for j, (left, top, w, h, keyc, delay, disposal, pix) in enumerate(frames):
        emit("    {%d, %d, %d, %d, %d, %d, %d, px_%s_%d}," % (left, top, w, h, keyc, delay, disposal, name, j))
    if not frames:
        emit("    {0, 0, 0, 0, 0, 0, 0, nullptr},")
    emit("};")
emit("static const GifAnimatedCase gifAnimatedCases[] = {")
for name, data, ok, sw, sh, bgc, frames in anim:
    emit('    {"%s", fx_%s, %d, %d, %d, %d, %d, frames_%s},' %
         (name, name, ok, sw, sh, bgc, len(frames), name))
emit("};")

for name, w, h, wanted, pix in quant:
    cmap, idx, count = median_cut(pix, w, h, wanted)
    carray("qp_%s" % name, b"".join(bgra(p, 255) for p in pix))
    carray("qm_%s" % name, b"".join(bytes(c) for c in cmap))
    carray("qi_%s" % name, bytes(idx))
emit("static const QuantizeCase quantizeCases[] = {")
for name, w, h, wanted, pix in quant:
    cmap, idx, count = median_cut(pix, w, h, wanted)
    emit('    {"%s", %d, %d, %d, qp_%s, %d, qm_%s, qi_%s},' % (name, w, h, wanted, name, count, name, name))
emit("};")

print("\n".join(out))
