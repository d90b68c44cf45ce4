// The VmContext of one machine: allocation and stores, the collector, logging
// and the machine's life. Values, the stack and the native API come with it.
#ifndef YRL_CORE_MEMORY_H
#define YRL_CORE_MEMORY_H

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/status.h"
#include "core/value.h"

struct Term;
struct Filesystem;
struct Compiler;
struct Interpreter;
struct HostState;
struct VmThread;
struct NativeRow;

// The compiler's side of a native registration (compilerAddNative), and the
// one ordered list of native families that the compiler registers when it is
// first initialised: both given by the program's top, which knows them.
typedef int (*NativeDeclare)(Compiler* compiler, const NativeRow* rows, int count);
typedef int (*NativeRegistrar)(VmContext* context);

// Colours: a block's shade (blockShade, its colour's two high bits) is
// what marking reads; the low bit of a live colour says that the block was
// born in the cycle under way and no pass over the young blocks has kept it
// since (memoryShadow). The live and dead shades are 2 and 3, in turn, so
// the live colours are 4 and 5 or 6 and 7. A block on the gray stack, or
// that stays gray once the stack could not grow, is gray (shade 1).
enum { MEMORY_GRAY = 2 };
// The stack held in the context, and the largest one kept from one cycle to
// the next whatever the heap's size.
enum { MEMORY_GRAY_INLINE = 64, MEMORY_GRAY_KEEP = 1 << 16 };

