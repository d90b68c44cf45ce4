// The incremental collector, external objects and the root chain.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/extroots.h"
#include "machine_fixture.h"

namespace {

struct Counter {
    int released = 0;
    int marked = 0;
    Value held = NIL;   // a language value kept through the mark function
};

// The counters outlive the machine: its shutdown still releases into them.
struct Collector : MachineFixture {
    std::deque<Counter> counters;
    Counter& counter()
    {
        counters.emplace_back();
        return counters.back();
    }
};

void countRelease(VmContext*, void* record) { ((Counter*)record)->released++; }
void markHeld(VmContext* context, void* record)
{
    Counter* c = (Counter*)record;
    c->marked++;
    memoryMark(context, c->held);
}
const ExternalType countType = {nullptr, countRelease, nullptr};
const ExternalType countMarkType = {nullptr, countRelease, markHeld};

// Runs the rest of the cycle under way, charging `first` to its first step.
void finishCycle(VmContext* context, int32_t first)
{
    int32_t cycles = context->completedCycles;
    memoryGC(context, first);
    while (context->completedCycles == cycles) memoryGC(context, 0);
}

TEST_F(Collector, UnreachableBlocksGoReachableStay)
{
    Counter& kept = counter();
    Counter& lost = counter();
    stackPushExternal(thread, &countType, &kept);
    stackPushExternal(thread, &countType, &lost);
    stackDrop(thread, 1);
    int32_t blocks = context->blockCount;
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(kept.released, 0);
    EXPECT_EQ(lost.released, 1);
    EXPECT_EQ(context->blockCount, blocks - 1);
}

TEST_F(Collector, BudgetWithNoFreesIsCapped)
{
    freshCycle();
    takeLog();
    finishCycle(context, 5000);
    EXPECT_EQ(context->cycleFrees, 0);   // the next cycle has begun
    EXPECT_EQ(context->stepBudget, 1000);   // 5000 / 1 -> at most 1000
    std::string line = takeLog();
    EXPECT_EQ(line.rfind("#GC : 5000(0/", 0), 0u) << line;
    EXPECT_NE(line.find("->1000) "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " 0%\n") << line;
}

TEST_F(Collector, BudgetWithManyFreesIsFloored)
{
    for (int i = 0; i < 1000; i++) stackPush(thread, NIL);   // grow the stack first
    stackDrop(thread, 1000);
    freshCycle();
    freshCycle();   // the old stacks are gone
    for (int i = 0; i < 999; i++) stackPushmalloc(thread, 1, BLOCK_TAB);
    memoryFullGC(context);   // all reachable: they survive this cycle
    stackDrop(thread, 999);
    int32_t atStart = context->blocksAtCycleStart;
    takeLog();
    finishCycle(context, 5000);
    EXPECT_EQ(context->stepBudget, 10);   // 5000 / 1000 = 5, raised to 10
    std::string line = takeLog();
    int percent = (int)((float)999 / (float)atStart * 100.0f);
    EXPECT_EQ(line.rfind("#GC : 5000(999/" + std::to_string(atStart) + "->10) ", 0), 0u) << line;
    EXPECT_NE(line.find(" " + std::to_string(percent) + "%\n"), std::string::npos) << line;
}

TEST_F(Collector, BudgetInBetween)
{
    freshCycle();
    for (int i = 0; i < 9; i++) stackPushmalloc(thread, 1, BLOCK_TAB);
    memoryFullGC(context);
    stackDrop(thread, 9);
    finishCycle(context, 500);
    EXPECT_EQ(context->stepBudget, 50);   // 500 / (9 + 1)
}

// The cycle line shows the live word count in k (/256) below 262144 words, in M (/262144) from there.
TEST_F(Collector, CycleLineUnits)
{
    struct Case { int32_t words; const char* shown; };
    const Case cases[] = {{262143, " 1023k "}, {262144, " 1M "}, {524287, " 1M "}, {524288, " 2M "}};
    for (const Case& c : cases) {
        freshCycle();
        int32_t base = context->wordCount;
        ASSERT_LT(base, c.words);
        stackPushmalloc(thread, c.words - base, BLOCK_BYTES);
        ASSERT_EQ(context->wordCount, c.words);
        freshCycle();   // the big block survives: nothing else was garbage
        takeLog();
        freshCycle();
        ASSERT_EQ(context->wordCount, c.words);
        std::string line = takeLog();
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
        stackDrop(thread, 1);
        freshCycle();
        freshCycle();
    }
    freshCycle();
    int32_t words = context->wordCount;
    takeLog();
    freshCycle();
    std::string line = takeLog();
    EXPECT_NE(line.find(" " + std::to_string(words / 256) + "k "), std::string::npos) << line;
}

TEST_F(Collector, ForcedCollection)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects in this build";
#endif
    freshCycle();
    int32_t start = context->blocksAtCycleStart;
    stackPushmalloc(thread, 0x40000, BLOCK_BYTES);   // above 262144 live words
    Counter& garbage = counter();
    stackPushExternal(thread, &countType, &garbage);
    stackDrop(thread, 1);
    while (context->blockCount <= 2 * start) stackPushmalloc(thread, 1, BLOCK_TAB);
    int32_t cycles = context->completedCycles;
    takeLog();
    stackPushmalloc(thread, 1, BLOCK_TAB);
    std::string log = takeLog();
    EXPECT_EQ(context->completedCycles, cycles + 2);
    EXPECT_EQ(log.rfind("force gc\n", 0), 0u) << log;
    EXPECT_EQ(garbage.released, 1);
    // The next allocation does not force again: the cycle began with today's count.
    cycles = context->completedCycles;
    stackPushmalloc(thread, 1, BLOCK_TAB);
    EXPECT_EQ(context->completedCycles, cycles);
}

TEST_F(Collector, NoForceUnderTheWordThreshold)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects in this build";
#endif
    freshCycle();
    int32_t cycles = context->completedCycles;
    int32_t start = context->blocksAtCycleStart;
    takeLog();
    for (int i = 0; i < 3 * start + 10; i++) stackPushmalloc(thread, 1, BLOCK_TAB);
    EXPECT_EQ(context->completedCycles, cycles);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(Collector, MarkFunctionKeepsItsValues)
{
    Counter& owner = counter();
    Counter& inner = counter();
    stackPushExternal(thread, &countMarkType, &owner);   // on the stack
    stackPushExternal(thread, &countType, &inner);
    Value tab = stackDeftab(thread, 1);   // [inner], reachable only through owner
    owner.held = tab;
    stackDrop(thread, 1);
    for (int i = 0; i < 3; i++) {
        stackPushmalloc(thread, 4, BLOCK_TAB);   // churn
        stackDrop(thread, 1);
        memoryFullGC(context);
    }
    EXPECT_GT(owner.marked, 0);
    EXPECT_EQ(inner.released, 0);
    EXPECT_EQ(externalRecord(tabGet(tab, 0)), (void*)&inner);
    stackDrop(thread, 1);   // the owner dies, and what it held with it
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(owner.released, 1);
    EXPECT_EQ(inner.released, 1);
}

TEST_F(Collector, EarlyReleaseRunsOnce)
{
    Counter& c = counter();
    Value v = stackPushExternal(thread, &countMarkType, &c);
    memoryExternalRelease(context, valToBlock(v));
    EXPECT_EQ(c.released, 1);
    EXPECT_EQ(externalRecord(v), nullptr);
    EXPECT_EQ(valToBlock(v)->slots[1], 0u);
    EXPECT_EQ(valToBlock(v)->slots[2], 0u);
    memoryExternalRelease(context, valToBlock(v));   // a second close does nothing
    memoryExternalRelease(context, nullptr);
    EXPECT_EQ(c.released, 1);
    int32_t blocks = context->blockCount;
    stackDrop(thread, 1);
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(c.released, 1);
    EXPECT_EQ(context->blockCount, blocks - 1);
    EXPECT_EQ(c.marked, 0);
}

// A block moved from an unscanned tab into a scanned one during marking survives.
TEST_F(Collector, InsertionBarrier)
{
    Counter& moved = counter();
    stackPushmalloc(thread, 1, BLOCK_TAB);   // U
    stackPushExternal(thread, &countType, &moved);
    memorySet(context, valToBlock(stackGet(thread, 1)), 0, stackGet(thread, 0));
    stackDrop(thread, 1);
    stackPushmalloc(thread, 1, BLOCK_TAB);   // T
    Value u = stackGet(thread, 1), t = stackGet(thread, 0);
    freshCycle();
    ASSERT_EQ(memoryGrayNext(context), thread->stack) << "the stack is scanned first";
    memoryGC(context, 1);   // the stack: grays U, then T on top
    memoryGC(context, 1);   // T
    ASSERT_EQ(blockColour(valToBlock(t)), context->liveColour);
    ASSERT_NE(blockColour(valToBlock(u)), context->liveColour);
    memorySet(context, valToBlock(t), 0, tabGet(u, 0));
    memorySet(context, valToBlock(u), 0, NIL);
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(moved.released, 0);
    EXPECT_EQ(externalRecord(tabGet(t, 0)), (void*)&moved);
}

TEST_F(Collector, BlocksBornDuringACycleSurviveIt)
{
    freshCycle();
    memoryGC(context, 1);
    Counter& c = counter();
    stackPushExternal(thread, &countType, &c);
    stackDrop(thread, 1);   // unreachable at once, but born live
    int32_t cycles = context->completedCycles;
    while (context->completedCycles == cycles) memoryGC(context, 1);
    EXPECT_EQ(c.released, 0);
    memoryFullGC(context);
    EXPECT_EQ(c.released, 1);
}

TEST_F(Collector, RootsKeepBlocks)
{
    Counter& c = counter();
    Value v = stackPushExternal(thread, &countType, &c);
    ASSERT_EQ(memoryAddroot(context, valToBlock(v)), 0);
    stackDrop(thread, 1);
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(c.released, 0);
    memoryRemoveroot(context, valToBlock(v));
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(c.released, 1);
}

TEST_F(Collector, MarkIgnoresNonReferences)
{
    freshCycle();
    HeapBlock* gray = memoryGrayNext(context);
    memoryMark(context, NIL);
    memoryMark(context, valInt(12345));
    memoryMark(context, valFloat(1.5f));
    EXPECT_EQ(memoryGrayNext(context), gray);
}

// A release function that allocates as it runs, as a native's may: a short
// tab and a large one, both garbage at once.
void allocatingRelease(VmContext* context, void* record)
{
    ((Counter*)record)->released++;
    EXPECT_NE(memoryMalloc(context, 2, BLOCK_TAB), nullptr);
    EXPECT_NE(memoryMalloc(context, 20000, BLOCK_TAB), nullptr);
}
const ExternalType allocatingType = {nullptr, allocatingRelease, nullptr};

// Release functions all run once at shutdown, whatever held their objects,
// whether the shutdown shows its last cycles (a verbose run) or not; what
// the heap held then, large blocks and runs of garbage given back early
// among them, goes back too (the sanitizer build sees any leak).
TEST(Shutdown, EveryReleaseRunsOnce)
{
    for (int verbose = 0; verbose < 2; verbose++) {
        SCOPED_TRACE(verbose ? "verbose" : "silent");
        Counter onStack, rooted, registered, loose, early, allocating;
        LogCapture log;
        VmContext* context = createYarlo(nullptr);
        ASSERT_NE(context, nullptr);
        termSetlogsysfile(context->term, &log.stream);
        context->verbose = verbose;
        VmThread* thread = context->mainThread;
        stackPushExternal(thread, &countType, &onStack);
        Value r = stackPushExternal(thread, &countType, &rooted);
        memoryAddroot(context, valToBlock(r));
        stackDrop(thread, 1);
        stackPushExternal(thread, &countType, &registered);
        extrootsRegister(thread, extrootsGetavailableid(context), 42);
        stackDrop(thread, 1);
        stackPushExternal(thread, &countType, &loose);
        stackDrop(thread, 1);
        Value e = stackPushExternal(thread, &countType, &early);
        memoryExternalRelease(context, valToBlock(e));
        stackPushExternal(thread, &allocatingType, &allocating);
        stackPushmalloc(thread, 30000, BLOCK_TAB);   // a large block kept
        stackPushmalloc(thread, 30000, BLOCK_TAB);   // and one dropped
        stackDrop(thread, 1);
        for (int i = 0; i < 50; i++) {
            stackPushstring(thread, "garbage");
            stackDrop(thread, 1);
        }
        memoryShadow(context);   // the garbage given back early: a pending run
        memoryGC(context, 1);    // leave a cycle half done
        closeYarlo(context);
        EXPECT_EQ(onStack.released, 1);
        EXPECT_EQ(rooted.released, 1);
        EXPECT_EQ(registered.released, 1);
        EXPECT_EQ(loose.released, 1);
        EXPECT_EQ(early.released, 1);
        EXPECT_EQ(allocating.released, 1);
    }
}

// A whole cycle runs its steps of 1 as one loop per phase. Twin machines,
// built alike, end the cycle under way from the same point, one by
// memoryFullGC and one step of 1 at a time: the cycle line, the releases and
// their order, the counts and the order of the blocks kept must be the same.
struct Twin : LoggedMachine {
    struct Record {
        std::vector<int>* released;
        int id;
    };
    std::vector<int> released;
    std::deque<Record> records;
    ~Twin() { close(); }   // its releases write into released

