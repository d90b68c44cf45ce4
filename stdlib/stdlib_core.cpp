// The first native family: version natives, the XML and JSON types, the
// integer natives, and the registrar of all the core tables.
#include <cstdlib>

#include "stdlib/stdlib.h"
#include "stdlib/stdlib_core.h"
#include "host/platform.h"

// ---------------------------------------------------------------------------
// core

static int stdlibBrelv(VmThread* thread, void*)
{
    // Pushes a fixed integer with no argument to drop and returns 0, so the pushed value is the
    // result; platform, version and rand follow the same pattern.
    stackPush(thread, valInt(0xFFC000));
    return 0;
}

static int stdlibPlatform(VmThread* thread, void*)
{
    stackPushstring(thread, platformName());
    return 0;
}

static int stdlibVersion(VmThread* thread, void*)
{
    stackPushstring(thread, "2.0.0");
    return 0;
}

// Each row gives the script name, the native, how many arguments it takes from the stack and its
// signature; zero-argument rows push their result and drop nothing.
static const NativeRow coreRows[] = {
    NATIVE_ROW_FUN("brelv", stdlibBrelv, 0, "fun[]I"),
    NATIVE_ROW_FUN("platform", stdlibPlatform, 0, "fun[]S"),
    NATIVE_ROW_FUN("version", stdlibVersion, 0, "fun[]S"),
};

// ---------------------------------------------------------------------------
// xml and json: types only; the string family builds and reads their values.

static const NativeRow xmlRows[] = {
    NATIVE_ROW_TYPE("Xml", 2),
    NATIVE_ROW_TYPE("Tag", 3),
    NATIVE_ROW_CONS_ARG("XmlTag", 0, "fun[Tag]Xml"),
    NATIVE_ROW_CONS_ARG("XmlTxt", 1, "fun[S]Xml"),
    NATIVE_ROW_FIELD("tagName", 0, "fun[Tag]S"),
    NATIVE_ROW_FIELD("tagAttrib", 1, "fun[Tag]list[S S]"),
    NATIVE_ROW_FIELD("tagSub", 2, "fun[Tag]list Xml"),
};

// The count in the type row is the number of constructors; indices 0 to 5 run below it, and
// JsonNull, which takes no argument, is a bare constant of type Json.
static const NativeRow jsonRows[] = {
    NATIVE_ROW_TYPE("Json", 6),
    NATIVE_ROW_CONS_ARG("JsonString", 0, "fun[S]Json"),
    NATIVE_ROW_CONS_ARG("JsonNumber", 1, "fun[F]Json"),
    NATIVE_ROW_CONS_ARG("JsonObj", 2, "fun[list [S Json]]Json"),
    NATIVE_ROW_CONS_ARG("JsonArray", 3, "fun[tab Json]Json"),
    NATIVE_ROW_CONS_ARG("JsonBool", 4, "fun[I]Json"),
    NATIVE_ROW_CONS("JsonNull", 5, "Json"),
};

// ---------------------------------------------------------------------------
// stdlibint

static int stdlibAbs(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    // The argument slot doubles as the result, so nil and non-negative values stay as pushed; for
    // example -5 is (uint32_t)4294967291, and 0u minus that is 5.
    int32_t n = valToInt(v);
    // The most negative int negates to itself modulo 2^31.
    if (n < 0) stackSet(thread, 0, valInt((int32_t)(0u - (uint32_t)n)));
    return 0;
}

// No nil test: nil compares as 0 and wins unchanged.
// max (magic 1) and min (magic 0).
static int stdlibMinMax(VmThread* thread, void*)
{
    int max = nativeMagic(thread);
    Value b = stackGet(thread, 0);
    Value a = stackGet(thread, 1);
    // b is the second argument (top) and a the first; the winner goes into a's slot and the top is
    // dropped, so max(3, 7) writes 7, while a tie keeps a.
    if (max ? valToInt(b) > valToInt(a) : valToInt(b) < valToInt(a)) stackSet(thread, 1, b);
    stackDrop(thread, 1);
    return 0;
}

static int stdlibRand(VmThread* thread, void*)
{
    // Masking keeps the low 16 bits, so the result is always 0 to 65535 whatever the C library's
    // range.
    stackPush(thread, valInt(rand() & 0xFFFF));
    return 0;
}

static int stdlibSrand(VmThread* thread, void*)
{
    // Seeds the process-wide C generator that rand reads; the argument is never replaced, so the
    // seed itself is the result.
    srand((unsigned)valToInt(stackGet(thread, 0)));
    return 0;
}

// max and min share one native, told apart by the magic value at the end of the row.
static const NativeRow intRows[] = {
    NATIVE_ROW_FUN("abs", stdlibAbs, 1, "fun[I]I"),
    NATIVE_ROW_MAGIC("max", stdlibMinMax, 2, "fun[I I]I", 1),
    NATIVE_ROW_MAGIC("min", stdlibMinMax, 2, "fun[I I]I", 0),
    NATIVE_ROW_FUN("rand", stdlibRand, 0, "fun[]I"),
    NATIVE_ROW_FUN("srand", stdlibSrand, 1, "fun[I]I"),
};

const NativeTable stdlibTableCore = NATIVE_TABLE("core", coreRows);
const NativeTable stdlibTableXml = NATIVE_TABLE("xml", xmlRows);
const NativeTable stdlibTableJson = NATIVE_TABLE("json", jsonRows);
const NativeTable stdlibTableInt = NATIVE_TABLE("stdlibint", intRows);

// ---------------------------------------------------------------------------

HeapBlock* stdlibPushTab(VmThread* thread, int64_t n)
{
    // Out of range still pushes nil, so the stack grows by one slot on every path; only the
    // returned block tells the caller whether a tab exists.
    if (n < 0 || n > MEMORY_MAX_SLOTS) {
        stackPush(thread, NIL);
        return nullptr;
    }
    Value tab = stackPushmalloc(thread, (int32_t)n, BLOCK_TAB);
    return tab == NIL ? nullptr : valToBlock(tab);
}

// Registers the tables in order and stops at the first nonzero status, returning it; tables
// registered before the failure stay registered.
int stdlibCore(VmContext* context)
{
    // XML and JSON come before the string family, whose signatures name them.
    const NativeTable* tables[] = {
        &stdlibTableCore, &stdlibTableXml, &stdlibTableJson, &stdlibTableInt,
        &stdlibTableList, &stdlibTableTab, &stdlibTableSys, &stdlibTableFixarg,
    };
    for (const NativeTable* table : tables) {
        int status = memoryAddNative(context, table, context, nullptr);
        if (status) return status;
    }
    return 0;
}
