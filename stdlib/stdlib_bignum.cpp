// Big-integer natives: the abstract type Bignum over BignumDigits arrays.
// A Bignum is an external object owning its array; no native changes one,
// every result is a new value. A result that would not fit the 16-bit digit
// count, or a failed allocation, gives nil.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stdlib/bignum.h"
#include "stdlib/stdlib.h"

// Hands the array to bignumFree when the VM releases the Bignum object; the object owns its array
// from the moment bigReturn stores it.
static void bigRelease(VmContext*, void* record) { bignumFree((BignumDigits*)record); }

// The identity that _bignumGet passes to nativeRecord, so only values created through bigReturn
// with this same type are read back as BignumDigits arrays.
static const ExternalType bignumType = {"bignum", bigRelease, nullptr};

// Every caller treats a null result as a missing or unusable argument and answers nil.
static BignumDigits* _bignumGet(Value v) { return (BignumDigits*)nativeRecord(v, &bignumType); }

// Replaces the native's n arguments by the result array as a Bignum (nil
// for a null array).
static int bigReturn(VmThread* thread, int32_t n, BignumDigits* digits)
{
    // The record's size is the two header words plus the digits: a three-digit number gives (3 +
    // 2) * 2 = 10 bytes. A null array is pushed with size 0.
    nativePushRecord(thread, &bignumType, digits, digits ? (bignumCount(digits) + 2) * sizeof(BignumDigits) : 0);
    return nativeReturnTop(thread, n);
}

static int bigFromInt(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    // Returning 0 leaves the argument where it is as the result, as bufToS does, so a nil argument
    // gives nil.
    if (v == NIL) return 0;
    return bigReturn(thread, 1, bignumFromInt(valToInt(v)));
}

static int bigFromDec(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    // The text ends at its first NUL, as a C string would.
    const char* text = valStrStart(s);
    // For the text "12", a NUL, then "34", length becomes 2 and only "12" is parsed.
    size_t length = strnlen(text, (size_t)valStrLength(s));
    return bigReturn(thread, 1, bignumFromDec(text, length));
}

static int bigFromBin(VmThread* thread, void*)
{
    // The last argument is on top of the stack: the string is at depth 1 and the signed flag at
    // depth 0, and any non-zero flag counts as signed.
    Value s = stackGet(thread, 1);
    int isSigned = valToInt(stackGet(thread, 0)) != 0;
    if (s == NIL) return nativeReturn(thread, 2, NIL);
    return bigReturn(thread, 2,
                      bignumFromBin((const uint8_t*)valStrStart(s), (size_t)valStrLength(s), isSigned));
}

static int bigToInt(VmThread* thread, void*)
{
    BignumDigits* b = _bignumGet(stackGet(thread, 0));
    // bignumToInt keeps only the low 32 bits of the magnitude, so a large number comes back as its
    // low bits with its sign.
    return nativeReturn(thread, 1, b ? valInt(bignumToInt(b)) : NIL);
}

static int bigToDec(VmThread* thread, void*)
{
    BignumDigits* b = _bignumGet(stackGet(thread, 0));
    if (!b) return nativeReturn(thread, 1, NIL);
    // The malloc'd text is freed once it has been pushed as a string value.
    char* text = bignumStringDec(b);
    if (!text) return nativeReturn(thread, 1, NIL);
    stackPushstring(thread, text);
    free(text);
    return nativeReturnTop(thread, 1);
}

static int bigToBin(VmThread* thread, void*)
{
    // n is the exact byte count of the output: a negative n gives nil, and -1 with n = 2 gives the
    // bytes ff ff, the little-endian two's complement.
    BignumDigits* b = _bignumGet(stackGet(thread, 1));
    int32_t n = valToInt(stackGet(thread, 0));
    if (!b || n < 0) return nativeReturn(thread, 2, NIL);
    Value v = stackPushnosrc(thread, n);
    // The Bignum is still on the stack: its array outlived the allocation.
    if (v != NIL) bignumToBin(b, (uint8_t*)valStrStart(v), (size_t)n);
    return nativeReturnTop(thread, 2);
}

