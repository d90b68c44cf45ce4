#!/usr/bin/env python3
"""Writes test_codec_adpcm_cases.inc: an IMA-ADPCM model of the "ADPs" stream.

Encoding: 16-bit little-endian PCM (mono, or interleaved stereo) in, the
magic, the header of the first two frames (frame 1's sample as predictor,
the step index of the gap to frame 2), then one code byte per frame from
frame 3 on; a partial last frame is padded with zero bytes.
Decoding: the magic looked for in aligned 4-byte blocks, an 8-byte header
(step indexes outside 0..88 clamped), then each byte's two nibbles, output
as interleaved stereo starting with the two predictors.
Run: python3 test_codec_adpcm_cases.py > test_codec_adpcm_cases.inc
"""
import math
import random
import struct

STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767]
ADJUST = [-1, -1, -1, -1, 2, 4, 6, 8]

rng = random.Random(20261214)


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def s16(b, i):
    return struct.unpack_from("<h", b, i)[0]


def decode_one(state, code):
    p, i = state
    step = STEPS[i]
    m = code & 7
    i = clamp(i + ADJUST[m], 0, 88)
    diff = (step * (2 * m + 1)) >> 3
    p = clamp(p - diff if code & 8 else p + diff, -32768, 32767)
    return [p, i], p


def encode_one(state, s):
    p, i = state
    d = s - p
    neg = d < 0
    step = STEPS[i]
    m = min(abs(d) * 4 // step, 7)
    diff = (step * (2 * m + 1)) >> 3
    p = clamp(p - diff if neg else p + diff, -32768, 32767)
    i = clamp(i + ADJUST[m], 0, 88)
    return [p, i], m + (8 if neg else 0)


def step_index(a, b):
    e = min(abs(b - a), 32767)
    for i, s in enumerate(STEPS):
        if s >= e:
            return i
    return 88


def encode(pcm, channels):
    out = bytearray(b"ADPs")
    frame = 2 * channels
    if len(pcm) < 2 * frame:
        return bytes(out)
    states = []
    for c in range(channels):
        a, b = s16(pcm, 2 * c), s16(pcm, frame + 2 * c)
        states.append([a, step_index(a, b)])
    if channels == 1:
        states.append(list(states[0]))
    for st in states:
        out += struct.pack("<hH", st[0], st[1])
    rest = pcm[2 * frame:]
    if len(rest) % frame:
        rest += bytes(frame - len(rest) % frame)
    for f in range(0, len(rest), frame):
        states[0], c1 = encode_one(states[0], s16(rest, f))
        if channels == 2:
            states[1], c2 = encode_one(states[1], s16(rest, f + 2))
            out.append(c1 * 16 + c2)
        else:
            out.append(c1 * 17)
    return bytes(out)


def decode(stream):
    out = bytearray()
    k = 0
    while k + 4 <= len(stream) and stream[k:k + 4] != b"ADPs":
        k += 4
    if k + 4 > len(stream):
        return b""
    k += 4
    if k + 8 > len(stream):
        return b""
    p1, i1, p2, i2 = struct.unpack_from("<hHhH", stream, k)
    states = [[p1, min(i1, 88)], [p2, min(i2, 88)]]
    out += struct.pack("<hh", p1, p2)
    for b in stream[k + 8:]:
        states[0], a = decode_one(states[0], b >> 4)
        states[1], c = decode_one(states[1], b & 15)
        out += struct.pack("<hh", a, c)
    return bytes(out)


def pcm_of(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def signal(kind, n):
    if kind == "sine":
        return [int(12000 * math.sin(2 * math.pi * 440 * t / 44100)) for t in range(n)]
    if kind == "noise":
        return [rng.randint(-32768, 32767) for _ in range(n)]
    if kind == "square":
        # Full-scale jumps drive the predictor into its clamps.
        return [32767 if (t // 7) % 2 else -32768 for t in range(n)]
    if kind == "mixed":
        return [clamp(int(20000 * math.sin(t / 9.0) + rng.randint(-3000, 3000)), -32768, 32767)
                for t in range(n)]
    raise ValueError(kind)


def hexs(b):
    return '"' + b.hex() + '"'


def main():
    enc = []
    for channels in (1, 2):
        for kind in ("sine", "noise", "square", "mixed"):
            for frames in (0, 1, 2, 3, 17, 300):
                pcm = pcm_of(signal(kind, frames * channels))
                enc.append((channels, pcm, encode(pcm, channels)))
    # Partial last frames, padded with zero bytes.
    for channels, extra in ((1, 1), (2, 1), (2, 2), (2, 3)):
        pcm = pcm_of(signal("mixed", 20 * channels)) + bytes(rng.randint(0, 255) for _ in range(extra))
        enc.append((channels, pcm, encode(pcm, channels)))
    dec = []
    for channels, pcm, stream in enc:
        dec.append((stream, decode(stream)))
    # Foreign streams: random codes after headers with any step index.
    for idx in (0, 88, 89, 1000, 65535):
        stream = b"ADPs" + struct.pack("<hHhH", rng.randint(-32768, 32767), idx,
                                       rng.randint(-32768, 32767), idx)
        stream += bytes(rng.randint(0, 255) for _ in range(64))
        dec.append((stream, decode(stream)))
    for junk in (1, 2, 3, 4, 8):
        stream = bytes(rng.choice(b"ADPsx") for _ in range(junk)) + enc[10][2]
        dec.append((stream, decode(stream)))
    print("// Generated by test_codec_adpcm_cases.py: PCM and its \"ADPs\" stream.")
    print("static const AdpcmEncodeCase adpcmEncodeCases[] = {")
    for channels, pcm, stream in enc:
        print("    {%d, %s, %s}," % (channels, hexs(pcm), hexs(stream)))
    print("};")
    print("// A stream and its decoded interleaved stereo PCM.")
    print("static const AdpcmDecodeCase adpcmDecodeCases[] = {")
    for stream, pcm in dec:
        print("    {%s, %s}," % (hexs(stream), hexs(pcm)))
    print("};")


main()
