// Garbage made beside a few kept blocks in a fresh cycle, then given back
// early by one of the collector's passes: the cycles that follow must still
// count every block as they say.
#ifndef YRL_TESTS_GC_GARBAGE_H
#define YRL_TESTS_GC_GARBAGE_H

#include <string>

#include "machine_fixture.h"

struct KeptAndLost {
    int32_t before;   // blocks when the garbage began
    int32_t kept;     // blocks kept: a list of [list, string] tabs on top of the stack
    int32_t lost;     // blocks dropped at once
    int32_t keptStrings;
};

// n + kept strings; the first kept / 2 of every 81st are kept.
inline KeptAndLost makeKeptAndLost(VmContext* context, VmThread* thread, int32_t n, int32_t kept)
{
    KeptAndLost made = {context->blockCount, 2 * (kept / 2), n + kept - kept / 2, kept / 2};
    stackPush(thread, NIL);   // the list of kept strings
    for (int32_t i = 0; i < n + kept; i++) {
        stackPushstring(thread, i % 81 == 0 ? "kept" : "lost");
        if (i % 81 == 0 && i / 81 < kept / 2) {
            stackDeftab(thread, 2);   // [list, string]: one tab, one string
        } else {
            stackDrop(thread, 1);
        }
    }
    EXPECT_EQ(context->blockCount, made.before + made.kept + made.lost);
    return made;
}

// The cycle after the garbage was made: every reachable block is grayed once
// and swept once, every block once, plus the switch to the sweep and the end:
// with all-reachable B blocks before, M more kept and N garbage, that is
// 2B + 2M + N + 2 steps of 1, freeing N of the B + M + N blocks.
inline void expectCountedAsTheCyclesSay(MachineFixture& f, const KeptAndLost& made)
{
    VmContext* context = f.context;
    int32_t b0 = made.before, kept = made.kept, lost = made.lost;
    int32_t words = context->wordCount;
    memoryFullGC(context);   // the cycle under way: nothing of it to free
    f.takeLog();
    memoryFullGC(context);
    std::string log = f.takeLog();
    std::string expect = "#GC : " + std::to_string(2 * b0 + 2 * kept + lost + 2) + "(" + std::to_string(lost) +
                         "/" + std::to_string(b0 + kept + lost) + "->";
    EXPECT_EQ(log.rfind(expect, 0), 0u) << log << "\nexpected " << expect;
    EXPECT_EQ(context->blockCount, b0 + kept);
    EXPECT_EQ(context->wordCount, words - (int32_t)bytesSlotCount(4) * lost);
    int cells = 0;
    for (Value l = stackGet(f.thread, 0); l != NIL; l = tabGet(l, 0), cells++)
        ASSERT_EQ(textOf(tabGet(l, 1)), "kept");
    EXPECT_EQ(cells, made.keptStrings);
}

#endif