static int bigNbits(VmThread* thread, void*)
{
    BignumDigits* b = _bignumGet(stackGet(thread, 0));
    return nativeReturn(thread, 1, b ? valInt(bignumNbits(b)) : NIL);
}

static int bigRand(VmThread* thread, void*)
{
    // bits is at depth 1 and the top flag at depth 0; any non-zero flag is passed as 1.
    int32_t bits = valToInt(stackGet(thread, 1));
    int top = valToInt(stackGet(thread, 0)) != 0;
    return bigReturn(thread, 2, bignumRand(bits, top));
}

// Non-const because these operations change and return the array they get; bigUnary gives them a
// copy so that the argument's array stays unchanged.
typedef BignumDigits* (*BignumOp1)(BignumDigits* a);
typedef BignumDigits* (*BignumOp2)(const BignumDigits* a, const BignumDigits* b);
typedef BignumDigits* (*BignumOp3)(const BignumDigits* a, const BignumDigits* b,
                                   const BignumDigits* c);

// One argument: the in-place operations run on a copy.
static int bigUnary(VmThread* thread, BignumOp1 op)
{
    BignumDigits* a = _bignumGet(stackGet(thread, 0));
    if (!a) return nativeReturn(thread, 1, NIL);
    // The operation takes ownership of the copy, and whatever array it returns becomes the result;
    // a failed copy gives nil.
    BignumDigits* c = bignumCopy(a);
    return bigReturn(thread, 1, c ? op(c) : nullptr);
}

static int bigBinary(VmThread* thread, BignumOp2 op)
{
    // a is the first argument and b the second, so bigSub(x, y) computes x - y and bigDiv(x, y)
    // divides x by y.
    BignumDigits* a = _bignumGet(stackGet(thread, 1));
    BignumDigits* b = _bignumGet(stackGet(thread, 0));
    if (!a || !b) return nativeReturn(thread, 2, NIL);
    return bigReturn(thread, 2, op(a, b));
}

static int bigTernary(VmThread* thread, BignumOp3 op)
{
    // a, b and c follow the argument order, so for bigMuln and bigExpn the third argument, on top
    // of the stack, is the modulus.
    BignumDigits* a = _bignumGet(stackGet(thread, 2));
    BignumDigits* b = _bignumGet(stackGet(thread, 1));
    BignumDigits* c = _bignumGet(stackGet(thread, 0));
    if (!a || !b || !c) return nativeReturn(thread, 3, NIL);
    return bigReturn(thread, 3, op(a, b, c));
}

static int bigAdd(VmThread* thread, void*) { return bigBinary(thread, bignumAdd); }
static int bigSub(VmThread* thread, void*) { return bigBinary(thread, bignumSub); }
static int bigMul(VmThread* thread, void*) { return bigBinary(thread, bignumMul); }
static int bigDiv(VmThread* thread, void*) { return bigBinary(thread, bignumDiv); }
static int bigMod(VmThread* thread, void*) { return bigBinary(thread, bignumMod); }
// bigInv passes its two arguments as the number and the modulus; bigPgcd passes them as the pair
// of numbers.
static int bigInv(VmThread* thread, void*) { return bigBinary(thread, bignumInv); }
static int bigPgcd(VmThread* thread, void*) { return bigBinary(thread, bignumPgcd); }
static int bigMuln(VmThread* thread, void*) { return bigTernary(thread, bignumMulN); }
static int bigExpn(VmThread* thread, void*) { return bigTernary(thread, bignumExpN); }
static int bigNeg(VmThread* thread, void*) { return bigUnary(thread, bignumNeg); }
static int bigAbs(VmThread* thread, void*) { return bigUnary(thread, bignumAbs); }
static int bigShr(VmThread* thread, void*) { return bigUnary(thread, bignumShr); }

