#!/usr/bin/env python3
"""Writes bignum_oracle.out: the results of bignum_oracle.yrl by Python's ints.

The program's 30-bit LCG is repeated here draw for draw; Euclidean division,
the inverse and the gcd loop are written out from their definitions, and
the sign hash from its definition (checked against 'abc').
Run: python3 bignum_oracle.py > bignum_oracle.out
"""
import sys

seed = 12345


def next_byte():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF
    return (seed >> 16) & 255


def randbytes(n):
    return bytes(next_byte() for _ in range(n))


def operand():
    l = next_byte()
    n = 64 + (l - 224) * 4 if l >= 224 else l % 40
    data = randbytes(n)
    signed = next_byte() & 1
    return int.from_bytes(data, "little", signed=bool(signed)) if data else 0


def sign(data):
    acc = [0] * 16
    s = 0
    o = 0
    for b in data:
        c = b - 256 if b >= 128 else b
        for j in range(16):
            acc[(o + j) % 16] = (acc[(o + j) % 16] + s) % 256
            s = s * c + 1
            s = (s + (s >> 8)) % 256
        o = (o - 1) % 16
    digits = "0123456789abcdefghijklmnopqrstuv"
    return "".join(digits[(a >> 2) & 31] for a in acc)


def ediv(a, b):
    if b == 0:
        return 0, 0
    r = a % abs(b)
    return (a - r) // b, r


def mag(a, f):
    m = f(abs(a))
    return -m if a < 0 else m


def to_int(a):
    v = abs(a) & 0xFFFFFFFF
    if a < 0:
        v = (-v) & 0xFFFFFFFF
    v &= 0x7FFFFFFF
    return v - (1 << 31) if v >= 1 << 30 else v


def muln(a, b, m):
    m = abs(m)
    return 0 if m == 0 else (a * b) % m


def expn(a, e, m):
    if e == 0:
        return 1
    m = abs(m)
    return 0 if m == 0 else pow(a, abs(e), m)


def inv(a, m):
    s, r, x, y = a, m, 1, 0
    while r != 0:
        q = ediv(s, r)[0]
        t = x - muln(q, y, m)
        s, r = r, ediv(s, r)[1]
        x, y = y, t
    return ediv(x, m)[1]


def pgcd(a, b):
    r, s = a, b
    while r != 0:
        s, r = r, ediv(s, r)[1]
    return s


def main():
    assert sign(b"abc") == "ft1qssce7m8351gq"
    out = []

    def show(name, v):
        out.append("%s %s" % (name, sign(str(v).encode())))

    for k in range(60):
        a = operand()
        b = operand()
        m = abs(operand())
        e = int.from_bytes(randbytes(next_byte() % 12), "little")
        out.append(str(k))
        show("a", a)
        show("b", b)
        show("m", m)
        show("e", e)
        show("add", a + b)
        show("sub", a - b)
        show("mul", a * b)
        show("div", ediv(a, b)[0])
        show("mod", ediv(a, b)[1])
        out.append(str((a > b) - (a < b)))
        show("neg", -a)
        show("abs", abs(a))
        show("shl", mag(a, lambda x: x << 1))
        show("shr", mag(a, lambda x: x >> 1))
        out.append(str(abs(a).bit_length()))
        out.append(str(to_int(a)))
        n = next_byte() % 24
        out.append(sign((a % (1 << (8 * n))).to_bytes(n, "little") if n else b""))
        show("muln", muln(a, b, m))
        show("expn", expn(a, e, m))
        show("inv", inv(a, m))
        show("pgcd", pgcd(a, b))
        out.append("0")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
