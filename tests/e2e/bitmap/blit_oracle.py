#!/usr/bin/env python3
"""Writes blit_oracle.out: the results of blit_oracle.yrl by a Python model.

The program's 30-bit LCG is repeated here draw for draw. Bitmaps are lists
of [blue, green, red, alpha] pixels; the clipping rules, blends, nearest
stretch, area-average scaling and YUV formulas are written out from their
definitions with exact integers (divisions truncate toward zero).
Run: python3 blit_oracle.py > blit_oracle.out
"""
import math

seed = 4242


def nxt():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF
    return (seed >> 22) & 255


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Bmp:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [[0, 0, 0, 0] for _ in range(w * h)]

    def px(self, x, y):
        assert 0 <= x < self.w and 0 <= y < self.h
        return self.p[y * self.w + x]


def comp():
    return [0, 1, 127, 128, 200, 255][nxt() % 6]


def colour():
    r = comp()
    g = comp()
    b = comp()
    return (r << 16) + (g << 8) + b


def set_colours(bm, tab):
    if len(tab) != bm.w * bm.h:
        return
    for i, c in enumerate(tab):
        bm.p[i][0] = c & 255
        bm.p[i][1] = (c >> 8) & 255
        bm.p[i][2] = (c >> 16) & 255


def randbitmap():
    w = side()
    h = side()
    b = Bmp(w, h)
    a = Bmp(w, h)
    set_colours(b, [colour() for _ in range(w * h)])
    set_colours(a, [colour() for _ in range(w * h)])
    for i in range(w * h):
        b.p[i][3] = a.p[i][2]
    return b


def arg():
    return nxt() % 5 - 2


def size():
    return None if nxt() % 8 == 0 else nxt() % 8 - 1


def ssize():
    return None if nxt() % 10 == 0 else 1 + nxt() % 8


def side():
    return 0 if nxt() % 16 == 0 else 3 + nxt() % 5


def key():
    c = colour()
    return c + 0x1000000 if nxt() % 2 else c


def add(a, b):
    return min(a + b, 255)


def mul(a, b):
    return a * b // 255


def blend(d, s, a):
    return add(mul(d, 255 - a), mul(s, a))


def iskey(s, k):
    return s[0] == k & 255 and s[1] == (k >> 8) & 255 and s[2] == (k >> 16) & 255


def clip(D, S, x, y, sx, sy, w, h):
    if w <= 0 or h <= 0 or x >= D.w or y >= D.h or sx >= S.w or sy >= S.h:
        return None
    if x + w > D.w: w = D.w - x
    if y + h > D.h: h = D.h - y
    if sx + w > S.w: w = S.w - sx
    if sy + h > S.h: h = S.h - sy
    if x < 0: w += x; sx -= x; x = 0
    if y < 0: h += y; sy -= y; y = 0
    if w <= 0 or h <= 0: return None
    if sx < 0: w += sx; x -= sx; sx = 0
    if sy < 0: h += sy; y -= sy; sy = 0
    if w <= 0 or h <= 0: return None
    return x, y, sx, sy, w, h


def clip3(D, S, M, x, y, sx, sy, mx, my, w, h):
    if w <= 0 or h <= 0: return None
    if x >= D.w or y >= D.h or sx >= S.w or sy >= S.h or mx >= M.w or my >= M.h: return None
    if x + w > D.w: w = D.w - x
    if sx + w > S.w: w = S.w - sx
    if mx + w > M.w: w = M.w - mx
    if y + h > D.h: h = D.h - y
    if sy + h > S.h: h = S.h - sy
    if my + h > M.h: h = M.h - my
    if x < 0: w += x; sx -= x; mx -= x; x = 0
    if y < 0: h += y; sy -= y; my -= y; y = 0
    if w <= 0 or h <= 0: return None
    if sx < 0: w += sx; x -= sx; mx -= sx; sx = 0
    if sy < 0: h += sy; y -= sy; my -= sy; sy = 0
    if w <= 0 or h <= 0: return None
    if mx < 0: w += mx; x -= mx; sx -= mx; mx = 0
    if my < 0: h += my; y -= my; sy -= my; my = 0
    if w <= 0 or h <= 0: return None
    return x, y, sx, sy, mx, my, w, h


