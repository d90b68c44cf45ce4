// Incremental mark-and-sweep collector, external objects and the root chain.
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>

#include "core/memory_cache.h"
#include "util/term.h"

static void memoryShadowMark(VmContext* context, HeapBlock* block);

// The blocks that the reachability pass takes off its work stack before it
// reads them (memoryShadowMark).
enum { MEMORY_SHADOW_QUEUE = 8 };

void memoryMark(VmContext* context, Value value)
{
    if (context->shadowWork) {   // called by a mark function during the reachability pass
        if (valIsRef(value)) memoryShadowMark(context, valToBlock(value));
        return;
    }
    if (context->phase != 1 || !valIsRef(value)) return;
    HeapBlock* block = valToBlock(value);
    if (blockShade(block) == context->deadShade) memoryPushLifo(context, block);
}

// A step's cost is mostly waiting for the block it visits to come from
// memory once the heap outgrows the caches. The interpreter runs between two
// steps: time enough to fetch the block of the next one. Blocks lie in the
// sweep list mostly in the order of their addresses, one way or the other,
// so the sweep also fetches a few lines on both sides. A prefetch never
// faults, whatever the address.
static inline void memoryPrefetch(const void* address, intptr_t offset)
{
    __builtin_prefetch((const void*)((uintptr_t)address + (uintptr_t)offset));
}

enum { MEMORY_SWEEP_AHEAD = 1024 };

// The list of young blocks stored into old ones kept from one cycle to the next.
enum { MEMORY_REMEMBER_KEEP = 1 << 12 };

// Blocks allocated in all: those counted when the reachability pass's
// countdown was last set, and those since.
static inline uint32_t memoryAllocationsMade(const VmContext* context)
{
    return context->allocations + (uint32_t)(context->shadowCountdownSet - context->shadowCountdown);
}

// Grows the gray stack; when it cannot, the block stays gray off the stack.
void memoryPushGrow(VmContext* context, HeapBlock* block)
{
    int64_t capacity = 2 * (int64_t)context->grayCapacity;
    if (capacity < MEMORY_GRAY_INLINE) capacity = MEMORY_GRAY_INLINE;
    HeapBlock** grown = nullptr;
    if (capacity <= INT32_MAX && (uint64_t)capacity <= SIZE_MAX / sizeof(HeapBlock*)) {
        bool inline_ = context->grayStack == context->grayInline || !context->grayStack;
        grown = (HeapBlock**)(inline_ ? malloc((size_t)capacity * sizeof(HeapBlock*))
                                      : realloc(context->grayStack, (size_t)capacity * sizeof(HeapBlock*)));
        if (grown && inline_ && context->grayLength)
            memcpy(grown, context->grayStack, (size_t)context->grayLength * sizeof(HeapBlock*));
    }
    if (!grown) {
        context->grayLost = 1;
        return;
    }
    context->grayStack = grown;
    context->grayCapacity = (int32_t)capacity;
    context->grayStack[context->grayLength++] = block;
}

// The gray blocks left off the stack when it could not grow, or all of them
// when the stack was emptied to be made again in the order of the sweep
// list, which holds every block that can be gray.
__attribute__((noinline)) static HeapBlock* memoryGrayFind(VmContext* context)
{
    context->grayLost = 0;
    for (HeapBlock* b = context->sweepList; b; b = blockNext(b)) {
        memoryPrefetch(b, MEMORY_SWEEP_AHEAD);
        if (blockColour(b) == MEMORY_GRAY) memoryPushLifo(context, b);
    }
    return memoryGrayNext(context);
}

// The gray block to mark next, or null once none is left.
static inline HeapBlock* memoryGrayTop(VmContext* context)
{
    if (context->grayLength) return context->grayStack[context->grayLength - 1];
    return context->grayLost ? memoryGrayFind(context) : nullptr;
}

// The stack goes back to the one in the context when it has grown far
// beyond what the heap could need: a cycle that found a large heap gray
// does not keep its stack for the small one that is left.
static void memoryGrayShrink(VmContext* context)
{
    if (context->grayStack == context->grayInline || context->grayCapacity <= MEMORY_GRAY_KEEP ||
        context->grayCapacity / 4 <= context->blockCount)
        return;
    free(context->grayStack);
    context->grayStack = context->grayInline;
    context->grayCapacity = MEMORY_GRAY_INLINE;
}

// Every block that the stacks hold is old: the last pass made the young
// ones it reached old, or the cycle has just begun.
static void memoryStacksAged(VmContext* context)
{
    for (VmThread* thread = context->threads; thread; thread = thread->next) thread->youngUnchanged = INT32_MAX;
}

void memoryGCinit(VmContext* context)
{
    context->phase = 1;
    if (!context->grayStack) {
        context->grayStack = context->grayInline;
        context->grayCapacity = MEMORY_GRAY_INLINE;
    }
    memoryGrayShrink(context);
    context->grayLength = 0;
    context->grayLost = 0;
    context->sweepList = context->allocList;
    context->allocList = nullptr;
    context->blocksAtCycleStart = context->blockCount;
    context->wordsAtCycleStart = context->wordCount;
    context->cycleInstructions = 0;
    context->cycleFrees = 0;
    context->cycleMarked = 0;
    context->sweepGhosts = context->shadowGhosts;
    context->shadowGhosts = 0;
    context->externalAtCycleStart = context->externalBytes;
    context->forceWords = 0x40000;
    uint32_t colour = context->liveColour;
    context->liveColour = context->deadColour;
    context->deadColour = colour;
    context->deadShade = colour >> 1;
    context->bornColour = context->liveColour | 1;
    // Every block is old now.
    context->allocationsAtYoung = memoryAllocationsMade(context);
    context->rememberedLength = 0;
    context->youngLost = 0;
    if (context->rememberedCapacity > MEMORY_REMEMBER_KEEP) {
        free(context->remembered);
        context->remembered = nullptr;
        context->rememberedCapacity = 0;
    }
    memoryStacksAged(context);
    if (context->roots) memoryPushLifo(context, context->roots);
    for (VmThread* thread = context->threads; thread; thread = thread->next)
        if (blockShade(thread->stack) == context->deadShade) memoryPushLifo(context, thread->stack);
}

// The release line of the record's type, then its release.
static void memoryReleaseRecord(VmContext* context, const ExternalType* type, void* record)
{
    if (type->name) memoryPrintf(context, LOG_DIAG, "Forget %s %d\n", type->name, (int)(intptr_t)record);
    if (type->release) type->release(context, record);
}

__attribute__((noinline)) static void memoryRelease(VmContext* context, HeapBlock* block)
{
    memoryReleaseRecord(context, (const ExternalType*)block->slots[1], (void*)block->slots[0]);
}

