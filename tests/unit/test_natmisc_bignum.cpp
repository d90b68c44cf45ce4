// Big integers: the digit arithmetic against Python's integers (cases in
// test_natmisc_bignum_cases.inc), and the natives on a VM stack with the
// edge cases of nil, signs, sizes and the 16-bit digit count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stdlib/bignum.h"
#include "test_natmisc_helpers.h"

namespace {

// One row of the included case table: the case number, the name of the checked result, and the
// 64-bit FNV-1a hash of that result's text, which Oracle compares with fnv of what the code
// produced.
struct BigRow {
    int index;
    const char* op;
    unsigned long long hash;
};

const BigRow bigRows[] = {
#include "test_natmisc_bignum_cases.inc"
};

// FNV-1a over the bytes of text: each byte is xored in, then the 64-bit state is multiplied by the
// FNV prime, wrapping mod 2^64. Embedded NUL bytes count, which the tobin check needs; an empty
// string gives the offset basis.
uint64_t fnv(const std::string& text)
{
    uint64_t h = 0xCBF29CE484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ULL;
    return h;
}

// The generator of the Python script: splitmix64.
struct Rng {
    uint64_t state;
    uint64_t next()
    {
        // Each call advances state by the fixed increment and scrambles a copy with two
        // xor-shift-multiply rounds. The number and order of next() calls in the tests decide
        // every operand, so adding or moving one call gives every later case other operands than
        // the table expects.
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Magnitude bytes, little-endian, of a number of exactly n bits.
    std::vector<uint8_t> bits(int n)
    {
        std::vector<uint8_t> out;
        // Zero bits is the empty magnitude; returning here keeps back() off an empty vector, and
        // no word is drawn.
        if (n == 0) return out;
        // Draws ceil(n/64) words and lays each out low byte first, then cuts to ceil(n/8) bytes.
        // For n = 17: one word, 8 bytes, cut to 3.
        for (int w = 0; w < (n + 63) / 64; w++) {
            uint64_t v = next();
            for (int k = 0; k < 8; k++) out.push_back((uint8_t)(v >> (8 * k)));
        }
        out.resize((size_t)(n + 7) / 8);
        // topBits is how many bits of the last byte belong to the number, 1 to 8: n = 17 gives 17
        // - 16 = 1, n = 16 gives 8.
        int topBits = n - 8 * ((int)out.size() - 1);
        // The mask clears the bits above n and the next line sets bit n - 1, so the magnitude has
        // exactly n bits: for n = 17 the top byte becomes 0x01, for n = 16 it gets bit 7 set.
        out.back() &= (uint8_t)((1u << topBits) - 1);
        out.back() |= (uint8_t)(1u << (topBits - 1));
        return out;
    }
};

struct Operand {
    std::vector<uint8_t> magnitude;
    int negative;
};

// Each operand costs draws in a fixed order: one for the size, ceil(n/64) for the magnitude, one
// for the sign. A size of 0 with the sign bit set negates zero.
template <size_t N>
Operand natmiscOperand(Rng& rng, const int (&sizes)[N])
{
    Operand o;
    int n = sizes[rng.next() % N];
    o.magnitude = rng.bits(n);
    o.negative = rng.next() & 1;
    return o;
}

// The bytes are read as an unsigned magnitude (flag 0), then negated in place when the sign bit
// was drawn; a null result is passed back for the caller's assertion.
BignumDigits* fromOperand(const Operand& o)
{
    BignumDigits* b = bignumFromBin(o.magnitude.data(), o.magnitude.size(), 0);
    if (b && o.negative) bignumNeg(b);
    return b;
}

// Decimal text serves both the hashes and the failure messages; a null array and a failed
// conversion both read as "nil", and the converter's buffer is released with free.
std::string dec(const BignumDigits* b)
{
    if (!b) return "nil";
    char* t = bignumStringDec(b);
    std::string s = t ? t : "nil";
    free(t);
    return s;
}

// Result text of an operation that returns a new array (freed here).
std::string take(BignumDigits* b)
{
    // The result is read before it is freed, so take must only get arrays nothing else still uses;
    // passing a itself would free an operand the later checks need.
    std::string s = dec(b);
    bignumFree(b);
    return s;
}

// Expected hashes keyed by (case number, result name), filled once from bigRows.
struct Oracle {
    std::map<std::pair<int, std::string>, uint64_t> rows;
    Oracle()
    {
        for (const BigRow& r : bigRows) rows[{r.index, r.op}] = r.hash;
    }
    void check(int index, const char* op, const std::string& got, const std::string& context)
    {
        auto it = rows.find({index, op});
        // ASSERT inside a void helper only leaves check; the test goes on with the next result of
        // the same case.
        ASSERT_NE(it, rows.end()) << index << " " << op;
        // Only hashes are stored, so a mismatch can print what was got but not what was wanted;
        // context carries the operands to rebuild the case by hand.
        EXPECT_EQ(fnv(got), it->second) << "case " << index << " " << op << " = " << got << "\n" << context;
    }
};

TEST(NatmiscBignumOracle, ArithmeticConversionsAndShifts)
{
    // Sizes in bits sit around the 16-bit digit boundaries (15, 16, 17; 31, 32, 33; 63, 64, 65 and
    // so on) up to 3000, with 0 for zero operands.
    static const int sizes[] = {0,   1,   2,   15,  16,  17,  31,  32,   33,   48,   63,   64,  65,
                                100, 127, 128, 129, 255, 256, 257, 500, 1000, 1024, 2000, 3000};
    Oracle oracle;
    Rng rng{0x5EED0001};
    for (int k = 0; k < 220; k++) {
        Operand oa = natmiscOperand(rng, sizes);
        Operand ob = natmiscOperand(rng, sizes);
        BignumDigits* a = fromOperand(oa);
        BignumDigits* b = fromOperand(ob);
        ASSERT_TRUE(a && b);
        // Three picks in eight replace b with a, -a or a ± 1, so equal, opposite and adjacent
        // operands come up often; the other five keep the random b. The ± draw happens only for
        // pick 2, so it shifts every later draw.
        int pick = (int)(rng.next() % 8);
        if (pick == 0) {
            bignumFree(b);
            b = bignumCopy(a);
        } else if (pick == 1) {
            bignumFree(b);
            b = bignumNeg(bignumCopy(a));
        } else if (pick == 2) {
            BignumDigits* one = bignumFromInt((rng.next() & 1) ? 1 : -1);
            bignumFree(b);
            b = bignumAdd(a, one);
            bignumFree(one);
        }
        // Drawn every case after the pick: 0 to 47 bytes, the tobin output length and the cap on
        // the frombin input.
        size_t nbytes = (size_t)(rng.next() % 48);
        std::string context = "a = " + dec(a) + "\nb = " + dec(b);
        oracle.check(k, "a", dec(a), context);
        oracle.check(k, "b", dec(b), context);
        oracle.check(k, "add", take(bignumAdd(a, b)), context);
        oracle.check(k, "sub", take(bignumSub(a, b)), context);
        oracle.check(k, "mul", take(bignumMul(a, b)), context);
        oracle.check(k, "div", take(bignumDiv(a, b)), context);
        oracle.check(k, "mod", take(bignumMod(a, b)), context);
        oracle.check(k, "cmp", std::to_string(bignumCmp(a, b)), context);
        // Shl is given a itself and its result freed by take; shr, neg and abs are applied to a
        // copy, so a stays as it is for the checks after them.
        oracle.check(k, "shl", take(bignumShl(a)), context);
        oracle.check(k, "shr", take(bignumShr(bignumCopy(a))), context);
        oracle.check(k, "neg", take(bignumNeg(bignumCopy(a))), context);
        oracle.check(k, "abs", take(bignumAbs(bignumCopy(a))), context);
        oracle.check(k, "nbits", std::to_string(bignumNbits(a)), context);
        // The native keeps the low 31 bits of this 32-bit value.
        int32_t low = (int32_t)((uint32_t)bignumToInt(a) << 1) >> 1;
        // Worked: 2^30 shifted left as unsigned is 0x80000000, which as int32 is -2^31, and the
        // arithmetic shift back gives -2^30; values below 2^30 come back unchanged.
        oracle.check(k, "toint", std::to_string(low), context);
        // bignumToBin fills exactly nbytes; the whole buffer, NULs included, is hashed, and nbytes
        // 0 checks an empty result.
        std::string bin(nbytes, '\0');
        bignumToBin(a, (uint8_t*)&bin[0], nbytes);
        oracle.check(k, "tobin", bin, context);
        // The frombin input is the magnitude with one zero byte on top, cut to between 1 and
        // nbytes bytes: a 3-byte magnitude with nbytes 10 reads all 4 bytes, so the signed read
        // sees a zero top byte and stays non-negative; nbytes 2 reads the low 2 only. A zero-size
        // magnitude still gives one byte.
        std::vector<uint8_t> raw = oa.magnitude;
        raw.push_back(0);
        raw.resize(std::min(raw.size(), std::max<size_t>(1, nbytes)));
        oracle.check(k, "frombin", take(bignumFromBin(raw.data(), raw.size(), 0)), context);
        oracle.check(k, "frombins", take(bignumFromBin(raw.data(), raw.size(), 1)), context);
        // Decimal text reads back to the same number.
        std::string text = dec(a);
        // Covers negative numbers too, since dec(a) carries the sign.
        EXPECT_EQ(take(bignumFromDec(text.c_str(), text.size())), text);
        bignumFree(a);
        bignumFree(b);
    }
}

TEST(NatmiscBignumOracle, ModularOperations)
{
    // No size is 0 and bits(n) sets bit n - 1, so every operand is non-zero and m is at least 1
    // after bignumAbs.
    static const int sizes[] = {1, 2, 16, 17, 31, 64, 100, 128, 255, 256, 512};
    Oracle oracle;
    Rng rng{0x5EED0002};
    for (int k = 0; k < 80; k++) {
        BignumDigits* a = fromOperand(natmiscOperand(rng, sizes));
        BignumDigits* b = fromOperand(natmiscOperand(rng, sizes));
        BignumDigits* m = bignumAbs(fromOperand(natmiscOperand(rng, sizes)));
        std::string context = "a = " + dec(a) + "\nb = " + dec(b) + "\nm = " + dec(m);
        oracle.check(k, "ma", dec(a), context);
        oracle.check(k, "mb", dec(b), context);
        oracle.check(k, "mm", dec(m), context);
        oracle.check(k, "muln", take(bignumMulN(a, b, m)), context);
        oracle.check(k, "expn", take(bignumExpN(a, b, m)), context);
        oracle.check(k, "inv", take(bignumInv(a, m)), context);
        oracle.check(k, "pgcd", take(bignumPgcd(a, b)), context);
        bignumFree(a);
        bignumFree(b);
        bignumFree(m);
    }
}

BignumDigits* fromDec(const char* text)
{
    // The length comes from strlen, so text must end with a NUL.
    return bignumFromDec(text, strlen(text));
}

// Fermat: a^(p-1) = 1 mod p for the Mersenne primes, not for a composite.
TEST(NatmiscBignumOracle, FermatOnKnownPrimes)
{
    struct Case { int exponent; bool prime; };
    const Case cases[] = {{127, true}, {521, true}, {607, true}, {128, false}, {523, false}};
    for (const Case& c : cases) {
        // 2^e is built by e doublings of 1 with bignumShl, each step freeing the previous array
        // because shl returns a new one.
        BignumDigits* p = fromDec("1");
        for (int i = 0; i < c.exponent; i++) {
            BignumDigits* t = bignumShl(p);
            bignumFree(p);
            p = t;
        }
        BignumDigits* one = fromDec("1");
        BignumDigits* pm1 = bignumSub(p, one);
        BignumDigits* t = bignumSub(p, one);   // 2^e - 1
        bignumFree(p);
        p = t;
        bignumFree(pm1);
        // pm1 = p - 1 = 2^e - 2, the exponent of Fermat's test a^(p-1) mod p.
        pm1 = bignumSub(p, one);
        for (int base : {2, 3, 5, 7, 11}) {
            BignumDigits* a = bignumFromInt(base);
            std::string r = take(bignumExpN(a, pm1, p));
            // For a prime p every base must give 1. Base 2 is skipped for composites: 2 has order
            // e modulo 2^e - 1, and when e is prime, as 523 is, e divides 2^e - 2, so 2^523 - 1
            // gives 1 for base 2 though it is composite.
            if (c.prime) {
                EXPECT_EQ(r, "1") << "2^" << c.exponent << "-1, base " << base;
            } else if (base != 2) {
                EXPECT_NE(r, "1") << "2^" << c.exponent << "-1, base " << base;
            }
            bignumFree(a);
        }
        bignumFree(one);
        bignumFree(pm1);
        bignumFree(p);
    }
}

// ---------------------------------------------------------------------------
// Natives.

struct NatmiscBignum : NatmiscFixture {
    // Pushes a Bignum from decimal text.
    Value big(const char* text)
    {
        // Leaves the new Bignum, or nil, on top of the stack and also returns it, so a test can
        // keep the Value and push it again later.
        pushBytes(text);
        return call("bigFromDec");
    }
    // Text of the Bignum on top of the stack, popped.
    std::string popDec()
    {
        // A nil on top is popped here and reported as "nil" without calling bigToDec.
        if (stackGet(thread, 0) == NIL) {
            pop();
            return "nil";
        }
        return callText("bigToDec");
    }
    // unary, binary and ternary push their operands in argument order, call the native and return
    // its result, popped, as text.
    std::string unary(const char* op, const char* a)
    {
        big(a);
        call(op);
        return popDec();
    }
    std::string binary(const char* op, const char* a, const char* b)
    {
        big(a);
        big(b);
        call(op);
        return popDec();
    }
    std::string ternary(const char* op, const char* a, const char* b, const char* c)
    {
        big(a);
        big(b);
        big(c);
        call(op);
        return popDec();
    }
    // A Bignum made by the native from ints, as text.
    std::string decOf(const char* op, std::initializer_list<int32_t> ints)
    {
        // Feeds the ints in order to natives that take ints, such as bigRand and bigPrimal.
        pushInts(ints);
        call(op);
        return popDec();
    }
    Value intOf(const char* op, const char* a)
    {
        big(a);
        // The int result is kept as a Value so tests compare it with valInt, then popped.
        Value v = call(op);
        pop();
        return v;
    }
};

TEST_F(NatmiscBignum, DecimalText)
{
    struct Case { const char* in; const char* out; };
    // Reading takes an optional leading '-', then digits up to the first other character: "12a" is
    // 12, "+5" stops at the '+' and is 0, and "-", "" and "-0" all give 0 with no minus sign.
    // 65536 and 4294967296 are 2^16 and 2^32, the first numbers to need a second and a third
    // 16-bit digit.
    const Case cases[] = {
        {"-00123", "-123"}, {"12a", "12"}, {"+5", "0"}, {"-", "0"}, {"", "0"}, {"-0", "0"},
        {"65536", "65536"}, {"4294967296", "4294967296"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-99999999999999999999", "-99999999999999999999"},
    };
    for (const Case& c : cases) {
        big(c.in);
        EXPECT_EQ(popDec(), c.out) << c.in;
    }
    // The text ends at its first NUL.
    pushBytes(std::string("12\0" "34", 5));
    call("bigFromDec");
    EXPECT_EQ(popDec(), "12");
}

TEST_F(NatmiscBignum, Binary)
{
    struct Case { std::string bytes; int sign; const char* out; };
    // With sign 1 the bytes are read low byte first as two's complement, so "\xff" is -1 and
    // "\xfe\xff\xff" is -2; with sign 0 they are unsigned, "\x01\x02\x03" being 1 + 2*256 +
    // 3*65536 = 197121. The five-byte case has a zero top byte, so even with sign 1 it is
    // +2147483648.
    const Case cases[] = {
        {"\xff", 0, "255"},          {"\xff", 1, "-1"},         {std::string("\0\x80", 2), 1, "-32768"},
        {std::string("\0\x80", 2), 0, "32768"}, {"", 1, "0"}, {"\x01\x02\x03", 0, "197121"},
        {"\xfe\xff\xff", 1, "-2"},    {std::string("\x00\x00\x00\x80\x00", 5), 1, "2147483648"},
    };
    for (const Case& c : cases) {
        pushBytes(c.bytes);
        pushInt(c.sign);
        call("bigFromBin");
        EXPECT_EQ(popDec(), c.out);
    }
    // A nil string gives nil; a nil sign counts as 0.
    pushNil();
    pushInt(1);
    EXPECT_EQ(call("bigFromBin"), NIL);
    pop();
    pushBytes("\xff");
    pushNil();
    call("bigFromBin");
    EXPECT_EQ(popDec(), "255");

    struct Out { const char* num; int n; std::string bytes; };
    // bigToBin writes n bytes of two's complement, low byte first, dropping higher bytes: 256 in
    // one byte is 00, -256 in three is 00 ff ff, and 65535 in three keeps a zero top byte.
    const Out outs[] = {
        {"-1", 2, "\xff\xff"}, {"256", 1, std::string("\0", 1)}, {"65535", 3, std::string("\xff\xff\0", 3)},
        {"0", 0, ""}, {"-256", 3, std::string("\0\xff\xff", 3)}, {"1", 4, std::string("\1\0\0\0", 4)},
    };
    for (const Out& o : outs) {
        big(o.num);
        pushInt(o.n);
        EXPECT_EQ(bytesOf(call("bigToBin")), o.bytes) << o.num;
        pop();
    }
    // A negative count gives nil, as does a nil number.
    big("5");
    pushInt(-1);
    EXPECT_EQ(call("bigToBin"), NIL);
    pop();
    pushNil();
    pushInt(2);
    EXPECT_EQ(call("bigToBin"), NIL);
    pop();
}

TEST_F(NatmiscBignum, ToIntKeepsTheLow31BitsWithTheSign)
{
    struct Case { const char* num; int32_t want; };
    // 4294967301 is 2^32 + 5, so the low bits give 5; 1073741824 is 2^30, whose bit 30 becomes the
    // sign, giving -2^30.
    const Case cases[] = {
        {"40000", 40000}, {"-40000", -40000}, {"70000", 70000}, {"4294967301", 5},
        {"0", 0}, {"-1", -1}, {"1073741823", 1073741823}, {"1073741824", -1073741824},
        {"65535", 65535}, {"32768", 32768},
    };
    for (const Case& c : cases) EXPECT_EQ(intOf("bigToInt", c.num), valInt(c.want)) << c.num;
    pushNil();
    EXPECT_EQ(call("bigToInt"), NIL);
    pop();
    pushInt(-40000);
    call("bigFromInt");
    EXPECT_EQ(popDec(), "-40000");
    pushNil();
    EXPECT_EQ(call("bigFromInt"), NIL);
    pop();
}

TEST_F(NatmiscBignum, BitsAndShifts)
{
    // bigNbits counts the bits of the magnitude: 65536 = 2^16 needs 17, -5 needs 3, 0 needs 0.
    EXPECT_EQ(intOf("bigNbits", "0"), valInt(0));
    EXPECT_EQ(intOf("bigNbits", "65536"), valInt(17));
    EXPECT_EQ(intOf("bigNbits", "-5"), valInt(3));
    // Shr shifts the magnitude and keeps the sign, so it rounds toward zero: -3 gives -1 and -1
    // gives 0, where an arithmetic shift would give -2 and -1.
    EXPECT_EQ(unary("bigShr", "-3"), "-1");
    EXPECT_EQ(unary("bigShr", "-1"), "0");
    EXPECT_EQ(unary("bigShr", "65536"), "32768");
    // Doubling -32768 crosses into a second 16-bit digit.
    EXPECT_EQ(unary("bigShl", "-32768"), "-65536");
    EXPECT_EQ(unary("bigShl", "0"), "0");
    // The argument is not changed.
    Value a = big("7");
    call("bigShl");
    pop();
    stackPush(thread, a);
    EXPECT_EQ(popDec(), "7");
}

TEST_F(NatmiscBignum, EuclideanDivision)
{
    struct Case { const char* a; const char* b; const char* q; const char* r; };
    // The remainder is never negative and a = q*b + r: -7 = -4*2 + 1, -7 = 4*(-2) + 1, 7 = -3*(-2)
    // + 1. Division by 0 gives 0 for both quotient and remainder.
    const Case cases[] = {
        {"-7", "2", "-4", "1"}, {"-7", "-2", "4", "1"}, {"7", "-2", "-3", "1"}, {"7", "2", "3", "1"},
        {"7", "0", "0", "0"},   {"-1", "2", "-1", "1"}, {"-6", "3", "-2", "0"}, {"0", "-5", "0", "0"},
        {"123456789012345678901234567890", "-987654321", "-124999998873437499901", "574845669"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(binary("bigDiv", c.a, c.b), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(binary("bigMod", c.a, c.b), c.r) << c.a << " % " << c.b;
    }
}

TEST_F(NatmiscBignum, NegAbsCmp)
{
    // Negating 0 must give a value that compares equal to 0 and prints as "0", with no negative
    // zero.
    big("0");
    call("bigNeg");
    big("0");
    EXPECT_EQ(call("bigCmp"), valInt(0));
    pop();
    EXPECT_EQ(unary("bigNeg", "0"), "0");
    EXPECT_EQ(unary("bigNeg", "5"), "-5");
    EXPECT_EQ(unary("bigAbs", "-5"), "5");
    struct Case { const char* a; const char* b; int want; };
    // Cmp orders by signed value and returns -1, 0 or 1; 65536 against 65535 compares numbers of
    // different digit counts.
    const Case cases[] = {
        {"1", "2", -1}, {"2", "1", 1}, {"-1", "1", -1}, {"-2", "-1", -1}, {"-1", "-2", 1},
        {"65536", "65535", 1}, {"-65536", "-65535", -1}, {"0", "-1", 1}, {"7", "7", 0},
    };
    for (const Case& c : cases) {
        big(c.a);
        big(c.b);
        EXPECT_EQ(call("bigCmp"), valInt(c.want)) << c.a << " " << c.b;
        pop();
    }
}

TEST_F(NatmiscBignum, ModularExamples)
{
    // Results land in 0..m-1: -3*5 = -15, and -15 mod 7 is 6. A negative exponent gives the same
    // 24 as +10, and 5^0 mod 1 gives 1, not reduced to 0.
    EXPECT_EQ(ternary("bigMuln", "-3", "5", "7"), "6");
    EXPECT_EQ(ternary("bigExpn", "2", "10", "1000"), "24");
    EXPECT_EQ(ternary("bigExpn", "2", "-10", "1000"), "24");
    EXPECT_EQ(ternary("bigExpn", "5", "0", "1"), "1");
    // 3*5 = 15 = 2*7 + 1, so 5 is the inverse of 3 mod 7.
    EXPECT_EQ(binary("bigInv", "3", "7"), "5");
    EXPECT_EQ(binary("bigInv", "2", "4"), "1");
    // bigPgcd can return a negative value: 0 and -5 give -5, -4 and 8 give -4.
    EXPECT_EQ(binary("bigPgcd", "12", "18"), "6");
    EXPECT_EQ(binary("bigPgcd", "0", "-5"), "-5");
    EXPECT_EQ(binary("bigPgcd", "-4", "8"), "-4");
    // A zero modulus gives 0, or 1 for a zero exponent.
    EXPECT_EQ(ternary("bigMuln", "3", "5", "0"), "0");
    EXPECT_EQ(ternary("bigExpn", "3", "0", "0"), "1");
    EXPECT_EQ(ternary("bigExpn", "3", "2", "0"), "0");
    EXPECT_EQ(binary("bigInv", "3", "0"), "0");
    // A negative modulus works modulo its absolute value.
    EXPECT_EQ(ternary("bigMuln", "3", "5", "-7"), "1");
    EXPECT_EQ(ternary("bigExpn", "2", "10", "-1000"), "24");
    EXPECT_EQ(binary("bigInv", "3", "-7"), "5");
}

TEST_F(NatmiscBignum, NilArgumentsGiveNil)
{
    const char* unaryOps[] = {"bigToDec", "bigNbits", "bigNeg", "bigAbs", "bigShr", "bigShl"};
    for (const char* op : unaryOps) {
        pushNil();
        EXPECT_EQ(call(op), NIL) << op;
        pop();
    }
    const char* binaryOps[] = {"bigAdd", "bigSub", "bigMul", "bigDiv", "bigCmp", "bigMod", "bigInv", "bigPgcd"};
    for (const char* op : binaryOps) {
        // Each binary native is tried with nil first (which 0) and with nil second (which 1), the
        // other operand being 3.
        for (int which = 0; which < 2; which++) {
            if (which == 0) pushNil(); else big("3");
            if (which == 1) pushNil(); else big("3");
            EXPECT_EQ(call(op), NIL) << op << " " << which;
            pop();
        }
    }
    for (const char* op : {"bigMuln", "bigExpn"}) {
        for (int which = 0; which < 3; which++) {
            // which picks the one operand of the three that is nil.
            for (int k = 0; k < 3; k++) {
                if (k == which) pushNil(); else big("3");
            }
            EXPECT_EQ(call(op), NIL) << op << " " << which;
            pop();
        }
    }
    // A released Bignum reads as nil.
    Value a = big("3");
    // Releasing the external record behind a, which is still on the stack, makes the native read
    // it as nil.
    memoryExternalRelease(context, valToBlock(a));
    EXPECT_EQ(call("bigToDec"), NIL);
    pop();
    // The int natives count nil as 0.
    pushNil();
    pushNil();
    call("bigRand");
    EXPECT_EQ(popDec(), "0");
}

TEST_F(NatmiscBignum, RandomNumbers)
{
    // Zero or negative bit counts give 0.
    EXPECT_EQ(decOf("bigRand", {0, 1}), "0");
    EXPECT_EQ(decOf("bigRand", {-5, 1}), "0");
    // srand makes the draws repeatable. With a second argument of 1 the result has exactly bits
    // bits; with 0 it may have fewer.
    srand(1);
    for (int bits : {1, 2, 15, 16, 17, 100, 1000}) {
        for (int top = 0; top < 2; top++) {
            pushInts({bits, top});
            call("bigRand");
            Value n = call("bigNbits");
            if (top) EXPECT_EQ(valToInt(n), bits);
            else EXPECT_LE(valToInt(n), bits);
            pop();
        }
    }
    // 17 bits whose top digit comes out 0: one digit in normal form.
    bool seen = false;
    for (unsigned seed = 1; seed < 64 && !seen; seed++) {
        // The draws bigRand would make after srand(seed) are replayed here: the first is skipped
        // and, per the comment below, the second decides the top digit; srand(seed) runs again
        // before the native so it sees the same sequence.
        srand(seed);
        rand();
        if (rand() & 1) continue;   // the top digit keeps bit 0 of the second draw
        seen = true;
        srand(seed);
        pushInts({17, 0});
        Value r = call("bigRand");
        BignumDigits* d = (BignumDigits*)externalRecord(r);
        ASSERT_NE(d, nullptr);
        // A zero top digit is dropped, leaving one digit of at most 16 bits.
        EXPECT_EQ(bignumCount(d), 1u);
        EXPECT_LE(bignumNbits(d), 16);
        // A second copy of r is read as an int and turned back into a Bignum; comparing equal to r
        // shows the one-digit form reads like any other.
        stackPush(thread, r);
        Value i = call("bigToInt");
        stackSet(thread, 0, i);
        call("bigFromInt");
        EXPECT_EQ(call("bigCmp"), valInt(0));
        pop();
    }
    EXPECT_TRUE(seen);
}

TEST_F(NatmiscBignum, SmallPrimes)
{
    srand(3);
    for (int k : {0, 1, 5}) {
        // 2 bits give 3 and 3 bits give 5 for each second argument tried.
        EXPECT_EQ(decOf("bigPrimal", {2, k}), "3");
        EXPECT_EQ(decOf("bigPrimal", {3, k}), "5");
    }
    // n < 2 counts as 2.
    EXPECT_EQ(decOf("bigPrimal", {-4, 3}), "3");
}

// Probable primes of the requested size, p - 1 prime to 3, passing Fermat.
TEST_F(NatmiscBignum, PrimesOfManySizes)
{
    srand(11);
    for (int bits : {8, 16, 17, 32, 64, 128, 256}) {
        pushInt(bits);
        pushInt(8);
        // d is used only before the pop at the end of this iteration, while p is still on the
        // stack.
        Value p = call("bigPrimal");
        BignumDigits* d = (BignumDigits*)externalRecord(p);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(bignumNbits(d), bits);
        BignumDigits* three = bignumFromInt(3);
        // p mod 3 = 2 means p - 1 is not divisible by 3.
        EXPECT_EQ(take(bignumMod(d, three)), "2") << dec(d);   // p = 2 mod 3
        BignumDigits* one = bignumFromInt(1);
        BignumDigits* pm1 = bignumSub(d, one);
        for (int base : {2, 3, 5, 7, 11, 13}) {
            BignumDigits* a = bignumFromInt(base);
            EXPECT_EQ(take(bignumExpN(a, pm1, d)), "1") << dec(d) << " base " << base;
            bignumFree(a);
        }
        bignumFree(three);
        bignumFree(one);
        bignumFree(pm1);
        pop();
    }
}

// The digit count is 16 bits wide: results that would need more digits are nil.
TEST_F(NatmiscBignum, SizeLimits)
{
    // 131070 bytes are 65535 two-byte digits; all ones gives 65535 * 16 = 1048560 bits.
    std::string ff(131070, '\xff');   // 65535 digits of 0xFFFF: the largest number
    pushBytes(ff);
    pushInt(0);
    Value max = call("bigFromBin");
    ASSERT_NE(max, NIL);
    EXPECT_EQ(bignumCount((BignumDigits*)externalRecord(max)), 65535u);
    Value n = call("bigNbits");
    EXPECT_EQ(n, valInt(1048560));
    // shl, +1 and the square overflow; +0 and shr do not.
    stackPush(thread, max);
    // Each check pushes max again, so it stays below for the next one; max + 0 and max >> 1 still
    // fit, while max * 2, max + 1, max * max and max - (-1) need a 65536th digit.
    EXPECT_EQ(call("bigShl"), NIL);
    pop();
    stackPush(thread, max);
    pushInt(1);
    call("bigFromInt");
    EXPECT_EQ(call("bigAdd"), NIL);
    pop();
    stackPush(thread, max);
    pushInt(0);
    call("bigFromInt");
    EXPECT_NE(call("bigAdd"), NIL);
    pop();
    stackPush(thread, max);
    stackPush(thread, max);
    EXPECT_EQ(call("bigMul"), NIL);
    pop();
    stackPush(thread, max);
    pushInt(-1);
    call("bigFromInt");
    EXPECT_EQ(call("bigSub"), NIL);   // -(max + 1)
    pop();
    stackPush(thread, max);
    EXPECT_NE(call("bigShr"), NIL);
    pop();
    pop();

    // One byte more: 65536 digits, nil; with a zero top byte it still fits.
    pushBytes(std::string(131071, '\xff'));
    pushInt(0);
    // 131071 bytes need a 65536th digit; with a zero top byte the extra byte drops out.
    EXPECT_EQ(call("bigFromBin"), NIL);
    pop();
    pushBytes(std::string(131070, '\xff') + std::string(1, '\0'));
    pushInt(0);
    EXPECT_NE(call("bigFromBin"), NIL);
    pop();

    // 400,000 decimal digits need more than 65535 16-bit digits.
    pushBytes(std::string(400000, '9'));
    // 400000 nines are about 400000 * log2(10) ≈ 1328771 bits, some 83049 digits.
    EXPECT_EQ(call("bigFromDec"), NIL);
    pop();
    // Leading zeros cost nothing.
    pushBytes(std::string(400000, '0') + "42");
    call("bigFromDec");
    EXPECT_EQ(popDec(), "42");

    // bigRand and bigPrimal past 1048560 bits.
    pushInts({1048561, 1});
    // 1048561 bits is one past the 1048560 that 65535 digits hold; with the second argument 1 the
    // largest size gives exactly 1048560 bits.
    EXPECT_EQ(call("bigRand"), NIL);
    pop();
    pushInts({1048560, 1});
    call("bigRand");
    EXPECT_EQ(call("bigNbits"), valInt(1048560));
    pop();
    pushInts({2000000, 1});
    EXPECT_EQ(call("bigPrimal"), NIL);
    pop();
    // beyond the int range: read as an int, negative
    EXPECT_EQ(decOf("bigRand", {2147483633, 1}), "0");
}

TEST_F(NatmiscBignum, ReleaseWritesItsMessage)
{
    big("12345");
    pop();
    // takeLog empties the log first, so only messages from the collections are searched.
    takeLog();
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_NE(takeLog().find("Forget bignum "), std::string::npos);
}

TEST_F(NatmiscBignum, DumpOfTheTable)
{
    // Each row is name;count;type: the Bignum type itself comes first with -1, then each native
    // with its argument count and signature.
    expectDump(stdlibBignum,
        ";-1;Bignum\n"
        "bigFromInt;1;fun[I]Bignum\n"
        "bigFromDec;1;fun[S]Bignum\n"
        "bigFromBin;2;fun[S I]Bignum\n"
        "bigToInt;1;fun[Bignum]I\n"
        "bigToDec;1;fun[Bignum]S\n"
        "bigToBin;2;fun[Bignum I]S\n"
        "bigNbits;1;fun[Bignum]I\n"
        "bigRand;2;fun[I I]Bignum\n"
        "bigAdd;2;fun[Bignum Bignum]Bignum\n"
        "bigSub;2;fun[Bignum Bignum]Bignum\n"
        "bigMul;2;fun[Bignum Bignum]Bignum\n"
        "bigDiv;2;fun[Bignum Bignum]Bignum\n"
        "bigNeg;1;fun[Bignum]Bignum\n"
        "bigAbs;1;fun[Bignum]Bignum\n"
        "bigCmp;2;fun[Bignum Bignum]I\n"
        "bigShr;1;fun[Bignum]Bignum\n"
        "bigShl;1;fun[Bignum]Bignum\n"
        "bigMod;2;fun[Bignum Bignum]Bignum\n"
        "bigInv;2;fun[Bignum Bignum]Bignum\n"
        "bigMuln;3;fun[Bignum Bignum Bignum]Bignum\n"
        "bigExpn;3;fun[Bignum Bignum Bignum]Bignum\n"
        "bigPrimal;2;fun[I I]Bignum\n"
        "bigPgcd;2;fun[Bignum Bignum]Bignum\n");
}

}  // namespace
