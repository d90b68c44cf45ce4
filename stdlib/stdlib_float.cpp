// Float natives: conversions, constants and the maths library. Results are
// computed in double where the library works in double, then rounded to
// single precision and stored with their lowest bit cleared.
#include <cmath>
#include <cstdio>
#include <limits>

#include "compiler/parser.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_core.h"

static_assert(std::numeric_limits<float>::is_iec559, "IEEE singles expected");

static const float TWO_POW_31 = 2147483648.0f;

// Unary natives without a nil test: nil reads as the float of bit pattern 1.
static void _unary(VmThread* thread, double (*function)(double))
{
    double x = valToFloat(stackGet(thread, 0));
    stackSet(thread, 0, valFloat((float)function(x)));
}

static void _binary(VmThread* thread, double (*function)(double, double))
{
    double x = valToFloat(stackGet(thread, 1));
    double y = valToFloat(stackGet(thread, 0));
    nativeReturn(thread, 2, valFloat((float)function(x, y)));
}

static int stdlib_itof(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v != NIL) stackSet(thread, 0, valFloat((float)valToInt(v)));
    return 0;
}

// Checked before converting: NaN and out-of-range floats have no int.
static int stdlib_ftoi(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    float f = valToFloat(v);
    int32_t n = 0;
    if (!std::isnan(f) && std::fabs(f) < TWO_POW_31) n = (int32_t)f;
    stackSet(thread, 0, valInt(n));
    return 0;
}

static int stdlib_atof(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s != NIL) stackSet(thread, 0, valFloat(yrl_atof(valStrStart(s))));
    return 0;
}

static int stdlib_ftoa(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    char text[64];
    snprintf(text, sizeof text, "%g", (double)valToFloat(v));
    stackPushstring(thread, text);
    return nativeReturnTop(thread, 1);
}

static Value _floatBits(uint32_t bits)
{
    return (Value)(intptr_t)(int32_t)(bits & ~1u);
}

static int stdlib_pi(VmThread* thread, void*)
{
    stackPush(thread, _floatBits(0x40490FDA));
    return 0;
}

static int stdlib_e(VmThread* thread, void*)
{
    stackPush(thread, _floatBits(0x402DF854));
    return 0;
}

static int stdlib_cos(VmThread* thread, void*) { _unary(thread, cos); return 0; }
static int stdlib_sin(VmThread* thread, void*) { _unary(thread, sin); return 0; }
static int stdlib_tan(VmThread* thread, void*) { _unary(thread, tan); return 0; }
static int stdlib_acos(VmThread* thread, void*) { _unary(thread, acos); return 0; }
static int stdlib_asin(VmThread* thread, void*) { _unary(thread, asin); return 0; }
static int stdlib_atan(VmThread* thread, void*) { _unary(thread, atan); return 0; }
static int stdlib_atan2(VmThread* thread, void*) { _binary(thread, atan2); return 0; }
static int stdlib_ln(VmThread* thread, void*) { _unary(thread, log); return 0; }
static int stdlib_log(VmThread* thread, void*) { _unary(thread, log10); return 0; }
static int stdlib_exp(VmThread* thread, void*) { _unary(thread, exp); return 0; }
static int stdlib_pow(VmThread* thread, void*) { _binary(thread, pow); return 0; }
static int stdlib_sqrt(VmThread* thread, void*) { _unary(thread, sqrt); return 0; }
static int stdlib_floor(VmThread* thread, void*) { _unary(thread, floor); return 0; }

// -0.0, NaN and nil are not changed.
static int stdlib_absf(VmThread* thread, void*)
{
    float f = valToFloat(stackGet(thread, 0));
    if (-f > 0.0f) stackSet(thread, 0, valFloat(-f));
    return 0;
}

static int stdlib_sqr(VmThread* thread, void*)
{
    float f = valToFloat(stackGet(thread, 0));
    float square = f * f;
    stackSet(thread, 0, valFloat(square));
    return 0;
}

