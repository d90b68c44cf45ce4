#!/usr/bin/env python3
"""Writes oracle.out: the results of oracle.yrl by a Python model.

The program's 30-bit LCG is repeated here draw for draw. Bitmaps are lists
of [blue, green, red, alpha] pixels. The drawing rules are written out from
their definitions: runs clipped to the bitmap, the float clip and the
integer error term of lines, boxes and the five stipple modes, ellipses
from their half-widths per row, the two-chain edge walk of polygons and the
16-pixel blocks of the textured spans. Single-precision arithmetic is
modelled by rounding every float operation through struct (a double result
rounded once to single is the correctly rounded single result).
Run: python3 oracle.py > oracle.out
"""
import math
import struct

seed = 9191


def nxt():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF
    return (seed >> 22) & 255


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc(f):
    return int(f)   # toward zero


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Bmp:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [[0, 0, 0, 0] for _ in range(w * h)]

    def put(self, x, y, c):
        assert 0 <= x < self.w and 0 <= y < self.h
        px = self.p[y * self.w + x]
        px[0] = c & 255
        px[1] = (c >> 8) & 255
        px[2] = (c >> 16) & 255

    def colour(self, x, y):
        px = self.p[y * self.w + x]
        return (px[2] << 16) | (px[1] << 8) | px[0]


# --- primitives -------------------------------------------------------------

def plot(b, x, y, c):
    if 0 <= x < b.w and 0 <= y < b.h:
        b.put(x, y, c)


def hrun(b, x1, x2, y, colour_of):
    if y < 0 or y >= b.h:
        return
    if x1 > x2:
        x1, x2 = x2, x1
    if x2 < 0 or x1 >= b.w:
        return
    for x in range(max(x1, 0), min(x2, b.w - 1) + 1):
        b.put(x, y, colour_of(x))


def hline(b, x1, x2, y, c):
    hrun(b, x1, x2, y, lambda x: c)


def htrame(b, x1, x2, y, c1, c2):
    hrun(b, x1, x2, y, lambda x: c1 if x % 2 else c2)


def vline(b, x, y1, y2, c):
    if x < 0 or x >= b.w:
        return
    if y1 > y2:
        y1, y2 = y2, y1
    for y in range(max(y1, 0), min(y2, b.h - 1) + 1):
        b.put(x, y, c)


def clipoff(off, diff, span):
    return trunc(f32(f32(f32(off) * f32(diff)) / f32(span)))


def line(b, x1, y1, x2, y2, c):
    W, H = b.w, b.h
    if x1 < 0:
        if x2 < 0:
            return
        y1 += clipoff(-x1, y2 - y1, x2 - x1); x1 = 0
    if x2 < 0:
        y2 += clipoff(-x2, y1 - y2, x1 - x2); x2 = 0
    if x1 > W - 1:
        if x2 > W - 1:
            return
        y1 += clipoff(W - 1 - x1, y2 - y1, x2 - x1); x1 = W - 1
    if x2 > W - 1:
        y2 += clipoff(W - 1 - x2, y1 - y2, x1 - x2); x2 = W - 1
    if y1 < 0:
        if y2 < 0:
            return
        x1 += clipoff(-y1, x2 - x1, y2 - y1); y1 = 0
    if y2 < 0:
        x2 += clipoff(-y2, x1 - x2, y1 - y2); y2 = 0
    if y1 > H - 1:
        if y2 > H - 1:
            return
        x1 += clipoff(H - 1 - y1, x2 - x1, y2 - y1); y1 = H - 1
    if y2 > H - 1:
        x2 += clipoff(H - 1 - y2, x1 - x2, y1 - y2); y2 = H - 1
    dx, dy = abs(x2 - x1), abs(y2 - y1)
    if dx >= dy:
        if x2 <= x1:
            x1, y1, x2, y2 = x2, y2, x1, y1
        err, y = dx >> 1, y1
        for x in range(x1, x2 + 1):
            plot(b, x, y, c)
            err += dy
            if err > dx:
                err -= dx
                y += 1 if y2 > y1 else -1
    else:
        if y2 <= y1:
            x1, y1, x2, y2 = x2, y2, x1, y1
        err, x = dy >> 1, x1
        for y in range(y1, y2 + 1):
            plot(b, x, y, c)
            err += dx
            if err > dy:
                err -= dy
                x += 1 if x2 > x1 else -1


