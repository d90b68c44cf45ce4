// A whole cycle finishes the cycle under way as its steps of 1 would, from
// any point of it: the same blocks kept, the same cycle line, the same
// release order. Two machines build the same heap; one finishes the cycle
// with memoryFullGC, the other one step at a time.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

// Items hung from the heap's buckets: fewer where every allocation collects.
#ifdef YRL_GC_TORTURE
enum { COUNT = 300 };
#else
enum { COUNT = 3000 };
#endif

// Long enough that the gray stack, once a step has scanned the buckets,
// outlasts the blocks that a whole cycle takes off it one by one.
enum { BUCKETS = 1000 };

struct Record {
    std::vector<int>* log;
    int id;
    Value held;
};

void releaseRecord(VmContext*, void* record)
{
    Record* r = (Record*)record;
    r->log->push_back(r->id);
}
void markRecord(VmContext* context, void* record) { memoryMark(context, ((Record*)record)->held); }

const ExternalType recordType = {nullptr, releaseRecord, markRecord};

// A heap with what the marking meets: a long tab of buckets whose chains
// share their tails and loop back, a long tab of numbers, short tabs of
// every size, strings, and external objects whose records hold tabs. All of
// it hangs from one tab on the stack.
struct Heap : LoggedMachine {
    std::vector<int> released;
    std::deque<Record> records;
    ~Heap() { close(); }   // its releases write into released

    int32_t rootAt = -1;   // the stack slot of the tab everything hangs from
    Value top() { return thread->stack->slots[rootAt]; }
    Value buckets() { return tabGet(top(), 0); }

    // An item of kind i % 6 on the stack.
    void pushItem(int i)
    {
        switch (i % 6) {
        case 0:
            stackPushstring(thread, "item");
            break;
        case 1:
            stackPushmalloc(thread, i % 9, BLOCK_TAB);
            break;
        case 2: {
            stackPushmalloc(thread, 2, BLOCK_TAB);   // what the record holds
            stackPushstring(thread, "held");
            memorySet(context, valToBlock(stackGet(thread, 1)), 1, stackGet(thread, 0));
            stackDrop(thread, 1);
            records.push_back({&released, i, stackGet(thread, 0)});
            stackPushExternal(thread, &recordType, &records.back());
            stackSet(thread, 1, stackGet(thread, 0));
            stackDrop(thread, 1);
            break;
        }
        case 3:
            records.push_back({&released, i, NIL});
            stackPushExternal(thread, &recordType, &records.back());
            break;
        default:
            stackPushnosrc(thread, (i * 7) % 40);
        }
    }

    void build(int count)
    {
        stackPushmalloc(thread, 3, BLOCK_TAB);   // [buckets, numbers, last cell]
        rootAt = thread->top;
        stackPushmalloc(thread, BUCKETS, BLOCK_TAB);
        memorySet(context, valToBlock(stackGet(thread, 1)), 0, stackGet(thread, 0));
        stackDrop(thread, 1);
        stackPushmalloc(thread, 100, BLOCK_TAB);
        for (int i = 0; i < 100; i++) memorySet(context, valToBlock(stackGet(thread, 0)), i, valInt(i));
        memorySet(context, valToBlock(stackGet(thread, 1)), 1, stackGet(thread, 0));
        stackDrop(thread, 1);
        for (int i = 0; i < count; i++) {
            int bucket = (i * 37) % BUCKETS;
            pushItem(i);
            // [item, chain]: a new head of the bucket's chain.
            stackPush(thread, tabGet(buckets(), bucket));
            stackDeftab(thread, 2);
            memorySet(context, valToBlock(buckets()), bucket, stackGet(thread, 0));
            // Now and then another bucket takes the same chain, or the
            // chain's head points back to the last cell made.
            if (i % 13 == 5) memorySet(context, valToBlock(buckets()), (bucket + 1) % BUCKETS, stackGet(thread, 0));
            if (i % 17 == 3) {
                Value last = tabGet(top(), 2);
                if (last != NIL) memorySet(context, valToBlock(last), 0, stackGet(thread, 0));
            }
            memorySet(context, valToBlock(top()), 2, stackGet(thread, 0));
            stackDrop(thread, 1);
        }
    }