// bignumShl returns a new array instead of working in place, so this wrapper frees the copy that
// bigUnary made; the copy is freed even when the shift returns null and the result is nil.
static BignumDigits* bignumShlCopy(BignumDigits* a)
{
    BignumDigits* r = bignumShl(a);
    bignumFree(a);
    return r;
}
static int bigShl(VmThread* thread, void*) { return bigUnary(thread, bignumShlCopy); }

static int bigCmp(VmThread* thread, void*)
{
    BignumDigits* a = _bignumGet(stackGet(thread, 1));
    BignumDigits* b = _bignumGet(stackGet(thread, 0));
    // Gives -1, 0 or 1, or nil when either argument is not a Bignum.
    return nativeReturn(thread, 2, a && b ? valInt(bignumCmp(a, b)) : NIL);
}

static int bigPrimal(VmThread* thread, void*)
{
    // bits comes first, at depth 1, and the round count second; counts above
    // BIGNUM_PRIMAL_ROUNDS_MAX are treated as that maximum.
    int32_t bits = valToInt(stackGet(thread, 1));
    int32_t rounds = valToInt(stackGet(thread, 0));
    return bigReturn(thread, 2, bignumPrimal(bits, rounds));
}

// The first row declares the type Bignum; in each function row the argument count must match the
// stack depths its native reads, e.g. 2 for bigFromBin with the string first and the flag second.
static const NativeRow stdlibbignums[] = {
    NATIVE_ROW_TYPE("Bignum", 0),
    NATIVE_ROW_FUN("bigFromInt", bigFromInt, 1, "fun[I]Bignum"),
    NATIVE_ROW_FUN("bigFromDec", bigFromDec, 1, "fun[S]Bignum"),
    NATIVE_ROW_FUN("bigFromBin", bigFromBin, 2, "fun[S I]Bignum"),
    NATIVE_ROW_FUN("bigToInt", bigToInt, 1, "fun[Bignum]I"),
    NATIVE_ROW_FUN("bigToDec", bigToDec, 1, "fun[Bignum]S"),
    NATIVE_ROW_FUN("bigToBin", bigToBin, 2, "fun[Bignum I]S"),
    NATIVE_ROW_FUN("bigNbits", bigNbits, 1, "fun[Bignum]I"),
    NATIVE_ROW_FUN("bigRand", bigRand, 2, "fun[I I]Bignum"),
    NATIVE_ROW_FUN("bigAdd", bigAdd, 2, "fun[Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigSub", bigSub, 2, "fun[Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigMul", bigMul, 2, "fun[Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigDiv", bigDiv, 2, "fun[Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigNeg", bigNeg, 1, "fun[Bignum]Bignum"),
    NATIVE_ROW_FUN("bigAbs", bigAbs, 1, "fun[Bignum]Bignum"),
    NATIVE_ROW_FUN("bigCmp", bigCmp, 2, "fun[Bignum Bignum]I"),
    NATIVE_ROW_FUN("bigShr", bigShr, 1, "fun[Bignum]Bignum"),
    NATIVE_ROW_FUN("bigShl", bigShl, 1, "fun[Bignum]Bignum"),
    NATIVE_ROW_FUN("bigMod", bigMod, 2, "fun[Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigInv", bigInv, 2, "fun[Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigMuln", bigMuln, 3, "fun[Bignum Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigExpn", bigExpn, 3, "fun[Bignum Bignum Bignum]Bignum"),
    NATIVE_ROW_FUN("bigPrimal", bigPrimal, 2, "fun[I I]Bignum"),
    NATIVE_ROW_FUN("bigPgcd", bigPgcd, 2, "fun[Bignum Bignum]Bignum"),
};

static const NativeTable bignumTable = NATIVE_TABLE("stdlibbignums", stdlibbignums);

// Adds the table to the context and returns memoryAddNative's result.
int stdlibBignum(VmContext* context)
{
    return memoryAddNative(context, &bignumTable, context, nullptr);
}