def box(b, x, y, w, h, c):
    if w <= 0 or h <= 0:
        return
    x2, y2 = x + w - 1, y + h - 1
    hline(b, x, x2, y, c)
    hline(b, x, x2, y2, c)
    vline(b, x, y, y2, c)
    vline(b, x2, y, y2, c)


def boxf(b, x, y, w, h, c):
    if w <= 0 or h <= 0:
        return
    for i in range(h):
        hline(b, x, x + w - 1, y + i, c)


def boxtrame(b, x, y, w, h, c1, c2, mode):
    if w <= 0 or h <= 0:
        return
    for i in range(h):
        r = y + i
        odd = r % 2 == 1
        x2 = x + w - 1
        if mode <= 0:
            hline(b, x, x2, r, c2)
        elif mode == 1:
            htrame(b, x, x2, r, c1, c2) if odd else hline(b, x, x2, r, c2)
        elif mode == 2:
            htrame(b, x, x2, r, c1, c2) if odd else htrame(b, x, x2, r, c2, c1)
        elif mode == 3:
            htrame(b, x, x2, r, c1, c2) if odd else hline(b, x, x2, r, c1)
        else:
            hline(b, x, x2, r, c1)


def halfaxes(w, h):
    return f32(f32(f32(w) - f32(0.1)) / 2), f32(f32(f32(h) - f32(0.1)) / 2)


def halfwidth(a, bb, i):
    t = f32(bb - f32(i)) - 0.5
    s = math.sqrt(1 - t * t / f32(bb * bb))
    return f32(f32(s) * a)


def circlef(b, x, y, w, h, c):
    if w <= 0 or h <= 0:
        return
    a, bb = halfaxes(w, h)
    for i in range(h):
        cw = halfwidth(a, bb, i)
        hline(b, x + trunc(f32(a - cw)), x + trunc(f32(a + cw)), y + i, c)


def circle(b, x, y, w, h, c):
    if w <= 0 or h <= 0:
        return
    a, bb = halfaxes(w, h)
    p = -1.0
    for i in range(h):
        cw = 0.0 if i == h - 1 else halfwidth(a, bb, i)
        for sgn in (1, -1):
            s = x + trunc(f32(a + sgn * p))
            e = x + trunc(f32(a + sgn * cw))
            if s > e:
                s -= 1
            elif s < e:
                s += 1
            hline(b, s, e, y + i, c)
        p = cw


# --- polygons -----------------------------------------------------------------
# A vertex is (x, y, weight, u, v).

class Walker:
    def __init__(self, top, step):
        self.target, self.step = top, step
        self.vals = [0.0] * 4      # x, weight, u, v
        self.incs = [0.0] * 4

    def row(self, vs, row, ymax):
        n = len(vs)
        if vs[self.target][1] > row:
            self.vals = [f32(a + d) for a, d in zip(self.vals, self.incs)]
            return
        while True:
            start = self.target
            self.target = (start + self.step) % n
            if not (vs[self.target][1] <= row and row < ymax):
                break
        s, t = vs[start], vs[self.target]
        self.vals = [f32(s[0]), s[2], s[3], s[4]]
        self.incs = [0.0] * 4
        if row < ymax:
            dy = f32(t[1] - s[1])
            self.incs = [f32(f32(t[0] - s[0]) / dy), f32(f32(t[2] - s[2]) / dy),
                         f32(f32(t[3] - s[3]) / dy), f32(f32(t[4] - s[4]) / dy)]
            if s[1] < row:
                k = f32(row - s[1])
                self.vals = [f32(a + f32(k * d)) for a, d in zip(self.vals, self.incs)]