// An external object's record goes with its block: released, and no longer
// counted among those that mark.
static inline void memoryForgetExternal(VmContext* context, HeapBlock* block)
{
    if (__builtin_expect(blockType(block) == BLOCK_EXT, 0)) {
        if (block->slots[2]) context->markedExternals--;
        if (block->slots[1]) memoryRelease(context, block);
    }
}

// The sweep frees blocks through this, in line.
static inline void memoryDesallocBlock(VmContext* context, HeapBlock* block)
{
    context->blockCount--;
    context->wordCount = (int32_t)((uint32_t)context->wordCount - blockSize(block));
    memoryForgetExternal(context, block);
    memoryFreeBlock(context, block);
}

void memoryDesalloc(VmContext* context, HeapBlock* block) { memoryDesallocBlock(context, block); }

// Tabs at least this long that hold no reference are marked so, and skipped
// until a reference is stored into them: a large tab of numbers costs its
// scan once rather than once per cycle.
enum { MEMORY_NOREFS_MIN = 64 };

// A block whose marking scans nothing: bytes, or a tab marked free of
// references.
static inline bool memoryLeaf(const HeapBlock* block)
{
    int type = blockType(block);
    return type == BLOCK_BYTES || (type == BLOCK_TAB && (block->header & BLOCK_NOREFS));
}

// Grays a dead block found by a scan. A whole cycle marks a leaf at once
// rather than through the gray stack: its step is the same, counted in the
// cycle's marks, and its header is read and written once.
template <bool whole> static inline void memoryGrayFound(VmContext* context, HeapBlock* block)
{
    if (whole && memoryLeaf(block)) {
        blockSetColour(block, context->liveColour);
        context->cycleMarked++;
        return;
    }
    memoryPushLifo(context, block);
}

// How far ahead the scan of a long tab or a stack fetches the blocks it
// will read. A prefetch never faults, whatever the address.
enum { MEMORY_SCAN_AHEAD = 64 };

// Grays the dead blocks that the first size slots refer to, in slot order;
// whether any slot holds a reference.
template <bool whole, bool ahead = false>
static inline bool memoryGraySlots(VmContext* context, const Value* slots, uint32_t size)
{
    uint32_t dead = context->deadShade;
    bool refs = false;
    for (uint32_t i = 0; i < size; i++) {
        // A long tab's blocks lie anywhere: each is fetched a few slots ahead.
        if (ahead && i + MEMORY_SCAN_AHEAD < size) __builtin_prefetch((const void*)(slots[i + MEMORY_SCAN_AHEAD] - 1));
        Value v = slots[i];
        if (valIsRef(v)) {
            refs = true;
            if (blockShade(valToBlock(v)) == dead) memoryGrayFound<whole>(context, valToBlock(v));
        }
    }
    return refs;
}

// The thread whose stack the block is, or null. Tabs shorter than this are
// never stacks.
static VmThread* memoryStackOf(VmContext* context, HeapBlock* block)
{
    if (blockSize(block) < MEMORY_NOREFS_MIN) return nullptr;
    for (VmThread* thread = context->threads; thread; thread = thread->next)
        if (thread->stack == block) return thread;
    return nullptr;
}

// The slots of a stack that can hold references: nil lies above the top,
// which the collector always finds up to date (every run of the collector
// starts from an allocation or a step, before which the interpreter writes
// its top back).
static uint32_t memoryStackUsed(VmThread* thread)
{
    int64_t used = (int64_t)thread->top + 1;
    uint32_t size = blockSize(thread->stack);
    return used < 0 ? 0 : (used < (int64_t)size ? (uint32_t)used : size);
}

#ifdef YRL_GC_TORTURE
// Every slot below the first one written since the last scan must hold what
// that scan found: a write that did not say so would hide a reference.
static void memoryStackCheck(VmThread* thread, uint32_t from, uint32_t used)
{
    const Value* slots = thread->stack->slots;
    uint32_t checked = from < (uint32_t)thread->scannedCapacity ? from : (uint32_t)thread->scannedCapacity;
    for (uint32_t i = 0; i < checked; i++) {
        if (thread->scanned[i] != slots[i]) {
            fprintf(stderr, "stack slot %u written unseen by the collector\n", (unsigned)i);
            abort();
        }
    }
    if (used > (uint32_t)thread->scannedCapacity) {
        Value* grown = (Value*)realloc(thread->scanned, (size_t)used * sizeof(Value));
        if (!grown) {
            free(thread->scanned);
            thread->scanned = nullptr;
            thread->scannedCapacity = 0;
            return;
        }
        thread->scanned = grown;
        thread->scannedCapacity = (int32_t)used;
    }
    for (uint32_t i = checked; i < used; i++) thread->scanned[i] = slots[i];
}
#endif

// Brings the list of a stack's reference slots up to date: the slots from
// the lowest one written since the last scan are scanned again, the list is
// kept below it. A reference to a block listed already is not listed again
// when the recent entries show it (finding it is enough: the scans gray a
// block at its first slot). False when the list cannot grow: the stack is
// then scanned whole, and the next time too.
static bool memoryStackRefs(VmThread* thread)
{
    uint32_t used = memoryStackUsed(thread);
    uint32_t from = thread->unchanged < 0 ? 0 : (uint32_t)thread->unchanged;
    if (from > used) from = used;
    if ((int32_t)from < thread->youngUnchanged) thread->youngUnchanged = (int32_t)from;
#ifdef YRL_GC_TORTURE
    memoryStackCheck(thread, from, used);
#endif
    int32_t* refs = thread->refs;
    int32_t n = thread->refCount;
    while (n && (uint32_t)refs[n - 1] >= from) n--;
    thread->context->stackVisits += used - from;
    const Value* slots = thread->stack->slots;
    for (uint32_t i = from; i < used; i++) {
        Value v = slots[i];
        if (!valIsRef(v)) continue;
        uint32_t h = ((uint32_t)(v >> 3) * 2654435761u) >> (32 - 5);
        int32_t k = thread->recent[h];
        if (k >= 0 && k < n && slots[refs[k]] == v) continue;
        if (n == thread->refCapacity) {
            int64_t capacity = thread->refCapacity ? 2 * (int64_t)thread->refCapacity : 64;
            int32_t* grown = capacity > INT32_MAX ? nullptr : (int32_t*)realloc(refs, (size_t)capacity * sizeof(int32_t));
            if (!grown) {
                thread->refCount = 0;
                thread->unchanged = 0;
                return false;
            }
            thread->refs = refs = grown;
            thread->refCapacity = (int32_t)capacity;
        }
        thread->recent[h] = n;
        refs[n++] = (int32_t)i;
    }
    thread->refCount = n;
    int32_t floor = stackFrameFloor(thread);
    thread->unchanged = floor < 0 ? 0 : (floor < (int32_t)used ? floor : (int32_t)used);
    return true;
}

