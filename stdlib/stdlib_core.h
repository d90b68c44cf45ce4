// The tables of the core family (core, types of XML and JSON, integers,
// lists, tabs, system, closures) and of the float family, shared between
// their sources, their registrars and the tests.
#ifndef YRL_STDLIB_STDLIB_CORE_H
#define YRL_STDLIB_STDLIB_CORE_H

#include "core/memory.h"

extern const NativeTable stdlibTableCore;
extern const NativeTable stdlibTableXml;
extern const NativeTable stdlibTableJson;
extern const NativeTable stdlibTableInt;
extern const NativeTable stdlibTableList;
extern const NativeTable stdlibTableTab;
extern const NativeTable stdlibTableSys;
extern const NativeTable stdlibTableFixarg;
extern const NativeTable stdlibTableFloat;

// A new tab of n nil slots pushed on the stack; nil when n is out of range
// or the allocator fails. Its block, or null.
HeapBlock* stdlibPushTab(VmThread* thread, int64_t n);

#endif