def clipstretch(D, S, x, y, w, h, sx, sy, sw, sh):
    if w <= 0 or h <= 0 or sw <= 0 or sh <= 0: return None
    if x >= D.w or y >= D.h or sx >= S.w or sy >= S.h: return None
    if x + w > D.w: t = D.w - x; sw = tdiv(sw * t, w); w = t
    if y + h > D.h: t = D.h - y; sh = tdiv(sh * t, h); h = t
    if sw <= 0 or sh <= 0: return None
    if sx + sw > S.w: t = S.w - sx; w = tdiv(w * t, sw); sw = t
    if sy + sh > S.h: t = S.h - sy; h = tdiv(h * t, sh); sh = t
    if w <= 0 or h <= 0: return None
    if x + w <= 0 or y + h <= 0 or sx + sw <= 0 or sy + sh <= 0: return None
    if x < 0: t = w + x; sx = sx - tdiv(sw * x, w); sw = tdiv(sw * t, w); x = 0; w = t
    if y < 0: t = h + y; sy = sy - tdiv(sh * y, h); sh = tdiv(sh * t, h); y = 0; h = t
    if sw <= 0 or sh <= 0: return None
    if sx < 0: t = sw + sx; x = x - tdiv(w * sx, sw); w = tdiv(w * t, sw); sx = 0; sw = t
    if sy < 0: t = sh + sy; y = y - tdiv(h * sy, sh); h = tdiv(h * t, sh); sy = 0; sh = t
    if w <= 0 or h <= 0: return None
    return x, y, w, h, sx, sy, sw, sh


def blit(D, S, x, y, sx, sy, w, h, fn):
    r = clip(D, S, x, y, sx, sy, w, h)
    if not r: return
    x, y, sx, sy, w, h = r
    for j in range(h):
        for i in range(w):
            fn(D.px(x + i, y + j), S.px(sx + i, sy + j))


def stretch(D, S, x, y, w, h, sx, sy, sw, sh, k):
    r = clipstretch(D, S, x, y, w, h, sx, sy, sw, sh)
    if not r: return
    x, y, w, h, sx, sy, sw, sh = r
    stepx = sw * 65536 // w
    stepy = sh * 65536 // h
    for j in range(h):
        for i in range(w):
            s = S.px(sx + (i * stepx >> 16), sy + (j * stepy >> 16))
            if k is not None and iskey(s, k): continue
            D.px(x + i, y + j)[0:3] = s[0:3]


def span(get, f, a, n_items):
    # Average of the values get(0), get(1), ... over the span [f, f + a) in 1/65536 units.
    if a == 0: return 0
    total = 0
    start, end = f, f + a
    k = 0
    while k * 65536 < end:
        lo, hi = max(start, k * 65536), min(end, (k + 1) * 65536)
        if hi > lo:
            total += (hi - lo) * get(k)
        k += 1
    return total // a


def scale(D, S):
    if D.w == 0 or D.h == 0: return
    ax = S.w * 65536 // D.w
    ay = S.h * 65536 // D.h
    for y in range(D.h):
        fy = y * ay
        for x in range(D.w):
            fx = x * ax
            for c in range(4):
                if ax == 0 or ay == 0:
                    D.px(x, y)[c] = 0
                    continue
                x0, y0 = fx >> 16, fy >> 16
                row = lambda r: span(lambda k: S.px(x0 + k, y0 + r)[c], fx & 0xFFFF, ax, 0)
                D.px(x, y)[c] = span(row, fy & 0xFFFF, ay, 0)


def trunc(v):
    return int(math.trunc(v))


def rgb2yuv(B):
    for p in B.p:
        b, g, r = p[0], p[1], p[2]
        Y = trunc(0.299 * r) + trunc(0.587 * g) + trunc(0.114 * b)
        U = trunc(-0.169 * r) + trunc(-0.331 * g) + trunc(0.5 * b)
        V = trunc(0.5 * r) + trunc(-0.419 * g) + trunc(-0.081 * b)
        p[0], p[1], p[2] = (V + 128) & 255, (U + 128) & 255, Y & 255


