// Float natives: conversions, constants and the maths library. Results are
// computed in double where the library works in double, then rounded to
// single precision and stored with their lowest bit cleared.
#include <cmath>
#include <cstdio>
#include <limits>

#include "util/chars.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_core.h"

// Both the 2^31 bound and the bit patterns handed to floatBits assume the IEEE single layout.
static_assert(std::numeric_limits<float>::is_iec559, "IEEE singles expected");

// 2^31 is exact in single precision; any float of smaller magnitude truncates into the int32
// range, the largest being 2147483520.0f.
static const float TWO_POW_31 = 2147483648.0f;

// Unary natives without a nil test: nil reads as the float of bit pattern 1.
static void floatUnary(VmThread* thread, double (*function)(double))
{
    // The result replaces the argument in its own slot, so nothing is dropped; floatBinary instead
    // drops both arguments and leaves one value.
    double x = valToFloat(stackGet(thread, 0));
    stackSet(thread, 0, valFloat((float)function(x)));
}

static void floatBinary(VmThread* thread, double (*function)(double, double))
{
    // x is the first argument (the deeper slot) and is passed first, so pow(2, 3) reads x = 2 and
    // y = 3 and gives 8.
    double x = valToFloat(stackGet(thread, 1));
    double y = valToFloat(stackGet(thread, 0));
    nativeReturn(thread, 2, valFloat((float)function(x, y)));
}

static int stdlibItof(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    // Above 2^24 the conversion rounds, so 16777217 becomes 16777216.0.
    if (v != NIL) stackSet(thread, 0, valFloat((float)valToInt(v)));
    return 0;
}

// Checked before converting: NaN and out-of-range floats have no int.
static int stdlibFtoi(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    float f = valToFloat(v);
    int32_t n = 0;
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2, while NaN or a magnitude of 2^31 or
    // more gives 0.
    if (!std::isnan(f) && std::fabs(f) < TWO_POW_31) n = (int32_t)f;
    stackSet(thread, 0, valInt(n));
    return 0;
}

static int stdlibAtof(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s != NIL) stackSet(thread, 0, valFloat(yrl_atof(valStrStart(s))));
    return 0;
}

static int stdlibFtoa(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    char text[64];
    // %g keeps six significant digits, so the float nearest 3.14159265 prints as "3.14159"; the
    // new string is pushed above the argument and replaces it.
    snprintf(text, sizeof text, "%g", (double)valToFloat(v));
    stackPushstring(thread, text);
    return nativeReturnTop(thread, 1);
}

static Value floatBits(uint32_t bits)
{
    // Clears bit 0, then sign-extends through int32 to the width of a Value, giving the same word
    // a stored float has.
    return (Value)(intptr_t)(int32_t)(bits & ~1u);
}

static int stdlibPi(VmThread* thread, void*)
{
    stackPush(thread, floatBits(0x40490FDA));
    return 0;
}

static int stdlibE(VmThread* thread, void*)
{
    stackPush(thread, floatBits(0x402DF854));
    return 0;
}

// Each float is widened to double, passed to the C library, then rounded back to single precision
// by floatUnary or floatBinary.
static int stdlibCos(VmThread* thread, void*) { floatUnary(thread, cos); return 0; }
static int stdlibSin(VmThread* thread, void*) { floatUnary(thread, sin); return 0; }
static int stdlibTan(VmThread* thread, void*) { floatUnary(thread, tan); return 0; }
static int stdlibAcos(VmThread* thread, void*) { floatUnary(thread, acos); return 0; }
static int stdlibAsin(VmThread* thread, void*) { floatUnary(thread, asin); return 0; }
static int stdlibAtan(VmThread* thread, void*) { floatUnary(thread, atan); return 0; }
static int stdlibAtan2(VmThread* thread, void*) { floatBinary(thread, atan2); return 0; }
static int stdlibLn(VmThread* thread, void*) { floatUnary(thread, log); return 0; }
static int stdlibLog(VmThread* thread, void*) { floatUnary(thread, log10); return 0; }
static int stdlibExp(VmThread* thread, void*) { floatUnary(thread, exp); return 0; }
static int stdlibPow(VmThread* thread, void*) { floatBinary(thread, pow); return 0; }
static int stdlibSqrt(VmThread* thread, void*) { floatUnary(thread, sqrt); return 0; }
static int stdlibFloor(VmThread* thread, void*) { floatUnary(thread, floor); return 0; }

// -0.0, NaN and nil are not changed.
static int stdlibAbsf(VmThread* thread, void*)
{
    float f = valToFloat(stackGet(thread, 0));
    // Only a strictly negative f passes the test; -2.5 becomes 2.5.
    if (-f > 0.0f) stackSet(thread, 0, valFloat(-f));
    return 0;
}

