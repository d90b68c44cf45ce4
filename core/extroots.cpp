// External roots: a rooted tab of 256 hash buckets plus the list of all entries.
#include "core/extroots.h"

int extrootsInit(VmContext* context)
{
    // Kind ids are handed out from 0 upward by extrootsGetavailableid.
    context->nextKindId = 0;
    context->extRoots = nullptr;
    HeapBlock* table = memoryMalloc(context, EXTROOTS_SLOTS, BLOCK_TAB);
    if (!table) return -1;
    if (memoryAddroot(context, table)) return -1;
    // extRoots is set only once the tab is rooted, so after a failed init Register, Search and
    // Empty all see no table.
    context->extRoots = table;
    return 0;
}

void extrootsStop() {}

// Returns the current id and then advances it: the first call gives 0, the next 1.
int32_t extrootsGetavailableid(VmContext* context) { return context->nextKindId++; }

int extrootsBucket(int32_t kind, uint32_t key)
{
    uint32_t h = key + (uint32_t)kind * 16u;
    // Folds the four bytes of h into 0..255, so a bucket never reaches EXTROOTS_ALL; kind 1, key
    // 0x203: h = 0x213, sum 0x213 + 0x2 = 0x215, bucket 0x15 = 21.
    return (int)((h + (h >> 8) + (h >> 16) + (h >> 24)) & 255);
}

// Pushes a cell [entry, head of list `slot`] and makes it that list's head.
// The entry is on top of the stack and stays there.
static int extrootsPrepend(VmThread* thread, int slot)
{
    VmContext* context = thread->context;
    stackPush(thread, stackGet(thread, 0));
    stackPush(thread, context->extRoots->slots[slot]);
    Value cell = stackDeftab(thread, 2);
    // Removes the new cell, leaving the entry on top again.
    stackDrop(thread, 1);
    if (cell == NIL) return -1;
    memorySet(context, context->extRoots, slot, cell);
    return 0;
}

Value extrootsRegister(VmThread* thread, int32_t kind, uint32_t key)
{
    VmContext* context = thread->context;
    if (!context->extRoots) return NIL;
    int bucket = extrootsBucket(kind, key);
    stackPush(thread, stackGet(thread, 0));
    stackPush(thread, valInt(kind));
    // The key is kept as two 16-bit halves: 0x12345678 gives low 0x5678 and high 0x1234.
    stackPush(thread, valInt((int32_t)(key & 0xFFFF)));
    stackPush(thread, valInt((int32_t)(key >> 16)));
    stackPush(thread, valInt(bucket));
    Value entry = stackDeftab(thread, 5);
    // Both lists or neither: the bucket list is what search reads.
    if (entry == NIL || extrootsPrepend(thread, EXTROOTS_ALL)) {
        stackDrop(thread, 1);
        return NIL;
    }
    if (extrootsPrepend(thread, bucket)) {
        // The cell just prepended to the all list holds the previous head in slot 1; restoring it
        // takes the entry off that list again.
        HeapBlock* all = valToBlock(context->extRoots->slots[EXTROOTS_ALL]);
        memorySet(context, context->extRoots, EXTROOTS_ALL, all->slots[1]);
        stackDrop(thread, 1);
        return NIL;
    }
    // Drops the entry, so the registered value is back on top.
    stackDrop(thread, 1);
    return stackGet(thread, 0);
}

static Value extrootsFind(VmContext* context, int32_t kind, uint32_t key)
{
    if (!context->extRoots) return NIL;
    Value k = valInt(kind), low = valInt((int32_t)(key & 0xFFFF)), high = valInt((int32_t)(key >> 16));
    // Prepending puts the newest registration first, so the first match is the newest.
    Value cell = context->extRoots->slots[extrootsBucket(kind, key)];
    while (cell != NIL) {
        Value entry = tabGet(cell, 0);
        HeapBlock* e = valToBlock(entry);
        if (e->slots[EXTROOT_KIND] == k && e->slots[EXTROOT_KEYLOW] == low && e->slots[EXTROOT_KEYHIGH] == high)
            return entry;
        cell = tabGet(cell, 1);
    }
    return NIL;
}

Value extrootsSearch(VmContext* context, int32_t kind, uint32_t key)
{
    Value entry = extrootsFind(context, kind, key);
    return entry == NIL ? NIL : tabGet(entry, EXTROOT_VALUE);
}

// Unlinks the cell that holds this very entry from the list headed at `slot`.
static void extrootsUnlink(VmContext* context, int slot, Value entry)
{
    HeapBlock* table = context->extRoots;
    Value cell = table->slots[slot];
    HeapBlock* previous = nullptr;
    while (cell != NIL) {
        Value next = tabGet(cell, 1);
        // Matches the entry block itself, so other registrations of the same pair stay linked.
        if (tabGet(cell, 0) == entry) {
            if (previous)
                memorySet(context, previous, 1, next);
            else
                memorySet(context, table, slot, next);
            return;
        }
        // A null previous means the match is the head, held in the table's slot.
        previous = valToBlock(cell);
        cell = next;
    }
}

int extrootsRemove(VmContext* context, int32_t kind, uint32_t key)
{
    Value entry = extrootsFind(context, kind, key);
    if (entry == NIL) return -1;
    extrootsUnlink(context, EXTROOTS_ALL, entry);
    // The bucket is read from the stored entry.
    extrootsUnlink(context, valToInt(tabGet(entry, EXTROOT_BUCKET)), entry);
    return 0;
}

bool extrootsEmpty(VmContext* context)
{
    return !context->extRoots || context->extRoots->slots[EXTROOTS_ALL] == NIL;
}