def polywalk(b, vs, fill):
    if len(vs) < 3:
        return
    top = min(range(len(vs)), key=lambda i: (vs[i][1], i))
    ymax = max(v[1] for v in vs)
    A, B = Walker(top, 1), Walker(top, -1)
    row = max(vs[top][1], 0)
    while row <= ymax and row < b.h:
        A.row(vs, row, ymax)
        B.row(vs, row, ymax)
        fill(row, A.vals, B.vals)
        row += 1


def flatpoly(b, vs, c):
    polywalk(b, vs, lambda row, a, bv: hline(b, trunc(a[0]), trunc(bv[0]), row, c))


def texrow(b, T, wrap, key, row, a, bv):
    xa, xb = trunc(a[0]), trunc(bv[0])
    if xb <= xa:
        return
    q, U, V = a[1], f32(a[2] * 65536), f32(a[3] * 65536)
    n = f32(xb - xa)
    dq = f32(f32(bv[1] - a[1]) / n)
    dU = f32(f32(f32(bv[2] - a[2]) * 65536) / n)
    dV = f32(f32(f32(bv[3] - a[3]) * 65536) / n)
    if xa < 0:
        k = f32(-xa)
        q, U, V = f32(q + f32(k * dq)), f32(U + f32(k * dU)), f32(V + f32(k * dV))
        xa = 0
    # The span covers xa to xb - 1, limited to the bitmap's width.
    xb = min(xb, b.w)
    if xb <= xa:
        return
    ui, vi = trunc(f32(U / q)), trunc(f32(V / q))

    def texel(x, ui, vi):
        tx, ty = ui >> 16, vi >> 16
        if wrap:
            tx, ty = tx % T.w, ty % T.h
        else:
            tx, ty = min(max(tx, 0), T.w - 1), min(max(ty, 0), T.h - 1)
        col = T.colour(tx, ty)
        if key is not None and col == key:
            return
        b.put(x, row, col)

    x = xa
    while xb - x > 15:
        r = f32(1 / f32(q + f32(16 * dq)))
        U, V = f32(U + f32(16 * dU)), f32(V + f32(16 * dV))
        ue, ve = trunc(f32(U * r)), trunc(f32(V * r))
        du, dv = (ue - ui) >> 4, (ve - vi) >> 4
        for _ in range(16):
            texel(x, ui, vi)
            ui += du
            vi += dv
            q = f32(q + dq)
            x += 1
    m = xb - x
    if m <= 0:
        return
    U, V = f32(U + f32(f32(m) * dU)), f32(V + f32(f32(m) * dV))
    r = f32(1 / f32(q + f32(f32(m) * dq)))
    ue, ve = trunc(f32(U * r)), trunc(f32(V * r))
    du, dv = tdiv(ue - ui, m), tdiv(ve - vi, m)
    for _ in range(m):
        texel(x, ui, vi)
        ui += du
        vi += dv
        x += 1


def texpoly(b, vs, T, wrap, key):
    if T.w == 0 or T.h == 0:
        return
    polywalk(b, vs, lambda row, a, bv: texrow(b, T, wrap, key, row, a, bv))


# --- the program's draws --------------------------------------------------------

def comp():
    return [0, 0x40, 0xC0, 255][nxt() % 4]


def colour():
    r = comp()
    g = comp()
    bl = comp()
    c = (r << 16) + (g << 8) + bl
    return c + 0x3000000 if nxt() % 8 == 0 else c


def side():
    if nxt() % 16 == 0:
        return 0
    if nxt() % 4 == 0:
        return 1 + nxt() % 64
    return 1 + nxt() % 20


def coord(n):
    return nxt() % (n + 12) - 6


def size():
    return None if nxt() % 8 == 0 else nxt() % 30 - 3


