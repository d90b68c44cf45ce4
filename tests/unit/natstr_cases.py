#!/usr/bin/env python3
"""Writes natstr_cases.inc: expected results of the string natives computed
by independent Python re-implementations (and Python's json module for the
JSON corpus). Run: python3 natstr_cases.py > natstr_cases.inc"""
import json
import math
import random

from caselib import float_of, int31, plain_or, quoted, sign, stored

rng = random.Random(20240611)


def c_bytes(b):
    """A C string literal of the bytes (octal escapes, so nothing merges)."""
    return quoted(b, '"', plain_or(" _-.,:;!?()[]{}<>=+*/#&|~^@$%'", "\\%03o"))


def lit(b):
    return "{%s, %d}" % (c_bytes(b), len(b))


# --- sign hash inputs ---------------------------------------------------------
def rand_bytes(n, lo=0, hi=255):
    return bytes(rng.randint(lo, hi) for _ in range(n))


sign_inputs = [b"", b"abc", b"a", bytes([128]), bytes([255, 0, 127, 128]), b"The quick brown fox"]
sign_inputs += [rand_bytes(n) for n in (1, 15, 16, 17, 33, 100, 257)]

# Longer inputs that meet most (byte, state) pairs, drawn apart so that the
# cases above keep their bytes.
sign_rng = random.Random(1603)
sign_more = [bytes(range(256)), bytes(range(255, -1, -1)), bytes(b for b in range(256) for _ in range(20)),
             bytes(sign_rng.randint(0, 255) for _ in range(5000)),
             bytes(sign_rng.randint(128, 255) for _ in range(300)),
             bytes(sign_rng.choice(b" abcdefghijklmnopqrstuvwxyz") for _ in range(2000))]
# Pieces fed one call each, most of them not a multiple of 16 long: the
# rotation restarts at every call.
sign_pieces = [(sign_more[3][:1000], [1, 3, 0, 17, 100, 15, 16, 200, 648]),
               (sign_more[0], [5, 5, 5, 241]),
               (sign_more[4], [299, 1]),
               (b"abcdefghijklmnopqrstuvwxyz", [1] * 26)]

# --- checksum and cipher ------------------------------------------------------
def check(data, seed):
    c = (seed & 0xFFFFFFFF) & 255
    c += sum(data)
    while c >= 256:
        c = (c >> 8) + (c & 255)
    return c


def inverse(odd):
    for x in range(256):
        if (x * odd) % 256 == 1:
            return x
    raise ValueError(odd)


def crypt(data, key, add):
    k, a = key & 255, add & 255
    out = bytearray()
    for p in data:
        out.append((a + p * inverse(k | 1)) % 256)
        k = (2 * p + 1) % 256
    return bytes(out), k


def uncrypt(data, key, add):
    k, a = key & 255, add & 255
    out = bytearray()
    for e in data:
        p = (k * (e - a)) % 256
        out.append(p)
        k = (2 * p + 1) % 256
    return bytes(out), k


# --- URL form coding -----------------------------------------------------------
def to_url(data):
    out = ""
    for b in data:
        ch = chr(b)
        if ch.isascii() and (ch.isalnum() or ch == "_"):
            out += ch
        elif ch == " ":
            out += "+"
        else:
            out += "%%%02x" % b
    return out.encode()


def hexval(b):
    ch = chr(b)
    return int(ch, 16) if ch in "0123456789abcdefABCDEF" else 0


def from_url(data):
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b == ord("%") and i + 2 < len(data):
            out.append(16 * hexval(data[i + 1]) + hexval(data[i + 2]))
            i += 3
            continue
        out.append(32 if b == ord("+") else b)
        i += 1
    return bytes(out)


# --- JSON ----------------------------------------------------------------------
def show_bytes(b):
    return quoted(b, "'", lambda x: "\\x%02x" % x if x < 32 or x > 126 or x in (39, 92) else None)