static int stdlibSqr(VmThread* thread, void*)
{
    float f = valToFloat(stackGet(thread, 0));
    // Squared in float rather than double, so 2e20 overflows to infinity, because 4e40 is beyond
    // the largest float.
    float square = f * f;
    stackSet(thread, 0, valFloat(square));
    return 0;
}

// The root's exponent is rounded to single precision first.
static int stdlibSqrtn(VmThread* thread, void*)
{
    double x = valToFloat(stackGet(thread, 1));
    int32_t n = valToInt(stackGet(thread, 0));
    // The exponent 1/n is rounded to float before pow, so sqrtn(27, 3) gives only about 3; n = 0
    // raises x to infinity, and a negative n gives the reciprocal of the root.
    float r = n == 0 ? std::numeric_limits<float>::infinity() : 1.0f / (float)n;
    return nativeReturn(thread, 2, valFloat((float)pow(x, (double)r)));
}

static int stdlibInt(VmThread* thread, void*)
{
    float f = valToFloat(stackGet(thread, 0));
    float result = -TWO_POW_31;
    // NaN and out-of-range values give -2^31 as a float; others truncate toward zero, so -3.7
    // gives -3.0.
    if (!std::isnan(f) && std::fabs(f) < TWO_POW_31) result = (float)(int32_t)f;
    stackSet(thread, 0, valFloat(result));
    return 0;
}

// Both return one of the argument words unchanged; NaN keeps the first.
// maxf (magic 1) and minf (magic 0): the second argument only when it is
// strictly beyond the first.
static int stdlibMinMaxf(VmThread* thread, void*)
{
    int max = nativeMagic(thread);
    Value b = stackGet(thread, 0);
    Value a = stackGet(thread, 1);
    // minf takes b only when a > b, so minf(5, 2) gives 2; any comparison with NaN is false, which
    // keeps a.
    if (max ? valToFloat(b) > valToFloat(a) : valToFloat(a) > valToFloat(b)) stackSet(thread, 1, b);
    stackDrop(thread, 1);
    return 0;
}

static const NativeRow floatRows[] = {
    NATIVE_ROW_FUN("itof", stdlibItof, 1, "fun[I]F"),
    NATIVE_ROW_FUN("ftoi", stdlibFtoi, 1, "fun[F]I"),
    NATIVE_ROW_FUN("atof", stdlibAtof, 1, "fun[S]F"),
    NATIVE_ROW_FUN("ftoa", stdlibFtoa, 1, "fun[F]S"),
    NATIVE_ROW_FUN("pi", stdlibPi, 0, "fun[]F"),
    NATIVE_ROW_FUN("e", stdlibE, 0, "fun[]F"),
    NATIVE_ROW_FUN("cos", stdlibCos, 1, "fun[F]F"),
    NATIVE_ROW_FUN("sin", stdlibSin, 1, "fun[F]F"),
    NATIVE_ROW_FUN("tan", stdlibTan, 1, "fun[F]F"),
    NATIVE_ROW_FUN("acos", stdlibAcos, 1, "fun[F]F"),
    NATIVE_ROW_FUN("asin", stdlibAsin, 1, "fun[F]F"),
    NATIVE_ROW_FUN("atan", stdlibAtan, 1, "fun[F]F"),
    NATIVE_ROW_FUN("atan2", stdlibAtan2, 2, "fun[F F]F"),
    NATIVE_ROW_FUN("absf", stdlibAbsf, 1, "fun[F]F"),
    NATIVE_ROW_FUN("ln", stdlibLn, 1, "fun[F]F"),
    NATIVE_ROW_FUN("log", stdlibLog, 1, "fun[F]F"),
    NATIVE_ROW_FUN("exp", stdlibExp, 1, "fun[F]F"),
    NATIVE_ROW_FUN("pow", stdlibPow, 2, "fun[F F]F"),
    NATIVE_ROW_FUN("sqr", stdlibSqr, 1, "fun[F]F"),
    NATIVE_ROW_FUN("sqrt", stdlibSqrt, 1, "fun[F]F"),
    NATIVE_ROW_FUN("sqrtn", stdlibSqrtn, 2, "fun[F I]F"),
    NATIVE_ROW_FUN("floor", stdlibFloor, 1, "fun[F]F"),
    NATIVE_ROW_FUN("int", stdlibInt, 1, "fun[F]F"),
    NATIVE_ROW_MAGIC("minf", stdlibMinMaxf, 2, "fun[F F]F", 0),
    NATIVE_ROW_MAGIC("maxf", stdlibMinMaxf, 2, "fun[F F]F", 1),
};

const NativeTable stdlibTableFloat = NATIVE_TABLE("stdlibfloat", floatRows);

int stdlibFloat(VmContext* context)
{
    // Registers the single float table and returns memoryAddNative's status unchanged.
    return memoryAddNative(context, &stdlibTableFloat, context, nullptr);
}