// Grays the dead blocks that a stack refers to, in the order of their first slots.
template <bool whole> static void memoryGrayStack(VmContext* context, VmThread* thread)
{
    const Value* slots = thread->stack->slots;
    if (!memoryStackRefs(thread)) {
        context->stackVisits += memoryStackUsed(thread);
        memoryGraySlots<whole, true>(context, slots, memoryStackUsed(thread));
        return;
    }
    context->stackVisits += thread->refCount;
    uint32_t dead = context->deadShade;
    const int32_t* refs = thread->refs;
    for (int32_t k = 0, n = thread->refCount; k < n; k++) {
        if (k + MEMORY_SCAN_AHEAD < n) __builtin_prefetch((const void*)(slots[refs[k + MEMORY_SCAN_AHEAD]] - 1));
        Value v = slots[refs[k]];
        if (valIsRef(v) && blockShade(valToBlock(v)) == dead) memoryGrayFound<whole>(context, valToBlock(v));
    }
}

// Long tabs and stacks, out of line: the step that scans a short tab stays small.
template <bool whole> __attribute__((noinline)) static void memoryScanTab(VmContext* context, HeapBlock* block)
{
    // The interpreter writes its stack directly: never mark one free of references.
    if (VmThread* thread = memoryStackOf(context, block)) {
        memoryGrayStack<whole>(context, thread);
        return;
    }
    if (!memoryGraySlots<whole, true>(context, block->slots, blockSize(block))) block->header |= BLOCK_NOREFS;
}

// Garbage given back early: each run of such blocks in the sweep list keeps
// its first block, marked with this colour, as the run's place in the list;
// sweepSizes holds per run its length, then the slot count of each block.
enum { MEMORY_RUN = 3, MEMORY_EARLY_MIN = 64 };

static bool memoryEarly(VmContext* context, HeapBlock* block)
{
    // External objects are released at their own step.
    return blockShade(block) == context->deadShade && blockType(block) != BLOCK_EXT;
}

static void memoryDropSizes(VmContext* context)
{
    free(context->sweepSizes);
    context->sweepSizes = nullptr;
    context->sweepCursor = 0;
    context->sweepRunLeft = 0;
}

// Marking has ended: every block of the sweep list still carrying the dead
// colour is unreachable and nothing can reach it again. Its memory goes back
// now rather than when the sweep comes to it; the counts change only then.
// The walk visits the whole sweep list, live blocks too, so it is made only
// when at least as many blocks go back as stay, and never when a whole cycle
// runs at once: the sweep then follows at once.
__attribute__((noinline)) static void memoryGiveBackGarbage(VmContext* context)
{
    memoryDropSizes(context);
    if (context->wholeCycles) return;
    // Every block that marking reached came from the sweep list, which holds
    // the blocks counted when the cycle began, those of pending runs among them.
    int64_t real = (int64_t)context->blocksAtCycleStart - context->sweepGhosts;
    int64_t dead = real - context->cycleMarked;
    if (dead < MEMORY_EARLY_MIN || 2 * dead < real) return;
    size_t capacity = (size_t)dead + (size_t)dead / 4 + 16;
    uint32_t* sizes = (uint32_t*)malloc(capacity * sizeof(uint32_t));
    if (!sizes) return;   // swept block by block instead
    size_t k = 0;
    HeapBlock* b = context->sweepList;
    while (b) {
        if (!memoryEarly(context, b)) {
            context->earlyVisits++;
            b = blockNext(b);
            continue;
        }
        // A run needs its length and one size per block.
        if (k + 2 > capacity) {
            size_t more = capacity + capacity / 2;
            uint32_t* grown = (uint32_t*)realloc(sizes, more * sizeof(uint32_t));
            if (!grown) break;   // the rest is swept block by block
            sizes = grown;
            capacity = more;
        }
        HeapBlock* marker = b;
        size_t lengthAt = k++;
        sizes[k++] = blockSize(marker);
        uint32_t length = 1;
        HeapBlock* c = blockNext(marker);
        while (c && memoryEarly(context, c) && k < capacity) {
            HeapBlock* next = blockNext(c);
            sizes[k++] = blockSize(c);
            length++;
            memoryFreeBlock(context, c);
            c = next;
        }
        sizes[lengthAt] = length;
        blockSetColour(marker, MEMORY_RUN);
        blockSetNext(marker, c);
        b = c;
    }
    context->sweepSizes = sizes;
}

// ---------------------------------------------------------------------------
// Blocks born in a cycle count as live until the next one, so a program that
// allocates fast keeps a cycle's worth of garbage. Now and then a pass over
// everything reachable (the roots, the stacks and the gray stack, which the
// collector will still scan) finds the unreachable blocks of the allocation
// list; nothing can reach them again. Each run of them keeps its first block
// in the list, marked with this colour and holding in slot 0 a record of the
// run: its length, the next block to count, then the slot count of each
// block. The other blocks of the run are given back. The next cycle's sweep
// counts the run one block per step, as it would have counted the blocks.
enum { MEMORY_PENDING = 1 };
// Every colour fits the three bits that a 64-bit header gives it, and the
// collector's own never have a live or dead shade.
static_assert(MEMORY_GRAY < 4 && MEMORY_RUN < 4 && MEMORY_PENDING < 4, "colours");
#if defined(__SANITIZE_ADDRESS__) || defined(YRL_GC_TORTURE)
enum { MEMORY_SHADOW_MIN = 256 };   // the tests run the pass often
#else
enum { MEMORY_SHADOW_MIN = 16384 };
#endif

// The pass's cost is waiting for the blocks it visits to come from memory.
// It pushes the blocks that each block it scans refers to, unread, on its
// work stack; a block taken off waits in a short queue, its memory on the
// way, while the next few are taken, before its mark is read. Marking
// sets the mark of each block taken off unmarked and scans it; clearing,
// which follows the same references through the marked blocks only, takes
// the marks off again.
static void memoryShadowMark(VmContext* context, HeapBlock* block)
{
    if (context->shadowFailed) return;
    if (context->shadowWorkLength == context->shadowWorkCapacity) {
        int64_t capacity = 2 * (int64_t)context->shadowWorkCapacity;
        HeapBlock** work = capacity > INT32_MAX / 2 ? nullptr
                                                    : (HeapBlock**)realloc(context->shadowWork,
                                                                           (size_t)capacity * sizeof(HeapBlock*));
        if (!work) {
            context->shadowFailed = 1;   // nothing is given back this time
            return;
        }
        context->shadowWork = work;
        context->shadowWorkCapacity = (int32_t)capacity;
    }
    context->shadowWork[context->shadowWorkLength++] = block;
}

