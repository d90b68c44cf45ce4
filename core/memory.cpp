// Blocks, threads, the VM stack and the log helpers of one machine.
#include "core/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "core/memory_cache.h"
#include "util/term.h"

// ---------------------------------------------------------------------------
// Allocation

// A new slab, of *size bytes. Once the small blocks have taken a few huge
// pages' worth of small slabs, slabs take the size of a huge page, aligned
// to one, so that a system that backs memory with huge pages of its own
// accord can back them with one. They are not marked for it: a huge page
// is cleared whole at its first touch, and on a virtual machine whose free
// memory goes back to its host, that touch costs several times what the
// small pages it replaces cost (400 MB: 0.95 s against 0.2 s). A small
// heap keeps small slabs. A slab's head holds the next slab and its
// size, which says how it goes back.
#ifdef MADV_HUGEPAGE   // a system with huge pages
// Twice the size is mapped and all but the aligned huge page within is
// given back at once: the address space taken stays the slab's own.
static char* memoryHugeSlab()
{
    const size_t huge = MEMORY_SLAB_HUGE;
    void* area = mmap(nullptr, 2 * huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    uintptr_t start = ((uintptr_t)area + huge - 1) & ~(uintptr_t)(huge - 1);
    size_t head = start - (uintptr_t)area;
    if (head) munmap(area, head);
    if (huge - head) munmap((char*)start + huge, huge - head);
    return (char*)start;
}
#endif

__attribute__((noinline)) static char* memorySlab(VmContext* context, size_t* size)
{
    char* slab = nullptr;
#ifdef MADV_HUGEPAGE   // a system with huge pages
    if (context->slabBytes >= MEMORY_SLAB_HUGE && (slab = memoryHugeSlab())) *size = MEMORY_SLAB_HUGE;
#endif
    if (!slab) {
        slab = (char*)malloc(MEMORY_SLAB);
        if (!slab) return nullptr;
        *size = MEMORY_SLAB;
    }
    if (!blockLinkable(slab + *size - sizeof(uintptr_t))) {   // never on the systems we know
        if (*size == MEMORY_SLAB) free(slab);
        else munmap(slab, *size);
        return nullptr;
    }
    memcpy(slab + sizeof(void*), size, sizeof(size_t));
    context->slabBytes += *size;
    return slab;
}

// A small block once the slab under way is used up: young garbage given
// back may serve, or else a new slab.
__attribute__((noinline)) static HeapBlock* memorySmallSlab(VmContext* context, int32_t slots, size_t bytes)
{
    HeapBlock* block;
    if (memoryShadowBeforeSlab(context) && (block = context->freeBlocks[slots])) {
        context->freeBlocks[slots] = memoryFreeNext(block);
        return block;
    }
    size_t size = 0;
    char* slab = memorySlab(context, &size);
    if (!slab) return nullptr;
    *(void**)slab = context->slabs;
    context->slabs = slab;
    context->slabCursor = slab + MEMORY_SLAB_HEAD + bytes;
    context->slabEnd = slab + size;
    return (HeapBlock*)(slab + MEMORY_SLAB_HEAD);
}

static HeapBlock* memorySmall(VmContext* context, int32_t slots)
{
    HeapBlock* block = context->freeBlocks[slots];
    if (block) {
        // The next one is fetched now: by the next allocation it is in the cache.
        HeapBlock* next = memoryFreeNext(block);
        context->freeBlocks[slots] = next;
        __builtin_prefetch(next, 1);
        return block;
    }
    // Rounded to 8 bytes: blocks stay 8-byte aligned with 4-byte words too.
    size_t bytes = (((size_t)slots + BLOCK_HEADER_WORDS) * sizeof(uintptr_t) + 7) & ~(size_t)7;
    if (!context->slabCursor || (size_t)(context->slabEnd - context->slabCursor) < bytes)
        return memorySmallSlab(context, slots, bytes);
    block = (HeapBlock*)context->slabCursor;
    context->slabCursor += bytes;
    return block;
}

void memoryReleaseCache(VmContext* context)
{
    free(context->sweepSizes);
    context->sweepSizes = nullptr;
    free(context->remembered);
    context->remembered = nullptr;
    free(context->shadowSpare);
    context->shadowSpare = nullptr;
    context->shadowSpareCapacity = 0;
    context->rememberedLength = context->rememberedCapacity = 0;
    if (context->grayStack != context->grayInline) free(context->grayStack);
    context->grayStack = nullptr;
    context->grayLength = context->grayCapacity = 0;
    if (context->runCodeRelease) context->runCodeRelease(context->runCode);
    context->runCode = nullptr;
    context->runCodeRelease = nullptr;
    for (int i = 0; i <= MEMORY_SMALL; i++) context->freeBlocks[i] = nullptr;
    if (context->bigBlock) free(blockMemory(context->bigBlock));
    context->bigBlock = nullptr;
    void* slab = context->slabs;
    while (slab) {
        void* next = *(void**)slab;
        size_t size;
        memcpy(&size, (char*)slab + sizeof(void*), sizeof(size_t));
        if (size == MEMORY_SLAB) free(slab);
        else munmap(slab, size);
        slab = next;
    }
    context->slabs = nullptr;
    context->slabCursor = context->slabEnd = nullptr;
    context->slabBytes = 0;
}

// Two whole cycles: the first ends the cycle under way, the second runs one more.
static void memoryForceGC(VmContext* context)
{
    context->forcing = 1;
    memoryFullGC(context);
    memoryFullGC(context);
    context->forcing = 0;
}

// The memory of a block of that many slots, or null when the system has none.
static inline __attribute__((always_inline)) HeapBlock* memoryTake(VmContext* context, int32_t slots)
{
    if (MEMORY_CACHE && slots <= MEMORY_SMALL) return memorySmall(context, slots);
    if (MEMORY_CACHE && slots >= MEMORY_BIG && context->bigBlock && blockSize(context->bigBlock) >= (uint32_t)slots &&
        blockSize(context->bigBlock) / 2 <= (uint32_t)slots) {
        // Its size is read from the header it kept: a block reused once for
        // fewer slots counts as that smaller block from then on.
        HeapBlock* block = context->bigBlock;
        context->bigBlock = nullptr;
        context->allocatedWords += (uint32_t)slots;
        return block;
    }
    context->allocatedWords += (uint32_t)slots;   // small blocks owe by their count alone
    size_t prefix = blockPrefixWords((uint32_t)slots);
    size_t words = (size_t)slots + BLOCK_HEADER_WORDS + prefix;
    if (words > SIZE_MAX / sizeof(uintptr_t)) return nullptr;
    uintptr_t* memory = (uintptr_t*)malloc(words * sizeof(uintptr_t));
    if (memory && !blockLinkable(memory + prefix)) {
        free(memory);
        return nullptr;
    }
    return memory ? (HeapBlock*)(memory + prefix) : nullptr;
}

// The system had no memory for a block: the garbage goes before the
// allocation is tried again (a large block given back may serve it at
// once), then the large block kept for reuse.
__attribute__((noinline)) static HeapBlock* memoryTakeAfterCollecting(VmContext* context, int32_t slots)
{
    if (!context->forcing) {
        memoryPrintf(context, LOG_DIAG, "force gc\n");
        memoryForceGC(context);
        if (HeapBlock* block = memoryTake(context, slots)) return block;
    }
    if (!context->bigBlock) return nullptr;
    free(blockMemory(context->bigBlock));
    context->bigBlock = nullptr;
    return memoryTake(context, slots);
}

int memoryDescriptorsFreed(VmContext* context, int error)
{
    if ((error != EMFILE && error != ENFILE) || !context || context->forcing || context->wholeCycles) return 0;
    memoryPrintf(context, LOG_DIAG, "force gc\n");
    memoryForceGC(context);
    return 1;
}

HeapBlock* memoryMalloc(VmContext* context, int32_t slots, int type)
{
    if (slots < 0 || slots > MEMORY_MAX_SLOTS) return nullptr;
#ifdef YRL_GC_TORTURE
    if (!context->forcing) memoryForceGC(context);
#else
    if (context->wordCount > context->forceWords &&
        (context->forceWords < 0 || context->blockCount > 2 * context->blocksAtCycleStart) && !context->forcing) {
        memoryPrintf(context, LOG_DIAG, "force gc\n");
        memoryForceGC(context);
    }
#endif
    // The passes that run before this allocation (here, before the slabs
    // grow, or when memory ran out) count the blocks allocated so far: this
    // one is counted once taken, so that the next pass walks it.
    if (context->shadowCountdown <= 0) memoryShadowDue(context);
    HeapBlock* block = memoryTake(context, slots);
    if (__builtin_expect(!block, 0)) block = memoryTakeAfterCollecting(context, slots);
    context->shadowCountdown--;
    if (!block) return nullptr;
    blockInit(block, (uint32_t)slots, type, context->bornColour, context->allocList);
    if ((type & 3) == BLOCK_TAB)
        for (int32_t i = 0; i < slots; i++) block->slots[i] = NIL;
    context->allocList = block;
    context->blockCount++;
    context->wordCount = (int32_t)((uint32_t)context->wordCount + (uint32_t)slots);
    return block;
}

void memoryStoreRef(VmContext* context, HeapBlock* block, Value value)
{
    block->header &= ~BLOCK_NOREFS;
    if (context->phase != 1) return;
    // The barrier, then the note of a young block stored into an old one
    // (a dead block is never young); each ends the store.
    HeapBlock* target = valToBlock(value);
    uint32_t colour = blockColour(target);
    if (colour >> 1 == context->deadShade) {
        memoryPushLifo(context, target);
        return;
    }
    if (colour == context->bornColour && blockColour(block) != colour) memoryRemember(context, target);
}

// ---------------------------------------------------------------------------
// Logging

void memoryPrintf(VmContext* context, int mask, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    termPrintfv(context->term, mask, format, args);
    va_end(args);
}

void threadPrintf(VmThread* thread, int mask, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    termPrintfv(thread->context->term, mask, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Threads

VmThread* threadCreate(VmContext* context, int32_t slots)
{
    VmThread* thread = (VmThread*)calloc(1, sizeof(VmThread));
    if (!thread) return nullptr;
    memoryLock(context);
    // The thread is not linked yet, so a collection here has nothing of it to keep.
    HeapBlock* stack = memoryMalloc(context, slots, BLOCK_TAB);
    if (!stack) {
        memoryUnlock(context);
        free(thread);
        return nullptr;
    }
    thread->context = context;
    thread->stack = stack;
    thread->top = -1;
    thread->refused = 0;
    thread->frameMarker = INT32_MIN;
    thread->next = context->threads;
    context->threads = thread;
    memoryUnlock(context);
    return thread;
}

int threadBigger(VmThread* thread)
{
    VmContext* context = thread->context;
    int64_t size = 2 * (int64_t)blockSize(thread->stack);
    if (size > MEMORY_MAX_SLOTS) return -1;
    memoryLock(context);
    // The old stack stays the thread's root while the new one is allocated.
    HeapBlock* stack = memoryMalloc(context, (int32_t)size, BLOCK_TAB);
    if (!stack) {
        memoryUnlock(context);
        return -1;
    }
    // The slots keep their indexes and values: what the collector kept of
    // the old stack holds for the new one.
    memcpy(stack->slots, thread->stack->slots, (size_t)(thread->top + 1) * sizeof(Value));
    if (context->phase == 1)
        for (int32_t i = 0; i <= thread->top; i++)
            if (valIsRef(stack->slots[i])) memoryBarrier(context, stack->slots[i]);
    // The old stack may still be on the gray stack: the collector would read
    // the young blocks it holds, which no store noted.
    if (context->phase == 1) context->youngLost = 1;
    thread->stack = stack;
    memoryUnlock(context);
    memoryPrintf(context, LOG_DIAG, "## bigger stack %d\n", (int)size);
    return 0;
}

Value stackPushGrow(VmThread* thread, Value value)
{
    int32_t top = thread->top + 1;
    // A full stack means an earlier growth failed: grow before storing, and
    // refuse the push rather than write past the tab. The run ends out of
    // memory, but only the run: the machine goes on once memory is back.
    if (top > (int32_t)blockSize(thread->stack) - 1 && threadBigger(thread)) {
        memoryPrintf(thread->context, LOG_SYS, "Out of memory\n");
        thread->refused = 1;
        return NIL;
    }
    thread->top = top;
    memorySetStack(thread->context, thread->stack, top, value);
    if (top >= (int32_t)blockSize(thread->stack) - 1) threadBigger(thread);
    return value;
}

void threadDelete(VmThread* thread)
{
    if (!thread) return;
    free(thread->refs);
#ifdef YRL_GC_TORTURE
    free(thread->scanned);
#endif
    free(thread);
}

static void threadsDeleteFrom(VmThread* thread)
{
    // Iterative: delete the list back to front.
    VmThread* reversed = nullptr;
    while (thread) {
        VmThread* next = thread->next;
        thread->next = reversed;
        reversed = thread;
        thread = next;
    }
    while (reversed) {
        VmThread* next = reversed->next;
        threadDelete(reversed);
        reversed = next;
    }
}

void threadsDelete(VmThread* first) { threadsDeleteFrom(first); }

// ---------------------------------------------------------------------------
// Dumps

void itemPrint(VmContext* context, int mask, Value value, int depth)
{
    if (value == NIL) {
        memoryPrintf(context, mask, " nil");
        return;
    }
    if (valIsInt(value)) {
        memoryPrintf(context, mask, " %d", (int)valToInt(value));
        return;
    }
    HeapBlock* block = valToBlock(value);
    uint32_t size = blockSize(block);
    if (blockType(block) == BLOCK_TAB) {
        memoryPrintf(context, mask, " (%x)[", (unsigned)(uintptr_t)block);
        if (depth <= 0) {
            memoryPrintf(context, mask, " ...");
        } else {
            for (uint32_t i = 0; i < size; i++) itemPrint(context, mask, block->slots[i], depth - 1);
        }
        memoryPrintf(context, mask, " ]");
        return;
    }
    uint64_t count = 4 * (uint64_t)size;
    if (count > 128) count = 128;
    uint64_t available = (uint64_t)size * sizeof(Value);
    if (count > available) count = available;
    char text[130];
    const unsigned char* bytes = (const unsigned char*)block->slots;
    int n = 0;
    text[n++] = ' ';
    for (uint64_t i = 0; i < count; i++) {
        unsigned char c = bytes[i];
        text[n++] = (c >= 32 && c <= 127) ? (char)c : '.';
    }
    termWrite(context->term, mask, text, n);
}

void threadPrint(VmThread* thread, int n)
{
    VmContext* context = thread->context;
    int32_t count = thread->top + 1;
    if (n < count) count = n;
    if (count < 0) count = 0;
    memoryPrintf(context, LOG_DIAG, "\nStack : %d/%d\n", (int)count, (int)thread->top);
    for (int32_t i = thread->top - count + 1; i <= thread->top; i++) {
        memoryPrintf(context, LOG_DIAG, ">%3d : ", (int)i);
        itemPrint(context, LOG_DIAG, thread->stack->slots[i], 2);
        memoryPrintf(context, LOG_DIAG, "\n");
    }
}

// ---------------------------------------------------------------------------
// Pushes

Value stackPushmalloc(VmThread* thread, int32_t slots, int type)
{
    HeapBlock* block = memoryMalloc(thread->context, slots, type);
    return stackPush(thread, block ? valFromBlock(block) : NIL);
}

Value stackDeftab(VmThread* thread, int32_t n)
{
    VmContext* context = thread->context;
    HeapBlock* tab = memoryMalloc(context, n, BLOCK_TAB);
    if (!tab) {
        if (n == 0) return stackPush(thread, NIL);
        stackSet(thread, n - 1, NIL);
        stackDrop(thread, n - 1);
        return NIL;
    }
    Value value = valFromBlock(tab);
    Value* below = &thread->stack->slots[thread->top - n + 1];
    for (int32_t i = 0; i < n; i++) memorySet(context, tab, i, below[i]);
    if (n == 0) return stackPush(thread, value);
    stackSet(thread, n - 1, value);
    stackDrop(thread, n - 1);
    return value;
}

Value stackPushbinary(VmThread* thread, const void* source, int32_t length)
{
    if (length < 0) return stackPush(thread, NIL);
    uint32_t slots = bytesSlotCount((uint32_t)length);
    HeapBlock* block = memoryMalloc(thread->context, (int32_t)slots, BLOCK_BYTES);
    if (!block) return stackPush(thread, NIL);
    block->slots[slots - 1] = 0;   // defined padding after the NUL
    block->slots[0] = (Value)(uint32_t)length;
    if (source && length) memcpy(strStart(block), source, (size_t)length);
    strStart(block)[length] = 0;
    return stackPush(thread, valFromBlock(block));
}

Value stackPushstring(VmThread* thread, const char* text)
{
    if (!text) return stackPush(thread, NIL);
    size_t length = strlen(text);
    if (length > (size_t)INT32_MAX) return stackPush(thread, NIL);
    return stackPushbinary(thread, text, (int32_t)length);
}

Value stackPushnosrc(VmThread* thread, int32_t length) { return stackPushbinary(thread, nullptr, length); }

Value stackPushExternal(VmThread* thread, const ExternalType* type, void* record)
{
    HeapBlock* block = memoryMalloc(thread->context, 3, BLOCK_EXT);
    if (!block) return stackPush(thread, NIL);
    block->slots[0] = (Value)record;
    block->slots[1] = (Value)type;
    block->slots[2] = (Value)type->mark;
    if (type->mark) thread->context->markedExternals++;
    return stackPush(thread, valFromBlock(block));
}

Value nativePushRecord(VmThread* thread, const ExternalType* type, void* record, size_t bytes)
{
    if (!record) return stackPush(thread, NIL);
    if (bytes) memoryExternalBytes(thread->context, bytes);
    Value v = stackPushExternal(thread, type, record);
    if (v == NIL && type->release) type->release(thread->context, record);
    return v;
}

Value stackPushpnt(VmThread* thread, void* pointer)
{
    HeapBlock* block = memoryMalloc(thread->context, 1, BLOCK_BYTES);
    if (!block) return stackPush(thread, NIL);
    block->slots[0] = (Value)pointer;
    return stackPush(thread, valFromBlock(block));
}
