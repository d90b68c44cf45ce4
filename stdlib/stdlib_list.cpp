// List and tab natives.
#include <cstring>
#include <strings.h>

#include "stdlib/stdlib_core.h"

// ---------------------------------------------------------------------------
// stdliblist

static int stdlibHd(VmThread* thread, void*)
{
    // A nil argument is left in place as the result; otherwise the argument slot is overwritten
    // with slot 0 of the first cell, so nothing needs to be pushed.
    Value l = stackGet(thread, 0);
    if (l != NIL) stackSet(thread, 0, tabGet(l, 0));
    return 0;
}

// Same pattern as hd but with slot 1, the rest of the list; the tail of a one-cell list is nil.
static int stdlibTl(VmThread* thread, void*)
{
    Value l = stackGet(thread, 0);
    if (l != NIL) stackSet(thread, 0, tabGet(l, 1));
    return 0;
}

// Counts cells by following slot 1 until nil and puts the count where the list was; a nil list
// counts 0.
static int stdlibListlen(VmThread* thread, void*)
{
    int32_t n = 0;
    for (Value l = stackGet(thread, 0); l != NIL; l = tabGet(l, 1)) n++;
    stackSet(thread, 0, valInt(n));
    return 0;
}

// The index is on top and the list below it. Each step drops one cell, so index 2 on [a, b, c]
// reaches the cell of c and returns c. A nil or negative index, or one at or past the length,
// gives nil. Both arguments are replaced by the result.
static int stdlibListnth(VmThread* thread, void*)
{
    Value nv = stackGet(thread, 0);
    Value l = stackGet(thread, 1);
    Value result = NIL;
    if (nv != NIL) {
        int32_t n = valToInt(nv);
        if (n >= 0) {
            while (l != NIL && n > 0) {
                l = tabGet(l, 1);
                n--;
            }
            if (l != NIL) result = tabGet(l, 0);
        }
    }
    return nativeReturn(thread, 2, result);
}

// A nil index gives nil. Example: index 1 on [a, b, c] drops a and b and returns [c]; index 5 runs
// off the end and returns nil.
static int stdlibListend(VmThread* thread, void*)
{
    Value nv = stackGet(thread, 0);
    Value l = stackGet(thread, 1);
    if (nv == NIL) {
        l = NIL;
    } else {
        // Index n leaves the list after n + 1 cells; a negative n leaves it whole.
        for (int32_t n = valToInt(nv); n >= 0 && l != NIL; n--) l = tabGet(l, 1);
    }
    return nativeReturn(thread, 2, l);
}

// Keys compared as words: ints by value, blocks by identity.
static bool sameWord(Value a, Value b) { return a == b; }

static bool sameString(Value a, Value b)
{
    if (a == b) return true;   // one block, or both nil
    if (a == NIL || b == NIL) return false;
    // Keys are mostly short words: their first bytes settle most
    // comparisons without a call. Every string ends with a NUL, so the
    // loop stops inside both.
    const char* p = valStrStart(a);
    const char* q = valStrStart(b);
    for (int k = 0; k < 8; k++) {
        if (p[k] != q[k]) return false;
        if (p[k] == 0) return true;
    }
    return strcmp(p + 8, q + 8) == 0;
}

static bool sameStringCase(Value a, Value b)
{
    // Two nils are equal and one nil never matches. Otherwise ASCII case is ignored, and the
    // comparison stops at the first zero byte of either string.
    if (a == NIL || b == NIL) return a == b;
    return strcasecmp(valStrStart(a), valStrStart(b)) == 0;
}

