#!/usr/bin/env python3
"""Writes compressor_oracle.out: what compressor_oracle.yrl prints, by a model
of the compressor written out from its rules.

The settings are built in single precision (each operation rounded to a
float, the language's floats with their lowest bit cleared); levels, the
envelope and the gains are integers, a division by a power of two an
arithmetic shift (Python's >>), the gain step a division toward zero.
The envelope attacks toward the excess over the threshold and releases
toward it: a steady tone keeps a steady gain.
The .setup writes the sources from the same signals (write_sources).
Run: python3 compressor_oracle.py > compressor_oracle.out
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "unit"))
from caselib import cdiv, float_of, sign, stored  # noqa: E402

RATE = 44100
K = 10
N = 1 << K

# name, source, mode, threshold, slope, attack, release, make-up, max gain
CASES = [
    ("steady rms", "steady", 8, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
    ("steady peak", "steady", 2, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
    ("steady mean", "steady", 0, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
    ("periodic rms", "periodic", 8, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
    ("periodic mean", "periodic", 0, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
    ("periodic slow", "periodic", 8, -20.0, 0.5, 0.1, 0.05, 0.0, 1.0),
    ("quieter rms", "quieter", 8, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
    ("quieter peak", "quieter", 2, -20.0, 0.5, 0.001, 0.2, 3.0, 1.5),
    ("silent rms", "silent", 8, -20.0, 0.5, 0.001, 0.05, 0.0, 1.0),
]

# Each source: (frequency, dBFS of a sine, windows) in turn. 440 Hz puts
# 10.2 periods in a window, so the level measured wavers a little from one
# window to the next; a period of 128 frames gives equal windows.
SOURCES = {
    "steady": [(440.0, -6.0, 12)],
    "periodic": [(RATE / 128.0, -6.0, 8)],
    "quieter": [(440.0, -6.0, 6), (440.0, -14.0, 10)],
    "silent": [(440.0, -6.0, 1), (440.0, -40.0, 11)],
}


def signal(parts):
    """The 32-bit stereo mix: the 16-bit sine times 256 on both channels."""
    out = []
    n = 0
    for hz, db, windows in parts:
        a = 32767.0 * 10.0 ** (db / 20.0)
        for _ in range(windows * N):
            s = round(a * math.sin(2.0 * math.pi * hz * n / RATE)) * 256
            out += [s, s]
            n += 1
    return out


def write_sources(folder):
    for name, parts in SOURCES.items():
        src = signal(parts)
        with open(os.path.join(folder, name + ".raw"), "wb") as f:
            f.write(struct.pack("<%di" % len(src), *src))


# --- single precision --------------------------------------------------------
def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc(x):
    return int(x)


def arg(x):
    """A float as the program passes it."""
    return float_of(stored(x))


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def settings(threshold, slope, attack, release, makeup, maxgain):
    threshold = clamp(arg(threshold), -128.0, 0.0)
    slope = clamp(arg(slope), 0.0, 1.0)
    attack = clamp(arg(attack), f(0.0001), 10.0)
    release = clamp(arg(release), f(0.0001), 10.0)
    makeup = clamp(arg(makeup), -144.0, 100.0)
    maxgain = arg(maxgain)
    l = f(slope - 1.0)
    coarse = [trunc(f(32768.0 * f(10.0 ** f(f(i * l) / 20.0)))) for i in range(256)]
    fine = [trunc(f(f(10.0 ** f(f(i * l) / 5120.0)) * 32768.0)) for i in range(256)]
    per = float(RATE // N)
    m = f(10.0 ** f(-2.0 / f(RATE * attack)))
    o = f(10.0 ** f(-2.0 / f(per * attack)))
    t = f(10.0 ** f(-2.0 / f(per * release)))
    return {
        "threshold": trunc(f(256.0 * threshold)),
        "coarse": coarse,
        "fine": fine,
        "attack": trunc(f(32768.0 * o)),
        "correction": trunc(f(f(32768.0 * f(f(f(1.0 - o) * m) / f(1.0 - m))) / N)),
        "release": trunc(f(32768.0 * t)),
        "makeup": trunc(f(256.0 * f(10.0 ** f(makeup / 20.0)))),
        "maxgain": trunc(f(32768.0 * maxgain)),
        "gain": 32767,
        "envelope": 0,
        "last": 0,
    }


# --- one window ----------------------------------------------------------------
def tlog(x):
    return int(5120.0 * math.log10(x)) if x else 0


def decibels(a, rms):
    if rms:
        return (tlog(a) >> 1) - 10788 if a < 512 else (tlog(a >> 6) >> 1) - 6165
    return tlog(a) - 23119 if a < 512 else tlog(a >> 6) - 13871


def window(c, src, mode):
    rms, peak = mode & 8, mode & 2
    acc = 0
    for i in range(N):
        m = max(abs(src[2 * i] >> 8), abs(src[2 * i + 1] >> 8))
        if rms:
            acc += ((m >> 1) ** 2) >> 14
        elif peak:
            acc = max(acc, m)
        else:
            acc += m
    if not peak:
        acc >>= K
    level = decibels(min(acc, 32767), rms)
    excess = max(level - c["threshold"], 0)
    env, last = c["envelope"], c["last"]
    if env < excess:
        env = excess + ((c["attack"] * (env - last) + c["correction"] * (last - excess)) >> 15)
    else:
        env = excess + (((env - excess) * c["release"]) >> 15)
    c["envelope"], c["last"] = env, excess
    assert 0 <= env < 32768
    target = (c["coarse"][env >> 8] * c["fine"][env & 255]) >> 15
    target = min((target * c["makeup"]) >> 8, c["maxgain"])
    gain = c["gain"]
    step = cdiv(target - gain, 2 * N)
    out = []
    for v in src:
        v >>= 8
        o = ((((v >> 8) & 127) * gain) >> 7) + (((v & 255) * gain) >> 15) + (v >> 15) * gain
        out.append(clamp(o, -32768, 32767))
        gain += step
    c["gain"] = target
    return out


def main():
    sources = {name: signal(parts) for name, parts in SOURCES.items()}
    assert sign([b"abc"])[0] == "ft1qssce7m8351gq"
    for name, source, mode, *rest in CASES:
        c = settings(*rest)
        src = sources[source]
        gains, out = [], []
        for w in range(len(src) // (2 * N)):
            out += window(c, src[2 * N * w:2 * N * (w + 1)], mode)
            gains.append(c["gain"])
        print("%s: %s" % (name, " ".join(map(str, gains))))
        print(sign([struct.pack("<%dh" % len(out), *out)])[0])


if __name__ == "__main__":
    main()
