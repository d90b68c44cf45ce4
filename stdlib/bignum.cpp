// Big-integer arithmetic on 16-bit digit arrays (see bignum.h).
// Intermediate magnitudes live in plain digit buffers whose lengths are
// size_t, so nothing wraps the 16-bit count field: only a final result is
// packed into a BignumDigits array, and one that does not fit is refused.
#include "stdlib/bignum.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Magnitudes: a digit buffer and a length; magLen strips leading zeros, so
// zero has length 0.

static uint16_t* digitsAlloc(size_t n)
{
    // n above SIZE_MAX / 2 - 8 is refused, so n * 2 bytes cannot overflow size_t. calloc zeroes
    // every digit, and a request for 0 digits still gets one, so the caller always receives a real
    // buffer.
    if (n > SIZE_MAX / 2 - 8) return nullptr;
    return (uint16_t*)calloc(n ? n : 1, sizeof(uint16_t));
}

// Digits are little-endian (d[0] is least significant), so the zeros stripped here are the high
// ones at the end of the buffer; e.g. {5, 0, 0} gives 1.
static size_t magLen(const uint16_t* d, size_t n)
{
    while (n > 0 && d[n - 1] == 0) n--;
    return n;
}

static int magCmp(const uint16_t* a, size_t na, const uint16_t* b, size_t nb)
{
    na = magLen(a, na);
    nb = magLen(b, nb);
    // A longer stripped magnitude is larger; at equal lengths the first differing digit, counted
    // from the top, decides.
    if (na != nb) return na < nb ? -1 : 1;
    for (size_t i = na; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// out: max(na, nb) + 1 digits.
static size_t magAdd(uint16_t* out, const uint16_t* a, size_t na, const uint16_t* b, size_t nb)
{
    // Swapping makes a the longer operand so one loop covers both. out[na] takes the final carry,
    // e.g. {0xFFFF} + {1} gives {0, 1}. The returned length is not stripped.
    if (na < nb) {
        const uint16_t* t = a; a = b; b = t;
        size_t tn = na; na = nb; nb = tn;
    }
    uint32_t carry = 0;
    for (size_t i = 0; i < na; i++) {
        uint32_t s = (uint32_t)a[i] + (i < nb ? b[i] : 0) + carry;
        out[i] = (uint16_t)s;
        carry = s >> 16;
    }
    out[na] = (uint16_t)carry;
    return na + 1;
}

// out = a - b with a >= b; out: na digits.
static size_t magSub(uint16_t* out, const uint16_t* a, size_t na, const uint16_t* b, size_t nb)
{
    uint32_t borrow = 0;
    for (size_t i = 0; i < na; i++) {
        // uint32 subtraction wraps on underflow, which sets the upper half, so d >> 16 detects a
        // borrow: 0 - 1 gives 0xFFFFFFFF, digit 0xFFFF, borrow 1. Each digit is read before out[i]
        // is written, so out may be the same buffer as a or b.
        uint32_t d = (uint32_t)a[i] - (i < nb ? b[i] : 0) - borrow;
        out[i] = (uint16_t)d;
        borrow = (d >> 16) ? 1 : 0;
    }
    return na;
}

// out: na + nb digits, written whole.
static size_t magMul(uint16_t* out, const uint16_t* a, size_t na, const uint16_t* b, size_t nb)
{
    // Partial products are accumulated into out, so it is cleared first; out therefore must not
    // overlap a or b. A zero digit of a adds nothing, so its row is skipped; its top digit is
    // already zero from the memset.
    memset(out, 0, (na + nb) * sizeof(uint16_t));
    for (size_t i = 0; i < na; i++) {
        uint32_t carry = 0;
        uint32_t ai = a[i];
        if (ai == 0) continue;
        for (size_t j = 0; j < nb; j++) {
            uint32_t t = ai * b[j] + out[i + j] + carry;   // fits: 65535^2 + 2 * 65535
            out[i + j] = (uint16_t)t;
            carry = t >> 16;
        }
        out[i + nb] = (uint16_t)carry;
    }
    return na + nb;
}

static int clz16(uint16_t x)
{
    // Counts leading zero bits from bit 15 down, giving 16 for zero; e.g. 0x0100 gives 7.
    int n = 0;
    while (n < 16 && !(x & (0x8000 >> n))) n++;
    return n;
}

// Long division of magnitudes (Knuth's algorithm D in base 65536).
// Needs na >= nb >= 1 and b[nb-1] != 0. q (na - nb + 1 digits) and
// r (nb digits) may be null. Returns 0, or -1 when memory runs out.
static int magDivmod(uint16_t* q, uint16_t* r, const uint16_t* a, size_t na,
                      const uint16_t* b, size_t nb)
{
    // Short division by a one-digit divisor from the top digit down. rem < d keeps cur below d *
    // 65536, so each quotient digit fits in 16 bits. Example: {0x0000, 0x0003} / 2 gives q
    // {0x8000, 1} and remainder 0.
    if (nb == 1) {
        uint32_t rem = 0, d = b[0];
        for (size_t i = na; i-- > 0;) {
            uint32_t cur = (rem << 16) | a[i];
            if (q) q[i] = (uint16_t)(cur / d);
            rem = cur % d;
        }
        if (r) r[0] = (uint16_t)rem;
        return 0;
    }
    // Both operands are shifted left by s bits so the divisor's top digit has its high bit set,
    // which keeps the two-digit estimate qhat at most two too large. With s = 0 the shifts by 16 -
    // s act on 32-bit values and yield 0, so the copy stays exact.
    int s = clz16(b[nb - 1]);
    uint16_t* bn = digitsAlloc(nb);
    uint16_t* an = digitsAlloc(na + 1);
    if (!bn || !an) {
        free(bn);
        free(an);
        return -1;
    }
    for (size_t i = nb - 1; i > 0; i--)
        bn[i] = (uint16_t)(((uint32_t)b[i] << s) | ((uint32_t)b[i - 1] >> (16 - s)));
    bn[0] = (uint16_t)((uint32_t)b[0] << s);
    // an has one digit more than a, to hold the bits shifted out of its top digit.
    an[na] = (uint16_t)((uint32_t)a[na - 1] >> (16 - s));
    for (size_t i = na - 1; i > 0; i--)
        an[i] = (uint16_t)(((uint32_t)a[i] << s) | ((uint32_t)a[i - 1] >> (16 - s)));
    an[0] = (uint16_t)((uint32_t)a[0] << s);

    // Each pass makes quotient digit j from the window an[j .. j + nb], highest digit first. nb >=
    // 2 here, so bn[nb - 2] and an[j + nb - 2] exist.
    for (size_t j = na - nb + 1; j-- > 0;) {
        uint64_t num = ((uint64_t)an[j + nb] << 16) | an[j + nb - 1];
        uint64_t qhat = num / bn[nb - 1];
        uint64_t rhat = num % bn[nb - 1];
        // qhat is lowered while it does not fit a digit or the second divisor digit shows it is
        // too large. Once rhat reaches 65536 that test can no longer hold, so the loop stops.
        while (qhat >= 65536 || qhat * bn[nb - 2] > ((rhat << 16) | an[j + nb - 2])) {
            qhat--;
            rhat += bn[nb - 1];
            if (rhat >= 65536) break;
        }
        // Subtracts qhat times the divisor from the window. borrow carries the product's high
        // half, plus one more whenever the difference dropped below zero (t >> 16 is then
        // negative).
        int64_t borrow = 0, t;
        for (size_t i = 0; i < nb; i++) {
            uint64_t p = qhat * bn[i];
            t = (int64_t)an[i + j] - borrow - (int64_t)(p & 0xFFFF);
            an[i + j] = (uint16_t)t;
            borrow = (int64_t)(p >> 16) - (t >> 16);
        }
        t = (int64_t)an[j + nb] - borrow;
        an[j + nb] = (uint16_t)t;
        if (t < 0) {   // qhat was one too large: add the divisor back
            qhat--;
            uint32_t carry = 0;
            for (size_t i = 0; i < nb; i++) {
                uint32_t sum = (uint32_t)an[i + j] + bn[i] + carry;
                an[i + j] = (uint16_t)sum;
                carry = sum >> 16;
            }
            // The carry out of the top digit cancels the wrap left by the negative difference, so
            // it is dropped.
            an[j + nb] = (uint16_t)(an[j + nb] + carry);
        }
        if (q) q[j] = (uint16_t)qhat;
    }
    // Undoes the normalising shift: the remainder is the low nb digits of an shifted right by s
    // bits, reading up to an[nb].
    if (r) {
        for (size_t i = 0; i < nb; i++)
            r[i] = (uint16_t)(((uint32_t)an[i] >> s) | ((uint32_t)an[i + 1] << (16 - s)));
    }
    free(bn);
    free(an);
    return 0;
}

// r = a mod m (magnitudes, m non-zero); r: nm digits. Returns the stripped
// length of r, or (size_t)-1 when memory runs out.
static size_t magMod(uint16_t* r, const uint16_t* a, size_t na, const uint16_t* m, size_t nm)
{
    // Both lengths are stripped first, so magDivmod's needs hold: a >= m gives na >= nm, and the
    // stripped m has a non-zero top digit. When a < m, r is cleared above the copied digits.
    na = magLen(a, na);
    nm = magLen(m, nm);
    if (magCmp(a, na, m, nm) < 0) {
        memset(r, 0, nm * sizeof(uint16_t));
        if (na) memcpy(r, a, na * sizeof(uint16_t));
        return na;
    }
    if (magDivmod(nullptr, r, a, na, m, nm)) return (size_t)-1;
    return magLen(r, nm);
}

// ---------------------------------------------------------------------------
// Arrays.

void bignumFree(BignumDigits* b)
{
    free(b);
}

// Array layout: element 0 holds the digit count, element 1 the sign (1 is negative), and digits
// run from element 2 upward, least significant first. Counts of 0 or above BIGNUM_MAXDIGITS are
// refused; calloc leaves the sign positive.
static BignumDigits* bignumAlloc(size_t n)
{
    if (n < 1 || n > BIGNUM_MAXDIGITS) return nullptr;
    BignumDigits* b = (BignumDigits*)calloc(n + 2, sizeof(uint16_t));
    if (!b) return nullptr;
    b[0] = (uint16_t)n;
    return b;
}

BignumDigits* bignumFromMagnitude(const uint16_t* digits, size_t n, int sign)
{
    // Leading zero digits are dropped but one digit is always kept, so zero is a single zero digit
    // with a positive sign whatever sign was asked. E.g. {5, 0, 0} becomes count 1, digit 5. A
    // magnitude over BIGNUM_MAXDIGITS digits gives null through bignumAlloc.
    n = magLen(digits, n);
    BignumDigits* b = bignumAlloc(n ? n : 1);
    if (!b) return nullptr;
    if (n) memcpy(b + 2, digits, n * sizeof(uint16_t));
    b[1] = (uint16_t)(n && sign ? 1 : 0);
    return b;
}

// Normal form in place: no leading zero digit, zero positive.
static BignumDigits* bignumOptimize(BignumDigits* b)
{
    // Used after in-place changes that may empty the top digits. The count shrinks but the
    // allocation keeps its size.
    size_t n = magLen(b + 2, b[0]);
    b[0] = (uint16_t)(n ? n : 1);
    if (!n) b[1] = 0;
    return b;
}

BignumDigits* bignumCopy(const BignumDigits* b)
{
    // Copies exactly the header and b[0] digits, so any storage past the count is not carried
    // over.
    size_t bytes = ((size_t)b[0] + 2) * sizeof(uint16_t);
    BignumDigits* c = (BignumDigits*)malloc(bytes);
    if (c) memcpy(c, b, bytes);
    return c;
}

static BignumDigits* bignumSmall(uint32_t magnitude, int sign)
{
    // Splits the value into two digits, low first: 0x12345 gives {0x2345, 0x0001}.
    uint16_t d[2] = {(uint16_t)magnitude, (uint16_t)(magnitude >> 16)};
    return bignumFromMagnitude(d, 2, sign);
}

int bignumIsZero(const BignumDigits* b)
{
    // Only the digits are examined, so a zero carrying a sign flag still counts as zero.
    return magLen(b + 2, b[0]) == 0;
}

// ---------------------------------------------------------------------------
// Conversions.

BignumDigits* bignumFromInt(int32_t v)
{
    // The magnitude is negated in unsigned arithmetic, so INT32_MIN gives 0x80000000 without
    // signed overflow.
    uint32_t m = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    return bignumSmall(m, v < 0);
}

BignumDigits* bignumFromDec(const char* text, size_t length)
{
    size_t i = 0;
    int sign = 0;
    // Accepts an optional '-', skips leading zeros, and reads decimal digits up to the first other
    // character, which ends the parse without error. No digits ("", "-", "-0") gives positive
    // zero.
    if (i < length && text[i] == '-') {
        sign = 1;
        i++;
    }
    while (i < length && text[i] == '0') i++;   // leading zeros add nothing
    size_t start = i;
    while (i < length && text[i] >= '0' && text[i] <= '9') i++;
    uint64_t digitCount = i - start;
    if (digitCount == 0) return bignumSmall(0, 0);
    // 10^(D-1) needs more than 65535 * 16 bits once (D-1) * log2(10) exceeds it.
    if ((digitCount - 1) * 33219 > (uint64_t)BIGNUM_MAXDIGITS * 16 * 10000) return nullptr;
    // A decimal digit is log2(10), about 3.322 bits, or 0.2076 of a 16-bit digit; two more digits
    // cover rounding. For 20 decimal digits: 20 * 3322 / 16000 = 4, plus 2 gives 6, while 10^20
    // needs 5.
    size_t work = (size_t)(digitCount * 3322 / 16000 + 2);
    uint16_t* w = digitsAlloc(work);
    if (!w) return nullptr;
    size_t used = 0;
    // Takes up to nine decimal digits at a time and sets w = w * 10^k + chunk, k being the chunk's
    // length, so a short last chunk scales correctly. "1234567890" gives 123456789, then 123456789
    // * 10 + 0.
    for (size_t p = start; p < i;) {
        uint32_t chunk = 0, scale = 1;
        for (int k = 0; k < 9 && p < i; k++, p++) {
            chunk = chunk * 10 + (uint32_t)(text[p] - '0');
            scale *= 10;
        }
        uint64_t carry = chunk;
        for (size_t j = 0; j < used; j++) {
            // t is at most about 65535 * 10^9 plus a carry near 10^9, well inside 64 bits.
            uint64_t t = (uint64_t)w[j] * scale + carry;
            w[j] = (uint16_t)t;
            carry = t >> 16;
        }
        while (carry && used < work) {
            w[used++] = (uint16_t)carry;
            carry >>= 16;
        }
    }
    BignumDigits* b = bignumFromMagnitude(w, used, sign);
    free(w);
    return b;
}

BignumDigits* bignumFromBin(const uint8_t* bytes, size_t length, int isSigned)
{
    if (length < 1) return bignumSmall(0, 0);
    // Bytes are little-endian, with byte 2i the low half of digit i; an odd length leaves the last
    // digit's high byte zero.
    size_t n = length / 2 + (length & 1);
    uint16_t* w = digitsAlloc(n);
    if (!w) return nullptr;
    for (size_t i = 0; i < n; i++) {
        uint32_t lo = bytes[2 * i];
        uint32_t hi = 2 * i + 1 < length ? bytes[2 * i + 1] : 0;
        w[i] = (uint16_t)(lo | hi << 8);
    }
    int sign = 0;
    // With isSigned and the top bit of the last byte set, the bytes are two's complement. The odd
    // top digit is sign-extended with 0xFF00, then every digit is inverted and one added to get
    // the magnitude. Example: {0xFF} gives 0x00FF, then 0xFFFF, then 1, so -1; {0x00, 0x80} gives
    // -32768.
    if (isSigned && (bytes[length - 1] & 0x80)) {
        if (length & 1) w[n - 1] |= 0xFF00;
        uint32_t carry = 1;
        for (size_t i = 0; i < n; i++) {
            uint32_t d = (uint32_t)(uint16_t)~w[i] + carry;
            w[i] = (uint16_t)d;
            carry = d >> 16;
        }
        sign = 1;
    }
    BignumDigits* b = bignumFromMagnitude(w, n, sign);
    free(w);
    return b;
}

int32_t bignumToInt(const BignumDigits* b)
{
    // Takes only the low 32 bits of the magnitude and negates them in unsigned arithmetic, so
    // larger values wrap; -5 gives 0xFFFFFFFB.
    uint32_t m = b[2];
    if (b[0] >= 2) m |= (uint32_t)b[3] << 16;
    if (b[1]) m = 0u - m;
    return (int32_t)m;
}

char* bignumStringDec(const BignumDigits* b)
{
    size_t n = magLen(b + 2, b[0]);
    // 65536^n < 10^(4.82 n): 5 text digits per 16-bit digit, sign and NUL.
    char* text = (char*)malloc(5 * (n + 1) + 2);
    if (!text) return nullptr;
    if (n == 0) {
        strcpy(text, "0");
        return text;
    }
    uint16_t* w = digitsAlloc(n);
    if (!w) {
        free(text);
        return nullptr;
    }
    memcpy(w, b + 2, n * sizeof(uint16_t));
    // Digits are produced least significant first, so they are written backwards from the end of
    // the buffer and moved to the front at the end.
    char* rev = text + 5 * (n + 1) + 1;   // digits written backwards from here
    char* p = rev;
    *p = 0;
    while (n > 0) {
        uint64_t rem = 0;   // divide by 10^9, nine digits per pass
        for (size_t i = n; i-- > 0;) {
            uint64_t cur = (rem << 16) | w[i];
            w[i] = (uint16_t)(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        n = magLen(w, n);
        // Each pass yields nine digits, zero-padded while higher digits remain. On the last pass
        // (n now 0) it stops once rem runs out, so no leading zeros appear. Example: 1000000000
        // leaves w = 1, rem 0 and writes nine zeros; then rem 1 with n 0 writes "1".
        for (int k = 0; k < 9 && (n > 0 || rem > 0); k++) {
            *--p = (char)('0' + rem % 10);
            rem /= 10;
        }
    }
    free(w);
    char* out = text;
    // Zero was returned earlier, without a '-'. The move copies the NUL as well.
    if (b[1]) *out++ = '-';
    memmove(out, p, (size_t)(rev - p) + 1);
    return text;
}

void bignumToBin(const BignumDigits* b, uint8_t* out, size_t n)
{
    // Writes the low n bytes, little-endian; digits that do not fit are dropped. A negative value
    // is written as two's complement across all n bytes: -1 with n = 2 goes from {1, 0} to {0xFF,
    // 0xFF}.
    memset(out, 0, n);
    size_t count = b[0];
    for (size_t i = 0; i < count && 2 * i < n; i++) {
        out[2 * i] = (uint8_t)b[2 + i];
        if (2 * i + 1 < n) out[2 * i + 1] = (uint8_t)(b[2 + i] >> 8);
    }
    if (b[1]) {
        uint32_t carry = 1;
        for (size_t i = 0; i < n; i++) {
            uint32_t v = (uint32_t)(uint8_t)~out[i] + carry;
            out[i] = (uint8_t)v;
            carry = v >> 8;
        }
    }
}

int32_t bignumNbits(const BignumDigits* b)
{
    size_t n = magLen(b + 2, b[0]);
    if (!n) return 0;
    // b[1 + n] is the top non-zero digit (digit n - 1). E.g. 0x10000 has n = 2 and top digit 1
    // with 15 leading zeros, so 16 + 1 = 17 bits.
    return (int32_t)(16 * (n - 1) + (size_t)(16 - clz16(b[1 + n])));
}

// ---------------------------------------------------------------------------
// Comparison.

int bignumEqual(const BignumDigits* a, const BignumDigits* b)
{
    // Compares count, sign and digits as stored, so it relies on both arrays being in normal form
    // (no leading zero digit, zero positive).
    if (a[0] != b[0] || a[1] != b[1]) return 0;
    return memcmp(a + 2, b + 2, (size_t)a[0] * sizeof(uint16_t)) == 0;
}

int bignumCmp(const BignumDigits* a, const BignumDigits* b)
{
    int za = bignumIsZero(a), zb = bignumIsZero(b);
    // Zero is treated as positive whatever its flag. With both negative the magnitude order is
    // reversed, so -3 against -5 gives 1.
    int sa = za ? 0 : a[1], sb = zb ? 0 : b[1];
    if (sa != sb) return sa ? -1 : 1;
    int c = magCmp(a + 2, a[0], b + 2, b[0]);
    return sa ? -c : c;
}

// ---------------------------------------------------------------------------
// In-place operations and shifts.

BignumDigits* bignumAbs(BignumDigits* b)
{
    b[1] = 0;
    return b;
}

BignumDigits* bignumNeg(BignumDigits* b)
{
    // Zero keeps a positive sign, preserving normal form.
    if (!bignumIsZero(b)) b[1] ^= 1;
    return b;
}

BignumDigits* bignumShr(BignumDigits* b)
{
    // Halves the magnitude in place, each digit taking bit 0 of the next as its bit 15. The sign
    // is kept, so a negative odd value moves toward zero, and -1 becomes positive zero through
    // bignumOptimize.
    size_t n = b[0];
    for (size_t i = 0; i < n; i++) {
        uint32_t next = i + 1 < n ? b[3 + i] : 0;
        b[2 + i] = (uint16_t)((b[2 + i] >> 1) | (next << 15));
    }
    return bignumOptimize(b);
}

BignumDigits* bignumShl(const BignumDigits* b)
{
    size_t n = b[0];
    // Unlike bignumShr, this leaves b alone and returns a new array one digit longer, for the bit
    // shifted out of the top. It is null when the doubled value has more than BIGNUM_MAXDIGITS
    // digits or memory runs out.
    uint16_t* w = digitsAlloc(n + 1);
    if (!w) return nullptr;
    uint32_t carry = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t d = b[2 + i];
        w[i] = (uint16_t)((d << 1) | carry);
        carry = d >> 15;
    }
    w[n] = (uint16_t)carry;
    BignumDigits* r = bignumFromMagnitude(w, n + 1, b[1]);
    free(w);
    return r;
}

// ---------------------------------------------------------------------------
// Arithmetic.

static BignumDigits* bignumAddSub(const BignumDigits* a, const BignumDigits* b, int sub)
{
    size_t na = a[0], nb = b[0];
    size_t n = (na > nb ? na : nb) + 1;
    uint16_t* w = digitsAlloc(n);
    if (!w) return nullptr;
    int sign;
    // sub flips b's sign, so (a[1] ^ b[1]) == sub means both terms have the same effective sign
    // and the magnitudes add under a's sign; otherwise the smaller magnitude is taken from the
    // larger. Example 5 - 7: the flags match and sub is 1, so 7 - 5 = 2 with sign sub ^ b[1] = 1,
    // giving -2. Equal magnitudes land in the last branch and give zero, which bignumFromMagnitude
    // makes positive.
    if ((a[1] ^ b[1]) == sub) {
        magAdd(w, a + 2, na, b + 2, nb);
        sign = a[1];
    } else if (magCmp(a + 2, na, b + 2, nb) > 0) {
        magSub(w, a + 2, na, b + 2, nb);
        sign = a[1];
    } else {
        magSub(w, b + 2, nb, a + 2, na);
        sign = sub ^ b[1];
    }
    BignumDigits* r = bignumFromMagnitude(w, n, sign);
    free(w);
    return r;
}

BignumDigits* bignumAdd(const BignumDigits* a, const BignumDigits* b)
{
    return bignumAddSub(a, b, 0);
}

BignumDigits* bignumSub(const BignumDigits* a, const BignumDigits* b)
{
    return bignumAddSub(a, b, 1);
}

BignumDigits* bignumMul(const BignumDigits* a, const BignumDigits* b)
{
    size_t na = magLen(a + 2, a[0]), nb = magLen(b + 2, b[0]);
    // A zero operand returns zero at once, which also keeps na + nb - 1 from wrapping below.
    if (!na || !nb) return bignumSmall(0, 0);
    // The product has at least na + nb - 1 digits.
    if (na + nb - 1 > BIGNUM_MAXDIGITS) return nullptr;
    uint16_t* w = digitsAlloc(na + nb);
    if (!w) return nullptr;
    magMul(w, a + 2, na, b + 2, nb);
    BignumDigits* r = bignumFromMagnitude(w, na + nb, a[1] ^ b[1]);
    free(w);
    return r;
}

// Euclidean division; either output may be null. 0 or -1 (no memory).
static int bignumDivmod(const BignumDigits* a, const BignumDigits* b, BignumDigits** quotient,
                         BignumDigits** remainder)
{
    // The remainder always ends in [0, |b|), with a = q * b + r. Division by zero gives zero for
    // both outputs.
    size_t na = magLen(a + 2, a[0]), nb = magLen(b + 2, b[0]);
    if (quotient) *quotient = nullptr;
    if (remainder) *remainder = nullptr;
    if (nb == 0) {
        BignumDigits* q = quotient ? bignumSmall(0, 0) : nullptr;
        BignumDigits* r = remainder ? bignumSmall(0, 0) : nullptr;
        if ((quotient && !q) || (remainder && !r)) {
            bignumFree(q);
            bignumFree(r);
            return -1;
        }
        if (quotient) *quotient = q;
        if (remainder) *remainder = r;
        return 0;
    }
    // nq stays 1 when |a| < |b|; the quotient is then the zero left by calloc and the remainder is
    // |a|.
    size_t nq = na >= nb ? na - nb + 1 : 1;
    uint16_t* q = digitsAlloc(nq + 1);   // one more for the Euclidean +1
    uint16_t* r = digitsAlloc(nb);
    if (!q || !r) {
        free(q);
        free(r);
        return -1;
    }
    if (na < nb) {
        if (na) memcpy(r, a + 2, na * sizeof(uint16_t));
    } else if (magDivmod(q, r, a + 2, na, b + 2, nb)) {
        free(q);
        free(r);
        return -1;
    }
    int rNonZero = magLen(r, nb) != 0;
    // aNeg is set only for a non-zero a, so a zero carrying a sign flag divides as positive.
    int aNeg = na && a[1], bNeg = b[1];
    int status = 0;
    if (quotient) {
        if (aNeg && rNonZero) {   // one step further from zero: the remainder turns positive
            uint16_t one = 1;
            uint16_t* t = digitsAlloc(nq + 2);
            if (t) {
                // Example: -7 / 2 gives |q| 3 and r 1. |q| becomes 4 with sign 1, and the
                // remainder below becomes 2 - 1 = 1, so -7 = -4 * 2 + 1. t has nq + 2 digits for
                // magAdd's nq + 1.
                magAdd(t, q, nq, &one, 1);
                free(q);
                q = t;
                nq++;
            } else {
                status = -1;
            }
        }
        if (!status) {
            *quotient = bignumFromMagnitude(q, nq, aNeg ^ bNeg);
            if (!*quotient) status = -1;
        }
    }
    if (remainder && !status) {
        // Sets r = |b| - r, with r also magSub's second input, which magSub allows.
        if (aNeg && rNonZero) magSub(r, b + 2, nb, r, nb);
        *remainder = bignumFromMagnitude(r, nb, 0);
        if (!*remainder) status = -1;
    }
    free(q);
    free(r);
    // On failure, any array already built is freed, so both outputs come back null.
    if (status) {
        if (quotient) {
            bignumFree(*quotient);
            *quotient = nullptr;
        }
        if (remainder) {
            bignumFree(*remainder);
            *remainder = nullptr;
        }
    }
    return status;
}

BignumDigits* bignumDiv(const BignumDigits* a, const BignumDigits* b)
{
    BignumDigits* q;
    // Null when memory runs out; division by zero gives zero.
    return bignumDivmod(a, b, &q, nullptr) ? nullptr : q;
}

BignumDigits* bignumMod(const BignumDigits* a, const BignumDigits* b)
{
    BignumDigits* r;
    return bignumDivmod(a, b, nullptr, &r) ? nullptr : r;
}

// ---------------------------------------------------------------------------
// Modular operations, on magnitudes reduced modulo M = |m|.

// Euclidean residue of a signed number modulo M into out (nm digits).
static int bignumResidue(uint16_t* out, const BignumDigits* a, const uint16_t* m, size_t nm)
{
    // Reduces |a| modulo M; a negative a with a non-zero residue then takes M minus it. So -3
    // modulo 10 gives 3, then 7. The sign of m plays no part.
    size_t len = magMod(out, a + 2, a[0], m, nm);
    if (len == (size_t)-1) return -1;
    if (a[1] && len) magSub(out, m, nm, out, nm);
    return 0;
}

// out = x * y mod M; x, y, out: nm digits each (out may alias x or y);
// work: 2 * nm digits.
static int mulMod(uint16_t* out, const uint16_t* x, const uint16_t* y, const uint16_t* m,
                   size_t nm, uint16_t* work)
{
    // The full 2 * nm digit product goes into work before reduction, so out may be x or y without
    // clobbering an input still being read.
    magMul(work, x, nm, y, nm);
    return magMod(out, work, 2 * nm, m, nm) == (size_t)-1 ? -1 : 0;
}

BignumDigits* bignumMulN(const BignumDigits* a, const BignumDigits* b, const BignumDigits* m)
{
    // A zero modulus gives zero. Both factors are reduced first so each fits in nm digits; the
    // result is non-negative and below M.
    size_t nm = magLen(m + 2, m[0]);
    if (!nm) return bignumSmall(0, 0);
    const uint16_t* md = m + 2;
    uint16_t* x = digitsAlloc(nm);
    uint16_t* y = digitsAlloc(nm);
    uint16_t* work = digitsAlloc(2 * nm);
    BignumDigits* r = nullptr;
    if (x && y && work && !bignumResidue(x, a, md, nm) && !bignumResidue(y, b, md, nm) &&
        !mulMod(x, x, y, md, nm, work))
        r = bignumFromMagnitude(x, nm, 0);
    free(x);
    free(y);
    free(work);
    return r;
}

BignumDigits* bignumExpN(const BignumDigits* a, const BignumDigits* e, const BignumDigits* m)
{
    // A zero exponent gives 1 before the modulus is examined, even for M of 1 or 0. Only the
    // exponent's magnitude is used, so its sign is ignored.
    size_t ne = magLen(e + 2, e[0]);
    if (!ne) return bignumSmall(1, 0);   // no bit of the exponent ever multiplies
    size_t nm = magLen(m + 2, m[0]);
    if (!nm) return bignumSmall(0, 0);
    const uint16_t* md = m + 2;
    uint16_t* base = digitsAlloc(nm);
    uint16_t* r = digitsAlloc(nm);
    uint16_t* work = digitsAlloc(2 * nm);
    BignumDigits* result = nullptr;
    int ok = base && r && work && !bignumResidue(base, a, md, nm);
    if (ok) {
        r[0] = 1;
        // Right-to-left binary powering over every bit of the ne digits: r takes base for each set
        // bit, and base is squared between bits but not after the last. Example 3^5 mod 7 with e =
        // 101b: r = 3, base 2, then base 4, and r = 12 mod 7 = 5.
        size_t bits = 16 * ne;
        for (size_t i = 0; i < bits && ok; i++) {
            if ((e[2 + i / 16] >> (i % 16)) & 1) ok = !mulMod(r, r, base, md, nm, work);
            if (ok && i + 1 < bits) ok = !mulMod(base, base, base, md, nm, work);
        }
        // r = 1 unreduced only when no bit was set, which ne != 0 excludes.
        if (ok) result = bignumFromMagnitude(r, nm, 0);
    }
    free(base);
    free(r);
    free(work);
    return result;
}

// Replaces *slot by value (which may be null); returns value.
static BignumDigits* bignumReplace(BignumDigits** slot, BignumDigits* value)
{
    // Frees the old value first, so the slot must own what it holds. A null value leaves the slot
    // null, which callers test.
    bignumFree(*slot);
    *slot = value;
    return value;
}

BignumDigits* bignumInv(const BignumDigits* a, const BignumDigits* m)
{
    // Extended Euclid keeping only a's coefficient: x * a ≡ s and y * a ≡ r (mod m) hold on every
    // pass, starting from 1 * a = a and 0 * a ≡ m. q * y is reduced modulo m by bignumMulN to keep
    // the coefficients small. When the loop ends, s holds the last non-zero remainder and x its
    // coefficient.
    BignumDigits* s = bignumCopy(a);
    BignumDigits* r = bignumCopy(m);
    BignumDigits* x = bignumSmall(1, 0);
    BignumDigits* y = bignumSmall(0, 0);
    BignumDigits* result = nullptr;
    int ok = s && r && x && y;
    while (ok && !bignumIsZero(r)) {
        BignumDigits* q = bignumDiv(s, r);
        BignumDigits* qy = q ? bignumMulN(q, y, m) : nullptr;
        BignumDigits* t = qy ? bignumSub(x, qy) : nullptr;
        BignumDigits* next = bignumMod(s, r);
        bignumFree(q);
        bignumFree(qy);
        if (!t || !next) {
            bignumFree(t);
            bignumFree(next);
            ok = 0;
            break;
        }
        bignumReplace(&s, r);
        r = next;
        bignumReplace(&x, y);
        y = t;
    }
    // Example a = 3, m = 7: the remainders run 3, 7, 3, 1, 0 and x ends at -2, which bignumMod
    // turns into 5; 3 * 5 = 15 ≡ 1 (mod 7).
    if (ok) result = bignumMod(x, m);
    bignumFree(s);
    bignumFree(r);
    bignumFree(x);
    bignumFree(y);
    return result;
}

BignumDigits* bignumPgcd(const BignumDigits* a, const BignumDigits* b)
{
    // Euclid's algorithm on the non-negative remainders of bignumMod. When a is zero the loop
    // never runs and a copy of b is returned. Example 12, 18: 18 mod 12 = 6, then 12 mod 6 = 0,
    // giving 6.
    BignumDigits* r = bignumCopy(a);
    BignumDigits* s = bignumCopy(b);
    if (!r || !s) {
        bignumFree(r);
        bignumFree(s);
        return nullptr;
    }
    while (!bignumIsZero(r)) {
        BignumDigits* next = bignumMod(s, r);
        if (!next) {
            bignumFree(r);
            bignumFree(s);
            return nullptr;
        }
        bignumReplace(&s, r);
        r = next;
    }
    bignumFree(r);
    return s;
}

// ---------------------------------------------------------------------------
// Random numbers and primes.

BignumDigits* bignumRand(int32_t bits, int top)
{
    // bits outside 1 .. 2147483632 give zero rather than null.
    if (bits <= 0 || bits > 2147483632) return bignumSmall(0, 0);
    size_t n = ((size_t)bits + 15) / 16;
    if (n > BIGNUM_MAXDIGITS) return nullptr;
    BignumDigits* b = bignumAlloc(n);
    if (!b) return nullptr;
    for (size_t i = 0; i < n; i++) b[2 + i] = (uint16_t)rand();
    // topBits is the bit count of the top digit, 1 to 16. bits 20 gives n 2, topBits 4 and mask
    // 0xF; with top set, the value lies in [2^19, 2^20).
    int topBits = (bits - 1) % 16 + 1;
    uint32_t mask = (1u << topBits) - 1;
    b[1 + n] = (uint16_t)(b[1 + n] & mask);
    if (top) b[1 + n] |= (uint16_t)(1u << (topBits - 1));
    // Without top the high digits may come out zero, so the count is normalised.
    return bignumOptimize(b);
}

static BignumDigits* bignumPrimalcandidate(int32_t bits)
{
    // At least two bits with the top one set, and bit 0 forced on, so the candidate is odd and at
    // least 3.
    BignumDigits* p = bignumRand(bits < 2 ? 2 : bits, 1);
    if (p) p[2] |= 1;
    return p;
}

int bignumMillerRabin(const BignumDigits* p)
{
    // Returns 1 when p passes one round with a random base, 0 when it is shown composite, and -1
    // when memory runs out.
    if (!(p[2] & 1) || (p[0] == 1 && p[2] < 3)) return 0;   // even, or 1
    int status = -1;
    BignumDigits* one = bignumSmall(1, 0);
    BignumDigits* pm1 = one ? bignumSub(p, one) : nullptr;
    BignumDigits* base = nullptr;
    BignumDigits* d = nullptr;
    BignumDigits* x = nullptr;
    if (!pm1) goto done;
    for (;;) {   // a base in [1, p-1]
        // The base is a random number with as many digits as p, reduced modulo p and drawn again
        // while it is zero.
        BignumDigits* t = bignumRand(16 * (int32_t)p[0], 0);
        if (!t) goto done;
        bignumReplace(&base, bignumMod(t, p));
        bignumFree(t);
        if (!base) goto done;
        if (!bignumIsZero(base)) break;
    }
    {
        d = bignumCopy(pm1);
        if (!d) goto done;
        int32_t s = 0;
        // Writes p - 1 = d * 2^s with d odd: p = 13 gives d = 3, s = 2.
        while (!(d[2] & 1)) {
            bignumShr(d);
            s++;
        }
        x = bignumExpN(base, d, p);
        if (!x) goto done;
        // If x = base^d mod p is 1 or p - 1, the round passes at once.
        if (bignumEqual(x, one) || bignumEqual(x, pm1)) {
            status = 1;
            goto done;
        }
        // Up to s - 1 squarings. Reaching p - 1 passes; reaching 1 first means a square root of 1
        // other than ±1, so p is composite, as it is when p - 1 never appears. Example p = 13,
        // base 5: 5^3 mod 13 = 8, and squared, 64 mod 13 = 12, so it passes.
        for (int32_t i = 0; i < s - 1; i++) {
            if (!bignumReplace(&x, bignumMulN(x, x, p))) goto done;
            if (bignumEqual(x, one)) {
                status = 0;
                goto done;
            }
            if (bignumEqual(x, pm1)) {
                status = 1;
                goto done;
            }
        }
        status = 0;
    }
done:
    bignumFree(one);
    bignumFree(pm1);
    bignumFree(base);
    bignumFree(d);
    bignumFree(x);
    return status;
}

BignumDigits* bignumPrimal(int32_t bits, int32_t rounds)
{
    // Rounds are capped at BIGNUM_PRIMAL_ROUNDS_MAX. With zero or fewer rounds, the first
    // candidate passing the modulo-3 test is returned without a Miller-Rabin round.
    if (rounds > BIGNUM_PRIMAL_ROUNDS_MAX) rounds = BIGNUM_PRIMAL_ROUNDS_MAX;
    BignumDigits* three = bignumSmall(3, 0);
    if (!three) return nullptr;
    // Candidates are drawn until one passes every round or an allocation fails.
    for (;;) {
        BignumDigits* p = bignumPrimalcandidate(bits);
        if (!p) break;
        BignumDigits* pm1 = bignumCopy(p);
        BignumDigits* r = nullptr;
        if (pm1) {
            pm1[2] &= 0xFFFE;   // p is odd: p - 1 only clears bit 0
            r = bignumMod(pm1, three);
        }
        bignumFree(pm1);
        if (!r) {
            bignumFree(p);
            break;
        }
        int coprime = !bignumIsZero(r);   // gcd(p - 1, 3) = 1
        bignumFree(r);
        // Candidates with p ≡ 1 (mod 3) are skipped: 7 gives 6 mod 3 = 0 and is drawn again, while
        // 11 gives 1 and goes on to testing.
        if (coprime) {
            int passed = 1;
            for (int32_t k = 0; k < rounds; k++) {
                int res = bignumMillerRabin(p);
                // Running out of memory in a round ends the whole search with null; a failed round
                // instead draws a new candidate.
                if (res < 0) {
                    bignumFree(p);
                    bignumFree(three);
                    return nullptr;
                }
                if (!res) {
                    passed = 0;
                    break;
                }
            }
            if (passed) {
                bignumFree(three);
                return p;
            }
        }
        bignumFree(p);
    }
    bignumFree(three);
    return nullptr;
}
