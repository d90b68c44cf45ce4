// The interpreter: the loaded program and its native links (loader.cpp), the
// run of compiled code (interpreter_run.cpp, over the decoded form of
// runcode.h). The program comes in the format of yrb.h.
#ifndef YRL_CORE_INTERPRETER_H
#define YRL_CORE_INTERPRETER_H

#include <cstdint>

#include "core/memory.h"
#include "core/yrb.h"

struct AllocPool;

// One native function of the registered tables, found by name at load time.
struct NativeLink {
    int32_t arity;
    const char* name;        // shared with its table
    NativeFunction function;
    void* userData;
    int32_t magic;           // the row's integer (nativeMagic)
    NativeLink* next;        // next in the bucket
};

// Per-function facts decoded once at load time, so calls and returns read
// no header.
struct FunctionInfo {
    const unsigned char* entry;   // first instruction (header + 8)
    int32_t nargs;
    int32_t nlocals;
};

struct Interpreter {
    AllocPool* pool;                 // link records
    VmContext* context;
    NativeLink* buckets[256];        // links by name
    int32_t argc;                    // program arguments pushed so far
    char* program;                   // own copy of the payload
    NativeLink** links;              // link index to link
    const char** strings;            // constant index to its length word
    int32_t* functionIndex;          // function number to code-area offset
    const unsigned char* code;       // start of the code area
    HeapBlock* globals;              // rooted globals tab
    // sizes of the above
    int32_t programSize;
    int32_t linkCount;
    int32_t stringCount;
    int32_t functionCount;
    int32_t codeSize;
    int32_t globalCount;
    FunctionInfo* functions;
    int32_t unfused;   // tests: run the code as single instructions only
};

Interpreter* interpreterCreate(VmContext* context);   // null when out of memory
void interpreterDelete(Interpreter* interpreter);     // null is ignored

// Keeps every function entry (code >= 0) as a link; 0, or -1 when out of memory.
int interpreterAddNative(Interpreter* interpreter, const NativeRow* rows, int count, void* userData);
void interpreterAddRef(Interpreter* interpreter, NativeLink* link);
NativeLink* interpreterSearchLink(Interpreter* interpreter, const char* name);

// Pushes a program argument (a new string) on the main thread; 0, or -1
// when out of memory.
int interpreterArgv(Interpreter* interpreter, const char* word);

// size < 0: source is the path of a compiled program file, checked in full;
// size >= 0: source is a payload of that many bytes from the compiler,
// trusted as it is. 0, -1, -7 or -8.
int interpreterLoad(Interpreter* interpreter, const char* source, int size);

// Runs the function value on top of the thread's stack (its arguments below)
// to completion; 0 with the result in their place, or an error status.
int interpreterRun(VmThread* thread);
// True when the code at the position only returns (through nop and goto).
bool interpreterTFCtest(const unsigned char* position);

void interpreterPrintf(Interpreter* interpreter, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
const char* errorName(int status);

// Header words of function f (no check: f must be a loaded function).
int32_t functionNargs(Interpreter* interpreter, int32_t f);
int32_t functionNlocals(Interpreter* interpreter, int32_t f);

#endif
