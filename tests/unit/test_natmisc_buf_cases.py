#!/usr/bin/env python3
"""Writes test_natmisc_buf_cases.inc: a model of the sound-buffer natives.

Random little-endian 16-bit and 32-bit buffers go through a Python model of
each mixer (shift, volume ramps, 16 to 32, 32 to 32, 32 to 16 with its clamp
at +-32767), of the level and peak measures (the level summed in single
precision, rounded exactly here with fractions), of bufFade and of
strfusion; the test compares the natives' bytes with the model's.
Run: python3 test_natmisc_buf_cases.py > test_natmisc_buf_cases.inc
"""
import math
import random
import struct
from fractions import Fraction

from caselib import cdiv, int31

rng = random.Random(20240607)


def s32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x >= 1 << 31 else x


def s16(x):
    x &= 0xFFFF
    return x - (1 << 16) if x >= 1 << 15 else x


def s8(x):
    x &= 0xFF
    return x - 256 if x >= 128 else x


def rd16(buf, off):
    return struct.unpack_from("<h", buf, off)[0]


def rd32(buf, off):
    return struct.unpack_from("<i", buf, off)[0]


def wr16(buf, off, v):
    struct.pack_into("<H", buf, off, v & 0xFFFF)


def wr32(buf, off, v):
    struct.pack_into("<I", buf, off, v & 0xFFFFFFFF)


def frames_from(length, index, frame):
    off = index * frame
    return 0 if off >= length else (length - off) // frame


# (source frame, destination frame, ramped)
FORMATS = {
    "bufMixStereo16": (4, 4, False),
    "bufMixMono16": (2, 4, False),
    "bufMixStereo16to32": (4, 8, True),
    "bufMixMono16to32": (2, 8, True),
    "bufMixStereo32to16": (8, 4, True),
    "bufMixStereo32to32": (8, 8, True),
}


def clamp16(t):
    return max(-32767, min(32767, t))


def mix(name, dst, di, src, si, count, args):
    dst = bytearray(dst)
    sf, df, ramped = FORMATS[name]
    if count <= 0 or di < 0 or si < 0:
        return bytes(dst)
    n = min(count, frames_from(len(src), si, sf), frames_from(len(dst), di, df))
    if n <= 0:
        return bytes(dst)
    if ramped:
        vl, sl, vr, sr = s32(args[0] << 16), args[1], s32(args[2] << 16), args[3]
    else:
        k = args[0] & 31
    for i in range(n):
        s = si * sf + i * sf
        d = di * df + i * df
        if ramped:
            ml, mr = vl >> 16, vr >> 16
        if name == "bufMixStereo16":
            wr16(dst, d, rd16(dst, d) + (rd16(src, s) >> k))
            wr16(dst, d + 2, rd16(dst, d + 2) + (rd16(src, s + 2) >> k))
        elif name == "bufMixMono16":
            m = rd16(src, s) >> k
            wr16(dst, d, rd16(dst, d) + m)
            wr16(dst, d + 2, rd16(dst, d + 2) + m)
        elif name == "bufMixStereo16to32":
            wr32(dst, d, s32(rd32(dst, d) + s32(rd16(src, s) * ml)))
            wr32(dst, d + 4, s32(rd32(dst, d + 4) + s32(rd16(src, s + 2) * mr)))
        elif name == "bufMixMono16to32":
            wr32(dst, d, s32(rd32(dst, d) + s32(rd16(src, s) * ml)))
            wr32(dst, d + 4, s32(rd32(dst, d + 4) + s32(rd16(src, s) * mr)))
        elif name == "bufMixStereo32to16":
            for c, m in ((0, ml), (1, mr)):
                t = s32((s32((rd32(src, s + 4 * c) >> 8) * m) >> 8) + rd16(dst, d + 2 * c))
                wr16(dst, d + 2 * c, clamp16(t))
        elif name == "bufMixStereo32to32":
            wr32(dst, d, s32(rd32(dst, d) + s32((rd32(src, s) >> 8) * ml)))
            wr32(dst, d + 4, s32(rd32(dst, d + 4) + s32((rd32(src, s + 4) >> 8) * mr)))
        if ramped:
            vl = max(0, min(0x10000000, s32(vl + sl)))
            vr = max(0, min(0x10000000, s32(vr + sr)))
    return bytes(dst)