def show(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        return "N%.9g" % float_of(stored(float(v)))
    if isinstance(v, str):
        return "S" + show_bytes(v.encode("utf-8", "surrogatepass"))
    if isinstance(v, Obj):
        return "O{" + " ".join(show_bytes(k.encode("utf-8", "surrogatepass")) + ":" + show(x) for k, x in v.pairs) + "}"
    return "A[" + " ".join(show(x) for x in v) + "]"


class Obj:
    def __init__(self, pairs):
        self.pairs = pairs


def number_text(bits):
    x = float_of(bits)
    # Integral values up to 2^24 in full: every integer there is a float.
    if x == math.floor(x) and abs(x) <= 2.0 ** 24:
        return "%.0f" % x
    best = "%.9g" % x
    for p in range(9, 0, -1):
        t = "%.*g" % (p, x)
        if stored(float(t)) == bits and len(t) <= len(best):
            best = t
    return best


def quote(b):
    esc = {34: '\\"', 92: "\\\\", 8: "\\b", 9: "\\t", 10: "\\n", 12: "\\f", 13: "\\r"}
    return quoted(b, '"', lambda x: esc.get(x) or ("\\u%04x" % x if x < 32 else None))


def dump(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        bits = stored(float(v))
        if (bits >> 23) & 0xFF == 0xFF:
            return "null"
        return number_text(bits)
    if isinstance(v, str):
        return quote(v.encode("utf-8", "surrogatepass"))
    if isinstance(v, Obj):
        return "{" + ",".join(quote(k.encode("utf-8", "surrogatepass")) + ":" + dump(x) for k, x in v.pairs) + "}"
    return "[" + ",".join(dump(x) for x in v) + "]"


def load(text):
    return json.loads(text, object_pairs_hook=Obj, parse_int=float, strict=False)


# Texts that standard JSON and the parser read alike.
json_valid = [
    "1.5", "-2.5e1", "15E-1", "0", "-0", "123456789", "1e10", "1E+2", "3.14159", "0.1", "1e-5",
    "-0.000001", "1e38", "3.5e38", "1e-46", "2e-45", "16777217", "[]", "{}", "[1,true,null]",
    '{"a":[1,true,null],"b":"x"}', '"\\u00e9"', '"\\ud83d\\ude00"', '"\\ud83d"', '"\\ude00x"',
    '"\\ud83dA"', '"\\ud83d\\u0041"', '"a\\"b\\\\c\\/d\\b\\f\\n\\r\\t"', '"\\u0000z"', '"\\u20ac"',
    '"\\u07ff\\u0800\\u007f\\u0080"', '  {  "k" : [ 1 , [ ] , { } ] , "k" : false }  ',
    '[[[[[["deep"]]]]]]', '{"":""}', '[-1.25e-3, 7, -7]', '"tab\there"', "true", "false", "null",
    '{"a":{"b":{"c":[1,2,{"d":null}]}}}', '[0.30000001192092896, 100, 1234567, 0.2]',
]

# Texts where the parser's own rules decide (expected values by hand).
json_lenient = [
    ("007", "N0"),
    ("01", "N1"),
    (" true x", "true"),
    ("falsey", "false"),
    ("nullx", "null"),
    ("[1,2]garbage", "A[N1 N2]"),
    ("\x80\xff[1]", "A[N1]"),
    ("-", "N-0"),
    ("1.e5", "N1"),
    ("1.5.5", "N1.5"),
    ("1e", "N1"),
    ("2E-", "N2"),
    ('"\\x\\q"', "S'xq'"),
    ('"a\x01\xe9"', "S'a\\x01\\xe9'"),
    ("-01.50e+001", "N-15"),
    ("1e400", "Ninf"),
    ("-1e400", "N-inf"),
    ("0e999999999999", "N0"),
    ("1e-999999999999", "N0"),
    ("[1\n,\t2\r]", "A[N1 N2]"),
]

json_invalid = [
    "", "   ", "[", "]", "{", "}", "[1,]", "[,1]", "[1 2]", '{"a":1,}', '{"a" 1}', "{a:1}",
    '{"a":}', '{1:2}', '"abc', '"abc\\', '"\\u12"', '"\\uZZZZ"', '"\\u12G4"', "tru", "nul",
    "fals", "+1", ".5", "[1,[2,[3,]]]", '{"a":[1,2}', '[{"a":1]', "x", "[true false]",
    '{"a":1 "b":2}', '{"a":1,,"b":2}', "[\"a\",]", '"\\', "\x01\x02",
]

json_print = json_valid[:] + [
    # Integral numbers: in full up to 2^24 (as the float holds them: 16777215
    # and 16777217 are not floats), else the shortest form.
    "[10000,20000,100000,1000000,12000,123456,-1000000,0,-0,1e1,1E6,8388607]",
    "[16777214,16777215,16777216,-16777216,16777217,16777218,16777220,123456789]",
    "[1e8,1e10,1e15,-3e10,9007199254740992,1e20,3.4e38,-1e30]",
    "[0.5,1.5,-2.5,1e-5,100.25,1048576.5,8388607.5]",
]


# --- UTF-8 -------------------------------------------------------------------
# Python's strict codec says which sequences are characters (it refuses
# overlong forms, surrogate halves and code points beyond U+10FFFF); the
# lengths that lead bytes announce, the ending of a sequence cut short and
# the bytes that start no sequence follow the runtime's rules.
def u8_length(lead):
    if lead & 0xE0 == 0xC0:
        return 2
    if lead & 0xF0 == 0xE0:
        return 3
    if lead & 0xF8 == 0xF0:
        return 4
    return 1


def u8_items(data):
    """The characters of the bytes: ("c", code point), ("x", None) for a
    sequence that is no character, ("b", byte) for a byte that starts no
    sequence. A sequence ends early at the end or at a byte that is no
    continuation byte; its missing bits read as zeros."""
    items, i = [], 0
    while i < len(data):
        n = u8_length(data[i])
        if n == 1:
            items.append(("c", data[i]) if data[i] < 0x80 else ("b", data[i]))
            i += 1
            continue
        k = 1
        while k < n and i + k < len(data) and data[i + k] & 0xC0 == 0x80:
            k += 1
        try:
            items.append(("c", ord((data[i:i + k] + b"\x80" * (n - k)).decode("utf-8"))))
        except UnicodeDecodeError:
            items.append(("x", None))
        i += k
    return items


def u8_to_latin(data, replacement):
    out = bytearray()
    for kind, v in u8_items(data):
        out.append(v if kind == "b" or (kind == "c" and v <= 255) else replacement & 255)
    return bytes(out)


def u8_to_u16(data, replacement):
    out = bytearray()
    for kind, v in u8_items(data):
        unit = 0xFF00 + v if kind == "b" else v if kind == "c" and v <= 0xFFFF else replacement & 0xFFFF
        out += bytes([unit & 255, unit >> 8])
    return bytes(out)


utf8_rng = random.Random(2718)
utf8_valid = ["", "abc", "caf\u00e9", "\u20ac", "\U0001f600A", "\x00\x7f\x80\u07ff\u0800\ud7ff\ue000\ufffd\uffff",
              "\U00010000\U0010ffff", "".join(chr(c) for c in range(256))]
utf8_valid += ["".join(chr(utf8_rng.choice([utf8_rng.randint(0, 0x7F), utf8_rng.randint(0x80, 0x7FF),
                                             utf8_rng.randint(0x800, 0xD7FF), utf8_rng.randint(0xE000, 0xFFFF),
                                             utf8_rng.randint(0x10000, 0x10FFFF)]))
                       for _ in range(utf8_rng.randint(1, 12))) for _ in range(12)]
utf8_invalid = [bytes.fromhex(h) for h in [
    # overlong forms: "/" and NUL among them
    "c0af", "e080af", "f08080af", "c080", "c1bf", "e09fbf", "f08fbfbf", "2e2ec0ae2fc0af",
    # encoded surrogate halves, alone and as a pair
    "eda080", "edbfbf", "eda0bdedb880", "41edb08042",
    # beyond U+10FFFF
    "f4908080", "f5808080", "f7bfbfbf",
    # sequences cut short by a byte that continues nothing
    "c341", "41e28242", "e241", "f09f41", "f09f9841", "c3c3a9", "e282e282ac", "f0c3a9", "e2f09f9880",
    # cut by the end of the text
    "c3", "61c3", "e282", "f09f98", "f0", "c1", "e0", "eda0", "ed",
    # bytes that start no sequence
    "80", "bf", "f8", "fe", "ff", "41808142", "c3a9bf",
]]
utf8_pool = [0x00, 0x2F, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xAF, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDF,
             0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF]
utf8_invalid += [bytes(utf8_rng.choice(utf8_pool) for _ in range(utf8_rng.randint(1, 10))) for _ in range(60)]


def utf8_cases():
    """(bytes, Latin-1 with 63, UTF-16 with 0xFFFD, character count) of each
    text; valid text checked against Python's codecs as they are."""
    cases = []
    for t in utf8_valid:
        b = t.encode("utf-8")
        latin = t.encode("latin-1", "replace")
        u16 = "".join(c if ord(c) <= 0xFFFF else "\ufffd" for c in t).encode("utf-16-le")
        assert u8_to_latin(b, 63) == latin and u8_to_u16(b, 0xFFFD) == u16 and len(u8_items(b)) == len(t), t
        cases.append((b, latin, u16, len(t)))
    for b in utf8_invalid:
        cases.append((b, u8_to_latin(b, 63), u8_to_u16(b, 0xFFFD), len(u8_items(b))))
    return cases


def main():
    print("// Generated by natstr_cases.py: expected results from independent")
    print("// Python re-implementations and Python's json module. Do not edit.")
    print("struct Bytes { const char* p; int n; std::string s() const { return std::string(p, (size_t)n); } };")

    print("struct SignCase { Bytes in; const char* text; uint32_t value; int32_t strsigni; };")
    print("static const SignCase SIGN_CASES[] = {")
    for b in sign_inputs:
        t, v = sign([b])
        print("    {%s, \"%s\", %du, %d}," % (lit(b), t, v, int31(v)))
    print("};")
    big = rand_bytes(16 * 40 + 5)
    t, v = sign([big])
    print("static const Bytes SIGN_LONG = %s;" % lit(big))
    print("static const char* const SIGN_LONG_TEXT = \"%s\";" % t)
    print("static const SignCase SIGN_MORE_CASES[] = {")
    for b in sign_more:
        t, v = sign([b])
        print("    {%s, \"%s\", %du, %d}," % (lit(b), t, v, int31(v)))
    print("};")
    # Every byte value alone: its text and int forms.
    print("static const char* const SIGN_BYTE_TEXT[256] = {")
    for x in range(256):
        print("    \"%s\"," % sign([bytes([x])])[0])
    print("};")
    print("static const uint32_t SIGN_BYTE_VALUE[256] = {")
    for x in range(0, 256, 8):
        print("    " + " ".join("%du," % sign([bytes([y])])[1] for y in range(x, x + 8)))
    print("};")
    print("struct SignPieces { Bytes in; int pieces[32]; int count; const char* text; uint32_t value; };")
    print("static const SignPieces SIGN_PIECE_CASES[] = {")
    for b, lengths in sign_pieces:
        assert sum(lengths) == len(b) and len(lengths) <= 32
        parts, at = [], 0
        for n in lengths:
            parts.append(b[at:at + n])
            at += n
        t, v = sign(parts)
        print("    {%s, {%s}, %d, \"%s\", %du}," % (lit(b), ", ".join(map(str, lengths)), len(lengths), t, v))
    print("};")

    print("struct CheckCase { Bytes in; int32_t seed; int32_t result; };")
    print("static const CheckCase CHECK_CASES[] = {")
    checks = [(b"abc", 0), (b"", 300), (b"", -1), (bytes([255] * 1000), 7), (rand_bytes(50), 1 << 29), (b"\x01", -2)]
    for b, seed in checks:
        print("    {%s, %d, %d}," % (lit(b), seed, check(b, seed)))
    print("};")

    print("struct CryptCase { int decipher; Bytes in; int32_t key; int32_t add; Bytes out; int32_t finalKey; };")
    print("static const CryptCase CRYPT_CASES[] = {")
    for key, add, n in [(7, 0, 0), (7, 3, 5), (1, 0, 1), (255, 255, 20), (-3, 1000, 12), (2, 9, 8), (1 << 20, -5, 30)]:
        b = rand_bytes(n)
        out, k = crypt(b, key, add)
        print("    {0, %s, %d, %d, %s, %d}," % (lit(b), key, add, lit(out), k))
        out2, k2 = uncrypt(b, key, add)
        print("    {1, %s, %d, %d, %s, %d}," % (lit(b), key, add, lit(out2), k2))
    print("};")

    print("struct UrlCase { Bytes in; Bytes out; };")
    print("static const UrlCase URL_ENCODE_CASES[] = {")
    for b in [b"a b/\xe9", b"", b"AZaz09_", b"~!*'().-", bytes(range(256)), b"\x00 +%"]:
        print("    {%s, %s}," % (lit(b), lit(to_url(b))))
    print("};")
    print("static const UrlCase URL_DECODE_CASES[] = {")
    for b in [b"%4", b"%41+", b"%41", b"%", b"%%%", b"a%2f%E9b", b"%zz1", b"%G1x", b"+++", b"%4%41",
              b"%00end", b"ab%", b"ab%4"]:
        print("    {%s, %s}," % (lit(b), lit(from_url(b))))
    print("};")

    print("struct JsonCase { Bytes text; const char* shown; };")
    print("static const JsonCase JSON_PARSE_CASES[] = {")
    for t in json_valid:
        print("    {%s, %s}," % (lit(t.encode("latin-1")), c_bytes(show(load(t)).encode())))
    for t, s in json_lenient:
        print("    {%s, %s}," % (lit(t.encode("latin-1")), c_bytes(s.encode())))
    for t in json_invalid:
        try:
            json.loads(t)
            raise SystemExit("standard JSON accepts an invalid case: %r" % t)
        except ValueError:
            pass
        print("    {%s, \"nil\"}," % lit(t.encode("latin-1")))
    print("};")

    print("struct JsonPrintCase { Bytes text; const char* printed; };")
    print("static const JsonPrintCase JSON_PRINT_CASES[] = {")
    for t in json_print:
        print("    {%s, %s}," % (lit(t.encode("latin-1")), c_bytes(dump(load(t)).encode("latin-1"))))
    print("};")

    # Floats printed by jsontostr: every one reads back to itself.
    print("static const uint32_t JSON_FLOAT_BITS[] = {")
    vals = [0x3DCCCCCC, 0x49969B38, 0x00000002, 0x7F7FFFFE, 0x80000000, 0x3F800000, 0x33D6BF94]
    vals += [rng.getrandbits(32) & ~1 for _ in range(200)]
    vals = [v for v in vals if (v >> 23) & 0xFF != 0xFF]
    print("    " + ", ".join("0x%08Xu" % v for v in vals))
    print("};")
    print("static const char* const JSON_FLOAT_TEXT[] = {")
    for v in vals:
        print("    \"%s\"," % number_text(v))
    print("};")

    print("struct Utf8Case { Bytes in; Bytes latin; Bytes u16; int32_t length8; };")
    print("static const Utf8Case UTF8_CASES[] = {")
    for b, latin, u16, n in utf8_cases():
        print("    {%s, %s, %s, %d}," % (lit(b), lit(latin), lit(u16), n))
    print("};")


if __name__ == "__main__":
    main()
