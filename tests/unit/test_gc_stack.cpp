// A thread's stack is scanned by the collector from the lowest slot written
// since its last scan; below it the scan takes the references that the last
// scan found. Whatever the history of the stack, a scan must gray what a
// scan of every slot would gray, in the same order, and a deep stack that
// changes little must cost little.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

struct GcStack : MachineFixture {
    // Blocks kept alive by a rooted tab, pushed on the stack at random.
    std::vector<Value> pool;
    std::mt19937 random;

    int pick(int n) { return (int)(random() % (uint32_t)n); }
    // An integer, nil or a block of the pool; with orTop, now and then the
    // value on top of the stack.
    Value anyValue(bool orTop = false)
    {
        switch (pick(orTop ? 5 : 4)) {
        case 0: return valInt(pick(1000));
        case 1: return NIL;
        case 4: return thread->top >= 0 ? stackGet(thread, 0) : NIL;
        default: return pool[(size_t)pick((int)pool.size())];
        }
    }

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
    random.seed(12345);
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

// A stack replaced by a larger one while marking: the new one is read by
// the collector in its turn, whether the old one was read already or still
// waits on the gray stack (then it reads as holding nothing). Every block
// the stack holds stays, finished by steps or as a whole cycle; their
// memory would otherwise serve the garbage made next.
TEST_F(GcStack, AStackGrownWhileMarkingKeepsWhatItHolds)
{
    const int before[] = {0, 1, 3};   // steps made before the stack grows
    for (int whole = 0; whole < 2; whole++) {
        for (int k : before) {
            SCOPED_TRACE(std::string(whole ? "whole" : "steps") + ", " + std::to_string(k) + " steps first");
            restart();
            int32_t size = (int32_t)blockSize(thread->stack);
            while (thread->top + 2 < size) ASSERT_NE(stackPushstring(thread, "held"), NIL);
            memoryFullGC(context);   // a fresh cycle: they are old, to be marked
            ASSERT_EQ(context->phase, 1);
            for (int i = 0; i < k; i++) memoryGC(context, 1);
            stackPush(thread, valInt(7));   // fills the last slot: the stack grows
            stackPush(thread, valInt(8));
            ASSERT_GT(blockSize(thread->stack), (uint32_t)size);
            int32_t cycles = context->completedCycles;
            if (whole)
                memoryFullGC(context);
            else
                while (context->completedCycles == cycles) memoryGC(context, 1);
            for (int i = 0; i < 2000; i++) {
                stackPushstring(thread, "overwritten");
                stackDrop(thread, 1);
            }
            memoryFullGC(context);
            for (int32_t i = 0; i < size - 2; i++) ASSERT_EQ(textOf(thread->stack->slots[i]), "held") << i;
            EXPECT_EQ(stackGet(thread, 0), valInt(8));
        }
    }
}

// The passes over the young blocks skip the stack's slots not written since
// the last one: whatever the history of the stack, no block that a slot
// holds is young after a pass (a young block skipped would be given back
// while the stack still holds it).
TEST_F(GcStack, YoungPassesLeaveNoYoungBlockOnTheStack)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation runs whole cycles";
#endif
    makePool(48);
    // Grown first: a stack replaced while marking stops the passes until the next cycle.
    for (int i = 0; i < 3000; i++) stackPush(thread, NIL);
    stackDrop(thread, 3000);
    random.seed(54321);
    int passes = 0;
    for (int round = 0; round < 40; round++) {
        memoryFullGC(context);
        ASSERT_EQ(context->phase, 1);
        for (int step = 0; step < 400; step++) {
            int depth = thread->top + 1;
            switch (pick(10)) {
            case 0:
            case 1:
            case 2:
                if (depth < 2500) stackPushstring(thread, "young");
                break;
            case 3:
                if (depth) stackSet(thread, pick(depth), anyValue(true));
                break;
            case 4:
                if (depth > 10) stackSet(thread, depth - 1 - pick(10), anyValue(true));
                break;
            case 5:
                if (depth) stackDrop(thread, pick(std::min(depth, 40) + 1));
                break;
            case 6:
                if (depth < 2500) stackPush(thread, anyValue(true));
                break;
            case 7: memoryGC(context, 1 + pick(50)); break;
            default:
                if (context->phase != 1 || !memoryShadowYoungPass(context)) break;
                passes++;
                for (int32_t i = 0; i <= thread->top; i++) {
                    Value v = thread->stack->slots[i];
                    if (valIsRef(v)) {
                        ASSERT_NE(blockColour(valToBlock(v)), context->bornColour) << "slot " << i << " round " << round << " step " << step;
                    }
                }
                break;
            }
        }
    }
    EXPECT_GT(passes, 1000);
}

