// Work the collector is owed beyond the interpreter's steps: native memory
// that outgrows the heap makes the next allocation collect, and a program
// about to wait for events gets the steps its allocations owe.
#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"

namespace {

struct GcOwed : MachineFixture {};

int released = 0;
void countRelease(VmContext*, void*) { released++; }
const ExternalType countedType = {"counted", countRelease, nullptr};

// A little native memory changes nothing; more than the heap holds (and a
// floor of a few megabytes) since the cycle began makes the next allocation
// write "force gc" and run two whole cycles, which release the records that
// nothing holds.
TEST_F(GcOwed, NativeMemoryOutgrowingTheHeapCollects)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects";
#endif
    freshCycle();
    released = 0;
    for (int i = 0; i < 10; i++) {
        memoryExternalBytes(context, 512 << 10);
        stackPushExternal(thread, &countedType, nullptr);
        stackDrop(thread, 1);
    }
    takeLog();
    int32_t cycles = context->completedCycles;
    pushString("5 MB counted: no collection yet");
    EXPECT_EQ(takeLog().find("force gc"), std::string::npos);
    EXPECT_EQ(context->completedCycles, cycles);
    EXPECT_EQ(released, 0);
    memoryExternalBytes(context, 8 << 20);
    pushString("13 MB counted: collects first");
    std::string log = takeLog();
    EXPECT_EQ(log.rfind("force gc\n", 0), 0u) << log;
    EXPECT_EQ(context->completedCycles, cycles + 2);
    EXPECT_EQ(released, 10);
    EXPECT_EQ(textOf(stackGet(thread, 0)), "13 MB counted: collects first");
    // the count starts again with the cycle
    memoryExternalBytes(context, 6 << 20);
    pushString("6 MB since");
    EXPECT_EQ(takeLog().find("force gc"), std::string::npos);
    EXPECT_EQ(context->completedCycles, cycles + 2);
}

// What counts is what was counted since the cycle under way began: native
// memory spread over cycles that end on their own collects nothing more.
TEST_F(GcOwed, NativeMemoryCountsFromTheCycleStart)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects";
#endif
    for (int i = 0; i < 5; i++) {
        freshCycle();
        takeLog();
        int32_t cycles = context->completedCycles;
        memoryExternalBytes(context, 7 << 20);
        pushString("7 MB in this cycle");
        EXPECT_EQ(takeLog().find("force gc"), std::string::npos) << i;
        EXPECT_EQ(context->completedCycles, cycles) << i;
    }
}

// Blocks allocated with no instruction run owe three steps each at the next
// wait; the wait runs them, charging 1 each, and a second wait with nothing
// allocated runs none.
TEST_F(GcOwed, AWaitRunsTheStepsThatAllocationsOwe)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects: nothing is owed";
#endif
    freshCycle();
    memoryBeforeWait(context);   // what the machine's start owes, paid by the whole cycle
    pushString("one block");
    int32_t cycles = context->completedCycles;
    int32_t instructions = context->cycleInstructions;
    uint64_t steps = context->steps;
    memoryBeforeWait(context);
    EXPECT_EQ(context->steps - steps, 3u);
    ASSERT_EQ(context->completedCycles, cycles) << "a cycle of this heap takes more steps";
    EXPECT_EQ(context->cycleInstructions, instructions + 3);

    int32_t blocks = context->blockCount;
    for (int i = 0; i < 3 * blocks; i++) {
        pushString("garbage");
        stackDrop(thread, 1);
    }
    steps = context->steps;
    memoryBeforeWait(context);
    EXPECT_EQ(context->steps - steps, 9u * (uint64_t)blocks);
    EXPECT_GE(context->completedCycles, cycles + 1) << "the garbage is swept";
    steps = context->steps;
    instructions = context->cycleInstructions;
    memoryBeforeWait(context);
    EXPECT_EQ(context->steps, steps);
    EXPECT_EQ(context->cycleInstructions, instructions);
}

// Steps that the interpreter (or anything else) made since the last wait
// pay for the allocations: the wait then runs only what is left.
TEST_F(GcOwed, StepsMadeMeanwhilePayWhatIsOwed)
{
    memoryBeforeWait(context);
    for (int i = 0; i < 100; i++) {
        pushString("garbage");
        stackDrop(thread, 1);
    }
    for (int i = 0; i < 250; i++) memoryGC(context, 10);
    uint64_t steps = context->steps;
    memoryBeforeWait(context);
    EXPECT_LE(context->steps - steps, 60u);
    for (int i = 0; i < 400; i++) memoryGC(context, 10);
    for (int i = 0; i < 100; i++) {
        pushString("garbage");
        stackDrop(thread, 1);
    }
    steps = context->steps;
    memoryBeforeWait(context);
    EXPECT_EQ(context->steps, steps) << "no credit runs ahead, no debt is left either";
}

// Native memory owes steps too: as many bytes as the heap holds, and the
// floor, owe a whole cycle.
TEST_F(GcOwed, NativeMemoryOwesStepsAtAWait)
{
    freshCycle();
    memoryBeforeWait(context);
    int32_t cycles = context->completedCycles;
    memoryExternalBytes(context, 64 << 20);
    uint64_t steps = context->steps;
    memoryBeforeWait(context);
    EXPECT_GT(context->steps - steps, 2u * (uint64_t)context->blockCount);
    EXPECT_GE(context->completedCycles, cycles + 1);
}

}  // namespace