def f32(q):
    """Rounds an exact rational to the nearest single (ties to even)."""
    q = Fraction(q)
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    a = abs(q)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while a >= Fraction(2) ** (e + 1):
        e += 1
    while a < Fraction(2) ** e:
        e -= 1
    e = max(e, -126)
    scale = Fraction(2) ** (e - 23)
    m = a / scale
    fl = m.numerator // m.denominator
    rem = m - fl
    if rem > Fraction(1, 2) or (rem == Fraction(1, 2) and fl & 1):
        fl += 1
    return sign * fl * scale


MEASURES = {
    "bufMixStereo32Volume": (8, 4, True, False),
    "bufMixStereo16Volume": (4, 2, True, False),
    "bufMixMono16Volume": (2, 2, False, False),
    "bufMixStereo32Amp": (8, 4, True, True),
    "bufMixStereo16Amp": (4, 2, True, True),
}


def measure(name, buf, index, count, channel):
    frame, size, stereo, peak = MEASURES[name]
    if count <= 0 or index < 0:
        return None
    n = min(count, frames_from(len(buf), index, frame))
    if n <= 0:
        return None
    off = index * frame + (size if stereo and channel != 0 else 0)
    xs = [(rd32 if size == 4 else rd16)(buf, off + i * frame) for i in range(n)]
    if peak:
        return int31(max(0, max(xs), -min(xs)))
    total = Fraction(0)
    for x in xs:
        fx = f32(x)
        total = f32(total + f32(fx * fx))
    level = struct.unpack("<f", struct.pack("<f", math.sqrt(float(total)) / float(n)))[0]
    return int31(int(level))


def fade(buf, d, c):
    buf = bytearray(buf)
    ad = abs(d)
    if c < 0 or c >= ad:
        return bytes(buf)
    samples = len(buf) // 2
    count = min(ad - c, samples)
    s = 0
    while (ad >> s) > 32767:
        s += 1
    den = ad >> s
    for i in range(count):
        idx = i if d > 0 else samples - 1 - i
        x = rd16(buf, 2 * idx)
        wr16(buf, 2 * idx, cdiv(s32(x * ((c + i) >> s)), den))
    return bytes(buf)


def fusion(src, start, step, count, mode, bias):
    if count <= 0 or step <= 0 or start < 0:
        return None
    length = len(src)
    avail = cdiv(length - start + step - 1, step)
    if avail <= 0:
        return None

    def x(p):
        return s8(src[p] - bias)

    out = []
    a, p = 0, start
    if count > avail:
        for _ in range(count):
            v = x(p)
            out.append(abs(v) if mode != 0 else v)
            a += avail
            if a >= count:
                a -= count
                p += step
    else:
        for _ in range(count):
            batch = []
            while True:
                batch.append(x(p))
                p += step
                a += count
                if a >= avail:
                    break
            a -= avail
            if mode == 2:
                out.append(max(abs(v) for v in batch))
            elif mode == 0:
                out.append(cdiv(sum(batch), len(batch)))
            else:
                out.append(cdiv(sum(abs(v) for v in batch), len(batch)))
    return bytes(v & 0xFF for v in out)


def sample16():
    r = rng.random()
    if r < 0.1:
        return rng.choice([-32768, 32767, -1, 0, 1])
    return rng.randint(-32768, 32767)


def sample32():
    r = rng.random()
    if r < 0.1:
        return rng.choice([-(1 << 31), (1 << 31) - 1, 8388607 * 256, -8388607 * 256, 0, -1])
    if r < 0.6:
        return rng.randint(-32768, 32767) * 256
    return rng.randint(-(1 << 31), (1 << 31) - 1)


def make(nbytes, size):
    buf = bytearray()
    while len(buf) < nbytes:
        buf += struct.pack("<i" if size == 4 else "<h", sample32() if size == 4 else sample16())
    return bytes(buf[:nbytes])


