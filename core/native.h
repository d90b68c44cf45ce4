// The native API: one row type for every family's table, a macro per kind of
// row, and the few helpers every native uses to read its arguments and leave
// its result.
// memory.h includes this header at its end: memory.h comes first.
#include "core/memory.h"

#ifndef YRL_CORE_NATIVE_H
#define YRL_CORE_NATIVE_H

#include <cstdint>

// Natives take the thread and their table's user data; 0 or an error status.
typedef int (*NativeFunction)(VmThread* thread, void* userData);

// The code of a row: a function's arity (0 or more), or one of these kinds.
enum NativeKind {
    NATIVE_TYPE = -1,       // a named type; value: its field or constructor count (0 abstract)
    NATIVE_CONST = -2,      // a constant; value: the integer, or nil for other types
    NATIVE_FIELD = -3,      // a struct field; value: its index
    NATIVE_CONS_ARG = -4,   // a constructor with an argument; value: its index
    NATIVE_CONS = -5,       // a constructor without argument; value: its index
};

// One row of a native table: functions carry their function in `value`,
// the other kinds the value their kind says. A type's name is its `type`.
struct NativeRow {
    const char* name;   // null for a type
    intptr_t value;
    int code;
    const char* type;
};

#define NATIVE_FN(f) ((intptr_t)(NativeFunction)(f))
// One macro per kind of row.
#define NATIVE_ROW_FUN(name, function, arity, type) {name, NATIVE_FN(function), arity, type}
#define NATIVE_ROW_TYPE(type, members) {nullptr, members, NATIVE_TYPE, type}
#define NATIVE_ROW_CONST(name, value, type) {name, (intptr_t)(value), NATIVE_CONST, type}
#define NATIVE_ROW_FIELD(name, index, type) {name, index, NATIVE_FIELD, type}
#define NATIVE_ROW_CONS_ARG(name, index, type) {name, index, NATIVE_CONS_ARG, type}
#define NATIVE_ROW_CONS(name, index, type) {name, index, NATIVE_CONS, type}
// The number of rows of a table array.
#define NATIVE_COUNT(rows) ((int)(sizeof(rows) / sizeof((rows)[0])))

// A named table of rows, for families that register several.
struct NativeTable {
    const char* name;
    const NativeRow* rows;
    int count;
};
#define NATIVE_TABLE(name, rows) {name, rows, NATIVE_COUNT(rows)}

// Enters one table into the compiler (declarations), the interpreter (its
// functions become links) and, with "-dump", the listing. The rows must
// outlive the machine; 0 or the compiler's error status.
int memoryAddNative(VmContext* context, const NativeRow* rows, int count, void* userData);
// Declares every table registered so far to another compiler, in
// registration order, as if it had been the machine's own when they were
// registered (a second program compiled on a running machine); 0 or the
// first failure.
int memoryDeclareNatives(VmContext* context, Compiler* compiler);
// Frees the record of the registered tables (the machine's deletion).
void memoryForgetNatives(VmContext* context);

// The 8-bit hash of native and global names, shared by the compiler and the
// interpreter's links.
static inline int nativeHash(const char* name)
{
    uint32_t h = 0;
    for (uint32_t i = 0; name[i]; i++) {
        uint32_t b = (uint32_t)(unsigned char)name[i] << (i & 7);
        h = (h + b + (b >> 8)) & 255;
    }
    return (int)h;
}

// ---------------------------------------------------------------------------
// Arguments and results. Argument i (from 0) of a native of `arity` arguments
// sits at depth arity - 1 - i; the result takes the first argument's slot.

static inline Value nativeArg(VmThread* thread, int arity, int i)
{
    return stackGet(thread, arity - 1 - i);
}
// An I argument read without a nil test: nil reads as 0.
static inline int32_t nativeArgInt(VmThread* thread, int arity, int i)
{
    return valToInt(nativeArg(thread, arity, i));
}
static inline float nativeArgFloat(VmThread* thread, int arity, int i)
{
    return valToFloat(nativeArg(thread, arity, i));
}

// Replaces the arity arguments by the result (arity 0 pushes it); returns 0.
static inline int nativeReturn(VmThread* thread, int arity, Value result)
{
    if (arity == 0) {
        stackPush(thread, result);
        return 0;
    }
    stackSet(thread, arity - 1, result);
    stackDrop(thread, arity - 1);
    return 0;
}
// Replaces the arity arguments by the value pushed above them.
static inline int nativeReturnTop(VmThread* thread, int arity)
{
    return nativeReturn(thread, arity + 1, stackGet(thread, 0));
}
// Leaves the first argument as the result.
static inline int nativeReturnFirst(VmThread* thread, int arity)
{
    if (arity > 1) stackDrop(thread, arity - 1);
    return 0;
}

#endif