// ---------------------------------------------------------------------------
struct VmContext {
    // collector
    HeapBlock* allocList;
    HeapBlock* sweepList;
    HeapBlock* roots;        // chain of 2-slot tabs [block, next]
    int32_t phase;           // 1 mark, 2 sweep
    // The gray blocks, the last one pushed marked first. When the stack
    // cannot grow, a block is still coloured gray and grayLost is set: the
    // sweep list is searched for such blocks once the stack is empty.
    HeapBlock** grayStack;
    int32_t grayLength;
    int32_t grayCapacity;
    int32_t grayLost;
    HeapBlock* grayInline[MEMORY_GRAY_INLINE];   // the stack until it outgrows this
    int32_t blockCount;
    int32_t wordCount;
    int32_t stepBudget;
    int32_t blocksAtCycleStart;
    int32_t wordsAtCycleStart;
    int32_t cycleInstructions;
    int32_t cycleFrees;
    int32_t completedCycles;
    uint32_t liveColour;
    uint32_t deadColour;
    uint32_t deadShade;
    uint32_t bornColour;    // liveColour | 1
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
    NativeDeclare declareNatives;
    NativeRegistrar registerNatives;
    Interpreter* interpreter;
    void* nativeTables;      // the tables registered so far, newest first (memoryDeclareNatives)
    int32_t forcing;         // a forced collection is under way: no nested ones
    int32_t wholeCycles;     // memoryFullGC is running: the sweep follows marking at once
    // Small blocks (0 to 8 slots) are recycled per slot count and carved from
    // slabs, which take slabBytes in all.
    HeapBlock* freeBlocks[9];
    char* slabCursor;
    char* slabEnd;
    void* slabs;
    size_t slabBytes;
    // The last large block given back, kept for the next large allocation
    // of about its size: its pages need not be mapped and faulted again.
    HeapBlock* bigBlock;
    // Allocations left before the next reachability pass, the count it was
    // set to, and the pass's work stack (memory_gc.cpp).
    int32_t shadowCountdown;
    int32_t shadowCountdownSet;
    HeapBlock** shadowWork;
    int32_t shadowWorkLength;
    int32_t shadowWorkCapacity;
    int32_t shadowFailed;
    int32_t shadowClearing;   // the pass takes its marks off
    int32_t shadowYoung;      // the pass goes through blocks of the born colour only
    // The work stack kept from one pass over the young blocks to the next.
    HeapBlock** shadowSpare;
    int32_t shadowSpareCapacity;
    // While marking, the young blocks (born in the cycle under way and not
    // kept by a pass since) lie among the allocation list's newest nodes,
    // those added since this many allocations. Old blocks reach young ones
    // only through references stored into them since, noted in remembered
    // (or through native records: markedExternals counts the external
    // objects that have a mark function). youngLost: one could not be
    // noted, and no pass over the young blocks runs before the next cycle.
    uint32_t allocationsAtYoung;
    // Pacing of the passes by what they gave back: the allocations that the
    // next pass over the young blocks waits for (0: the least), and the
    // passes over everything reachable in a row that gave nothing back.
    uint32_t youngWait;
    int32_t shadowBarren;
    HeapBlock** remembered;
    int32_t rememberedLength;
    int32_t rememberedCapacity;
    int32_t youngLost;
    int32_t markedExternals;
    // Blocks of pending runs (counted, memory given back) in the allocation
    // list, and in the sweep list of the cycle under way.
    int32_t shadowGhosts;
    int32_t sweepGhosts;
    // Blocks given the live colour by marking in the cycle under way.
    int32_t cycleMarked;
    // Blocks that the passes giving memory back early (the reachability pass
    // and the give-back when marking ends) visit without giving them back:
    // their cost, which must stay a bounded share of the allocations.
    int64_t earlyVisits;
    // Slots and listed references that the scans of thread stacks read:
    // their cost, which must follow what changed in the stacks rather than
    // their depth.
    int64_t stackVisits;
    // Garbage found when marking ends is given back at once; the sweep still
    // counts it one block per step, in list order, from these sizes.
    uint32_t* sweepSizes;
    int32_t sweepCursor;
    int32_t sweepRunLeft;
    // Native memory that records hold outside the heap (memoryExternalBytes):
    // counted in all, and the count when the cycle under way began.
    uint64_t externalBytes;
    uint64_t externalAtCycleStart;
    // An allocation checks whether to collect first above this word count:
    // 0x40000, or -1 once the native memory counted since the cycle began
    // has outgrown the heap.
    int32_t forceWords;
    // Work owed to the collector by a program that waits for events: blocks
    // allocated (counted when the reachability pass's countdown is set
    // again), slots of large blocks allocated and steps made, all counted in
    // all, and the counts when the event loop last waited (memoryBeforeWait).
    uint32_t allocations;
    uint32_t allocationsAtWait;
    uint64_t allocatedWords;
    uint64_t allocatedWordsAtWait;
    uint64_t steps;
    uint64_t stepsAtWait;
    uint64_t externalAtWait;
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
// An open (file, folder, socket) that failed with error for want of
// descriptors (EMFILE, ENFILE) may hold them in garbage: dropped handles
// whose release closes them. Runs the collection that an allocation runs
// when memory runs out and returns 1, for the caller to try once more; 0 for
// any other error or while a collection is under way.
int memoryDescriptorsFreed(VmContext* context, int error);

// A reference stored into a block: clears its no-reference bit, then the barrier.
void memoryStoreRef(VmContext* context, HeapBlock* block, Value value);
// Gives back the memory of unreachable blocks allocated since the cycle
// began, which the collector counts as live until the next cycle.
void memoryShadow(VmContext* context);
// Called by memoryMalloc now and then, before it allocates: memoryShadow,
// unless the passes over the young blocks serve instead.
void memoryShadowDue(VmContext* context);
// Before the slabs grow: gives back the memory of the young blocks that
// nothing reaches any more, when marking, once the slabs hold 16 MB and
// enough blocks were allocated since the last time; whether it did. Called
// by memoryMalloc, before it allocates.
bool memoryShadowBeforeSlab(VmContext* context);
// The pass over the young blocks, whenever it can run; whether it did.
bool memoryShadowYoungPass(VmContext* context);
// Notes a young block stored into an old one other than a stack while
// marking (memoryStoreRef).
void memoryRemember(VmContext* context, HeapBlock* block);
// Frees the slabs and recycled blocks of a machine being deleted.
void memoryReleaseCache(VmContext* context);

// Grows the gray stack, then pushes the block (memory_gc.cpp).
void memoryPushGrow(VmContext* context, HeapBlock* block);

// Colours a block gray and pushes it on the gray stack.
static inline void memoryPushLifo(VmContext* context, HeapBlock* block)
{
    blockSetColour(block, MEMORY_GRAY);
    if (__builtin_expect(context->grayLength == context->grayCapacity, 0)) {
        memoryPushGrow(context, block);
        return;
    }
    context->grayStack[context->grayLength++] = block;
}

// The block on top of the gray stack, which the next step marks; null when
// the stack is empty.
static inline HeapBlock* memoryGrayNext(const VmContext* context)
{
    return context->grayLength ? context->grayStack[context->grayLength - 1] : nullptr;
}

// The insertion barrier of a reference stored while marking: its block is
// grayed when it still carries the dead colour.
static inline void memoryBarrier(VmContext* context, Value value)
{
    HeapBlock* block = valToBlock(value);
    if (blockShade(block) == context->deadShade) memoryPushLifo(context, block);
}

// Store with the insertion barrier: integers, floats and nil cost one test.
static inline void memorySet(VmContext* context, HeapBlock* block, int32_t index, Value value)
{
    block->slots[index] = value;
    if (valIsRef(value) && (context->phase == 1 || (block->header & BLOCK_NOREFS)))
        memoryStoreRef(context, block, value);
}

// Store into a thread's stack: the barrier alone. A stack is never marked
// free of references, and the passes over the young blocks scan the stacks
// whole rather than note what they hold.
static inline void memorySetStack(VmContext* context, HeapBlock* stack, int32_t index, Value value)
{
    stack->slots[index] = value;
    if (valIsRef(value) && context->phase == 1) memoryBarrier(context, value);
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
// The steps due after count instructions: one per budget, each charged with
// the budget read afresh. Returns the count left towards the next step.
int32_t memoryGCdue(VmContext* context, int32_t count);
void memoryFullGC(VmContext* context);
// A machine being deleted with nothing left to print: every block goes,
// external objects released, without the counts of a cycle.
void memoryDropAll(VmContext* context);
void memoryMark(VmContext* context, Value value);
void memoryDesalloc(VmContext* context, HeapBlock* block);
// Prepends [block, previous head] to the root chain; 0, or -1 when out of memory.
int memoryAddroot(VmContext* context, HeapBlock* block);
void memoryRemoveroot(VmContext* context, HeapBlock* block);
// Runs the release function now and clears the three slots; null is ignored.
void memoryExternalRelease(VmContext* context, HeapBlock* block);
// Counts bytes of native memory that a record holds besides its block (a
// big integer's digits, a bitmap's pixels, a codec's state), when the record
// is made, before its external is pushed, or when it grows. The heap's
// counts do not see that memory: once what was counted since the cycle under
// way began outgrows the heap, the next allocation collects as when the heap
// has grown too much, and a program waiting for events owes the collector
// steps for it.
void memoryExternalBytes(VmContext* context, size_t bytes);
// The event loop is about to wait: the collector makes the steps that the
// blocks and native memory allocated since the last wait still owe it.
void memoryBeforeWait(VmContext* context);

// ---------------------------------------------------------------------------
// The machine's run state (machine.cpp); the machine itself is made and
// deleted by the program's top (memoryCreate, memoryDelete).
// The event loop's condition: 0 once an exit was requested or no external root is left.
int memoryAlive(VmContext* context);
void memoryAbort(VmContext* context, int flag);

// The stack and the native API, which most users of this header need; they
// include this header first, which then holds all they use.
#include "core/stack.h"
#include "core/native.h"

#endif
