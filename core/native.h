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
// `magic` is a small integer a function reads with nativeMagic: one body
// serves several rows, each saying its variant.
struct NativeRow {
    const char* name;   // null for a type
    intptr_t value;
    int code;
    const char* type;
    int32_t magic;
};

#define NATIVE_FN(f) ((intptr_t)(NativeFunction)(f))
// One macro per kind of row.
#define NATIVE_ROW_FUN(name, function, arity, type) {name, NATIVE_FN(function), arity, type, 0}
#define NATIVE_ROW_MAGIC(name, function, arity, type, magic) {name, NATIVE_FN(function), arity, type, magic}
#define NATIVE_ROW_TYPE(type, members) {nullptr, members, NATIVE_TYPE, type, 0}
#define NATIVE_ROW_CONST(name, value, type) {name, (intptr_t)(value), NATIVE_CONST, type, 0}
#define NATIVE_ROW_FIELD(name, index, type) {name, index, NATIVE_FIELD, type, 0}
#define NATIVE_ROW_CONS_ARG(name, index, type) {name, index, NATIVE_CONS_ARG, type, 0}
#define NATIVE_ROW_CONS(name, index, type) {name, index, NATIVE_CONS, type, 0}

// A family's table: its rows in registration order, the one shape every
// family exposes. `NATIVE_TABLE(name, rows)` counts the rows of an array.
struct NativeTable {
    const char* name;
    const NativeRow* rows;
    int count;
};
#define NATIVE_TABLE(name, rows) {name, rows, (int)(sizeof(rows) / sizeof((rows)[0]))}

// What a family frees at shutdown (its record, given as user data).
typedef void (*NativeRelease)(void* userData);

// Registers a family's table: the compiler declares its rows, the
// interpreter keeps its functions as links called with userData, "-dump"
// lists it. release (or null) gets userData at shutdown, after the last
// collections, the newest table's first; when the registration fails it
// gets it at once. The table must outlive the machine. 0 or an error status.
int memoryAddNative(VmContext* context, const NativeTable* table, void* userData, NativeRelease release);
// Runs the release of every registered table, newest first (the machine's
// deletion, after its last collections).
void memoryReleaseNatives(VmContext* context);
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

// The row integer of the native running (NATIVE_ROW_MAGIC). Read it before
// anything that may run the program: a callback's natives set their own.
static inline int32_t nativeMagic(VmThread* thread)
{
    return thread->magic;
}
// Calls a row's function as the interpreter does: its magic, then the call.
static inline int nativeCall(VmThread* thread, NativeFunction function, void* userData, int32_t magic)
{
    thread->magic = magic;
    return function(thread, userData);
}

// ---------------------------------------------------------------------------
// External records: one ExternalType per kind of native record (value.h)
// gives its release line, its release and its mark.

// Pushes the record as an external object of that type; nil for a null
// record. When the object cannot be made the record is released at once
// (without the release line): nothing leaks. bytes is the native memory the
// record holds besides its block (pixels, digits, a library's state; 0 when
// small), counted for the collector (memoryExternalBytes). Returns the value.
Value nativePushRecord(VmThread* thread, const ExternalType* type, void* record, size_t bytes);

// The record of a value of that type: null for nil, for an object released
// early and for a value of another type.
static inline void* nativeRecord(Value v, const ExternalType* type)
{
    if (!valIsRef(v)) return nullptr;
    HeapBlock* block = valToBlock(v);
    if (blockType(block) != BLOCK_EXT || (const ExternalType*)block->slots[1] != type) return nullptr;
    return (void*)block->slots[0];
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
    stackReplace(thread, arity, result);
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