def far():
    return (nxt() - 128) * 40000


def texture():
    w = 0 if nxt() % 16 == 0 else 1 + nxt() % 24
    h = 0 if nxt() % 16 == 0 else 1 + nxt() % 24
    cs = [colour() for _ in range(4)]
    T = Bmp(w, h)
    for i in range(w * h):
        c = cs[nxt() % 4]
        T.put(i % w, i // w, c)
    return T, cs[0]


def flatpoints(k, w, h):
    out = []
    for _ in range(k):
        if nxt() % 8 == 0:
            out.append(None)
            continue
        x = coord(w)
        y = coord(h)
        out.append((x, y))
    return out


def texcoord(n):
    if nxt() % 32 == 0:
        return nxt() % 40 - 12
    return 0 if n == 0 else nxt() % n


def polypoints(k, w, h, tw, th):
    out = []
    for _ in range(k):
        if nxt() % 8 == 0:
            out.append(None)
            continue
        x = coord(w)
        y = coord(h)
        u = texcoord(tw)
        v = texcoord(th)
        out.append((x, y, u, v))
    return out


def hashvals(vals):
    h = 0
    for v in vals:
        h = (h * 31 + v) & 0xFFFFF
    return h


def show(b):
    cols = [(p[2] << 16) | (p[1] << 8) | p[0] for p in b.p]
    alphas = [p[3] for p in b.p]
    print(f"{b.w} {b.h} {hashvals(cols)} {hashvals(alphas)}")


def or_size(v, d):
    return d if v is None else v


def step(i):
    w = side()
    h = side()
    b = Bmp(w, h)
    op = nxt() % 11
    c = colour() & 0xFFFFFF
    for p in b.p:
        p[:] = [c & 255, (c >> 8) & 255, (c >> 16) & 255, 255]
    a = nxt()
    for p in b.p:
        p[3] = a
    print(f"{i} {op} ", end="")
    if op == 0:
        x = coord(w); y = coord(h); c = colour()
        plot(b, x, y, c)
    elif op == 1:
        x1 = coord(w); y1 = coord(h); x2 = coord(w); y2 = coord(h); c = colour()
        line(b, x1, y1, x2, y2, c)
    elif op == 2:
        x1 = far(); y1 = far(); x2 = far(); y2 = far(); c = colour()
        line(b, x1, y1, x2, y2, c)
    elif op in (3, 4, 5, 6, 7):
        x = coord(w); y = coord(h); sw = size(); sh = size()
        if op == 3:
            box(b, x, y, or_size(sw, 0), or_size(sh, 0), colour())
        elif op == 4:
            boxf(b, x, y, or_size(sw, w), or_size(sh, h), colour())
        elif op == 5:
            c1 = colour(); c2 = colour(); m = nxt() % 7 - 1
            boxtrame(b, x, y, or_size(sw, w), or_size(sh, h), c1, c2, m)
        elif op == 6:
            circle(b, x, y, or_size(sw, 0), or_size(sh, 0), colour())
        else:
            circlef(b, x, y, or_size(sw, 0), or_size(sh, 0), colour())
    elif op == 8:
        pts = flatpoints(nxt() % 8, w, h)
        c = colour()
        vs = [(p[0], p[1], 1.0, 0.0, 0.0) for p in pts if p is not None]
        flatpoly(b, vs, c)
    else:
        T, c0 = texture()
        pts = polypoints(nxt() % 8, w, h, T.w, T.h)
        k = nxt() % 4
        key = c0 if k == 0 else c0 + 0x1000000 if k == 1 else None
        vs = [(p[0], p[1], 1.0, float(p[2]), float(p[3])) for p in pts if p is not None]
        wrap = any(v[3] < 0 or v[3] >= T.w or v[4] < 0 or v[4] >= T.h for v in vs)
        texpoly(b, vs, T, wrap, key)
    show(b)


def main():
    for i in range(1500):
        step(i)


if __name__ == "__main__":
    main()
