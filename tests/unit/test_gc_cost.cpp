// The passes that give memory back before the sweep comes to it must cost a
// bounded share of the allocations however large the live heap is, and must
// know how much garbage marking left without walking the sweep list.
#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"

namespace {

struct GcCost : MachineFixture {
    // A list of n 2-slot cells on top of the stack: n more live blocks.
    void pushLiveList(int32_t n)
    {
        stackPush(thread, NIL);
        for (int32_t i = 0; i < n; i++) {
            Value cell = stackPushmalloc(thread, 2, BLOCK_TAB);
            ASSERT_NE(cell, NIL);
            memorySet(context, valToBlock(cell), 0, stackGet(thread, 1));
            stackSet(thread, 1, cell);
            stackDrop(thread, 1);
        }
    }
    // n unreachable blocks: strings and tabs.
    void makeGarbage(int32_t n)
    {
        for (int32_t i = 0; i < n; i++) {
            if (i % 3)
                stackPushmalloc(thread, 2, BLOCK_TAB);
            else
                stackPushstring(thread, "garbage");
            stackDrop(thread, 1);
        }
    }
    // Steps until marking is over, stopping before the step that turns to the sweep.
    void markToTheEnd()
    {
        ASSERT_EQ(context->phase, 1);
        while (memoryGrayNext(context)) memoryGC(context, 1);
        ASSERT_EQ(context->phase, 1);
    }
    void expectGarbageKnownAsOnTheSweepList()
    {
        int32_t real = 0, dead = 0;
        for (HeapBlock* b = context->sweepList; b; b = blockNext(b)) {
            if (blockShade(b) == context->deadShade) dead++;
            if (blockShade(b) == context->deadShade || blockColour(b) == context->liveColour) real++;
        }
        EXPECT_EQ(context->blocksAtCycleStart - context->sweepGhosts, real);
        EXPECT_EQ(real - context->cycleMarked, dead);
    }
};

// A record holding language values through its mark function.
struct Held {
    Value values[2] = {NIL, NIL};
};
void markHeld(VmContext* context, void* record)
{
    for (Value v : ((Held*)record)->values) memoryMark(context, v);
}
const ExternalType heldType = {nullptr, nullptr, markHeld};
const ExternalType plainType = {nullptr, nullptr, nullptr};

// The reachability pass marks what it reaches in the blocks' list links and
// takes every mark off again, whichever way the block was reached (old and
// new blocks referring to each other, a native record, the gray stack); a mark
// left behind would stop a later pass short of what that block reaches.
TEST_F(GcCost, ReachabilityPassLeavesNoMark)
{
    Held held;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        pushLiveList(50);                                  // old after the next cycle
        if (round == 0) freshCycle();
        Value old = stackGet(thread, 0);
        Value young = stackPushmalloc(thread, 2, BLOCK_TAB);
        memorySet(context, valToBlock(young), 0, old);    // new to old
        Value inner = stackPushmalloc(thread, 1, BLOCK_TAB);
        memorySet(context, valToBlock(old), 1, inner);     // old to new
        stackDrop(thread, 1);
        stackPushExternal(thread, &heldType, &held);   // before the string, which it keeps
        held.values[0] = stackPushstring(thread, "held");
        held.values[1] = old;
        stackDrop(thread, 1);
        makeGarbage(300);
        if (round == 2) memoryGC(context, 1);             // the stack scanned: blocks wait on the gray stack
        memoryShadow(context);
        for (HeapBlock* b = context->allocList; b; b = blockNext(b)) ASSERT_FALSE(blockPassMarked(b));
        for (HeapBlock* b = context->sweepList; b; b = blockNext(b)) ASSERT_FALSE(blockPassMarked(b));
        EXPECT_EQ(textOf(held.values[0]), "held");
        EXPECT_EQ(tabGet(tabGet(young, 0), 1), inner);
        freshCycle();
        freshCycle();
        EXPECT_EQ(textOf(held.values[0]), "held");
        EXPECT_EQ(tabGet(tabGet(young, 0), 1), inner);
        stackDrop(thread, 2);   // the young tab and the external object
        held.values[0] = held.values[1] = NIL;
    }
}

// A program with a large live heap that makes short-lived garbage, stepped as
// the interpreter steps it: the early passes visit a small share of what is
// allocated, where a pass over the live heap every few allocations would
// visit more blocks than the program allocates.
TEST_F(GcCost, EarlyPassesStayCheapWithALargeLiveHeap)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation runs whole cycles";
#endif
    const int32_t live = 100000;
    const int32_t allocations = 800000;
    pushLiveList(live);
    memoryFullGC(context);
    memoryFullGC(context);
    int64_t visits = context->earlyVisits;
    int32_t cycles = context->completedCycles;
    for (int32_t i = 0; i < allocations; i++) {
        stackPushmalloc(thread, 2, BLOCK_TAB);
        stackDrop(thread, 1);
        memoryGC(context, 10);
    }
    visits = context->earlyVisits - visits;
    EXPECT_GT(context->completedCycles - cycles, 4) << "the collector went on cycling";
    EXPECT_GT(visits, 0) << "the passes ran";
    EXPECT_LE(visits, allocations / 2);
    // everything live is still there
    int32_t cells = 0;
    for (Value l = stackGet(thread, 0); l != NIL; l = tabGet(l, 0)) cells++;
    EXPECT_EQ(cells, live);
}

