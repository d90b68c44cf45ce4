#!/usr/bin/env python3
"""Writes test_bitmap_draw_cases.inc: drawing cases with the pixels a model
gives for them.

The model is the one of tests/e2e/draw/oracle.py (every rule written out
from its definition, single precision through struct). Cases chosen where
the rules are easy to get wrong: long lines whose single-precision clip
lands on another pixel than exact arithmetic would, ellipses of many sizes
and ellipses mostly above or left of the bitmap, non-convex and
self-crossing polygons, and textured polygons with weights other than 1,
fractional texture coordinates and spans longer than one 16-pixel block,
clipped at both ends.
Run: python3 test_bitmap_draw_cases.py > test_bitmap_draw_cases.inc
"""
import os
import random
import sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "draw"))
import oracle as m  # noqa: E402

rng = random.Random(4103)
BACK = 0x000000
INK = 0x3C5A78
INK2 = 0xE1C3A5

# Operation numbers shared with the test.
LINE, BOX, BOXF, BOXTRAME, CIRCLE, CIRCLEF, FLATPOLY, POLY, POLYBIGGER, POLYKEY, POLYBIGGERKEY, \
    PLOT, HLINE, VLINE, HTRAME = range(15)


def texel_colour(tx, ty):
    return (tx << 16) | (ty << 8) | 0x40


def texture(tw, th):
    t = m.Bmp(tw, th)
    for y in range(th):
        for x in range(tw):
            t.put(x, y, texel_colour(x, y))
    return t


def f32ok(v):
    assert m.f32(v) == v, v
    return v


def run(op, w, h, args, verts=(), tw=0, th=0, key=0):
    b = m.Bmp(w, h)
    if op == LINE:
        m.line(b, *args[:4], INK)
    elif op == BOX:
        m.box(b, *args[:4], INK)
    elif op == BOXF:
        m.boxf(b, *args[:4], INK)
    elif op == BOXTRAME:
        m.boxtrame(b, *args[:4], INK, INK2, args[4])
    elif op == CIRCLE:
        m.circle(b, *args[:4], INK)
    elif op == CIRCLEF:
        m.circlef(b, *args[:4], INK)
    elif op == FLATPOLY:
        m.flatpoly(b, [(x, y, 1.0, 0.0, 0.0) for x, y, *_ in verts], INK)
    elif op == PLOT:
        m.plot(b, args[0], args[1], INK)
    elif op == HLINE:
        m.hline(b, args[0], args[1], args[2], INK)
    elif op == VLINE:
        m.vline(b, args[0], args[1], args[2], INK)
    elif op == HTRAME:
        m.htrame(b, args[0], args[1], args[2], INK, INK2)
    else:
        t = texture(tw, th)
        wrap = op in (POLYBIGGER, POLYBIGGERKEY)
        keyed = key if op in (POLYKEY, POLYBIGGERKEY) else None
        m.texpoly(b, [tuple(v) for v in verts], t, wrap, keyed)
    return "".join("%06x" % b.colour(x, y) for y in range(h) for x in range(w))


cases = []


def add(name, op, w, h, args=(), verts=(), tw=0, th=0, key=0):
    verts = [(x, y, f32ok(float(q)), f32ok(float(u)), f32ok(float(v))) for x, y, q, u, v in verts]
    cases.append((name, op, w, h, list(args) + [0] * (8 - len(args)), verts, tw, th, key,
                  run(op, w, h, args, verts, tw, th, key)))


# --- lines whose float clip differs from the exact one ------------------------

