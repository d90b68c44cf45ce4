// The sweep gives the memory of garbage back when marking ends, but its
// counts must still change one block per step, in the order of the sweep
// list, and external objects must be released at their own step.
#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"

namespace {

int released = 0;
int32_t blocksAtRelease = 0;
VmContext* releasingContext = nullptr;

void countRelease(VmContext* context, void*)
{
    released++;
    blocksAtRelease = context->blockCount;
    releasingContext = context;
}
const ExternalType countType = {nullptr, countRelease, nullptr};

struct Sweep : MachineFixture {};

TEST_F(Sweep, GarbageCountsOneBlockPerStep)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects the garbage made before it";
#endif
    released = 0;
    memoryFullGC(context);
    memoryFullGC(context);
    // Allocated newest first onto the allocation list, which the next cycle
    // sweeps from its head: the kept tab, 50 tabs, the external object, then
    // 100 strings.
    for (int i = 0; i < 100; i++) {
        stackPushstring(thread, "x");   // 2 slots
        stackDrop(thread, 1);
    }
    stackPushExternal(thread, &countType, nullptr);
    stackDrop(thread, 1);
    for (int i = 0; i < 50; i++) {
        stackPushmalloc(thread, 3, BLOCK_TAB);
        stackDrop(thread, 1);
    }
    Value kept = stackPushmalloc(thread, 5, BLOCK_TAB);
    memoryFullGC(context);   // they were born live: the next cycle sweeps them
    takeLog();
    int32_t blocks = context->blockCount;
    int32_t words = context->wordCount;
    int32_t cycles = context->completedCycles;

    while (context->phase == 1) memoryGC(context, 1);
    EXPECT_EQ(released, 0) << "marking ended: nothing released yet";
    EXPECT_EQ(context->blockCount, blocks);
    EXPECT_EQ(context->wordCount, words);

    int32_t steps = 0;
    while (context->completedCycles == cycles) {
        int32_t before = context->blockCount;
        memoryGC(context, 1);
        if (context->completedCycles != cycles) break;
        steps++;
        ASSERT_GE(before - context->blockCount, 0);
        ASSERT_LE(before - context->blockCount, 1) << "step " << steps;
    }
    EXPECT_EQ(released, 1);
    EXPECT_EQ(releasingContext, context);
    // the 50 tabs went first, then the external object at its own step
    EXPECT_EQ(blocksAtRelease, blocks - 51);
    EXPECT_EQ(context->blockCount, blocks - 151);
    EXPECT_EQ(context->wordCount, words - (100 * 2 + 3 + 50 * 3));
    std::string log = takeLog();
    EXPECT_NE(log.find("(151/" + std::to_string(blocks) + "->"), std::string::npos) << log;
    EXPECT_EQ(tabSize(kept), 5);
    EXPECT_EQ(tabGet(kept, 4), NIL);

    // the blocks given back are used again
    for (int i = 0; i < 200; i++) {
        Value s = stackPushstring(thread, "again");
        ASSERT_NE(s, NIL);
        EXPECT_EQ(textOf(s), "again");
        stackDrop(thread, 1);
    }
}

}  // namespace
