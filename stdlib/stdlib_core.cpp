// The first native family: version natives, the XML and JSON types, the
// integer natives, and the registrar of all the core tables.
#include <cstdlib>

#include "stdlib/stdlib.h"
#include "stdlib/stdlib_core.h"
#include "mac/platform.h"

// ---------------------------------------------------------------------------
// core

static int stdlib_brelv(VmThread* thread, void*)
{
    stackPush(thread, valInt(0xFFC000));
    return 0;
}

static int stdlib_platform(VmThread* thread, void*)
{
    stackPushstring(thread, platformName());
    return 0;
}

static int stdlib_version(VmThread* thread, void*)
{
    stackPushstring(thread, "2.0.0");
    return 0;
}

static const NativeRow coreRows[] = {
    {"brelv", NATIVE_FN(stdlib_brelv), 0, "fun[]I"},
    {"platform", NATIVE_FN(stdlib_platform), 0, "fun[]S"},
    {"version", NATIVE_FN(stdlib_version), 0, "fun[]S"},
};

// ---------------------------------------------------------------------------
// xml and json: types only; the string family builds and reads their values.

static const NativeRow xmlRows[] = {
    {nullptr, 2, -1, "Xml"},
    {nullptr, 3, -1, "Tag"},
    {"XmlTag", 0, -4, "fun[Tag]Xml"},
    {"XmlTxt", 1, -4, "fun[S]Xml"},
    {"tagName", 0, -3, "fun[Tag]S"},
    {"tagAttrib", 1, -3, "fun[Tag]list[S S]"},
    {"tagSub", 2, -3, "fun[Tag]list Xml"},
};

static const NativeRow jsonRows[] = {
    {nullptr, 6, -1, "Json"},
    {"JsonString", 0, -4, "fun[S]Json"},
    {"JsonNumber", 1, -4, "fun[F]Json"},
    {"JsonObj", 2, -4, "fun[list [S Json]]Json"},
    {"JsonArray", 3, -4, "fun[tab Json]Json"},
    {"JsonBool", 4, -4, "fun[I]Json"},
    {"JsonNull", 5, -5, "Json"},
};

// ---------------------------------------------------------------------------
// stdlibint

static int stdlib_abs(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    int32_t n = valToInt(v);
    // The most negative int negates to itself modulo 2^31.
    if (n < 0) stackSet(thread, 0, valInt((int32_t)(0u - (uint32_t)n)));
    return 0;
}

// No nil test: nil compares as 0 and wins unchanged.
static int stdlib_max(VmThread* thread, void*)
{
    Value b = stackGet(thread, 0);
    Value a = stackGet(thread, 1);
    if (valToInt(b) > valToInt(a)) stackSet(thread, 1, b);
    stackDrop(thread, 1);
    return 0;
}

static int stdlib_min(VmThread* thread, void*)
{
    Value b = stackGet(thread, 0);
    Value a = stackGet(thread, 1);
    if (valToInt(b) < valToInt(a)) stackSet(thread, 1, b);
    stackDrop(thread, 1);
    return 0;
}

static int stdlib_rand(VmThread* thread, void*)
{
    stackPush(thread, valInt(rand() & 0xFFFF));
    return 0;
}

static int stdlib_srand(VmThread* thread, void*)
{
    srand((unsigned)valToInt(stackGet(thread, 0)));
    return 0;
}

static const NativeRow intRows[] = {
    {"abs", NATIVE_FN(stdlib_abs), 1, "fun[I]I"},
    {"max", NATIVE_FN(stdlib_max), 2, "fun[I I]I"},
    {"min", NATIVE_FN(stdlib_min), 2, "fun[I I]I"},
    {"rand", NATIVE_FN(stdlib_rand), 0, "fun[]I"},
    {"srand", NATIVE_FN(stdlib_srand), 1, "fun[I]I"},
};

const NativeTable stdlibTableCore = NATIVE_TABLE("core", coreRows);
const NativeTable stdlibTableXml = NATIVE_TABLE("xml", xmlRows);
const NativeTable stdlibTableJson = NATIVE_TABLE("json", jsonRows);
const NativeTable stdlibTableInt = NATIVE_TABLE("stdlibint", intRows);

// ---------------------------------------------------------------------------

HeapBlock* _stdlibPushTab(VmThread* thread, int64_t n)
{
    if (n < 0 || n > MEMORY_MAX_SLOTS) {
        stackPush(thread, NIL);
        return nullptr;
    }
    Value tab = stackPushmalloc(thread, (int32_t)n, BLOCK_TAB);
    return tab == NIL ? nullptr : valToBlock(tab);
}

int stdlibCore(VmContext* context)
{
    // XML and JSON come before the string family, whose signatures name them.
    const NativeTable* tables[] = {
        &stdlibTableCore, &stdlibTableXml, &stdlibTableJson, &stdlibTableInt,
        &stdlibTableList, &stdlibTableTab, &stdlibTableSys, &stdlibTableFixarg,
    };
    for (const NativeTable* table : tables) {
        int status = memoryAddNative(context, table->rows, table->count, context);
        if (status) return status;
    }
    return 0;
}
