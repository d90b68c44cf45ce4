#!/usr/bin/env python3
"""Writes bignum_oracle.out: the results of bignum_oracle.yrl by Python's ints.

The program's 30-bit LCG is repeated here draw for draw; Euclidean division,
the inverse, the gcd loop and the sign hash (checked against 'abc') are
written out from their definitions in tests/unit/caselib.py.
Run: python3 bignum_oracle.py > bignum_oracle.out
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "unit"))
from caselib import ediv, expn, int31, inv, mag, muln, pgcd, sign, to_bin  # noqa: E402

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


def main():
    assert sign([b"abc"])[0] == "ft1qssce7m8351gq"
    out = []

    def show(name, v):
        out.append("%s %s" % (name, sign([str(v).encode()])[0]))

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
        out.append(str(int31(a)))
        n = next_byte() % 24
        out.append(sign([to_bin(a, n)])[0])
        show("muln", muln(a, b, m))
        show("expn", expn(a, e, m))
        show("inv", inv(a, m))
        show("pgcd", pgcd(a, b))
        out.append("0")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
