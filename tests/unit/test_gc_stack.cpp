// A thread's stack is scanned by the collector from the lowest slot written
// since its last scan; below it the scan takes the references that the last
// scan found. Whatever the history of the stack, a scan must gray what a
// scan of every slot would gray, in the same order, and a deep stack that
// changes little must cost little.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "machine_fixture.h"

namespace {

struct GcStack : MachineFixture {
    // Blocks kept alive by a rooted tab, pushed on the stack at random.
    std::vector<Value> pool;

    void makePool(int n)
    {
        Value tab = stackPushmalloc(thread, n, BLOCK_TAB);
        ASSERT_NE(tab, NIL);
        ASSERT_EQ(memoryAddroot(context, valToBlock(tab)), 0);
        for (int i = 0; i < n; i++) {
            Value s = stackPushstring(thread, "pooled");
            ASSERT_NE(s, NIL);
            memorySet(context, valToBlock(tab), i, s);
            stackDrop(thread, 1);
            pool.push_back(s);
        }
        stackDrop(thread, 1);
    }

    // Starts a cycle and makes its first step, which scans the stack; the
    // blocks it grays must be the dead blocks of the stack's slots, each at
    // its first slot, in slot order.
    void expectScanOfEverySlot()
    {
        memoryFullGC(context);
        ASSERT_EQ(memoryGrayNext(context), thread->stack);
        std::vector<HeapBlock*> expected;
        std::set<HeapBlock*> seen;
        for (int32_t i = 0; i <= thread->top; i++) {
            Value v = thread->stack->slots[i];
            if (!valIsRef(v)) continue;
            HeapBlock* b = valToBlock(v);
            if (blockShade(b) == context->deadShade && seen.insert(b).second) expected.push_back(b);
        }
        int32_t from = context->grayLength - 1;   // the stack's place: what it grays is pushed there
        memoryGC(context, 1);
        std::vector<HeapBlock*> grayed(context->grayStack + from, context->grayStack + context->grayLength);
        ASSERT_EQ(grayed, expected) << "top " << thread->top;
    }
};

// Random pushes, stores below the top, drops, growth, collector steps and
// reachability passes; now and then a scan is compared with one of every
// slot. The pool holds more blocks than the scan keeps recent entries of.
TEST_F(GcStack, ScansGrayWhatAScanOfEverySlotGrays)
{
    makePool(48);
    std::mt19937 random(12345);
    auto pick = [&](int n) { return (int)(random() % (uint32_t)n); };
    auto anyValue = [&]() -> Value {
        switch (pick(4)) {
        case 0: return valInt(pick(1000));
        case 1: return NIL;
        default: return pool[(size_t)pick((int)pool.size())];
        }
    };
    int observed = 0;
    for (int step = 0; step < 6000; step++) {
        int depth = thread->top + 1;
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: stackPush(thread, anyValue()); break;
        case 3:
            if (depth) stackSet(thread, pick(depth), anyValue());
            break;
        case 4:
            if (depth) stackDrop(thread, pick(std::min(depth, 40) + 1));
            break;
        case 5:
            if (depth) stackPull(thread);
            break;
        case 6: stackPushstring(thread, "on the stack only"); break;
        case 7:
            for (int k = pick(30); k >= 0; k--) memoryGC(context, 1 + pick(100));
            break;
        case 8: memoryShadow(context); break;
        case 9:
            // a run of the same block, as frames passing one value down hold it
            for (int k = 200 + pick(300); k > 0; k--) stackPush(thread, k % 3 ? valInt(k) : pool[0]);
            break;
        case 10:
            // deep changes: the scan goes back far
            if (depth > 10) stackSet(thread, depth - 1 - pick(10), anyValue());
            break;
        default:
            expectScanOfEverySlot();
            observed++;
            break;
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(observed, 200);
    EXPECT_GT(blockSize(thread->stack), 2048u) << "the stack grew several times";
}

// A recursion that goes deep and allocates nothing still runs many cycles;
// each of them scans only what changed since the one before.
TEST_F(GcStack, ADeepRecursionCostsItsScansWhatChanged)
{
    int64_t visits = context->stackVisits;
    int32_t cycles = context->completedCycles;
    runProgram("fun f n = if n == 0 then 0 else 1 + f n - 1 ;;\n"
               "fun main args = f 300000; f 200000; 0 ;;\n");
    int64_t size = blockSize(thread->stack);
    EXPECT_GE(size, 1000000) << "the frames took a deep stack";
    EXPECT_GT(context->completedCycles - cycles, 50) << "cycles ran while it was deep";
    EXPECT_LT(context->stackVisits - visits, 4 * size);
}

}  // namespace