// The root's exponent is rounded to single precision first.
static int stdlib_sqrtn(VmThread* thread, void*)
{
    double x = valToFloat(stackGet(thread, 1));
    int32_t n = valToInt(stackGet(thread, 0));
    float r = n == 0 ? std::numeric_limits<float>::infinity() : 1.0f / (float)n;
    return nativeReturn(thread, 2, valFloat((float)pow(x, (double)r)));
}

static int stdlib_int(VmThread* thread, void*)
{
    float f = valToFloat(stackGet(thread, 0));
    float result = -TWO_POW_31;
    if (!std::isnan(f) && std::fabs(f) < TWO_POW_31) result = (float)(int32_t)f;
    stackSet(thread, 0, valFloat(result));
    return 0;
}

// Both return one of the argument words unchanged; NaN keeps the first.
static int stdlib_minf(VmThread* thread, void*)
{
    Value b = stackGet(thread, 0);
    Value a = stackGet(thread, 1);
    if (valToFloat(a) > valToFloat(b)) stackSet(thread, 1, b);
    stackDrop(thread, 1);
    return 0;
}

static int stdlib_maxf(VmThread* thread, void*)
{
    Value b = stackGet(thread, 0);
    Value a = stackGet(thread, 1);
    if (valToFloat(b) > valToFloat(a)) stackSet(thread, 1, b);
    stackDrop(thread, 1);
    return 0;
}

static const NativeRow floatRows[] = {
    NATIVE_ROW_FUN("itof", stdlib_itof, 1, "fun[I]F"),
    NATIVE_ROW_FUN("ftoi", stdlib_ftoi, 1, "fun[F]I"),
    NATIVE_ROW_FUN("atof", stdlib_atof, 1, "fun[S]F"),
    NATIVE_ROW_FUN("ftoa", stdlib_ftoa, 1, "fun[F]S"),
    NATIVE_ROW_FUN("pi", stdlib_pi, 0, "fun[]F"),
    NATIVE_ROW_FUN("e", stdlib_e, 0, "fun[]F"),
    NATIVE_ROW_FUN("cos", stdlib_cos, 1, "fun[F]F"),
    NATIVE_ROW_FUN("sin", stdlib_sin, 1, "fun[F]F"),
    NATIVE_ROW_FUN("tan", stdlib_tan, 1, "fun[F]F"),
    NATIVE_ROW_FUN("acos", stdlib_acos, 1, "fun[F]F"),
    NATIVE_ROW_FUN("asin", stdlib_asin, 1, "fun[F]F"),
    NATIVE_ROW_FUN("atan", stdlib_atan, 1, "fun[F]F"),
    NATIVE_ROW_FUN("atan2", stdlib_atan2, 2, "fun[F F]F"),
    NATIVE_ROW_FUN("absf", stdlib_absf, 1, "fun[F]F"),
    NATIVE_ROW_FUN("ln", stdlib_ln, 1, "fun[F]F"),
    NATIVE_ROW_FUN("log", stdlib_log, 1, "fun[F]F"),
    NATIVE_ROW_FUN("exp", stdlib_exp, 1, "fun[F]F"),
    NATIVE_ROW_FUN("pow", stdlib_pow, 2, "fun[F F]F"),
    NATIVE_ROW_FUN("sqr", stdlib_sqr, 1, "fun[F]F"),
    NATIVE_ROW_FUN("sqrt", stdlib_sqrt, 1, "fun[F]F"),
    NATIVE_ROW_FUN("sqrtn", stdlib_sqrtn, 2, "fun[F I]F"),
    NATIVE_ROW_FUN("floor", stdlib_floor, 1, "fun[F]F"),
    NATIVE_ROW_FUN("int", stdlib_int, 1, "fun[F]F"),
    NATIVE_ROW_FUN("minf", stdlib_minf, 2, "fun[F F]F"),
    NATIVE_ROW_FUN("maxf", stdlib_maxf, 2, "fun[F F]F"),
};

const NativeTable stdlibTableFloat = NATIVE_TABLE("stdlibfloat", floatRows);

int stdlibFloat(VmContext* context)
{
    return memoryAddNative(context, stdlibTableFloat.rows, stdlibTableFloat.count, context);
}