// A deep stack of references, a little more pushed before each pass over the
// young blocks: each pass reads what was pushed since the one before.
TEST_F(GcStack, YoungPassesOverADeepStackReadWhatChanged)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation runs whole cycles";
#endif
    const int deep = 100000, more = 100, passes = 200;
    for (int i = 0; i < deep + more * passes + 10; i++) stackPush(thread, NIL);
    stackDrop(thread, thread->top + 1);
    memoryFullGC(context);
    for (int i = 0; i < deep; i++) stackPushstring(thread, "deep");
    ASSERT_EQ(context->phase, 1);
    ASSERT_TRUE(memoryShadowYoungPass(context));
    int64_t visits = context->stackVisits;
    for (int p = 0; p < passes; p++) {
        for (int i = 0; i < more; i++) stackPushstring(thread, "more");
        ASSERT_TRUE(memoryShadowYoungPass(context));
    }
    visits = context->stackVisits - visits;
    EXPECT_LE(visits, 2 * more * passes);
    for (int32_t i = 0; i <= thread->top; i++)
        ASSERT_EQ(textOf(thread->stack->slots[i]), i < deep ? "deep" : "more") << i;
}

// Natives that push many values (the words of a long line, the children of
// a wide element) and a recursion that allocates at each level: the scans
// read what changed since the last one, not the stack's depth each time.
TEST_F(GcStack, DeepStacksThatAllocateCostTheirScansWhatChanged)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation runs whole cycles";
#endif
#ifdef __SANITIZE_ADDRESS__
    const int32_t n = 25000;   // the passes over the young blocks run every few hundred allocations
#else
    const int32_t n = 1000000;   // they run once the slabs hold 16 MB
#endif
    struct Case {
        const char* name;
        const char* source;
        int32_t visits;   // stack slots and references read, per unit of n
        int32_t shown;    // what it prints
    } cases[] = {
        {"wordextr", "fun main args = let nil -> l in (for i = 0; i < @N do set l = \"word \" :: l;"
                     " Iecholn listlen hd wordextr strcatlist l); 0 ;;\n",
         8, n},
        {"strtoxml", "fun main args = let nil -> l in (for i = 0; i < @N / 2 do set l = \"<c>x</c>\" :: l;"
                     " match strtoxml strcatlist \"<r>\" :: (strcatlist l) :: \"</r>\" :: nil with"
                     " (XmlTag t -> Iecholn listlen t.tagSub) | (_ -> nil)); 0 ;;\n",
         8, n / 2},
        {"recursion", "fun downs n = if n == 0 then nil else (itoa n) :: downs n - 1 ;;\n"
                      "fun main args = Iecholn listlen downs @N; 0 ;;\n",
         14, n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Grown first: a stack replaced while marking stops the passes over
        // the young blocks until the next cycle.
        while (blockSize(thread->stack) < 8 * (uint32_t)n) stackPush(thread, NIL);
        stackDrop(thread, thread->top + 1);
        memoryFullGC(context);
        std::string source = c.source;
        source.replace(source.find("@N"), 2, std::to_string(n));
        int64_t visits = context->stackVisits;
        std::string out = stdoutOf([&] { runProgram(source.c_str()); });
        visits = context->stackVisits - visits;
        EXPECT_EQ(out, std::to_string(c.shown) + "\n");
        EXPECT_LE(visits, (int64_t)c.visits * n);
    }
}

}  // namespace
