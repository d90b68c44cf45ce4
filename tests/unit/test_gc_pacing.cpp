// The passes that give memory back early are paced by what they gave: a
// program that keeps what it makes (a native holding its results on the
// stack, a structure being built) is not walked again and again for
// nothing, and one that turns to making garbage is soon served again.
#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"

namespace {

struct Pacing : MachineFixture {
    void SetUp() override
    {
        MachineFixture::SetUp();
#ifdef YRL_GC_TORTURE
        GTEST_SKIP() << "every allocation runs whole cycles";
#endif
    }
    // A stack deep enough for n more values, grown before the cycle under
    // way: a stack replaced while marking stops the young passes.
    void roomFor(int32_t n)
    {
        while (blockSize(thread->stack) < (uint32_t)(thread->top + 2 + n)) stackPush(thread, NIL);
        while (thread->top >= 0 && thread->stack->slots[thread->top] == NIL) stackDrop(thread, 1);
        memoryFullGC(context);
        memoryFullGC(context);
    }
    void garbage(int32_t n)
    {
        for (int32_t i = 0; i < n; i++) {
            stackPushstring(thread, "gone");
            stackDrop(thread, 1);
        }
    }
};

// Natives that push a value per unit of their input and a recursion that
// allocates at each level keep everything they make until they return: the
// early passes find nothing to give back, and their visits stay a small
// share of the allocations.
TEST_F(Pacing, ProgramsThatKeepWhatTheyMakeAreNotWalkedForNothing)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "this build has no slabs: its passes come at a fixed count";
#endif
    const int32_t n = 1000000;
    struct Case {
        const char* name;
        const char* source;
    } cases[] = {
        {"wordextr", "fun main args = let nil -> l in (for i = 0; i < @N do set l = \"word \" :: l;"
                     " Iecholn listlen hd wordextr strcatlist l); 0 ;;\n"},
        {"recursion", "fun downs n = if n == 0 then nil else (itoa n) :: downs n - 1 ;;\n"
                      "fun main args = Iecholn listlen downs @N; 0 ;;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        roomFor(8 * n);
        std::string source = c.source;
        source.replace(source.find("@N"), 2, std::to_string(n));
        int64_t visits = context->earlyVisits;
        std::string out = stdoutOf([&] { runProgram(source.c_str()); });
        visits = context->earlyVisits - visits;
        EXPECT_EQ(out, std::to_string(n) + "\n");
        // Every block allocated is kept: 2n blocks and more.
        // Over 3n allocations, every block kept; passes at a fixed pace
        // made more than 8 visits per unit of n.
        EXPECT_LE(visits, 7 * (int64_t)n) << "visits of the early passes";
    }
}

// Once the passes over the young blocks have found a long run of kept
// blocks, a turn to garbage is served within the wait they reached (at most
// half the heap's blocks), and the pass that gives back brings the wait
// back to the least.
TEST_F(Pacing, ATurnToGarbageIsServedAgain)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "this build has no slabs: its passes come at a fixed count";
#endif
    const int32_t kept = 1500000;   // past the heap size from which the passes run
    roomFor(kept);
    for (int32_t i = 0; i < kept; i++) ASSERT_NE(stackPushstring(thread, "kept"), NIL);
    ASSERT_EQ(context->phase, 1);
    uint32_t wait = context->youngWait;
    EXPECT_GT(wait, 8u * 16384) << "the passes that found only kept blocks came rarer";
    EXPECT_LE(wait, (uint32_t)context->blockCount / 2);
    int32_t made = 0;
    while (context->youngWait == wait && made < kept) {
        garbage(1000);
        made += 1000;
    }
    EXPECT_EQ(context->youngWait, 16384u) << "a pass gave the garbage back";
    // Within the wait, then the memory at hand until a slab is needed.
    EXPECT_LE((uint32_t)made, 2 * wait);
    for (int32_t i = 0; i <= thread->top; i++) {
        if (thread->stack->slots[i] == NIL) continue;
        ASSERT_EQ(textOf(thread->stack->slots[i]), "kept") << i;
    }
    stackDrop(thread, thread->top + 1);
}

}  // namespace
