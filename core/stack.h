// A VM thread and its stack: the operations every native and the interpreter
// use to read, push and drop values.
// Its operations need the stores of memory.h, which includes this header at
// its end: memory.h comes first.
#include "core/memory.h"

#ifndef YRL_CORE_STACK_H
#define YRL_CORE_STACK_H

enum { STACK_RECENT = 32 };

struct VmThread {
    VmContext* context;
    HeapBlock* stack;   // tab block holding the stack slots
    int32_t top;        // topmost used slot; -1 when empty
    // A push found the stack full and could not grow it: the run under way
    // ends out of memory after the native that pushed (its stack is wrong).
    int32_t refused;
    int32_t magic;      // the row integer of the native running (nativeMagic)
    VmThread* next;
    // What the collector keeps of the stack between two scans, so that a
    // deep stack costs a cycle only what changed in it: the slots below
    // `unchanged` have not been written since the last scan, and `refs`
    // lists in order the indexes of those that held a reference then (a
    // block that several of them held may be listed at its first only).
    // Whatever writes a slot below the top without the operations below
    // lowers `unchanged` with stackTouch; `unchanged` never exceeds top + 1.
    // The interpreter writes the slots of its current frame at will: it
    // leaves with the top the marker of that frame (-1 outside any frame,
    // INT32_MIN outside any run and while a native runs) and the lowest slot
    // its run writes outside frames; a scan keeps `unchanged` at or below
    // what they show (stackFrameFloor).
    int32_t unchanged;
    int32_t frameMarker;
    int32_t runFloor;
    // The slots below this one have not been written since the last pass
    // that made every young block it reached old (or since the cycle began):
    // they hold old blocks, which the passes over the young blocks skip.
    // Each scan lowers it to the slot it scans from.
    int32_t youngUnchanged;
    int32_t refCount;
    int32_t refCapacity;
    int32_t* refs;
    int32_t recent[STACK_RECENT];   // entries of refs by block, to find a block listed already
#ifdef YRL_GC_TORTURE
    Value* scanned;                 // the slots as the last scan found them, to check the above
    int32_t scannedCapacity;
#endif
};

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
// slot grows the stack at once. When that growth failed, the next push is
// refused: nothing is stored, nil is returned and the thread says so.
Value stackPushGrow(VmThread* thread, Value value);

// The slot at index, or one above it, may have changed since the collector
// last scanned the stack.
static inline void stackTouch(VmThread* thread, int32_t index)
{
    if (index < thread->unchanged) thread->unchanged = index;
}

// The lowest slot that the running interpreter may write without saying so:
// above the caller's marker lie the current frame's arguments (the slots
// below them belong to frames that a return would go back to, which says
// so); a run's outermost frame begins at its floor. INT32_MAX outside any run.
static inline int32_t stackFrameFloor(VmThread* thread)
{
    int32_t m = thread->frameMarker;
    if (m == INT32_MIN) return INT32_MAX;
    if (m < 0 || m > thread->top) return thread->runFloor;
    int32_t previous = valToInt(thread->stack->slots[m]);
    return previous >= 0 && previous < m ? previous + 1 : thread->runFloor;
}

static inline Value stackGet(VmThread* thread, int32_t fromTop)
{
    return thread->stack->slots[thread->top - fromTop];
}
static inline void stackSet(VmThread* thread, int32_t fromTop, Value value)
{
    int32_t index = thread->top - fromTop;
    stackTouch(thread, index);
    memorySetStack(thread->context, thread->stack, index, value);
}
static inline Value stackPush(VmThread* thread, Value value)
{
    int32_t top = thread->top + 1;
    if (top >= (int32_t)blockSize(thread->stack) - 1) return stackPushGrow(thread, value);
    thread->top = top;
    memorySetStack(thread->context, thread->stack, top, value);
    return value;
}
static inline Value stackPull(VmThread* thread)
{
    Value v = thread->stack->slots[thread->top];
    thread->stack->slots[thread->top--] = NIL;
    stackTouch(thread, thread->top + 1);
    return v;
}
static inline int stackDrop(VmThread* thread, int32_t n)
{
    Value* slot = &thread->stack->slots[thread->top];
    for (int32_t i = 0; i < n; i++) slot[-i] = NIL;
    thread->top -= n;
    stackTouch(thread, thread->top + 1);
    return 0;
}

// Replaces the top n values (n >= 1) by one: a native's arguments by its result.
static inline void stackReplace(VmThread* thread, int32_t n, Value value)
{
    int32_t index = thread->top - n + 1;
    Value* slot = &thread->stack->slots[thread->top];
    for (int32_t i = 0; i < n - 1; i++) slot[-i] = NIL;
    thread->top = index;
    stackTouch(thread, index);
    memorySetStack(thread->context, thread->stack, index, value);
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
Value stackPushExternal(VmThread* thread, const ExternalType* type, void* record);
Value stackPushpnt(VmThread* thread, void* pointer);

#endif