def yuv2rgb(B):
    lim = lambda v: max(0, min(255, v))
    for p in B.p:
        V, U, Y = p[0], p[1], p[2]
        p[0] = lim(trunc((U - 128) * 1.7721604) + trunc((V - 128) * 0.0009902) + Y)
        p[1] = lim(trunc((U - 128) * -0.3436954) + trunc((V - 128) * -0.714169) + Y)
        p[2] = lim(trunc((U - 128) * -0.0009267) + trunc((V - 128) * 1.4016868) + Y)


def hashvals(vals):
    h = 0
    for v in vals:
        h = (h * 31 + v) & 0xFFFFF
    return h


def show(B):
    cols = [p[0] + (p[1] << 8) + (p[2] << 16) for p in B.p]
    alphas = [p[3] for p in B.p]
    print(f"{B.w} {B.h} {hashvals(cols)} {hashvals(alphas)}")


def dflt(v, d):
    return d if v is None else v


def z(v):
    return 0 if v is None else v


def copy_all(d, s):
    d[0:4] = s[0:4]


def step(i):
    d = randbitmap()
    s = randbitmap()
    m = randbitmap()
    op = nxt() % 16
    x, y, sx, sy = arg(), arg(), arg(), arg()
    print(f"{i} {op} ", end="")

    def wh():
        w = size()
        h = size()
        return dflt(w, s.w), dflt(h, s.h)

    if op <= 10 and op != 8:
        w, h = wh()
        if op == 0:
            blit(d, s, x, y, sx, sy, w, h, copy_all)
        elif op == 1:
            k = key()
            def f(dp, sp):
                if not iskey(sp, k): dp[0:3] = sp[0:3]
            blit(d, s, x, y, sx, sy, w, h, f)
        elif op == 2:
            def f(dp, sp):
                for c in range(3): dp[c] ^= sp[c]
            blit(d, s, x, y, sx, sy, w, h, f)
        elif op == 3:
            def f(dp, sp):
                for c in range(3): dp[c] = add(dp[c], sp[c])
            blit(d, s, x, y, sx, sy, w, h, f)
        elif op == 4:
            def f(dp, sp):
                for c in range(3): dp[c] = mul(dp[c], sp[c])
            blit(d, s, x, y, sx, sy, w, h, f)
        elif op == 5:
            def f(dp, sp):
                for c in range(3): dp[c] = sp[3]
            blit(d, s, x, y, sx, sy, w, h, f)
        elif op == 6:
            def f(dp, sp):
                dp[3] = sp[2]
            blit(d, s, x, y, sx, sy, w, h, f)
        elif op == 7:
            def f(dp, sp):
                a = sp[3]
                for c in range(3): dp[c] = blend(dp[c], sp[c], a)
                dp[3] = blend(dp[3], a, a)
            blit(d, s, x, y, sx, sy, w, h, f)
        else:
            a = (nxt() * 3 - 100) & 255
            k = key() if op == 10 else None
            def f(dp, sp):
                if k is not None and iskey(sp, k): return
                for c in range(3): dp[c] = blend(dp[c], sp[c], a)
            blit(d, s, x, y, sx, sy, w, h, f)
    elif op == 8:
        mx, my = arg(), arg()
        w, h = wh()
        r = clip3(d, s, m, x, y, sx, sy, mx, my, w, h)
        if r:
            x, y, sx, sy, mx, my, w, h = r
            for j in range(h):
                for i2 in range(w):
                    dp, sp, mp = d.px(x + i2, y + j), s.px(sx + i2, sy + j), m.px(mx + i2, my + j)
                    for c in range(3): dp[c] = blend(dp[c], sp[c], mp[c])
    elif op in (11, 12):
        w, h, sw, sh = z(ssize()), z(ssize()), z(ssize()), z(ssize())
        k = key() if op == 12 else None
        stretch(d, s, x, y, w, h, sx, sy, sw, sh, k)
    elif op == 13:
        scale(d, s)
    elif op == 14:
        rgb2yuv(d)
    else:
        yuv2rgb(d)
    show(d)


for i in range(1500):
    step(i)
b = Bmp(256, 1)
set_colours(b, [(i << 16) + ((255 - i) << 8) + ((i * 7) & 255) for i in range(256)])
rgb2yuv(b)
show(b)
yuv2rgb(b)
show(b)