def exact_line_ends(W, H, x1, y1, x2, y2):
    """The clipped ends with exact rational offsets, for comparison."""
    def off(o, d, s):
        return int(Fraction(o) * d / s)
    if x1 < 0:
        if x2 < 0:
            return None
        y1 += off(-x1, y2 - y1, x2 - x1); x1 = 0
    if x2 < 0:
        y2 += off(-x2, y1 - y2, x1 - x2); x2 = 0
    if x1 > W - 1:
        if x2 > W - 1:
            return None
        y1 += off(W - 1 - x1, y2 - y1, x2 - x1); x1 = W - 1
    if x2 > W - 1:
        y2 += off(W - 1 - x2, y1 - y2, x1 - x2); x2 = W - 1
    if y1 < 0:
        if y2 < 0:
            return None
        x1 += off(-y1, x2 - x1, y2 - y1); y1 = 0
    if y2 < 0:
        x2 += off(-y2, x1 - x2, y1 - y2); y2 = 0
    if y1 > H - 1:
        if y2 > H - 1:
            return None
        x1 += off(H - 1 - y1, x2 - x1, y2 - y1); y1 = H - 1
    if y2 > H - 1:
        x2 += off(H - 1 - y2, x1 - x2, y1 - y2); y2 = H - 1
    return x1, y1, x2, y2


def exact_line(W, H, x1, y1, x2, y2):
    b = m.Bmp(W, H)
    ends = exact_line_ends(W, H, x1, y1, x2, y2)
    if ends:
        # Draw the exactly clipped segment with the model's drawing step
        # (it is inside the bitmap, so the model's clip leaves it alone).
        m.line(b, *ends, INK)
    return "".join("%06x" % b.colour(x, y) for y in range(H) for x in range(W))


found = 0
while found < 8:
    W, H = 16, 12
    pts = [rng.randrange(-30000000, 30000000) for _ in range(2)] + \
        [rng.randrange(0, W), rng.randrange(0, H)]
    if rng.random() < 0.5:
        x1, y1, x2, y2 = pts
    else:
        x2, y2, x1, y1 = pts
    got = run(LINE, W, H, (x1, y1, x2, y2))
    if got != exact_line(W, H, x1, y1, x2, y2) and got != "000000" * (W * H):
        add("line_float_clip_%d" % found, LINE, W, H, (x1, y1, x2, y2))
        found += 1

for i in range(12):
    W, H = rng.randrange(1, 20), rng.randrange(1, 20)
    add("line_%d" % i, LINE, W, H, [rng.randrange(-25, 45) for _ in range(4)])

# --- ellipses ----------------------------------------------------------------------
for w, h in [(1, 1), (2, 1), (1, 3), (2, 2), (3, 3), (4, 7), (7, 4), (10, 10), (13, 6), (24, 24)]:
    add("circle_%dx%d" % (w, h), CIRCLE, 26, 26, (1, 1, w, h))
    add("circlef_%dx%d" % (w, h), CIRCLEF, 26, 26, (1, 1, w, h))
# Mostly above and left: the rows drawn must not depend on the rows skipped.
for x, y, w, h in [(-90, -100, 120, 110), (-3, -40, 30, 50), (5, -7, 9, 9), (-6, 3, 20, 5)]:
    add("circle_off_%d_%d" % (x, y), CIRCLE, 24, 20, (x, y, w, h))
    add("circlef_off_%d_%d" % (x, y), CIRCLEF, 24, 20, (x, y, w, h))

# --- boxes and runs -------------------------------------------------------------------
for mode in range(-1, 6):
    add("boxtrame_mode%d" % mode, BOXTRAME, 9, 7, (-1, 1, 9, 5, mode))
add("box_clipped", BOX, 8, 6, (-2, 3, 6, 9))
add("boxf_clipped", BOXF, 8, 6, (5, -3, 9, 5))
add("htrame_clipped", HTRAME, 8, 3, (9, -2, 1))
add("vline_reversed", VLINE, 4, 8, (2, 10, 3))

# --- polygons --------------------------------------------------------------------------
def flat(pts):
    return [(x, y, 1.0, 0.0, 0.0) for x, y in pts]