    // Some buckets let go of their chains.
    void drop(int from)
    {
        for (int b = from; b < BUCKETS; b += 3) memorySet(context, valToBlock(buckets()), b, NIL);
    }

    void steps(int n)
    {
        for (int i = 0; i < n; i++) memoryGC(context, 1);
    }
    void finishByStep()
    {
        int32_t cycles = context->completedCycles;
        while (context->completedCycles == cycles) memoryGC(context, 1);
    }
};

void expectSame(Heap& whole, Heap& stepped)
{
    EXPECT_EQ(whole.log.take(), stepped.log.take());
    EXPECT_EQ(whole.released, stepped.released);
    EXPECT_EQ(whole.context->blockCount, stepped.context->blockCount);
    EXPECT_EQ(whole.context->wordCount, stepped.context->wordCount);
    EXPECT_EQ(whole.context->cycleMarked, stepped.context->cycleMarked);
    EXPECT_EQ(whole.context->phase, stepped.context->phase);
    EXPECT_EQ(whole.context->stepBudget, stepped.context->stepBudget);
}

TEST(WholeCycle, EndsTheCycleAsItsStepsFromAnyPoint)
{
    // Steps made before the whole cycle: none, a few in marking, through
    // the long tab, past the end of marking and into the sweep.
    const int before[] = {0, 1, 2, 7, 40, 301, 1500, 4000, 9000, 20000};
    for (int k : before) {
        SCOPED_TRACE("after " + std::to_string(k) + " steps");
        Heap whole, stepped;
        for (Heap* heap : {&whole, &stepped}) {
            heap->build(COUNT);
            memoryFullGC(heap->context);   // a fresh cycle
            heap->drop(k % 3);
            heap->steps(k);
            // A store while marking: the barrier grays what it stores.
            Value numbers = tabGet(heap->top(), 1);
            memorySet(heap->context, valToBlock(heap->buckets()), 1, tabGet(heap->top(), 2));
            memorySet(heap->context, valToBlock(numbers), 5, heap->buckets());
            heap->log.take();
            heap->released.clear();
        }
        memoryFullGC(whole.context);
        stepped.finishByStep();
        expectSame(whole, stepped);
        // The next cycle, whole against steps again: it frees what the
        // last one kept alive of the chains dropped.
        for (Heap* heap : {&whole, &stepped}) heap->drop((k + 1) % 3);
        memoryFullGC(whole.context);
        stepped.finishByStep();
        expectSame(whole, stepped);
        EXPECT_FALSE(whole.released.empty());
        // What is left still reads as it was built.
        Value numbers = tabGet(whole.top(), 1);
        EXPECT_EQ(tabGet(numbers, 99), valInt(99));
        EXPECT_EQ(tabGet(numbers, 5), whole.buckets());
    }
}

// A gray stack that cannot grow leaves gray blocks off it, to be found in
// the sweep list once it is empty: the cycle still marks what its steps
// would have marked, and ends the same.
TEST(WholeCycle, GrayBlocksLeftOffTheStackAreStillMarked)
{
    Heap whole, stepped;
    for (Heap* heap : {&whole, &stepped}) {
        heap->build(COUNT);
        memoryFullGC(heap->context);
        heap->drop(1);
        heap->steps(3);   // the long tab of buckets scanned: many gray blocks
        heap->log.take();
    }
    memoryFullGC(whole.context);
    VmContext* context = stepped.context;
    int32_t cycles = context->completedCycles;
    for (int i = 0; context->completedCycles == cycles; i++) {
        // Now and then every push since the last time "failed".
        if (i % 97 == 0 && context->phase == 1 && context->grayLength > 1) {
            context->grayLength /= 2;
            context->grayLost = 1;
        }
        memoryGC(context, 1);
    }
    expectSame(whole, stepped);
    Value numbers = tabGet(stepped.top(), 1);
    EXPECT_EQ(tabGet(numbers, 99), valInt(99));
}

}  // namespace