// Pairs and lists share the shape [first, second]: one walk serves both.
static int listswitch(VmThread* thread, bool (*same)(Value, Value))
{
    // The key is on top and the list of pairs below it. The first pair whose slot 0 matches wins,
    // and its slot 1 is returned; nil pairs are skipped and no match gives nil. For the
    // list-of-lists rows each pair is an inner list, so the match is on its head and the result is
    // its tail.
    Value key = stackGet(thread, 0);
    Value result = NIL;
    for (Value l = stackGet(thread, 1); l != NIL; l = tabGet(l, 1)) {
        Value pair = tabGet(l, 0);
        if (pair == NIL) continue;
        if (same(tabGet(pair, 0), key)) {
            result = tabGet(pair, 1);
            break;
        }
    }
    return nativeReturn(thread, 2, result);
}

static int stdlibListswitch(VmThread* thread, void*) { return listswitch(thread, sameWord); }
static int stdlibListswitchstr(VmThread* thread, void*) { return listswitch(thread, sameString); }
static int stdlibListswitchstri(VmThread* thread, void*) { return listswitch(thread, sameStringCase); }

// Each row gives the name, the native, its argument count and its type text; the l rows reuse the
// pair walkers because a list cell has the pair's shape.
static const NativeRow listRows[] = {
    NATIVE_ROW_FUN("hd", stdlibHd, 1, "fun[list u0]u0"),
    NATIVE_ROW_FUN("tl", stdlibTl, 1, "fun[list u0]list u0"),
    NATIVE_ROW_FUN("listlen", stdlibListlen, 1, "fun[list u0]I"),
    NATIVE_ROW_FUN("listnth", stdlibListnth, 2, "fun[list u0 I]u0"),
    NATIVE_ROW_FUN("listend", stdlibListend, 2, "fun[list u0 I]list u0"),
    NATIVE_ROW_FUN("listswitch", stdlibListswitch, 2, "fun[list[u0 u1]u0]u1"),
    NATIVE_ROW_FUN("listswitchl", stdlibListswitch, 2, "fun[list list u0 u0]list u0"),
    NATIVE_ROW_FUN("listswitchstr", stdlibListswitchstr, 2, "fun[list[S u0]S]u0"),
    NATIVE_ROW_FUN("listswitchlstr", stdlibListswitchstr, 2, "fun[list list S S]list S"),
    NATIVE_ROW_FUN("listswitchstri", stdlibListswitchstri, 2, "fun[list[S u0]S]u0"),
    NATIVE_ROW_FUN("listswitchlstri", stdlibListswitchstri, 2, "fun[list list S S]list S"),
};

// ---------------------------------------------------------------------------
// stdlibtab

static int stdlibNewtab(VmThread* thread, void*)
{
    // The size sits below the fill value; a nil size goes in as -1. Once the tab is pushed, the
    // fill that was on top is read again at slot 1 under it rather than kept across the
    // allocation.
    Value nv = stackGet(thread, 1);
    int64_t n = nv == NIL ? -1 : valToInt(nv);
    HeapBlock* tab = stdlibPushTab(thread, n);
    if (tab) {
        Value fill = stackGet(thread, 1);
        for (int32_t i = 0; i < (int32_t)n; i++) memorySet(thread->context, tab, i, fill);
    }
    return nativeReturnTop(thread, 2);
}

static int stdlibTablen(VmThread* thread, void*)
{
    Value tab = stackGet(thread, 0);
    if (tab != NIL) stackSet(thread, 0, valInt(tabSize(tab)));
    return 0;
}