// Marking ends knowing how many blocks of the sweep list it left dead, pending
// runs of garbage given back by a reachability pass and external objects
// included.
TEST_F(GcCost, MarkingKnowsTheGarbageItLeft)
{
    for (int round = 0; round < 2; round++) {
        pushLiveList(300);
        makeGarbage(500);
        stackPushExternal(thread, &plainType, nullptr);
        stackDrop(thread, 1);
        memoryShadow(context);   // the garbage born in this cycle becomes pending runs
        makeGarbage(200);         // and some more, left as it is
        stackDrop(thread, round); // the first list stays live, the second goes
        freshCycle();
        markToTheEnd();
        expectGarbageKnownAsOnTheSweepList();
        freshCycle();
    }
#ifndef YRL_GC_TORTURE
    // with pending runs in the sweep list
    makeGarbage(1000);
    memoryShadow(context);
    freshCycle();
    EXPECT_GT(context->sweepGhosts, 0);
    markToTheEnd();
    expectGarbageKnownAsOnTheSweepList();
#endif
}

// The garbage of the sweep list goes back when marking ends only when it
// outweighs what stays (the walk visits both), and never within a whole
// cycle, whose sweep follows at once; the counts are those of the sweep.
TEST_F(GcCost, GiveBackWhenGarbageOutweighsTheLiveBlocks)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects the garbage made before it";
#endif
    struct Case {
        int32_t live, garbage;
        bool given;
    };
    const Case cases[] = {{1000, 3000, true}, {3000, 1000, false}, {2000, 2100, true}, {50, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + " live, " + std::to_string(c.garbage) + " garbage");
        restart();
        context->shadowCountdown = INT32_MAX;   // no reachability pass gives the garbage back first,
        context->youngLost = 1;                 // nor a pass over the young blocks
        pushLiveList(c.live);
        makeGarbage(c.garbage);
        freshCycle();   // they were born live: the next cycle sweeps them
        int32_t blocks = context->blockCount;
        markToTheEnd();
        int64_t visits = context->earlyVisits;
        memoryGC(context, 1);   // to the sweep
        ASSERT_EQ(context->phase, 2);
        EXPECT_EQ(context->earlyVisits > visits, c.given);
        EXPECT_EQ(context->sweepSizes != nullptr, c.given);
        EXPECT_EQ(context->blockCount, blocks) << "nothing counted before the sweep";
        int32_t cycles = context->completedCycles;
        while (context->completedCycles == cycles) memoryGC(context, 1);
        EXPECT_EQ(context->blockCount, blocks - c.garbage);
        std::string log = takeLog();
        EXPECT_NE(log.find("(" + std::to_string(c.garbage) + "/" + std::to_string(blocks) + "->"), std::string::npos)
            << log;
    }
    // a whole cycle: no walk
    restart();
    context->shadowCountdown = INT32_MAX;
    context->youngLost = 1;
    pushLiveList(100);
    makeGarbage(5000);
    freshCycle();
    int64_t visits = context->earlyVisits;
    int32_t blocks = context->blockCount;
    memoryFullGC(context);
    EXPECT_EQ(context->earlyVisits, visits);
    EXPECT_EQ(context->blockCount, blocks - 5000);
}

// A thread's stack is scanned up to its top, where the interpreter keeps
// the last value it pushed; above it, slots hold nil. A reference written
// above the top on purpose shows where the scan stopped.
TEST_F(GcCost, StackScanStopsAtTheTop)
{
    ASSERT_GE(tabSize(valFromBlock(thread->stack)), 64) << "a stack long enough to be known as one";
    int32_t depth = thread->top;
    Value top = stackPushstring(thread, "top");
    Value above = stackPushstring(thread, "above");
    thread->top--;   // above stays in its slot
    stackTouch(thread, thread->top + 1);
    freshCycle();    // both were born live: the next cycle marks them
    markToTheEnd();
    EXPECT_EQ(blockColour(valToBlock(top)), context->liveColour);
    EXPECT_EQ(blockShade(valToBlock(above)), context->deadShade);
    thread->stack->slots[thread->top + 1] = NIL;
    freshCycle();
    EXPECT_EQ(textOf(stackGet(thread, 0)), "top");
    stackDrop(thread, thread->top - depth);
    // an empty stack holds nothing to scan
    if (depth < 0) {
        freshCycle();
        markToTheEnd();
        freshCycle();
    }
}

// A pass over everything reachable that gave nothing back makes the next
// one wait four times as long, up to a bound; one that gives back brings
// the wait back to four times its cost.
TEST_F(GcCost, BarrenPassesOverEverythingComeRarer)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation runs whole cycles";
#endif
    const int32_t live = 20000;
    pushLiveList(live);
    memoryFullGC(context);
    memoryFullGC(context);
    int32_t start = context->shadowBarren;   // the passes that the allocations ran
    int32_t previous = 0;
    for (int pass = 1; pass <= 8; pass++) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        int64_t visits = context->earlyVisits;
        memoryShadow(context);
        int64_t cost = context->earlyVisits - visits;
        int32_t barren = start + pass < 5 ? start + pass : 5;
        EXPECT_EQ(context->shadowBarren, barren);
        int64_t wait = (4 * cost) << (2 * barren);
        EXPECT_EQ(context->shadowCountdownSet, wait > INT32_MAX ? INT32_MAX : wait);
        EXPECT_GE(context->shadowCountdownSet, previous);
        previous = context->shadowCountdownSet;
    }
    makeGarbage(5000);
    int32_t ghosts = context->shadowGhosts;
    int64_t visits = context->earlyVisits;
    memoryShadow(context);
    EXPECT_GT(context->shadowGhosts, ghosts);
    EXPECT_EQ(context->shadowBarren, 0);
    EXPECT_EQ(context->shadowCountdownSet, 4 * (context->earlyVisits - visits));
    int32_t cells = 0;
    for (Value l = stackGet(thread, 0); l != NIL; l = tabGet(l, 0)) cells++;
    EXPECT_EQ(cells, live);
}

}  // namespace
