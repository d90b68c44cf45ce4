#!/usr/bin/env python3
"""Writes the checked-in seed corpora of the harnesses (fuzz/corpus/<harness>).

Usage: fuzz/seeds.py [--yrl build/yrl]

Every seed is made here byte by byte, or by yrl itself for the encoded sound
and image files and the compiled programs (fuzz/seeds.yrl); none comes from
elsewhere. Seeds stay small: the suite replays them in every flavour. The
inputs that once found a fault sit beside them and are left alone.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def put(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def pcm16(samples):
    return b"".join(struct.pack("<h", max(-32768, min(32767, int(s)))) for s in samples)


def sine(frames, channels, freq, rate, amp):
    return pcm16(amp * math.sin(2 * math.pi * freq * t / rate) for t in range(frames) for _ in range(channels))


# --- LZW of the compiled program files (unpacking, for the payload seeds) ---

def lzw_unpack(data):
    out = bytearray()
    entries = [(None, bytes([i])) for i in range(256)] + [None, None]
    bits, nbits, pos, prefix = 0, 0, 0, None
    while True:
        count = len(entries)
        width = 9 if count <= 510 else 10 if count <= 1022 else 11 if count <= 2046 else 12
        while nbits < width:
            bits = (bits << 8) | data[pos]
            pos += 1
            nbits += 8
        nbits -= width
        code = (bits >> nbits) & ((1 << width) - 1)
        if code == 257:
            return bytes(out)
        if code == 256:
            entries = entries[:258]
            prefix = None
            continue
        if code < len(entries) and entries[code] is not None:
            s = entries[code][1]
            if prefix is not None and len(entries) < 4096:
                entries.append((None, prefix + s[:1]))
        else:
            s = prefix + prefix[:1]
            if len(entries) < 4096:
                entries.append((None, s))
        out += s
        prefix = s


# --- images ---

def bmp(width, height, bpp, rows, palette=b"", core=False):
    stride = ((width * bpp + 7) // 8 + 3) // 4 * 4
    pixels = b"".join(r.ljust(stride, b"\0") for r in rows)
    header = (struct.pack("<IHHHH", 12, width, abs(height), 1, bpp) if core else
              struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(pixels), 2835, 2835,
                          len(palette) // 4, 0))
    offset = 14 + len(header) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + palette + pixels


def png(width, height, colour_type, depth, rows, extra=()):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    raw = b"".join(b"\0" + r for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    for kind, body in extra:
        out += chunk(kind, body)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def gif_lzw(indexes, min_size):
    """Codes of a constant width: a clear code before the dictionary would grow."""
    clear, end, width = 1 << min_size, (1 << min_size) + 1, min_size + 1
    codes, run = [clear], 0
    for i in indexes:
        if run == (1 << min_size) - 2:
            codes.append(clear)
            run = 0
        codes.append(i)
        run += 1
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 255)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b"\0"


def gif(width, height, colours, frames, background=0):
    """frames: (left, top, w, h, indexes, transparent or None, local map or None, interlaced)."""
    size = max(1, (len(colours) // 3 - 1).bit_length())
    table = colours.ljust(3 << size, b"\0")
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (size - 1), background, 0) + table
    for left, top, w, h, indexes, transparent, local, interlaced in frames:
        if transparent is not None:
            out += b"\x21\xf9\x04" + bytes([1 | 8, 10, 0, transparent]) + b"\0"
        flags = 0x40 if interlaced else 0
        body = b""
        if local:
            lsize = max(1, (len(local) // 3 - 1).bit_length())
            flags |= 0x80 | (lsize - 1)
            body = local.ljust(3 << lsize, b"\0")
        out += b"\x2c" + struct.pack("<HHHHB", left, top, w, h, flags) + body + gif_lzw(indexes, max(2, size))
    return out + b"\x3b"


def font(starts, width, height, strip):
    return b"FNT0" + struct.pack("<i", len(starts) - 1) + b"".join(struct.pack("<i", s) for s in starts) + \
        struct.pack("<ii", width, height) + strip


def snapshot(model, pc, pattern, flags=0, keys=(), extra_words=None, samples=441):
    words = [0] * 47
    words[0] = model
    words[1] = int(model == 2)
    words[2] = int(model == 3)
    words[3] = {1: 0xBFFF, 2: 0xDFFF, 3: 0x9FFF}.get(model, 0)
    words[6] = 0xB000 if model == 3 else 0
    words[7] = pc
    words[11] = 0x8000
    words[30] = -1
    words[41] = 0xFF
    words[44] = 0xC0
    words[43] = 0x80
    for k, v in (extra_words or {}).items():
        words[k] = v
    out = b"\0" + b"".join(struct.pack("<i", w) for w in words) + bytes([flags, len(keys)])
    for code in keys:
        out += struct.pack("<HB", code & 0xFFFF, code >> 16)
    return out + struct.pack("<HHBHH", 60, 70, 0x55, 0xE000, samples - 1) + pattern


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--yrl", default=os.path.join(ROOT, "build", "yrl"))
    args = parser.parse_args()

    # JSON, XML, zip, big integers: text.
    for name, text in [("object", b'{"a":[1,true,null],"b":"x"}'), ("numbers", b"[-2.5e1,15E-1,007,0.5,1e39,-0]"),
                       ("strings", b'{"\\u00e9\\n":"\\"\\\\\\/\\b\\f\\r\\t\\ud83d\\ude00","":{}}'),
                       ("nested", b'[[[{"k":[false,{"z":null}]}]],[]]'), ("trailing", b' true x')]:
        put("json", name, text)
    for name, text in [("doc", b'<?xml version="1.0"?><a x="1" y="&lt;">hi &amp; bye<b/>tail</a>'),
                       ("entities", b'<t a="&#65;&#x42;&amp;amp;">&gt;&#x3c;&#38;</t>'),
                       ("nested", b"<r><s><t k:n=\"v\"><u/></t></s><s>x</s></r>"), ("bad", b"<a></b><my-tag/>")]:
        put("xml", name, text)
    put("zip", "text", b"hello hello hello hello")
    put("zip", "stored", b"z" + bytes(range(40)))
    put("zip", "repeat", b"a" * 300 + bytes(range(256)) * 2)
    put("zip", "stream", bytes.fromhex("5a309860"))
    for name, text in [("three", b"-123456789012345678901234567890|987654321|1000003"),
                       ("small", b"-7|2|13"), ("zero", b"0|-00|5"), ("odd", b"12a|+5|-")]:
        put("bignum", name, text)

    # Compiled programs, and sources for the compiler.
    sources = {"hello.yrl": os.path.join(ROOT, "examples", "hello.yrl")}
    for name in ["floats", "funvalues", "globals", "ifdef", "proto", "sums", "structs", "patterns", "tailcall"]:
        sources[name + ".yrl"] = os.path.join(ROOT, "tests", "e2e", "lang", name + ".yrl")
    work = tempfile.mkdtemp()
    try:
        for name, path in sources.items():
            with open(path, "rb") as f:
                put("compile", name, f.read())
        for name in ["hello", "globals", "sums"]:
            out = os.path.join(work, name + ".yrb")
            subprocess.run([args.yrl, sources[name + ".yrl"], out], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            with open(out, "rb") as f:
                data = f.read()
            put("yrb", name + ".yrb", b"\0" + data)
            payload = lzw_unpack(data[8:])
            put("yrb", name + ".payload", b"\1" + payload[:-4])
        put("yrb", "short", b"\0YRL\0\0\1")
        put("yrb", "version", b"\0YRL\0\1\1\0\0\x80\x80")

        subprocess.run([args.yrl, os.path.join(HERE, "seeds.yrl"), work], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

        def made(name):
            with open(os.path.join(work, name), "rb") as f:
                return f.read()
        for name in ["mono.ogg", "stereo.ogg"]:
            put("ogg", name, struct.pack("<H", 1000 + 16) + made(name))
        put("ogg", "garbage", b"\0\2OggS" + bytes(40))
        for name in ["mono.mp3", "stereo.mp3"]:
            put("mp3", name, struct.pack("<H", 0) + made(name))
        put("mp3", "sliced.mp3", struct.pack("<H", 100) + made("mono.mp3")[:600])
        for name in ["picture.jpg", "grey.jpg"]:
            put("jpeg", name, made(name))
        put("jpeg", "truncated.jpg", made("picture.jpg")[:300])
        for name in ["picture.gif", "interlaced.gif"]:
            put("gif", name, made(name))
    finally:
        shutil.rmtree(work)

    # Images.
    put("bmp", "24bit.bmp", bmp(3, 2, 24, [bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]), bytes(range(9))]))
    put("bmp", "topdown32.bmp", bmp(2, -2, 32, [bytes(range(8)), bytes(range(8, 16))]))
    put("bmp", "8bit.bmp", bmp(4, 3, 8, [bytes([0, 1, 2, 3])] * 3, palette=bytes(range(16))))
    put("bmp", "1bit.bmp", bmp(9, 2, 1, [b"\xaa\x80", b"\x55\x00"]))
    put("bmp", "core.bmp", bmp(2, 2, 24, [bytes(6), bytes(range(6))], core=True))
    put("png", "rgb.png", png(3, 2, 2, 8, [bytes(range(9)), bytes(range(9, 18))]))
    put("png", "rgba.png", png(2, 2, 6, 8, [bytes(range(8)), bytes(range(8, 16))]))
    put("png", "palette.png", png(4, 2, 3, 2, [b"\x1b", b"\xe4"],
                                  [(b"PLTE", bytes(range(12))), (b"tRNS", b"\x00\x80")]))
    put("png", "grey.png", png(3, 1, 0, 8, [b"\x00\x80\xff"]))
    put("png", "rgb16.png", png(1, 1, 2, 16, [bytes(6)]))
    colours = bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])
    put("gif", "animated.gif", gif(4, 3, colours, [
        (0, 0, 4, 3, [0, 1, 2, 3] * 3, None, None, False),
        (1, 1, 2, 2, [1, 2, 2, 1], 2, bytes([9, 9, 9, 1, 0, 0]), True)]))
    put("gif", "transparent.gif", gif(2, 2, colours, [(0, 0, 2, 2, [0, 3, 3, 0], 3, None, False)]))
    put("gifwrite", "quantised", bytes([5, 4, 3, 0]) + bytes((i * 37) & 255 for i in range(60)))
    put("gifwrite", "palette", bytes([4, 4, 2, 3]) + bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255]) +
        bytes((i * 53) & 255 for i in range(75)))
    put("gifwrite", "one", bytes([0, 0, 7, 0, 200, 100, 50]))

    # Fonts: a valid 3-glyph font, a truncated one, one whose starts decrease.
    strip = bytes([255, 0, 140, 255, 0, 255, 189, 0, 255, 208, 255, 0])
    good = font([0, 2, 5, 6], 6, 2, strip)
    head = bytes([20, 12]) + struct.pack("<hhB", -3, 4, 1) + struct.pack("<Ii", 0xFFFFFF, 0)
    put("font", "valid", head + bytes([6]) + b"!\"# Az" + good)
    put("font", "utf", head + bytes([8]) + "é€x".encode() + b"\0" + good)
    put("font", "short", head + bytes([2]) + b"ab" + good[:-1])
    put("font", "decreasing", head + bytes([3]) + b"!!\"" + font([0, 4, 2, 6], 6, 2, strip))
    put("font", "builtin", bytes([30, 20]) + struct.pack("<hhB", 5, 20, 6) + struct.pack("<Ii", 0x102030, 255) +
        bytes([4]) + b"Test")

    # Sound.
    mono, stereo = sine(300, 1, 440, 8000, 12000), sine(200, 2, 1000, 8000, 20000)
    put("adpcm", "mono", bytes([0, 0]) + mono)
    put("adpcm", "stereo", bytes([1, 7]) + stereo)
    put("adpcm", "jump", bytes([0, 3]) + pcm16([0, 100] + [32767, -32768] * 20))
    put("adpcm", "stream", bytes([0, 0]) + b"ADPs" + struct.pack("<hHhH", 100, 40, -100, 88) + bytes(range(0, 256, 7)))
    put("adpcm", "badindex", bytes([1, 0]) + b"ADPs" + struct.pack("<hHhH", 0, 200, 0, 65535) + bytes(range(16)))
    put("stretch", "faster", bytes([0, 25, 0, 0, 8, 0, 1, 0x44, 0xAC]) + mono)
    put("stretch", "pitch", bytes([7, 0, 16, 246, 0, 0, 2, 0x22, 0x56]) + stereo)
    put("stretch", "slow", bytes([2, 0xE8, 0, 0x10, 0xF0, 0, 0, 0x40, 0x1F]) + sine(500, 1, 100, 8000, 30000))

    # Emulator: tiled code for each model. The pattern fills the whole memory.
    lda_sta = bytes([0x86, 0x55, 0xB7, 0x40, 0x00, 0xF7, 0xE7, 0xC1, 0x12, 0x20, 0xF5])
    put("snapshot", "to7", snapshot(1, 0x4000, lda_sta, keys=[65, 0x10125]))
    put("snapshot", "to770", snapshot(2, 0x0000, bytes([0x4C, 0xB7, 0xE7, 0xDD, 0x3F, 0x7E, 0x00, 0x00]),
                                      flags=0x20 | 1 | 2, keys=[0xFF51]))
    put("snapshot", "mo5", snapshot(3, 0x2000, bytes([0xB6, 0xA7, 0xC1, 0xB7, 0x00, 0x10, 0x1C, 0xEF, 0x3B]),
                                    keys=[3, 0x8003]))
    # Traps everywhere: 0x02 at even addresses, RTS at odd ones; a disk read
    # with the double-density controller.
    put("snapshot", "disk", snapshot(1, 0xE202, bytes([0x02, 0x39]), flags=0x04 | 0x08 | 0x10 | 0x01 | 0x02,
                                     extra_words={28: 256, 29: 1, 30: 1}))
    put("snapshot", "cassette", snapshot(1, 0xFC0F, bytes([0x02, 0x39]), flags=0x20, extra_words={25: 64}))
    put("snapshot", "raw", b"\1To7a" + bytes(200))


if __name__ == "__main__":
    sys.exit(main())