def hexs(b):
    return '"' + b.hex() + '"'


def pick_count():
    r = rng.random()
    if r < 0.08:
        return rng.choice([0, -1, -5])
    return rng.randint(1, 30)


def pick_index():
    r = rng.random()
    if r < 0.06:
        return -rng.randint(1, 3)
    if r < 0.5:
        return 0
    return rng.randint(0, 26)


def main():
    print("// Generated by test_natmisc_buf_cases.py: inputs and the model's results.")
    print("static const MixCase mixCases[] = {")
    for name, (sf, df, ramped) in FORMATS.items():
        for _ in range(40):
            dsize = 2 if df == 4 else 4
            ssize = 2 if sf in (2, 4) else 4
            dst = make(rng.randint(0, 24) * df + rng.choice([0, 0, 0, 1, 3]), dsize)
            src = make(rng.randint(0, 24) * sf + rng.choice([0, 0, 0, 1, 3]), ssize)
            di, si, count = pick_index(), pick_index(), pick_count()
            if ramped:
                args = [rng.choice([256, 0, 128, 4096, 5000, 32768, 40000, -256, rng.randint(-40000, 40000)]),
                        rng.choice([0, -65536, 65536, 1 << 20, -(1 << 20), 1073741823, -1073741824,
                                    rng.randint(-(1 << 24), 1 << 24)]),
                        rng.choice([256, 0, 100, 4096, 32767, rng.randint(-40000, 40000)]),
                        rng.choice([0, 65536, -65536, 12345, rng.randint(-(1 << 24), 1 << 24)])]
            else:
                args = [rng.choice([0, 1, 2, 15, 31, 32, 33, -1, rng.randint(-40, 40)]), 0, 0, 0]
            want = mix(name, dst, di, src, si, count, args)
            print('    {"%s", %s, %d, %s, %d, %d, {%d, %d, %d, %d}, %s},'
                  % (name, hexs(dst), di, hexs(src), si, count, *args, hexs(want)))
    print("};")

    print("static const MeasureCase measureCases[] = {")
    for name, (frame, size, stereo, peak) in MEASURES.items():
        for _ in range(40):
            buf = make(rng.randint(0, 24) * frame + rng.choice([0, 0, 1, 3]), size)
            index, count = pick_index(), pick_count()
            channel = rng.choice([0, 1, 5, -1]) if stereo else 0
            r = measure(name, buf, index, count, channel)
            print('    {"%s", %s, %d, %d, %d, %d, %d},'
                  % (name, hexs(buf), index, count, channel, r is not None, r or 0))
    print("};")

    print("static const FadeCase fadeCases[] = {")
    for _ in range(60):
        buf = make(rng.randint(0, 40) * 2 + rng.choice([0, 0, 1]), 2)
        d = rng.choice([rng.randint(-50, 50), rng.randint(-100000, 100000), 0, 1, -1, 40000, -70000])
        c = rng.choice([0, 0, rng.randint(-3, 60), rng.randint(0, 100000)])
        print('    {%s, %d, %d, %s},' % (hexs(buf), d, c, hexs(fade(buf, d, c))))
    print("};")

    print("static const FusionCase fusionCases[] = {")
    for _ in range(80):
        src = bytes(rng.randint(0, 255) for _ in range(rng.randint(0, 40)))
        start = rng.choice([0, 0, rng.randint(0, 45), -1, -3])
        step = rng.choice([1, 1, 2, 3, 7, 0, -1])
        count = rng.choice([1, 2, 3, 5, 8, 16, 40, 0, -2])
        mode = rng.choice([0, 1, 2, 3])
        bias = rng.choice([0, 128, 127, rng.randint(-300, 300)])
        r = fusion(src, start, step, count, mode, bias)
        print('    {%s, %d, %d, %d, %d, %d, %d, %s},'
              % (hexs(src), start, step, count, mode, bias, r is not None, hexs(r or b"")))
    print("};")


if __name__ == "__main__":
    main()
