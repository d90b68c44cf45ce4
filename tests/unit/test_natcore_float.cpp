// The float natives against an independent oracle (natcore_float_cases.py)
// and the cases pinned for conversions, constants and comparisons.
#include <gtest/gtest.h>

#include <cmath>

#include "natcore_helpers.h"

namespace {

// One row of the oracle: a native's name, up to two argument words given as float bits, and the
// expected result bits.
struct OracleCase {
    const char* name;
    uint32_t args[2];
    uint32_t want;
};

// The rows come from the generated include file, one initialiser per case.
const OracleCase oracle[] = {
#include "natcore_float_cases.inc"
};

// The word of a float argument or result, sign-extended as the VM stores it.
Value word(uint32_t bits) { return (Value)(intptr_t)(int32_t)bits; }
// Keeps only the low 32 bits, which hold the float's bits.
uint32_t bitsOf(Value v) { return (uint32_t)v; }

// A NaN has all exponent bits set and a nonzero mantissa. Any NaN payload is accepted, since
// payloads may differ.
bool isNan(uint32_t bits) { return (bits & 0x7F800000) == 0x7F800000 && (bits & 0x007FFFFF); }

TEST_F(NatFixture, OracleTable)
{
    size_t checked = 0;
    for (const OracleCase& c : oracle) {
        const NativeRow* row = findRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        // The row's code is the number of arguments to push. Argument bits equal to 1 are pushed
        // as nil instead of as a float.
        for (int i = 0; i < row->code; i++) stackPush(thread, c.args[i] == 1 ? NIL : word(c.args[i]));
        Value r = call(c.name);
        stackDrop(thread, 1);
        char where[96];
        snprintf(where, sizeof where, "%s(0x%08X, 0x%08X)", c.name, c.args[0], c.args[1]);
        // Every float result must have bit 0 clear and must be the sign extension of its low 32
        // bits.
        EXPECT_EQ(r & 1, 0u) << where << ": the lowest bit is cleared";
        EXPECT_EQ(r, word(bitsOf(r))) << where << ": sign-extended";
        if (isNan(c.want))
            EXPECT_TRUE(isNan(bitsOf(r))) << where << std::hex << " gave 0x" << bitsOf(r);
        else
            EXPECT_EQ(bitsOf(r), c.want) << where << std::hex << " gave 0x" << bitsOf(r);
        checked++;
    }
    // Guards against the included table being empty or cut short.
    EXPECT_GT(checked, 500u);
    EXPECT_EQ(thread->top, -1);
}

TEST_F(NatFixture, Constants)
{
    EXPECT_EQ(call("pi"), word(0x40490FDA));
    EXPECT_EQ(call("e"), word(0x402DF854));
    // The same bits as above, read as signed decimal ints.
    EXPECT_EQ((int32_t)bitsOf(call("pi")), 1078530010);
    EXPECT_EQ((int32_t)bitsOf(call("e")), 1076754516);
}

TEST_F(NatFixture, ItofAndFtoi)
{
    struct Case { const char* name; Value arg; Value want; };
    // itof rounds to single precision, so 16777217 becomes 16777216 and 1073741823 becomes 2^30.
    // ftoi gives 0 for NaN, infinities and anything at or beyond ±2^31. Values below 2^31 wrap
    // into 31 bits: 1.5e9 - 2^31 = -647483648 and 2147483392 - 2^31 = -256.
    const Case cases[] = {
        {"itof", NIL, NIL},
        {"itof", valInt(16777217), valFloat(16777216.0f)},
        {"itof", valInt(-3), valFloat(-3.0f)},
        {"itof", valInt(1073741823), valFloat(1073741824.0f)},
        {"itof", valInt(-1073741824), valFloat(-1073741824.0f)},
        {"ftoi", NIL, NIL},
        {"ftoi", valFloat(-2.7f), valInt(-2)},
        {"ftoi", valFloat(2.7f), valInt(2)},
        {"ftoi", valFloat(1.5e9f), valInt(-647483648)},
        {"ftoi", valFloat(NAN), valInt(0)},
        {"ftoi", valFloat(-NAN), valInt(0)},
        {"ftoi", valFloat(2147483648.0f), valInt(0)},
        {"ftoi", valFloat(-2147483648.0f), valInt(0)},
        {"ftoi", valFloat(2147483392.0f), valInt(-256)},   // below 2^31: wraps to 31 bits
        {"ftoi", valFloat(INFINITY), valInt(0)},
        {"ftoi", valFloat(-INFINITY), valInt(0)},
        {"ftoi", valFloat(-0.0f), valInt(0)},
        {"ftoi", valFloat(1e30f), valInt(0)},
    };
    for (const Case& c : cases) {
        stackPush(thread, c.arg);
        EXPECT_EQ(call(c.name), c.want) << c.name << " " << valToFloat(c.arg);
        stackDrop(thread, 1);
    }
}

TEST_F(NatFixture, IntAbsfFloorMinMax)
{
    struct Case { const char* name; Value a; Value b; Value want; };
    const Value nan = valFloat(NAN);
    // int truncates toward zero, and NaN or anything outside the int32 range gives -2^31. The minf
    // and maxf cases pin that the first argument is kept unless the second is strictly smaller
    // (for minf) or strictly larger (for maxf). So signed zeros and a NaN in first place come back
    // as given, while a NaN in second place loses.
    const Case cases[] = {
        {"int", valFloat(-2.7f), 0, valFloat(-2.0f)},
        {"int", valFloat(2.7f), 0, valFloat(2.0f)},
        {"int", valFloat(NAN), 0, valFloat(-2147483648.0f)},
        {"int", valFloat(3e9f), 0, valFloat(-2147483648.0f)},
        {"int", valFloat(-3e9f), 0, valFloat(-2147483648.0f)},
        {"int", valFloat(2147483648.0f), 0, valFloat(-2147483648.0f)},
        {"int", valFloat(1e9f), 0, valFloat(1e9f)},
        {"floor", valFloat(-2.7f), 0, valFloat(-3.0f)},
        {"absf", valFloat(-0.0f), 0, valFloat(-0.0f)},
        {"absf", valFloat(-3.0f), 0, valFloat(3.0f)},
        {"absf", valFloat(3.0f), 0, valFloat(3.0f)},
        {"absf", NIL, 0, NIL},
        {"absf", word(0xFFC00000), 0, word(0xFFC00000)},
        {"minf", valFloat(1.0f), valFloat(2.0f), valFloat(1.0f)},
        {"minf", valFloat(2.0f), valFloat(1.0f), valFloat(1.0f)},
        {"minf", valFloat(0.0f), valFloat(-0.0f), valFloat(0.0f)},
        {"minf", valFloat(-0.0f), valFloat(0.0f), valFloat(-0.0f)},
        {"minf", nan, valFloat(1.0f), nan},
        {"minf", valFloat(1.0f), nan, valFloat(1.0f)},
        {"maxf", valFloat(1.0f), valFloat(2.0f), valFloat(2.0f)},
        {"maxf", valFloat(2.0f), valFloat(1.0f), valFloat(2.0f)},
        {"maxf", valFloat(0.0f), valFloat(-0.0f), valFloat(0.0f)},
        {"maxf", nan, valFloat(1.0f), nan},
        {"maxf", valFloat(1.0f), nan, valFloat(1.0f)},
        {"sqr", valFloat(3.0f), 0, valFloat(9.0f)},
        {"sqr", valFloat(1e20f), 0, valFloat(INFINITY)},
        {"sqrtn", valFloat(2.0f), valInt(0), valFloat(INFINITY)},
        {"sqrtn", valFloat(2.0f), NIL, valFloat(INFINITY)},
        {"cos", NIL, 0, valFloat(1.0f)},
    };
    for (const Case& c : cases) {
        stackPush(thread, c.a);
        // Only natives whose row takes two arguments get b pushed.
        if (findRow(c.name)->code == 2) stackPush(thread, c.b);
        EXPECT_EQ(call(c.name), c.want) << c.name << " " << valToFloat(c.a) << " " << valToFloat(c.b);
        stackDrop(thread, 1);
    }
    // sqrtn of 27 and 3: 1/3 is rounded to single precision first
    stackPush(thread, valFloat(27.0f));
    stackPush(thread, valInt(3));
    float r = valToFloat(call("sqrtn"));
    EXPECT_NEAR(r, 3.0f, 1e-5f);
    stackPush(thread, valFloat(27.0f));
    stackPush(thread, valInt(3));
    EXPECT_EQ(call("sqrtn"), valFloat((float)pow(27.0, (double)(1.0f / 3.0f))));
}

TEST_F(NatFixture, MinfOfEqualFloatsKeepsTheFirstWord)
{
    Value a = valFloat(1.0f);
    Value b = a;
    // On 64-bit words, b keeps a's float bits but sets a high bit. The floats are equal, so both
    // natives must return a.
    if (sizeof(Value) > 4) b = (a & 0xFFFFFFFFu) | ((Value)1 << (sizeof(Value) * 8 - 2));
    EXPECT_EQ(call("minf", {a, b}), a);
    EXPECT_EQ(call("maxf", {a, b}), a);
}

TEST_F(NatFixture, AtofAndFtoa)
{
    struct AtofCase { const char* text; float want; };
    // atof stops at the first character it cannot take. An exponent is not read, so "1e5" gives 1,
    // "1.2.3" stops at the second point, and "" gives 0.
    const AtofCase atofs[] = {
        {"-12.50", -12.5f}, {"1e5", 1.0f}, {".5", 0.5f}, {"1.2.3", 12.0f / 10.0f},
        {"", 0.0f},         {"7", 7.0f},
    };
    for (const AtofCase& c : atofs) {
        pushString(c.text);
        Value r = call("atof");
        EXPECT_EQ(r, valFloat(c.want)) << c.text << " gave " << valToFloat(r);
        stackDrop(thread, 1);
    }
    stackPush(thread, NIL);
    EXPECT_EQ(call("atof"), NIL);

    struct FtoaCase { Value arg; const char* want; };
    // ftoa uses six significant digits, printing 123456789 as 1.23457e+08. Negative zero keeps its
    // sign, and nil prints as "<nil>".
    const FtoaCase ftoas[] = {
        {valFloat(0.1f), "0.1"},     {valFloat(1e20f), "1e+20"}, {valFloat(-2.5f), "-2.5"},
        {valFloat(-0.0f), "-0"},     {valFloat(INFINITY), "inf"}, {valFloat(123456789.0f), "1.23457e+08"},
        {NIL, "<nil>"},
    };
    for (const FtoaCase& c : ftoas) {
        stackPush(thread, c.arg);
        EXPECT_EQ(str(call("ftoa")), c.want);
        stackDrop(thread, 1);
    }
}

}   // namespace