// Builds the list of the tab's slots from the last cell to the first; the
// tab and the list so far stay on the stack across each allocation.
static int tabtolist(VmThread* thread, void*)
{
    // Magic 0 keeps slot order and 1 reverses it. Example for [x, y, z] in order: cells are made
    // for z, then y, then x, each put before the list so far, giving [x, y, z]. In the loop slot 0
    // holds the list so far and slot 1 the tab; each new cell pushes both one deeper.
    bool reverse = nativeMagic(thread) != 0;
    if (stackGet(thread, 0) == NIL) return 0;
    int32_t n = tabSize(stackGet(thread, 0));
    stackPush(thread, NIL);
    for (int32_t k = 0; k < n; k++) {
        Value cell = stackPushmalloc(thread, 2, BLOCK_TAB);
        // When no cell can be had, the list so far is replaced by nil and the extra slot dropped,
        // so the result is nil.
        if (cell == NIL) {
            stackSet(thread, 1, NIL);
            stackDrop(thread, 1);
            break;
        }
        int32_t i = reverse ? k : n - 1 - k;
        HeapBlock* block = valToBlock(cell);
        memorySet(thread->context, block, 0, tabGet(stackGet(thread, 2), i));
        memorySet(thread->context, block, 1, stackGet(thread, 1));
        stackSet(thread, 1, cell);
        stackDrop(thread, 1);
    }
    return nativeReturnTop(thread, 1);
}

static int listtotab(VmThread* thread, void*)
{
    // Two walks: one counts the cells to size the tab, the second fills it, reading the list again
    // at slot 1 under the new tab. The reverse row writes from the last slot down.
    bool reverse = nativeMagic(thread) != 0;
    int64_t n = 0;
    for (Value l = stackGet(thread, 0); l != NIL; l = tabGet(l, 1)) n++;
    HeapBlock* tab = stdlibPushTab(thread, n);
    if (tab) {
        int32_t i = 0;
        for (Value l = stackGet(thread, 1); l != NIL; l = tabGet(l, 1), i++)
            memorySet(thread->context, tab, reverse ? (int32_t)n - 1 - i : i, tabGet(l, 0));
    }
    return nativeReturnTop(thread, 1);
}

static int stdlibTabtostr(VmThread* thread, void*)
{
    // Each slot's integer is cut to its low byte, so 321 writes 65. The tab is read again at slot
    // 1 after the string is pushed.
    Value tab = stackGet(thread, 0);
    if (tab == NIL) return 0;
    int32_t n = tabSize(tab);
    Value s = stackPushnosrc(thread, n);
    if (s != NIL) {
        char* bytes = valStrStart(s);
        tab = stackGet(thread, 1);
        for (int32_t i = 0; i < n; i++) bytes[i] = (char)(uint8_t)valToInt(tabGet(tab, i));
    }
    return nativeReturnTop(thread, 1);
}

// Bytes are read as signed, so byte 255 becomes -1 and only bytes 0 to 127 keep their value.
static int stdlibStrtotab(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int32_t n = valStrLength(s);
    HeapBlock* tab = stdlibPushTab(thread, n);
    if (tab) {
        const int8_t* bytes = (const int8_t*)valStrStart(stackGet(thread, 1));
        for (int32_t i = 0; i < n; i++) memorySet(thread->context, tab, i, valInt(bytes[i]));
    }
    return nativeReturnTop(thread, 1);
}

static const NativeRow tabRows[] = {
    NATIVE_ROW_FUN("newtab", stdlibNewtab, 2, "fun[I u0]tab u0"),
    NATIVE_ROW_FUN("tablen", stdlibTablen, 1, "fun[tab u0]I"),
    NATIVE_ROW_MAGIC("tabtolist", tabtolist, 1, "fun[tab u0]list u0", 0),
    NATIVE_ROW_MAGIC("tabtolistR", tabtolist, 1, "fun[tab u0]list u0", 1),
    NATIVE_ROW_MAGIC("listtotab", listtotab, 1, "fun[list u0]tab u0", 0),
    NATIVE_ROW_MAGIC("listtotabR", listtotab, 1, "fun[list u0]tab u0", 1),
    NATIVE_ROW_FUN("tabtostr", stdlibTabtostr, 1, "fun[tab I]S"),
    NATIVE_ROW_FUN("strtotab", stdlibStrtotab, 1, "fun[S]tab I"),
};

const NativeTable stdlibTableList = NATIVE_TABLE("stdliblist", listRows);
const NativeTable stdlibTableTab = NATIVE_TABLE("stdlibtab", tabRows);
