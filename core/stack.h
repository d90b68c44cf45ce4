// A VM thread and its stack: the operations every native and the interpreter
// use to read, push and drop values.
// Its operations need the stores of memory.h, which includes this header at
// its end: memory.h comes first.
#include "core/memory.h"

#ifndef YRL_CORE_STACK_H
#define YRL_CORE_STACK_H

struct VmThread {
    VmContext* context;
    HeapBlock* stack;   // tab block holding the stack slots
    int32_t top;        // topmost used slot; -1 when empty
    // A push found the stack full and could not grow it: the run under way
    // ends out of memory after the native that pushed (its stack is wrong).
    int32_t refused;
    int32_t magic;      // the row integer of the native running (nativeMagic)
    VmThread* next;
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
    if (top >= (int32_t)blockSize(thread->stack) - 1) return stackPushGrow(thread, value);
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
Value stackPushExternal(VmThread* thread, const ExternalType* type, void* record);
Value stackPushpnt(VmThread* thread, void* pointer);

#endif