    static void release(VmContext*, void* record)
    {
        Record* r = (Record*)record;
        r->released->push_back(r->id);
    }
    static constexpr ExternalType releaseType = {nullptr, release, nullptr};
    // Items 0 to 89: every third an external object, the others 2-slot
    // tabs [i, the item before]; every fifth stays on the stack, so chains
    // of several lengths stay reachable through it. After a whole cycle they
    // are all in the sweep list of a new one; then every other item kept is
    // dropped, and a few blocks are born in that cycle.
    void build()
    {
        for (int i = 0; i < 90; i++) {
            if (i % 3 == 0) {
                records.push_back({&released, i});
                stackPushExternal(thread, &releaseType, &records.back());
            } else {
                stackPush(thread, valInt(i));
                stackPush(thread, i ? stackGet(thread, 1) : NIL);
                stackDeftab(thread, 2);
            }
            if (i && (i - 1) % 5 != 0) {   // the item before stays only through this one
                stackSet(thread, 1, stackGet(thread, 0));
                stackDrop(thread, 1);
            }
        }
        memoryFullGC(context);
        for (int k = 0; k < 6; k++) stackSet(thread, 2 * k + 1, NIL);
        for (int i = 100; i < 104; i++) {
            stackPush(thread, valInt(i));
            stackPush(thread, NIL);
            stackDeftab(thread, 2);
            if (i % 2) stackDrop(thread, 1);
        }
    }
    // Each kept block of the sweep list by its item: a tab by its number,
    // an external object by 1000 + its number.
    std::vector<int> kept()
    {
        std::vector<int> ids;
        for (HeapBlock* b = context->sweepList; b; b = blockNext(b)) {
            if (blockType(b) == BLOCK_TAB && blockSize(b) == 2 && valIsInt(b->slots[0]))
                ids.push_back((int)valToInt(b->slots[0]));
            else if (blockType(b) == BLOCK_EXT && b->slots[0])
                ids.push_back(1000 + ((Record*)b->slots[0])->id);
        }
        return ids;
    }
};

TEST(WholeCycle, SameAsItsStepsFromAnyPoint)
{
    struct Case {
        int steps;           // steps of 7 made first
        int32_t charged;     // then the cycle's instructions, -1 to keep them
    };
    const Case cases[] = {{0, -1}, {1, -1}, {3, -1}, {20, -1}, {45, -1}, {60, -1},
                          {90, -1}, {140, -1}, {30, INT32_MAX - 5}, {120, INT32_MAX - 1}};
    for (const Case& c : cases) {
        Twin whole, stepped;
        for (Twin* t : {&whole, &stepped}) {
            t->build();
            for (int i = 0; i < c.steps; i++) memoryGC(t->context, 7);
            if (c.charged >= 0) t->context->cycleInstructions = c.charged;
            t->log.take();   // lines of cycles that those steps ended
        }
        ASSERT_EQ(whole.context->phase, stepped.context->phase);
        int32_t cycles = stepped.context->completedCycles;
        memoryFullGC(whole.context);
        while (stepped.context->completedCycles == cycles) memoryGC(stepped.context, 1);
        SCOPED_TRACE("after " + std::to_string(c.steps) + " steps of 7");
        std::string line = whole.log.take();
        EXPECT_EQ(line, stepped.log.take());
        EXPECT_EQ(line.rfind("#GC : ", 0), 0u) << line;
        if (c.charged >= 0) {
            EXPECT_EQ(line.rfind("#GC : 2147483647(", 0), 0u) << line;
        }
        EXPECT_EQ(whole.released, stepped.released);
        EXPECT_EQ(whole.kept(), stepped.kept());
        EXPECT_FALSE(whole.kept().empty());
        EXPECT_EQ(whole.context->blockCount, stepped.context->blockCount);
        EXPECT_EQ(whole.context->wordCount, stepped.context->wordCount);
        EXPECT_EQ(whole.context->stepBudget, stepped.context->stepBudget);
        EXPECT_EQ(whole.context->blocksAtCycleStart, stepped.context->blocksAtCycleStart);
        EXPECT_EQ(whole.context->completedCycles, stepped.context->completedCycles);
    }
}

// A record described by its type: the release line carries the type's name
// and the record's number, the getter knows only records of its own type.
const ExternalType namedType = {"thing", countRelease, nullptr};

TEST_F(Collector, TypedRecordsReleaseLineAndGetter)
{
    Counter& c = counter();
    Value v = nativePushRecord(thread, &namedType, &c, 0);
    EXPECT_EQ(nativeRecord(v, &namedType), (void*)&c);
    EXPECT_EQ(nativeRecord(v, &countType), nullptr);
    EXPECT_EQ(nativeRecord(NIL, &namedType), nullptr);
    EXPECT_EQ(nativePushRecord(thread, &namedType, nullptr, 0), NIL);
    takeLog();
    memoryExternalRelease(context, valToBlock(v));
    char line[64];
    snprintf(line, sizeof line, "Forget thing %d\n", (int)(intptr_t)&c);
    EXPECT_EQ(takeLog(), line);
    EXPECT_EQ(c.released, 1);
    EXPECT_EQ(nativeRecord(v, &namedType), nullptr);
}

}  // namespace
