"""Models shared by the case generators (here and under tests/e2e): how the
VM holds numbers, what the C library answers where Python raises, the
big-integer operations written out from their definitions, the sign hash,
and string literals of bytes."""
import math
import struct

INF = float("inf")
NAN = float("nan")


# --- ints ----------------------------------------------------------------------
def int31(u):
    """The low 31 bits of a number (two's complement) as a language int."""
    v = u & 0x7FFFFFFF
    return v - (1 << 31) if v >= (1 << 30) else v


def cdiv(a, b):
    """C's division: toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


# --- floats --------------------------------------------------------------------
def float_bits(x):
    """The single-precision word nearest to x; C rounds beyond the range to
    an infinity."""
    try:
        return struct.unpack("<I", struct.pack("<f", x))[0]
    except OverflowError:
        return 0xFF800000 if x < 0 else 0x7F800000


def stored(x):
    """The word of a float as the VM holds it: single precision, lowest bit
    cleared, one NaN."""
    if math.isnan(x):
        return 0x7FC00000
    return float_bits(x) & ~1


def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def guarded(f):
    """f with the C library's results where Python raises."""
    def g(*args):
        try:
            return f(*args)
        except ValueError:
            return NAN
        except OverflowError:
            return INF
    return g


def c_log(f):
    def g(x):
        return -INF if x == 0 else guarded(f)(x)
    return g


def c_floor(x):
    return x if x == 0 or math.isinf(x) or math.isnan(x) else float(math.floor(x))


def c_pow(x, y):
    odd = y == int(y) and int(y) % 2 if not (math.isinf(y) or math.isnan(y)) else False
    if x == 0 and y < 0:
        return -INF if math.copysign(1, x) < 0 and odd else INF
    try:
        return math.pow(x, y)
    except ValueError:
        return NAN
    except OverflowError:
        return -INF if x < 0 and odd else INF


# --- big integers ----------------------------------------------------------------
def ediv(a, b):
    """Euclidean division: the remainder is never negative; 0, 0 for b = 0."""
    if b == 0:
        return 0, 0
    r = a % abs(b)
    return (a - r) // b, r


def mag(a, f):
    """f applied to the magnitude, the sign kept."""
    m = f(abs(a))
    return -m if a < 0 else m


def to_bin(a, n):
    """The n low bytes of a (two's complement), little-endian."""
    return (a % (1 << (8 * n))).to_bytes(n, "little") if n else b""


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


# --- sign hash -------------------------------------------------------------------
def sign(pieces):
    """The hash of the pieces in turn: its text and its int of 32 bits."""
    acc = [0] * 16
    s = 0
    for data in pieces:
        o = 0
        for b in data:
            c = b - 256 if b >= 128 else b
            for j in range(16):
                acc[(o + j) % 16] = (acc[(o + j) % 16] + s) % 256
                s = s * c + 1
                s = (s + (s >> 8)) % 256
            o = (o - 1) % 16
    alpha = "0123456789abcdefghijklmnopqrstuv"
    text = "".join(alpha[(a >> 2) & 31] for a in acc)
    return text, acc[0] + 256 * acc[1] + 65536 * acc[2] + 16777216 * acc[3]


# --- literals --------------------------------------------------------------------
def quoted(b, quote, escape):
    """The bytes between quotes, each byte given by escape(x) or, where that
    is None, as itself."""
    return quote + "".join(escape(x) or chr(x) for x in b) + quote


def plain_or(plain, form):
    """An escape: ASCII letters, digits and the plain characters as they
    are, other bytes in the form."""
    def escape(x):
        return None if x < 128 and (chr(x).isalnum() or chr(x) in plain) else form % x
    return escape
