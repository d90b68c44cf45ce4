// Incremental mark-and-sweep collector, external objects and the root chain.
#include "core/memory.h"

#include <cstdlib>

void memoryPushLifo(VmContext* context, HeapBlock* block)
{
    block->colour = (uintptr_t)context->grayList;
    context->grayList = block;
}

void memoryMark(VmContext* context, Value value)
{
    if (context->phase != 1 || !valIsRef(value)) return;
    HeapBlock* block = valToBlock(value);
    if (block->colour == context->deadColour) memoryPushLifo(context, block);
}

void memoryGCinit(VmContext* context)
{
    context->phase = 1;
    context->grayList = nullptr;
    context->sweepList = context->allocList;
    context->allocList = nullptr;
    context->blocksAtCycleStart = context->blockCount;
    context->wordsAtCycleStart = context->wordCount;
    context->cycleInstructions = 0;
    context->cycleFrees = 0;
    uintptr_t colour = context->liveColour;
    context->liveColour = context->deadColour;
    context->deadColour = colour;
    if (context->roots) memoryPushLifo(context, context->roots);
    for (VmThread* thread = context->threads; thread; thread = thread->next)
        if (thread->stack->colour == context->deadColour) memoryPushLifo(context, thread->stack);
}

void memoryDesalloc(VmContext* context, HeapBlock* block)
{
    context->blockCount--;
    context->wordCount = (int32_t)((uint32_t)context->wordCount - blockSize(block));
    if (blockType(block) == BLOCK_EXT && block->slots[1]) {
        ExternalRelease release = (ExternalRelease)block->slots[1];
        release(context, (void*)block->slots[0]);
    }
    _memoryFreeBlock(context, block);
}

// Tabs at least this long that hold no reference are marked so, and skipped
// until a reference is stored into them: a large tab of numbers costs its
// scan once rather than once per cycle.
enum { MEMORY_NOREFS_MIN = 64 };

static bool _memoryIsStack(VmContext* context, HeapBlock* block)
{
    for (VmThread* thread = context->threads; thread; thread = thread->next)
        if (thread->stack == block) return true;
    return false;
}

static void _memoryScanTab(VmContext* context, HeapBlock* block)
{
    uintptr_t dead = context->deadColour;
    uint32_t size = blockSize(block);
    const Value* slots = block->slots;
    bool refs = false;
    for (uint32_t i = 0; i < size; i++) {
        Value v = slots[i];
        if (valIsRef(v)) {
            refs = true;
            if (valToBlock(v)->colour == dead) memoryPushLifo(context, valToBlock(v));
        }
    }
    // The interpreter writes its stack directly: never mark one.
    if (!refs && size >= MEMORY_NOREFS_MIN && !_memoryIsStack(context, block)) block->header |= BLOCK_NOREFS;
}

static void _memoryEndCycle(VmContext* context)
{
    int32_t budget = context->cycleInstructions / (context->cycleFrees + 1);
    if (budget > 1000) budget = 1000;
    if (budget < 10) budget = 10;
    context->stepBudget = budget;
    context->completedCycles++;
    float share = context->blocksAtCycleStart
                      ? (float)context->cycleFrees / (float)context->blocksAtCycleStart
                      : (float)context->cycleFrees;
    volatile float percent = share * 100.0f;   // single precision on x87 too
    if (context->wordCount > 0x3FFFF)
        memoryPrintf(context, LOG_SYS, "#GC : %d(%d/%d->%d) %dM %d%c\n", (int)context->cycleInstructions,
                     (int)context->cycleFrees, (int)context->blocksAtCycleStart, (int)budget,
                     (int)(context->wordCount / 262144), (int)percent, '%');
    else
        memoryPrintf(context, LOG_SYS, "#GC : %d(%d/%d->%d) %dk %d%c\n", (int)context->cycleInstructions,
                     (int)context->cycleFrees, (int)context->blocksAtCycleStart, (int)budget,
                     (int)(context->wordCount / 256), (int)percent, '%');
    memoryGCinit(context);
}

void memoryGC(VmContext* context, int32_t n)
{
    memoryLock(context);
    // Saturate rather than overflow in a very long cycle.
    int64_t charged = (int64_t)context->cycleInstructions + n;
    context->cycleInstructions = charged > INT32_MAX ? INT32_MAX : (charged < 0 ? 0 : (int32_t)charged);
    if (context->phase == 1) {
        HeapBlock* block = context->grayList;
        if (block) {
            context->grayList = (HeapBlock*)block->colour;
            block->colour = context->liveColour;
            int type = blockType(block);
            if (type == BLOCK_TAB) {
                if (!(block->header & BLOCK_NOREFS)) _memoryScanTab(context, block);
            } else if (type == BLOCK_EXT && block->slots[2]) {
                ExternalMark mark = (ExternalMark)block->slots[2];
                mark(context, (void*)block->slots[0]);
            }
        } else {
            context->phase = 2;
        }
    } else {
        HeapBlock* block = context->sweepList;
        if (block) {
            context->sweepList = block->next;
            if (block->colour == context->liveColour) {
                block->next = context->allocList;
                context->allocList = block;
            } else {
                context->cycleFrees++;
                memoryDesalloc(context, block);
            }
        } else {
            _memoryEndCycle(context);
        }
    }
    memoryUnlock(context);
}

void memoryFullGC(VmContext* context)
{
    int32_t cycle = context->completedCycles;
    while (context->completedCycles == cycle) memoryGC(context, 1);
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
    ExternalRelease release = (ExternalRelease)block->slots[1];
    // Cleared first, so the object reads as released even inside its release function.
    block->slots[0] = 0;
    block->slots[1] = 0;
    block->slots[2] = 0;
    if (release) release(context, record);
}