// The first entry of a stack's reference list at or above a slot.
static int32_t memoryStackRefsFrom(const VmThread* thread, int32_t slot)
{
    int32_t low = 0, high = thread->refCount;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (thread->refs[middle] < slot)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Pushes the blocks that a thread's stack refers to; a pass over the young
// blocks, from the lowest slot written since the last one.
static void memoryShadowStack(VmContext* context, VmThread* thread)
{
    const Value* slots = thread->stack->slots;
    if (memoryStackRefs(thread)) {
        int32_t k = context->shadowYoung ? memoryStackRefsFrom(thread, thread->youngUnchanged) : 0;
        context->stackVisits += thread->refCount - k;
        for (; k < thread->refCount; k++) {
            Value v = slots[thread->refs[k]];
            if (valIsRef(v)) memoryShadowMark(context, valToBlock(v));
        }
        return;
    }
    uint32_t size = memoryStackUsed(thread);
    context->stackVisits += size;
    for (uint32_t i = 0; i < size; i++)
        if (valIsRef(slots[i])) memoryShadowMark(context, valToBlock(slots[i]));
}

// Through every block pushed, marking or clearing; returns the count of
// blocks scanned. Clearing makes the young blocks it goes through old; a
// pass over the young blocks goes through them alone.
static int64_t memoryShadowDrain(VmContext* context)
{
    int64_t scanned = 0;
    bool clearing = context->shadowClearing != 0;
    bool young = context->shadowYoung != 0;
    uint32_t born = context->bornColour;
    HeapBlock* queue[MEMORY_SHADOW_QUEUE];
    unsigned head = 0, queued = 0;
    while (!context->shadowFailed) {
        if (context->shadowWorkLength) {
            HeapBlock* next = context->shadowWork[--context->shadowWorkLength];
            __builtin_prefetch(next);
            queue[(head + queued) % MEMORY_SHADOW_QUEUE] = next;
            if (++queued < MEMORY_SHADOW_QUEUE) continue;
        } else if (!queued) {
            break;
        }
        HeapBlock* block = queue[head];
        head = (head + 1) % MEMORY_SHADOW_QUEUE;
        queued--;
        if (blockPassMarked(block) != clearing) continue;
        if (young && blockColour(block) != born) continue;
        blockFlipPass(block);
        if (clearing && blockColour(block) == born) blockSetColour(block, context->liveColour);
        scanned++;
        int type = blockType(block);
        if (type == BLOCK_TAB && !(block->header & BLOCK_NOREFS)) {
            if (VmThread* thread = memoryStackOf(context, block)) {
                memoryShadowStack(context, thread);
                continue;
            }
            for (uint32_t i = 0, size = blockSize(block); i < size; i++) {
                Value v = block->slots[i];
                if (valIsRef(v)) memoryShadowMark(context, valToBlock(v));
            }
        } else if (type == BLOCK_EXT && block->slots[2]) {
            ExternalMark mark = (ExternalMark)block->slots[2];
            mark(context, (void*)block->slots[0]);
        }
    }
    return scanned;
}

// From the roots, the stacks and the gray stack (which the collector will
// still scan), through every block pushed; returns the count of blocks scanned.
static int64_t memoryShadowTrace(VmContext* context)
{
    if (context->roots) memoryShadowMark(context, context->roots);
    for (VmThread* thread = context->threads; thread; thread = thread->next) memoryShadowMark(context, thread->stack);
    for (int32_t i = context->grayLength - 1; i >= 0; i--) memoryShadowMark(context, context->grayStack[i]);
    return memoryShadowDrain(context);
}

// A run's record: its length, with MEMORY_RUN_WIDE when its sizes take four
// bytes each rather than one (a size above 255 among them), the next block
// to count, then the sizes.
struct MemoryRun {
    uint32_t length;
    uint32_t next;
};
static const uint32_t MEMORY_RUN_WIDE = 0x80000000u;

// Notes the sizes of the n blocks from first and gives back all but first;
// the block after them.
template <typename Size> static HeapBlock* memoryRunFill(VmContext* context, Size* sizes, HeapBlock* first, int32_t n)
{
    sizes[0] = (Size)blockSize(first);
    HeapBlock* b = blockNext(first);
    for (int32_t i = 1; i < n; i++) {
        HeapBlock* next = blockNext(b);
        sizes[i] = (Size)blockSize(b);
        memoryFreeBlock(context, b);
        b = next;
    }
    return b;
}

// Ends a run of n unreachable blocks from first, all of them given one or
// more slots, the largest of them largest slots: first becomes its marker,
// the others are given back. Returns the block after the run.
static HeapBlock* memoryShadowRun(VmContext* context, HeapBlock* first, int32_t n, uint32_t largest)
{
    bool wide = largest > 255;
    MemoryRun* run = (MemoryRun*)malloc(sizeof(MemoryRun) + (size_t)n * (wide ? sizeof(uint32_t) : 1));
    HeapBlock* b = first;
    if (!run) {
        for (int32_t i = 0; i < n; i++) b = blockNext(b);
        return b;
    }
    run->length = (uint32_t)n | (wide ? MEMORY_RUN_WIDE : 0);
    run->next = 0;
    if (wide)
        b = memoryRunFill(context, (uint32_t*)(run + 1), first, n);
    else
        b = memoryRunFill(context, (uint8_t*)(run + 1), first, n);
    blockSetColour(first, MEMORY_PENDING);
    first->slots[0] = (Value)(uintptr_t)run;
    blockSetNext(first, b);
    context->shadowGhosts += n;
    return b;
}

static bool memoryShadowGarbage(HeapBlock* block)
{
    // External objects are released at their own step; a block without
    // slots cannot hold the record.
    return !blockPassMarked(block) && blockColour(block) != MEMORY_PENDING && blockType(block) != BLOCK_EXT &&
           blockSize(block) > 0;
}

// A pass costs two visits of every reachable block (to mark it, then to
// unmark it) and one of every block of the allocation list that it does not
// give back; the next one waits for this many allocations per such visit, so
// that with a large live heap the passes cost a small share of the
// allocations (the blocks given back are visited once, in place of the visit
// the sweep would have made).
enum { MEMORY_SHADOW_SPACING = 4 };

// Sets the allocations before the next pass; those made since it was last
// set are counted.
static void memoryShadowCountdown(VmContext* context, int32_t n)
{
    context->allocations += (uint32_t)(context->shadowCountdownSet - context->shadowCountdown);
    context->shadowCountdown = context->shadowCountdownSet = n;
}

// The pass over everything reachable; its cost.
static int64_t memoryShadowFull(VmContext* context)
{
    context->shadowWorkCapacity = 1024;
    context->shadowWork = (HeapBlock**)malloc((size_t)context->shadowWorkCapacity * sizeof(HeapBlock*));
    if (!context->shadowWork) return 0;
    context->shadowWorkLength = 0;
    context->shadowFailed = 0;
    context->shadowClearing = 0;
    int64_t reached = memoryShadowTrace(context);
    // The allocation list: runs of unreachable blocks become pending runs.
    // The blocks kept keep their marks for the clearing that follows.
    bool give = !context->shadowFailed;
    int64_t kept = 0;
    HeapBlock* last = nullptr;   // the last block kept in the list
    HeapBlock* b = context->allocList;
    while (b) {
        HeapBlock* after;
        if (give && memoryShadowGarbage(b)) {
            int32_t n = 0;
            uint32_t largest = 0;
            for (HeapBlock* c = b; c && memoryShadowGarbage(c) && n < INT32_MAX - 2; c = blockNext(c)) {
                n++;
                if (blockSize(c) > largest) largest = blockSize(c);
            }
            after = memoryShadowRun(context, b, n, largest);
            if (blockColour(b) != MEMORY_PENDING) {   // out of memory: the rest stays as it is
                give = false;
                after = blockNext(b);
            }
        } else {
            after = blockNext(b);
        }
        kept++;
        if (last)
            blockSetNext(last, b);
        else
            context->allocList = b;
        last = b;
        b = after;
    }
    if (last) blockSetNext(last, nullptr);
    // Every block marked is reachable from the starting points through
    // marked blocks: the same trace, through them only, unmarks them all.
    bool traced = !context->shadowFailed;
    if (traced) {
        context->shadowClearing = 1;
        memoryShadowTrace(context);
        context->shadowClearing = 0;
        traced = !context->shadowFailed;
    }
    if (!traced) {   // out of memory for the work stack: every block of both lists
        for (HeapBlock* c = context->allocList; c; c = blockNext(c)) blockClearPass(c);
        for (HeapBlock* c = context->sweepList; c; c = blockNext(c)) blockClearPass(c);
    }
    free(context->shadowWork);
    context->shadowWork = nullptr;
    context->shadowWorkLength = context->shadowWorkCapacity = 0;
    // The young blocks that it kept are old now; the references noted so
    // far reach old blocks only.
    context->rememberedLength = 0;
    if (traced) {
        context->allocationsAtYoung = memoryAllocationsMade(context);
        memoryStacksAged(context);
    } else {
        context->youngLost = 1;
    }
    return 2 * reached + kept;
}

// The shortest run of garbage that a pass over the young blocks gives back
// and the longest (its record stays a small allocation of the system's),
// the largest work stack it keeps for the next pass, and the slab bytes
// from which these passes run.
enum { MEMORY_YOUNG_RUN = 4, MEMORY_YOUNG_RUN_MOST = 4000, MEMORY_SHADOW_SPARE = 1 << 14 };
static const size_t MEMORY_YOUNG_HEAP = (size_t)16 << 20;

static inline bool memoryYoungGarbage(VmContext* context, HeapBlock* block)
{
    return blockColour(block) == context->bornColour && !blockPassMarked(block) && blockType(block) != BLOCK_EXT &&
           blockSize(block) > 0;
}

// A pass over the young blocks that gave nothing back found the program
// keeping what it made (a native holding its results on the stack, a
// structure being built), and the blocks the next one would visit are
// likely kept too: it waits twice as long, up to half the heap's blocks. A
// pass that gave back brings the wait back to the least. The wait bounds
// what garbage is left to the cycle when the program turns to making some.
static void memoryYoungPaced(VmContext* context, bool gave)
{
    uint32_t least = MEMORY_SHADOW_MIN;
    uint32_t most = (uint32_t)context->blockCount / 2;
    uint32_t wait = gave || context->youngWait < least ? least : 2 * context->youngWait;
    if (!gave && wait > most) wait = most > least ? most : least;
    context->youngWait = wait;
}

// Most blocks die young. While marking, every reference stored into a
// block goes through memoryStoreRef, which notes the young blocks stored
// into old ones: from the roots, the stacks and those, a pass through the
// young blocks alone finds every young block still reachable, and these
// lie among the newest nodes of the allocation list. It marks them, then
// walks those nodes: each run of unmarked young blocks becomes a pending
// run, each marked block is unmarked and made old, so that the next pass
// does not go through it again. Its cost follows the blocks allocated and
// kept since the last pass, whatever the heap's size.
static int64_t memoryShadowYoung(VmContext* context)
{
    int32_t ghosts = context->shadowGhosts;
    if (!context->shadowSpare) {
        context->shadowSpare = (HeapBlock**)malloc(1024 * sizeof(HeapBlock*));
        if (!context->shadowSpare) return 0;
        context->shadowSpareCapacity = 1024;
    }
    context->shadowWork = context->shadowSpare;
    context->shadowWorkCapacity = context->shadowSpareCapacity;
    context->shadowWorkLength = 0;
    context->shadowFailed = 0;
    context->shadowYoung = 1;
    if (context->roots) memoryShadowMark(context, context->roots);
    // A young stack is marked, and scanned, as a young block.
    for (VmThread* thread = context->threads; thread; thread = thread->next) {
        if (blockColour(thread->stack) == context->bornColour)
            memoryShadowMark(context, thread->stack);
        else
            memoryShadowStack(context, thread);
    }
    for (int32_t i = 0; i < context->rememberedLength; i++) memoryShadowMark(context, context->remembered[i]);
    int64_t reached = memoryShadowDrain(context);
    context->shadowYoung = 0;
    bool traced = !context->shadowFailed;
    bool give = traced;
    // The work stack serves the next pass too, unless it grew large.
    if (context->shadowWorkCapacity > MEMORY_SHADOW_SPARE) {
        free(context->shadowWork);
        context->shadowSpare = nullptr;
    } else {
        context->shadowSpare = context->shadowWork;
        context->shadowSpareCapacity = context->shadowWorkCapacity;
    }
    context->shadowWork = nullptr;
    context->shadowWorkLength = context->shadowWorkCapacity = 0;
    uint32_t now = memoryAllocationsMade(context);
    uint32_t left = now - context->allocationsAtYoung;
    // Every block walked stays in the list, a run as its marker, which links
    // to the block after the run.
    int64_t kept = 0;
    uint32_t short_ = 0;   // blocks of a short run of garbage, left as they are
    HeapBlock* b = context->allocList;
    while (b && left) {
        HeapBlock* after = blockNext(b);
        uint32_t taken = 1;
        if (short_) {
            short_--;
        } else if (give && memoryYoungGarbage(context, b)) {
            uint32_t n = 1;
            uint32_t largest = blockSize(b);
            for (HeapBlock* c = after; c && n < left && n < MEMORY_YOUNG_RUN_MOST && memoryYoungGarbage(context, c);
                 c = blockNext(c)) {
                n++;
                if (blockSize(c) > largest) largest = blockSize(c);
            }
            // A run keeps its first block and a record of a byte or four a block.
            if (n < MEMORY_YOUNG_RUN) {
                short_ = n - 1;
            } else {
                HeapBlock* rest = memoryShadowRun(context, b, (int32_t)n, largest);
                if (blockColour(b) == MEMORY_PENDING) {
                    after = rest;
                    taken = n;
                } else {
                    give = false;   // out of memory: the rest stays as it is
                }
            }
        } else if (blockPassMarked(b)) {
            blockClearPass(b);
            if (traced) blockSetColour(b, context->liveColour);
        }
        kept++;
        b = after;
        left -= taken;
    }
    // Out of memory for the work stack: the marks set are taken off, the
    // blocks stay young and their references noted for the next pass.
    if (traced) {
        context->rememberedLength = 0;
        context->allocationsAtYoung = now;
        memoryStacksAged(context);
        memoryYoungPaced(context, context->shadowGhosts != ghosts);
    }
    return 2 * reached + kept;
}

static bool memoryYoungPossible(VmContext* context)
{
    return context->phase == 1 && !context->youngLost && !context->markedExternals && !context->forcing &&
           context->threads && !context->shadowWork;
}

// Whether the slabs are large enough for the passes over the young blocks:
// below, the sweep still finds the garbage within the caches' reach, and
// the memory that the passes would give back early is small.
static bool memoryYoungHeap(const VmContext* context)
{
    return !MEMORY_CACHE || context->slabBytes >= MEMORY_YOUNG_HEAP;
}

// Passes over everything reachable that gave nothing back, in a row, each
// make the next wait four times as long, up to this many times: the
// program keeps what it makes, and the pass costs as much as a cycle's
// marking for nothing.
enum { MEMORY_BARREN_MOST = 5 };

void memoryShadow(VmContext* context)
{
    memoryShadowCountdown(context, MEMORY_SHADOW_MIN);
    // Gray blocks left off the stack would not be traced: what only they
    // hold would go.
    if (context->forcing || !context->threads || context->shadowWork || context->grayLost) return;
    int32_t ghosts = context->shadowGhosts;
    int64_t cost = memoryShadowFull(context);
    context->earlyVisits += cost;
    if (context->shadowGhosts != ghosts)
        context->shadowBarren = 0;
    else if (context->shadowBarren < MEMORY_BARREN_MOST)
        context->shadowBarren++;
    int64_t wait = (MEMORY_SHADOW_SPACING * cost) << (2 * context->shadowBarren);
    if (wait > INT32_MAX) wait = INT32_MAX;
    if (wait > MEMORY_SHADOW_MIN) memoryShadowCountdown(context, (int32_t)wait);
}

void memoryShadowDue(VmContext* context)
{
    // Without slabs there is no growth to wait for: the passes over the young
    // blocks come at the countdown, when they can run.
    if (MEMORY_CACHE || !memoryYoungPossible(context)) {
        memoryShadow(context);
        return;
    }
    memoryShadowCountdown(context, MEMORY_SHADOW_MIN);
    memoryShadowYoungPass(context);
}

bool memoryShadowYoungPass(VmContext* context)
{
    if (!memoryYoungPossible(context)) return false;
    context->earlyVisits += memoryShadowYoung(context);
    return true;
}

bool memoryShadowBeforeSlab(VmContext* context)
{
    return memoryYoungHeap(context) &&
           memoryAllocationsMade(context) - context->allocationsAtYoung >= context->youngWait &&
           memoryShadowYoungPass(context);
}

// Past this many references noted, none is noted before the next cycle.
enum { MEMORY_REMEMBER_MOST = 1 << 16 };

void memoryRemember(VmContext* context, HeapBlock* block)
{
    int32_t n = context->rememberedLength;
    if (context->youngLost || (n && context->remembered[n - 1] == block)) return;
    if (n == context->rememberedCapacity) {
        int32_t capacity = n ? 2 * n : 1024;
        HeapBlock** grown = capacity > MEMORY_REMEMBER_MOST
                                ? nullptr
                                : (HeapBlock**)realloc(context->remembered, (size_t)capacity * sizeof(HeapBlock*));
        if (!grown) {
            context->youngLost = 1;
            return;
        }
        context->remembered = grown;
        context->rememberedCapacity = capacity;
    }
    context->remembered[n] = block;
    context->rememberedLength = n + 1;
}

// One sweep step on a pending run: its next block counted as freed.
__attribute__((noinline)) static void memorySweepPending(VmContext* context, HeapBlock* marker)
{
    MemoryRun* run = (MemoryRun*)(uintptr_t)marker->slots[0];
    uint32_t i = run->next++;
    uint32_t size = run->length & MEMORY_RUN_WIDE ? ((const uint32_t*)(run + 1))[i] : ((const uint8_t*)(run + 1))[i];
    context->cycleFrees++;
    context->blockCount--;
    context->wordCount = (int32_t)((uint32_t)context->wordCount - size);
    if (run->next == (run->length & ~MEMORY_RUN_WIDE)) {
        free(run);
        context->sweepList = blockNext(marker);
        memoryFreeBlock(context, marker);
    }
}

// One step on a run marker: the next block of its run counted as freed.
__attribute__((noinline)) static void memorySweepRun(VmContext* context, HeapBlock* marker)
{
    if (!context->sweepRunLeft) context->sweepRunLeft = (int32_t)context->sweepSizes[context->sweepCursor++];
    uint32_t size = context->sweepSizes[context->sweepCursor++];
    context->cycleFrees++;
    context->blockCount--;
    context->wordCount = (int32_t)((uint32_t)context->wordCount - size);
    if (--context->sweepRunLeft == 0) {
        context->sweepList = blockNext(marker);
        memoryFreeBlock(context, marker);
    }
}

static int memoryAppend(char* line, int n, const char* text)
{
    while (*text) line[n++] = *text++;
    return n;
}

static int memoryAppendInt(char* line, int n, int32_t value)
{
    int64_t v = value;
    if (v < 0) {
        line[n++] = '-';
        v = -v;
    }
    char digits[12];
    int k = 0;
    do {
        digits[k++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (k) line[n++] = digits[--k];
    return n;
}

__attribute__((noinline)) static void memoryEndCycle(VmContext* context)
{
    memoryDropSizes(context);
    int32_t budget = context->cycleInstructions / (context->cycleFrees + 1);
    if (budget > 1000) budget = 1000;
    if (budget < 10) budget = 10;
    context->stepBudget = budget;
    context->completedCycles++;
    float share = context->blocksAtCycleStart
                      ? (float)context->cycleFrees / (float)context->blocksAtCycleStart
                      : (float)context->cycleFrees;
    volatile float percent = share * 100.0f;   // single precision on x87 too
    // "#GC : %d(%d/%d->%d) %dk %d%%\n", or %dM from 0x40000 words on; put
    // together by hand, as a short cycle may end every few thousand
    // instructions.
    bool mega = context->wordCount > 0x3FFFF;
    char line[128];
    int n = 0;
    n = memoryAppend(line, n, "#GC : ");
    n = memoryAppendInt(line, n, context->cycleInstructions);
    n = memoryAppend(line, n, "(");
    n = memoryAppendInt(line, n, context->cycleFrees);
    n = memoryAppend(line, n, "/");
    n = memoryAppendInt(line, n, context->blocksAtCycleStart);
    n = memoryAppend(line, n, "->");
    n = memoryAppendInt(line, n, budget);
    n = memoryAppend(line, n, ") ");
    n = memoryAppendInt(line, n, mega ? context->wordCount / 262144 : context->wordCount / 256);
    n = memoryAppend(line, n, mega ? "M " : "k ");
    n = memoryAppendInt(line, n, (int32_t)percent);
    n = memoryAppend(line, n, "%\n");
    termWrite(context->term, LOG_SYS, line, n);
    memoryGCinit(context);
}

// Adds n to the cycle's instructions, kept between 0 and INT32_MAX rather
// than overflowing in a very long cycle.
static inline void memoryCharge(VmContext* context, int32_t n)
{
    int64_t charged = (int64_t)context->cycleInstructions + n;
    if (__builtin_expect((uint64_t)charged > (uint64_t)INT32_MAX, 0)) charged = charged < 0 ? 0 : INT32_MAX;
    context->cycleInstructions = (int32_t)charged;
}

// The work of one step on the first gray block, then on the first block of
// the sweep list: what a step does and what a whole cycle repeats.
template <bool whole> static inline void memoryMarkFirst(VmContext* context, HeapBlock* block)
{
    context->grayLength--;
    blockSetColour(block, context->liveColour);
    context->cycleMarked++;
    int type = blockType(block);
    if (type == BLOCK_TAB) {
        uint32_t size = blockSize(block);
        if (size < MEMORY_NOREFS_MIN) {
            // Short tabs, the most common, are scanned here: never a stack,
            // never marked free of references.
            memoryGraySlots<whole>(context, block->slots, size);
        } else if (!(block->header & BLOCK_NOREFS)) {
            memoryScanTab<whole>(context, block);
        }
    } else if (type == BLOCK_EXT && block->slots[2]) {
        ExternalMark mark = (ExternalMark)block->slots[2];
        mark(context, (void*)block->slots[0]);
    }
}

static inline void memorySweepFirst(VmContext* context, HeapBlock* block)
{
    memoryPrefetch(block, MEMORY_SWEEP_AHEAD);
    memoryPrefetch(block, -MEMORY_SWEEP_AHEAD);
    uint32_t colour = blockColour(block);
    if (colour == MEMORY_RUN) {
        memorySweepRun(context, block);
    } else if (colour == MEMORY_PENDING) {
        memorySweepPending(context, block);
    } else {
        context->sweepList = blockNext(block);
        if (colour == context->liveColour) {
            blockSetNext(block, context->allocList);
            context->allocList = block;
        } else {
            context->cycleFrees++;
            memoryDesallocBlock(context, block);
        }
    }
}

// One step; the rare ends of a phase stay out of line, so that the common
// ones cost little more than the block they visit.
static inline void memoryStep(VmContext* context, int32_t n)
{
    memoryLock(context);
    memoryCharge(context, n);
    if (context->phase == 1) {
        if (HeapBlock* block = memoryGrayTop(context)) {
            memoryMarkFirst<false>(context, block);
        } else {
            context->phase = 2;
            memoryGiveBackGarbage(context);
        }
    } else if (HeapBlock* block = context->sweepList) {
        memorySweepFirst(context, block);
    } else {
        memoryEndCycle(context);
    }
    memoryPrefetch(context->phase == 1 ? memoryGrayNext(context) : context->sweepList, 0);
    memoryUnlock(context);
}

void memoryGC(VmContext* context, int32_t n)
{
    memoryStep(context, n);
    context->steps++;
}

int32_t memoryGCdue(VmContext* context, int32_t count)
{
    uint32_t steps = 0;
    for (int32_t budget; count >= (budget = context->stepBudget); count -= budget, steps++) memoryStep(context, budget);
    context->steps += steps;
    return count;
}

// ---------------------------------------------------------------------------
// The gray stack can be long (the blocks of a long tab that a step scanned),
// and when its blocks lie all over the heap each costs a wait for memory.
// The sweep list holds every gray block and lies mostly in the order of the
// blocks' addresses: when a whole cycle finds the gray stack still long
// after a share of the cycle's blocks (a share of that share: a list marked
// cell by cell keeps it a few blocks long, which a walk of the whole sweep
// list would not serve), and most of its neighbours so far lay a page apart
// or more, the stack is made again in the order of the sweep list. A whole
// cycle's order of marking is its own: it marks every dead block reached
// from the gray ones, in any order.
enum { MEMORY_MARK_CHASE = 32, MEMORY_PAGE = 4096 };

// Marks until nothing is gray; the count of blocks marked, a step each.
// The sample and the choice go by the blocks taken off the gray stack.
static int64_t memoryMarkWhole(VmContext* context)
{
    int64_t chase = context->blocksAtCycleStart / MEMORY_MARK_CHASE;
    int64_t far = 0;   // blocks of the gray stack a page or more from the one below
    int64_t popped = 0;
    int32_t start = context->cycleMarked;
    while (HeapBlock* block = memoryGrayTop(context)) {
        if (popped < chase) {
            uintptr_t at = (uintptr_t)block;
            uintptr_t next = context->grayLength > 1 ? (uintptr_t)context->grayStack[context->grayLength - 2] : 0;
            far += (next > at ? next - at : at - next) >= MEMORY_PAGE;
        } else if (popped == chase && 2 * far > chase && context->grayLength >= chase / MEMORY_MARK_CHASE) {
            context->grayLength = 0;
            block = memoryGrayFind(context);
        }
        memoryMarkFirst<true>(context, block);
        memoryPrefetch(memoryGrayNext(context), 0);
        popped++;
    }
    return context->cycleMarked - start;
}

// The steps of 1 that finish the cycle under way, run as one loop per phase:
// nothing else runs between them, so their charge is added once, before the
// step that ends the cycle reads it.
void memoryFullGC(VmContext* context)
{
    memoryLock(context);
    context->wholeCycles++;
    int64_t steps = 0;
    if (context->phase == 1) {
        steps += memoryMarkWhole(context);
        steps++;
        context->phase = 2;
        memoryGiveBackGarbage(context);
    }
    while (HeapBlock* block = context->sweepList) {
        memorySweepFirst(context, block);
        memoryPrefetch(context->sweepList, 0);
        steps++;
    }
    steps++;
    memoryCharge(context, steps > INT32_MAX ? INT32_MAX : (int32_t)steps);
    context->steps += (uint64_t)steps;
    memoryEndCycle(context);
    context->wholeCycles--;
    memoryUnlock(context);
}

// The blocks of one list, gone: external objects released in list order,
// run records freed, and the memory of the blocks that are not carved from
// slabs given back (the slabs go back whole once the machine is deleted).
static void memoryDropList(VmContext* context, HeapBlock* block)
{
    while (block) {
        memoryPrefetch(block, MEMORY_SWEEP_AHEAD);
        memoryPrefetch(block, -MEMORY_SWEEP_AHEAD);
        HeapBlock* next = blockNext(block);
        if (blockColour(block) == MEMORY_PENDING)
            free((MemoryRun*)(uintptr_t)block->slots[0]);
        else
            memoryForgetExternal(context, block);
        if (!MEMORY_CACHE || blockSize(block) > MEMORY_SMALL) memoryFreeBlock(context, block);
        block = next;
    }
}

// Two whole cycles would count every block twice to print figures that no
// one sees: one walk of each list does. A release function may allocate;
// what it makes goes in the next turn of the loop, and makes no collection.
void memoryDropAll(VmContext* context)
{
    memoryLock(context);
    context->forcing = 1;
    context->grayLength = 0;
    context->grayLost = 0;
    memoryDropSizes(context);
    while (context->sweepList || context->allocList) {
        HeapBlock* sweep = context->sweepList;
        HeapBlock* alloc = context->allocList;
        context->sweepList = context->allocList = nullptr;
        memoryDropList(context, sweep);
        memoryDropList(context, alloc);
    }
    context->blockCount = context->wordCount = 0;
    context->forcing = 0;
    memoryUnlock(context);
}

// ---------------------------------------------------------------------------
// Work that the heap's counts and the interpreter's steps do not ask for

// Native memory below this never makes a collection of its own: small
// programs keep the schedule their heap gives them.
enum { MEMORY_EXTERNAL_FLOOR = 8 << 20 };

// What the heap holds, in bytes: the slots and three words a block, on
// every build whatever its blocks' headers take, so that native memory
// brings a collection at the same point everywhere.
static uint64_t memoryHeapBytes(VmContext* context)
{
    return ((uint64_t)(uint32_t)context->wordCount + 3 * (uint64_t)(uint32_t)context->blockCount) * sizeof(uintptr_t);
}

void memoryExternalBytes(VmContext* context, size_t bytes)
{
    context->externalBytes += bytes;
    if (context->externalBytes - context->externalAtCycleStart > memoryHeapBytes(context) + MEMORY_EXTERNAL_FLOOR)
        context->forceWords = -1;
}

// Steps owed per block allocated. A block costs the collector a sweep step
// when it dies and a mark and a sweep step in each cycle it lives; with
// three steps per block allocated a cycle ends before the blocks made
// meanwhile outnumber the live ones.
enum { MEMORY_WAIT_STEPS = 3 };

// Steps run while the event loop waits are charged 1 each, as the steps of
// a whole cycle are: the cycle's figure stays the instructions it ran plus
// the work it was given without them.
void memoryBeforeWait(VmContext* context)
{
    uint32_t allocations = memoryAllocationsMade(context);
    uint64_t blocks = (uint32_t)(allocations - context->allocationsAtWait);
    // Large blocks and native memory owe by their size: as many bytes as
    // the heap holds (and the floor) owe a whole cycle, which marks the
    // live blocks and sweeps every block.
    uint64_t bytes = (context->allocatedWords - context->allocatedWordsAtWait) * sizeof(uintptr_t) +
                     (context->externalBytes - context->externalAtWait);
    double cycle = 2.0 * (double)(uint32_t)context->blockCount + 2.0;
    double owed = (double)MEMORY_WAIT_STEPS * (double)blocks +
                  cycle * (double)bytes / (double)(memoryHeapBytes(context) + MEMORY_EXTERNAL_FLOOR);
    owed -= (double)(context->steps - context->stepsAtWait);
    // More than this would run whole cycles again over a heap they have
    // already cleared.
    if (owed > 3.0 * cycle) owed = 3.0 * cycle;
    for (int64_t n = owed > 0 ? (int64_t)owed : 0; n > 0; n--) memoryGC(context, 1);
    context->allocationsAtWait = allocations;
    context->allocatedWordsAtWait = context->allocatedWords;
    context->stepsAtWait = context->steps;
    context->externalAtWait = context->externalBytes;
}

// ---------------------------------------------------------------------------
// Root chain

int memoryAddroot(VmContext* context, HeapBlock* block)
{
    // The block is not a root yet: keep it on a stack across the allocation.
    VmThread* thread = context->threads;
    if (thread) stackPush(thread, valFromBlock(block));
    HeapBlock* chain = memoryMalloc(context, 2, BLOCK_TAB);
    if (thread) stackDrop(thread, 1);
    if (!chain) return -1;
    memorySet(context, chain, 0, valFromBlock(block));
    memorySet(context, chain, 1, context->roots ? valFromBlock(context->roots) : NIL);
    context->roots = chain;
    return 0;
}

void memoryRemoveroot(VmContext* context, HeapBlock* block)
{
    Value target = valFromBlock(block);
    HeapBlock* previous = nullptr;
    for (HeapBlock* chain = context->roots; chain;) {
        Value next = chain->slots[1];
        if (chain->slots[0] == target) {
            if (previous)
                memorySet(context, previous, 1, next);
            else
                context->roots = next == NIL ? nullptr : valToBlock(next);
            return;
        }
        previous = chain;
        chain = next == NIL ? nullptr : valToBlock(next);
    }
}

// ---------------------------------------------------------------------------
// External objects

void memoryExternalRelease(VmContext* context, HeapBlock* block)
{
    if (!block || blockType(block) != BLOCK_EXT) return;
    void* record = (void*)block->slots[0];
    const ExternalType* type = (const ExternalType*)block->slots[1];
    // Cleared first, so the object reads as released even inside its release function.
    if (block->slots[2]) context->markedExternals--;
    block->slots[0] = 0;
    block->slots[1] = 0;
    block->slots[2] = 0;
    if (type) memoryReleaseRecord(context, type, record);
}
