// Values, heap blocks, the VM stack and the VmContext of one machine.
#ifndef YRL_CORE_MEMORY_H
#define YRL_CORE_MEMORY_H

#include <cstdarg>
#include <cstdint>
#include <cstring>

struct Term;
struct Filesystem;
struct Compiler;
struct Interpreter;
struct HostState;

// ---------------------------------------------------------------------------
// Value: one machine word. nil is 1, an integer is n << 1 in 32-bit arithmetic
// sign-extended, a float is the IEEE single with bit 0 cleared sign-extended,
// a reference is a block address + 1.
typedef uintptr_t Value;

static const Value NIL = 1;

static inline Value valInt(int32_t n)
{
    return (Value)(intptr_t)(int32_t)((uint32_t)n << 1);
}
static inline int32_t valToInt(Value v)
{
    return (int32_t)(uint32_t)v >> 1;   // arithmetic shift on every target we build
}
static inline Value valFloat(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (Value)(intptr_t)(int32_t)(bits & ~1u);
}
static inline float valToFloat(Value v)
{
    uint32_t bits = (uint32_t)v;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
static inline bool valIsNil(Value v) { return v == NIL; }
static inline bool valIsInt(Value v) { return (v & 1) == 0; }   // integers and floats
static inline bool valIsRef(Value v) { return (v & 1) != 0 && v != NIL; }

// ---------------------------------------------------------------------------
// HeapBlock: header, colour (or gray link), next, then the slots.
enum { BLOCK_BYTES = 0, BLOCK_TAB = 1, BLOCK_EXT = 2 };

struct HeapBlock {
    uintptr_t header;   // slot count << 2 | type (low 32 bits)
    uintptr_t colour;   // live/dead colour, or the next gray block
    HeapBlock* next;    // allocation or sweep list
    Value slots[1];     // slot count words (declared with one for the layout)
};

static inline HeapBlock* valToBlock(Value v) { return (HeapBlock*)(v - 1); }
static inline Value valFromBlock(HeapBlock* b) { return (Value)b + 1; }
// A tab that the collector found holding no reference (thread stacks excepted)
// carries this bit above its slot count until a reference is stored into it:
// its scan is then skipped. Stores through memorySet keep it true.
static const uintptr_t BLOCK_NOREFS = (uintptr_t)1 << 31;
static inline uint32_t blockSize(const HeapBlock* b) { return ((uint32_t)b->header >> 2) & 0x1FFFFFFFu; }
static inline int blockType(const HeapBlock* b) { return (int)(b->header & 3); }
static inline Value* blockSlots(HeapBlock* b) { return b->slots; }

// Bytes block: slot 0 is the byte length, the bytes follow with a NUL.
static inline int32_t strLength(HeapBlock* b) { return (int32_t)b->slots[0]; }
static inline char* strStart(HeapBlock* b) { return (char*)&b->slots[1]; }
static inline int32_t valStrLength(Value v) { return strLength(valToBlock(v)); }
static inline char* valStrStart(Value v) { return strStart(valToBlock(v)); }
// One slot for the length, then room for the bytes and the NUL: (length >> 3) + 2
// with 8-byte words; counted in this build's words so that i386 has room too.
static inline uint32_t bytesSlotCount(uint32_t length) { return (uint32_t)(length / sizeof(Value)) + 2; }

// Tab slot access for readers (stores go through memorySet).
static inline Value tabGet(Value tab, int i) { return valToBlock(tab)->slots[i]; }
static inline int32_t tabSize(Value tab) { return (int32_t)blockSize(valToBlock(tab)); }

// External object: slot 0 record, slot 1 release, slot 2 mark.
struct VmContext;
typedef void (*ExternalRelease)(VmContext* context, void* record);
typedef void (*ExternalMark)(VmContext* context, void* record);

static inline void* externalRecord(Value v)
{
    if (!valIsRef(v)) return nullptr;
    return (void*)valToBlock(v)->slots[0];
}

// ---------------------------------------------------------------------------
struct VmThread {
    VmContext* context;
    HeapBlock* stack;   // tab block holding the stack slots
    int32_t top;        // topmost used slot; -1 when empty
    VmThread* next;
};

struct VmContext {
    // collector
    HeapBlock* allocList;
    HeapBlock* sweepList;
    HeapBlock* roots;        // chain of 2-slot tabs [block, next]
    int32_t phase;           // 1 mark, 2 sweep
    HeapBlock* grayList;
    int32_t blockCount;
    int32_t wordCount;
    int32_t stepBudget;
    int32_t blocksAtCycleStart;
    int32_t wordsAtCycleStart;
    int32_t cycleInstructions;
    int32_t cycleFrees;
    int32_t completedCycles;
    uintptr_t liveColour;
    uintptr_t deadColour;
    // threads
    VmThread* threads;
    VmThread* mainThread;
    // run state
    int32_t exitState;       // 0 running, 1 ended, 2 ended without the key wait
    int32_t verbose;
    int32_t dump;
    HeapBlock* logFiles;     // rooted 2-slot tab: system and user log File
    HeapBlock* extRoots;     // ExtRoots tab
    int32_t nextKindId;
    HostState* host;         // host registry, hooks, timers, window system
    void* hostArgument;
    Filesystem* filesystem;
    Term* term;
    Compiler* compiler;      // null once deleted
    Interpreter* interpreter;
    int32_t forcing;         // a forced collection is under way: no nested ones
    // Small blocks (0 to 8 slots) are recycled per slot count and carved from slabs.
    HeapBlock* freeBlocks[9];
    char* slabCursor;
    char* slabEnd;
    void* slabs;
    // The last large block given back, kept for the next large allocation
    // of about its size: its pages need not be mapped and faulted again.
    HeapBlock* bigBlock;
    // Blocks allocated since the last reachability pass, and the pass's
    // worklist (memory_gc.cpp).
    int32_t shadowCountdown;
    HeapBlock** shadowWork;
    int32_t shadowWorkLength;
    int32_t shadowWorkCapacity;
    int32_t shadowFailed;
    // Garbage found when marking ends is given back at once; the sweep still
    // counts it one block per step, in list order, from these sizes.
    uint32_t* sweepSizes;
    int32_t sweepCursor;
    int32_t sweepRunLeft;
    // The interpreter's decoded form of the loaded code, made by a run and
    // released with the machine.
    void* runCode;
    void (*runCodeRelease)(void* runCode);
};

// ---------------------------------------------------------------------------
// Allocation, stores and logging.
enum { MEMORY_MAX_SLOTS = (1 << 29) - 1 };
// A new block, or null when the system allocator fails or the slot count is
// negative or not below 2^29. May run two full collections first: keep every
// block still needed on a VM stack across it.
HeapBlock* memoryMalloc(VmContext* context, int32_t slots, int type);

void memoryBarrierSlow(VmContext* context, Value value);
// A reference stored into a block: clears its no-reference bit, then the barrier.
void memoryStoreRef(VmContext* context, HeapBlock* block, Value value);
// Gives a block's memory back (the last step of a free); _memoryReleaseCache
// frees the slabs and recycled blocks of a machine being deleted.
void _memoryFreeBlock(VmContext* context, HeapBlock* block);
// Gives back the memory of unreachable blocks allocated since the cycle
// began, which the collector counts as live until the next cycle; called by
// memoryMalloc now and then, before it allocates.
void _memoryShadow(VmContext* context);
void _memoryReleaseCache(VmContext* context);

// Store with the insertion barrier: integers, floats and nil cost one test.
static inline void memorySet(VmContext* context, HeapBlock* block, int32_t index, Value value)
{
    block->slots[index] = value;
    if (valIsRef(value) && (context->phase == 1 || (block->header & BLOCK_NOREFS)))
        memoryStoreRef(context, block, value);
}

static inline void memoryLock(VmContext*) {}
static inline void memoryUnlock(VmContext*) {}

void memoryPrintf(VmContext* context, int mask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void threadPrintf(VmThread* thread, int mask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---------------------------------------------------------------------------
// Collector (memory_gc.cpp).
void memoryGCinit(VmContext* context);
void memoryGC(VmContext* context, int32_t n);
void memoryFullGC(VmContext* context);
void memoryPushLifo(VmContext* context, HeapBlock* block);
void memoryMark(VmContext* context, Value value);
void memoryDesalloc(VmContext* context, HeapBlock* block);
// Prepends [block, previous head] to the root chain; 0, or -1 when out of memory.
int memoryAddroot(VmContext* context, HeapBlock* block);
void memoryRemoveroot(VmContext* context, HeapBlock* block);
// Runs the release function now and clears the three slots; null is ignored.
void memoryExternalRelease(VmContext* context, HeapBlock* block);

// ---------------------------------------------------------------------------
// Threads and the stack.
VmThread* threadCreate(VmContext* context, int32_t slots);   // null when out of memory
// Doubles the stack and writes "## bigger stack %d\n" on channel 4; 0, or -1
// (stack unchanged) when out of memory.
int threadBigger(VmThread* thread);
void threadDelete(VmThread* thread);
void threadsDelete(VmThread* first);
void threadPrint(VmThread* thread, int n);
void itemPrint(VmContext* context, int mask, Value value, int depth);

// The stack keeps one free slot above the top: the push that fills the last
// slot grows the stack at once.
Value _stackPushGrow(VmThread* thread, Value value);

static inline Value stackGet(VmThread* thread, int32_t fromTop)
{
    return thread->stack->slots[thread->top - fromTop];
}
static inline void stackSet(VmThread* thread, int32_t fromTop, Value value)
{
    memorySet(thread->context, thread->stack, thread->top - fromTop, value);
}
static inline Value stackPush(VmThread* thread, Value value)
{
    int32_t top = thread->top + 1;
    if (top >= (int32_t)blockSize(thread->stack) - 1) return _stackPushGrow(thread, value);
    thread->top = top;
    memorySet(thread->context, thread->stack, top, value);
    return value;
}
static inline Value stackPull(VmThread* thread)
{
    Value v = thread->stack->slots[thread->top];
    thread->stack->slots[thread->top--] = NIL;
    return v;
}
static inline int stackDrop(VmThread* thread, int32_t n)
{
    Value* slot = &thread->stack->slots[thread->top];
    for (int32_t i = 0; i < n; i++) slot[-i] = NIL;
    thread->top -= n;
    return 0;
}

// Every push below pushes nil when its allocation fails (or when a length is
// negative); stackDeftab then still replaces its n values by that one nil, and
// stackPushExternal leaves the record to its caller.
// A source pointer into a heap string is safe only while that string is
// on the stack: the allocation may collect.
Value stackPushmalloc(VmThread* thread, int32_t slots, int type);
Value stackDeftab(VmThread* thread, int32_t n);
Value stackPushbinary(VmThread* thread, const void* source, int32_t length);
Value stackPushstring(VmThread* thread, const char* text);   // null text pushes nil
Value stackPushnosrc(VmThread* thread, int32_t length);
Value stackPushExternal(VmThread* thread, void* record, ExternalRelease release, ExternalMark mark);
Value stackPushpnt(VmThread* thread, void* pointer);

// ---------------------------------------------------------------------------
// Status codes of the compiler, the loader, the interpreter and natives.
enum {
    YRL_OK = 0,
    YRL_ERR_MEMORY = -1,    // "Out of memory"
    YRL_ERR_OPERAND = -2,   // "Unknown Operand"
    YRL_ERR_DIVISION = -3,  // "Division by zero"
    YRL_ERR_RETURN = -4,    // "Bad implementation on 'return'"
    YRL_ERR_SYNTAX = -5,    // "Syntax error"
    YRL_ERR_TYPE = -6,      // "Typechecking error"
    YRL_ERR_FILE = -7,      // "File not found"
    YRL_ERR_LINK = -8,      // "Link error"
};

// Log channels.
enum { LOG_SYS = 1, LOG_OPEN = 2, LOG_DIAG = 4, LOG_COMPILER = 8, LOG_PROGRAM = 16 };

// ---------------------------------------------------------------------------
// The machine (bootstrap.cpp).
// Null when the allocator fails.
VmContext* memoryCreate(Term* term, Filesystem* filesystem, void* hostArgument);
// Echo off unless verbose; drops the threads, roots and external roots, then two
// full collections run every release function (with no main thread left), then
// hostDelete, interpreterDelete and compilerDelete. Null is ignored.
void memoryDelete(VmContext* context);
// The event loop's condition: 0 once an exit was requested or no external root is left.
int memoryAlive(VmContext* context);
void memoryAbort(VmContext* context, int flag);

#endif

// The native rows and the helpers of natives, which most users of this header need.
#include "core/native.h"

