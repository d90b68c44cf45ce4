#!/usr/bin/env python3
"""Writes bignum_primal.out: what bignum_primal.yrl prints.

GNU libc's rand (the additive generator behind srand/rand) is repeated here,
and so is the prime search: candidates of exactly n bits with the top and
low bits set, kept when gcd(p - 1, 3) = 1, then Miller-Rabin rounds whose
bases are drawn as 16 * digits random bits reduced modulo p (0 redrawn).
Each prime is also checked here: its size, p - 1 prime to 3, and primality
by Miller-Rabin on the first 24 primes as bases. A round count above 64
runs 64 rounds.
Run: python3 bignum_primal.py > bignum_primal.out
"""


class GlibcRand:
    def __init__(self, seed):
        seed = seed or 1
        r = [seed]
        for i in range(1, 31):
            hi, lo = divmod(r[i - 1], 127773)
            word = 16807 * lo - 2836 * hi
            if word < 0:
                word += 2147483647
            r.append(word)
        for i in range(31, 34):
            r.append(r[i - 31])
        for i in range(34, 344):
            r.append((r[i - 31] + r[i - 3]) & 0xFFFFFFFF)
        self.r = r

    def rand(self):
        v = (self.r[-31] + self.r[-3]) & 0xFFFFFFFF
        self.r.append(v)
        return v >> 1


g = GlibcRand(7)


def big_rand(bits, top):
    if bits <= 0 or bits > 2147483632:
        return 0
    n = (bits + 15) // 16
    digits = [g.rand() & 0xFFFF for _ in range(n)]
    tb = (bits - 1) % 16 + 1
    digits[-1] &= (1 << tb) - 1
    if top:
        digits[-1] |= 1 << (tb - 1)
    return sum(d << (16 * i) for i, d in enumerate(digits))


def count16(p):
    return max(1, (p.bit_length() + 15) // 16)


def miller_rabin_round(p):
    if p % 2 == 0:
        return False
    while True:
        base = big_rand(16 * count16(p), 0) % p
        if base:
            break
    d, s = p - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    x = pow(base, d, p)
    if x == 1 or x == p - 1:
        return True
    for _ in range(s - 1):
        x = x * x % p
        if x == 1:
            return False
        if x == p - 1:
            return True
    return False


def primal(bits, rounds):
    # More than 64 rounds are run as 64: a composite passes one round with a
    # probability of at most 1/4, so 64 rounds leave at most 2^-128.
    rounds = min(rounds, 64)
    while True:
        p = big_rand(max(bits, 2), 1) | 1
        if (p - 1) % 3 != 0:
            if all(miller_rabin_round(p) for _ in range(rounds)):
                return p


def is_prime(n):
    if n < 2:
        return False
    bases = [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89]
    for b in bases:
        if n % b == 0:
            return n == b
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for b in bases:
        x = pow(b, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def main():
    out = []
    for bits in [2, 3, 5, 8, 16, 17, 31, 32, 33, 64, 100, 128, 256]:
        p = primal(bits, 10)
        assert p.bit_length() == bits and (p - 1) % 3 != 0 and is_prime(p), (bits, p)
        out.append(p)
    out.append(primal(1, 0))
    out.append(big_rand(40, 0))
    out.append(big_rand(40, 1))
    out.append(big_rand(5, 1))
    # The largest round count returns as soon as 64 rounds have passed.
    p = primal(64, 0x3FFFFFFF)
    assert p.bit_length() == 64 and (p - 1) % 3 != 0 and is_prime(p), p
    out.append(p)
    out.append(primal(48, -5))
    print("\n".join(str(v) for v in out))


if __name__ == "__main__":
    main()