add("flat_concave", FLATPOLY, 20, 16, verts=flat([(1, 1), (18, 2), (9, 6), (17, 14), (2, 12)]))
add("flat_crossing", FLATPOLY, 20, 16, verts=flat([(0, 0), (19, 15), (19, 0), (0, 15)]))
add("flat_top_above", FLATPOLY, 20, 16, verts=flat([(5, -20), (25, 10), (-8, 30)]))
add("flat_two_tops", FLATPOLY, 20, 16, verts=flat([(3, 2), (8, 2), (14, 9), (8, 2), (1, 13)]))
for i in range(6):
    n = rng.randrange(3, 8)
    add("flat_random_%d" % i, FLATPOLY, 20, 16,
        verts=flat([(rng.randrange(-6, 26), rng.randrange(-6, 22)) for _ in range(n)]))

# Textured: the left side follows the top vertex forward.
add("poly_square", POLY, 20, 20, verts=[(0, 0, 1, 0, 0), (0, 9, 1, 0, 9), (9, 9, 1, 9, 9), (9, 0, 1, 9, 0)],
    tw=10, th=10)
add("poly_long_spans", POLY, 60, 6,
    verts=[(-7, 0, 1, 0, 0), (-7, 5, 1, 0, 5), (70, 5, 1, 30, 5), (70, 0, 1, 30, 0)], tw=31, th=6)
add("poly_perspective", POLY, 64, 12,
    verts=[(2, 0, 1, 0, 0), (0, 11, 2.5, 0, 15), (63, 11, 2.5, 50, 15), (55, 0, 1, 20, 0)], tw=21, th=7)
add("poly_fractional", POLY, 40, 10,
    verts=[(0, 0, 1, 0.5, 0.25), (3, 9, 1, 0.75, 6.5), (39, 9, 1, 12.25, 6.5), (37, 0, 1, 12.5, 0.25)],
    tw=13, th=7)
add("poly_shrink", POLY, 40, 10,
    verts=[(0, 0, 1, 19, 0), (0, 9, 1, 19, 9), (39, 9, 1, 0, 0), (39, 0, 1, 0, 9)], tw=20, th=10)
add("polybigger_wrap", POLYBIGGER, 40, 8,
    verts=[(-5, 0, 1, -9, -3), (-5, 7, 1, -9, 11), (45, 7, 1, 40, 11), (45, 0, 1, 40, -3)], tw=7, th=5)
add("polybigger_perspective", POLYBIGGER, 50, 9,
    verts=[(0, 0, 2, -20, 0), (0, 8, 1, -20, 9), (49, 8, 1, 35, 9), (49, 0, 3, 35, 0)], tw=9, th=4)
add("polykey", POLYKEY, 24, 6,
    verts=[(0, 0, 1, 0, 0), (0, 5, 1, 0, 5), (24, 5, 1, 24, 5), (24, 0, 1, 24, 0)], tw=24, th=6,
    key=texel_colour(3, 2))
add("polybiggerkey", POLYBIGGERKEY, 24, 6,
    verts=[(0, 0, 1, 0, 0), (0, 5, 1, 0, 5), (24, 5, 1, 48, 5), (24, 0, 1, 48, 0)], tw=8, th=6,
    key=texel_colour(5, 1))
for i in range(6):
    n = rng.randrange(3, 7)
    tw, th = rng.randrange(1, 12), rng.randrange(1, 12)
    add("poly_random_%d" % i, POLYBIGGER, 48, 14,
        verts=[(rng.randrange(-8, 56), rng.randrange(-4, 18), 1.0,
                float(rng.randrange(-12, 30)), float(rng.randrange(-12, 30))) for _ in range(n)],
        tw=tw, th=th)

print("// Generated by test_bitmap_draw_cases.py: drawing cases and the pixels of a model.")
print("static const DrawCase drawCases[] = {")
for name, op, w, h, args, verts, tw, th, key, want in cases:
    vs = ", ".join("{%d, %d, %rf, %rf, %rf}" % v for v in verts)
    print('    {"%s", %d, %d, %d, {%s}, %d, {%s}, %d, %d, %d,' %
          (name, op, w, h, ", ".join(str(a) for a in args), len(verts), vs, tw, th, key))
    for i in range(0, len(want), 96):
        print('     "%s"' % want[i:i + 96])
    print("    },")
print("};")
