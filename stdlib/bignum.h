// Arbitrary-precision signed integers on arrays of 16-bit digits.
// Array layout: [0] digit count n (1..65535), [1] sign (0 or 1), then n
// digits base 65536, least significant first. Every function returning an
// array returns a new malloc'd one in normal form (top digit non-zero unless
// n = 1, zero has sign 0) or null when the result would need more than
// BIGNUM_MAXDIGITS digits or memory runs out. Arguments are never changed
// except by bignumAbs, bignumNeg and bignumShr, which work in place.
#ifndef YRL_STDLIB_BIGNUM_H
#define YRL_STDLIB_BIGNUM_H

#include <cstddef>
#include <cstdint>

typedef uint16_t BignumDigits;

enum { BIGNUM_MAXDIGITS = 65535 };

static inline size_t bignumCount(const BignumDigits* b) { return b[0]; }
static inline int bignumSign(const BignumDigits* b) { return b[1]; }
static inline const uint16_t* bignumDigits(const BignumDigits* b) { return b + 2; }

void bignumFree(BignumDigits* b);
BignumDigits* bignumCopy(const BignumDigits* b);
// A number from a magnitude of any length (leading zeros allowed) and a sign.
BignumDigits* bignumFromMagnitude(const uint16_t* digits, size_t n, int sign);

BignumDigits* bignumFromInt(int32_t v);
BignumDigits* bignumFromDec(const char* text, size_t length);
BignumDigits* bignumFromBin(const uint8_t* bytes, size_t length, int isSigned);
// The low 32 bits of the magnitude with the number's sign, as a 32-bit value.
int32_t bignumToInt(const BignumDigits* b);
char* bignumStringDec(const BignumDigits* b);   // malloc'd text, null on failure
// n bytes little-endian, two's complement for a negative number.
void bignumToBin(const BignumDigits* b, uint8_t* out, size_t n);
int32_t bignumNbits(const BignumDigits* b);

int bignumIsZero(const BignumDigits* b);
int bignumEqual(const BignumDigits* a, const BignumDigits* b);
int bignumCmp(const BignumDigits* a, const BignumDigits* b);   // -1, 0, 1

BignumDigits* bignumAbs(BignumDigits* b);   // in place
BignumDigits* bignumNeg(BignumDigits* b);   // in place; zero stays positive
BignumDigits* bignumShr(BignumDigits* b);   // in place: magnitude >> 1
BignumDigits* bignumShl(const BignumDigits* b);

BignumDigits* bignumAdd(const BignumDigits* a, const BignumDigits* b);
BignumDigits* bignumSub(const BignumDigits* a, const BignumDigits* b);
BignumDigits* bignumMul(const BignumDigits* a, const BignumDigits* b);
// Euclidean quotient and remainder (0 <= r < |b|); a zero divisor gives 0.
BignumDigits* bignumDiv(const BignumDigits* a, const BignumDigits* b);
BignumDigits* bignumMod(const BignumDigits* a, const BignumDigits* b);

// Modular operations work modulo |m|; a zero modulus gives 0 (bignumExpN
// gives 1 for a zero exponent whatever the modulus).
BignumDigits* bignumMulN(const BignumDigits* a, const BignumDigits* b, const BignumDigits* m);
BignumDigits* bignumExpN(const BignumDigits* a, const BignumDigits* e, const BignumDigits* m);
BignumDigits* bignumInv(const BignumDigits* a, const BignumDigits* m);
BignumDigits* bignumPgcd(const BignumDigits* a, const BignumDigits* b);

// Draws from the C library's rand. bits <= 0 or above 2147483632 gives 0.
BignumDigits* bignumRand(int32_t bits, int top);
int bignumMillerRabin(const BignumDigits* p);   // 1 pass, 0 fail, -1 no memory
// A composite passes one round with a probability of at most 1/4, so 64
// rounds already leave at most 2^-128: more rounds are counted as 64.
static const int32_t BIGNUM_PRIMAL_ROUNDS_MAX = 64;
BignumDigits* bignumPrimal(int32_t bits, int32_t rounds);

#endif
