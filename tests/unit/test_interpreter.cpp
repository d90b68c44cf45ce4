// The bytecode interpreter over hand-assembled programs.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"

namespace {

using asmtest::Program;

Value fw(uint32_t bits) { return (Value)(intptr_t)(int32_t)bits; }   // float word
const Value T = valInt(1), F = valInt(0);

// ---------------------------------------------------------------------------
// Test natives.

int calls = 0;

int nativeSub(VmThread* t, void*)   // a b -> a - b
{
    calls++;
    Value b = stackPull(t);
    stackSet(t, 0, valInt(valToInt(stackGet(t, 0)) - valToInt(b)));
    return 0;
}
int nativeTwo(VmThread* t, void*)   // leaves two values instead of one
{
    stackPush(t, valInt(99));
    return 0;
}
int nativeFail(VmThread* t, void*)
{
    stackPush(t, NIL);
    return 42;
}
int nativeQuit(VmThread* t, void*)
{
    memoryAbort(t->context, 1);
    stackPush(t, NIL);
    return 0;
}
int nativeApply(VmThread* t, void*)   // f x -> f(x) + 1, through a nested run
{
    Value f = stackGet(t, 1);
    Value x = stackGet(t, 0);
    stackPush(t, x);
    stackPush(t, f);
    int status = interpreterRun(t);
    if (status) return status;
    Value r = stackPull(t);
    stackDrop(t, 1);
    stackSet(t, 0, valInt(valToInt(r) + 1));
    return 0;
}
int nativeCount(VmThread* t, void*)   // arity 0: counts its calls
{
    calls++;
    stackPush(t, valInt(calls));
    return 0;
}

struct Interp : InterpFixture {
    void SetUp() override
    {
        InterpFixture::SetUp();
        calls = 0;
        ASSERT_EQ(addNatives({{"sub", {nativeSub, 2}},
                              {"two", {nativeTwo, 1}},
                              {"fail", {nativeFail, 0}},
                              {"quit", {nativeQuit, 0}},
                              {"apply", {nativeApply, 2}},
                              {"count", {nativeCount, 0}}}),
                  0);
    }
};

// ---------------------------------------------------------------------------
// One instruction at a time: the init function's code and its result.

struct Case {
    const char* code;
    Value expect;
};

void runCases(Interp& t, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        t.TearDown();
        t.SetUp();
        int status = t.runCode(c.code);
        ASSERT_EQ(status, 0) << c.code << "\n" << t.takeLog();
        EXPECT_EQ(t.top(), c.expect) << c.code;
        EXPECT_EQ(t.thread->top, 0) << c.code << ": the result replaces the function and its argument";
    }
}

TEST_F(Interp, IntegerArithmetic)
{
    runCases(*this, {
        {"int.b 3 int.b 4 add ret", valInt(7)},
        {"int 1073741823 int.b 1 add ret", valInt(-1073741824)},
        {"int -1073741824 int.b 1 sub ret", valInt(1073741823)},
        {"int.b 3 int.b 10 sub ret", valInt(-7)},
        {"int 50000 int 50000 mul ret", valInt(352516352)},
        {"int 65536 int 65536 mul ret", valInt(0)},
        {"int -6 int.b 7 mul ret", valInt(-42)},
        {"int -7 int.b 2 div ret", valInt(-3)},
        {"int.b 7 int -2 div ret", valInt(-3)},
        {"int -7 int.b 2 mod ret", valInt(-1)},
        {"int.b 7 int -2 mod ret", valInt(1)},
        {"int -1073741824 int -1 div ret", valInt(-1073741824)},
        {"int -1073741824 int -1 mod ret", valInt(0)},
        {"int.b 12 int.b 10 and ret", valInt(8)},
        {"int.b 12 int.b 10 or ret", valInt(14)},
        {"int.b 12 int.b 10 eor ret", valInt(6)},
        {"int -1 int.b 5 and ret", valInt(5)},
        {"int.b 1 int.b 33 shl ret", valInt(2)},
        {"int.b 1 int.b 30 shl ret", valInt(-1073741824)},
        {"int.b 3 int.b 29 shl ret", valInt(-536870912)},
        {"int -8 int.b 1 shr ret", valInt(-4)},
        {"int -1 int.b 31 shr ret", valInt(-1)},
        {"int.b 64 int.b 35 shr ret", valInt(8)},
        {"int.b 5 neg ret", valInt(-5)},
        {"int -1073741824 neg ret", valInt(-1073741824)},
        {"int.b 0 not ret", valInt(-1)},
        {"int.b 5 not ret", valInt(-6)},
        {"int 0x7fffffff ret", valInt(-1)},   // the 4-byte operand shifted in 32 bits
        {"int.b 255 ret", valInt(255)},
    });
}

TEST_F(Interp, NilReadsAsZeroInIntegerOperations)
{
    // every result stays an even word: an odd one would pass for a reference
    runCases(*this, {
        {"nil int.b 1 add ret", valInt(1)},   {"nil nil add ret", valInt(0)},
        {"int.b 4 nil sub ret", valInt(4)},   {"nil int.b 4 sub ret", valInt(-4)},
        {"nil int.b 2 mul ret", valInt(0)},   {"int.b 2 nil mul ret", valInt(0)},
        {"nil int.b 3 or ret", valInt(3)},    {"nil nil and ret", valInt(0)},
        {"nil int.b 3 eor ret", valInt(3)},   {"nil nil or ret", valInt(0)},
        {"nil int.b 2 shl ret", valInt(0)},   {"int.b 1 nil shl ret", valInt(1)},
        {"nil int.b 2 shr ret", valInt(0)},   {"nil neg ret", valInt(0)},
        {"nil not ret", valInt(-1)},          {"nil int.b 3 div ret", valInt(0)},
        {"nil int.b 1 lt ret", T},            {"int.b 0 nil lt ret", F},
        {"nil int.b 0 ge ret", T},            {"nil int.b 0 le ret", T},
        {"nil int -1 gt ret", T},
    });
    EXPECT_EQ(runCode("int.b 5 nil div ret"), YRL_ERR_DIVISION);
}

TEST_F(Interp, Comparisons)
{
    runCases(*this, {
        {"int -1 int.b 1 lt ret", T},   {"int -1 int.b 1 gt ret", F},  {"int.b 3 int.b 3 le ret", T},
        {"int.b 3 int.b 3 ge ret", T},  {"int.b 2 int.b 3 ge ret", F}, {"int.b 3 int.b 3 lt ret", F},
        {"int.b 3 int.b 3 eq ret", T},  {"int.b 3 int.b 4 eq ret", F}, {"nil nil eq ret", T},
        {"int.b 0 nil eq ret", F},      {"int.b 0 nil ne ret", T},     {"int.b 3 int.b 3 ne ret", F},
        // eq compares words: +0.0 and -0.0 differ, one NaN word equals itself
        {"float 0.0 float -0.0 eq ret", F},
        {"float 0x7fc00000 float 0x7fc00000 eq ret", T},
        {"int.b 0 float 0.0 eq ret", T},
    });
}

TEST_F(Interp, FloatArithmetic)
{
    runCases(*this, {
        {"float 1.5 float 2.25 addf ret", fw(0x40700000)},
        // 1 + 2^-22 + 2^-23 is exact with bit 0 set: stored with it cleared
        {"float 0x3f800002 float 0x34000000 addf ret", fw(0x3F800002)},
        {"float 1.5 float 2.25 subf ret", fw(0xBF400000)},
        {"float 1.5 float 2.0 mulf ret", fw(0x40400000)},
        {"float 3.0 float 2.0 divf ret", fw(0x3FC00000)},
        {"float 1.0 float 3.0 divf ret", fw(0x3EAAAAAA)},   // 0x3EAAAAAB truncated
        {"float 0x3f800001 ret", fw(0x3F800000)},
        {"float 0.0 negf ret", fw(0x80000000)},
        {"float -2.5 negf ret", fw(0x40200000)},
        {"float -2.0 float -1.0 ltf ret", T},   // as integers the words would compare the other way
        {"float -2.0 float -1.0 gtf ret", F},
        {"float 1.0 float 1.0 lef ret", T},
        {"float 2.0 float 1.0 gef ret", T},
        {"float 1.0 float 0x7fc00000 gef ret", F},
        {"float 0x7fc00000 float 1.0 ltf ret", F},
        {"float 0x7fc00000 float 0x7fc00000 lef ret", F},
    });
}

TEST_F(Interp, TruthAndJumps)
{
    runCases(*this, {
        {"nil else L int.b 1 ret L: int.b 2 ret", valInt(1)},   // nil counts as true
        {"int.b 0 else L int.b 1 ret L: int.b 2 ret", valInt(2)},
        {"float 0.0 else L int.b 1 ret L: int.b 2 ret", valInt(2)},
        {"float -0.0 else L int.b 1 ret L: int.b 2 ret", valInt(1)},
        {"int -1 else L int.b 1 ret L: int.b 2 ret", valInt(1)},
        {"goto L int.b 1 ret L: int.b 2 ret", valInt(2)},
        {"goto A B: int.b 5 ret A: goto B", valInt(5)},   // backwards
        {"nil non ret", T},
        {"int.b 0 non ret", T},
        {"int.b 5 non ret", F},
        {"int -1 non ret", F},
        {"nop nop int.b 1 ret", valInt(1)},
    });
}

TEST_F(Interp, StackLocalsAndGlobals)
{
    runCases(*this, {
        {"int.b 1 int.b 2 int.b 3 int.b 2 skip ret", valInt(3)},
        {"int.b 1 int.b 2 int.b 9 skip.b 2 ret", valInt(9)},
        {"int.b 9 skip.b 0 ret", valInt(9)},
        {"int.b 4 dup add ret", valInt(8)},
        {"int.b 4 int.b 5 drop ret", valInt(4)},
        {"rloc.b 0 ret", NIL},   // no program arguments: the list is nil
        {"rloc.b 3 ret", NIL},   // extra locals start nil
        {"int.b 5 sloc.b 2 rloc.b 2 ret", valInt(5)},
        {"int.b 5 int.b 3 sloc int.b 3 rloc ret", valInt(5)},
        {"int.b 3 int.b 6 sloci rloc.b 3 add ret", valInt(12)},
        {"rglob.b 3 ret", NIL},
        {"int.b 7 sglob.b 3 rglob.b 3 ret", valInt(7)},
        {"int.b 7 int.b 2 sglob int.b 2 rglob ret", valInt(7)},
        {"int.b 1 int.b 8 sglobi rglob.b 1 add ret", valInt(16)},
    });
}

TEST_F(Interp, TabInstructions)
{
    runCases(*this, {
        {"int.b 1 int.b 2 int.b 3 dftab.b 3 fetch.b 2 ret", valInt(3)},
        {"int.b 1 int.b 2 int.b 2 dftab int.b 1 fetch ret", valInt(2)},
        {"int.b 1 int.b 2 int.b 3 dftab.b 3 int -1 fetch ret", NIL},
        {"int.b 1 int.b 2 int.b 3 dftab.b 3 int.b 3 fetch ret", NIL},
        {"int.b 1 int.b 2 int.b 3 dftab.b 3 nil fetch ret", NIL},
        {"nil int.b 0 fetch ret", NIL},
        {"nil fetch.b 5 ret", NIL},
        {"int.b 7 int.b 8 dftab.b 2 first sloc.b 1 drop rloc.b 1 ret", valInt(7)},
        {"nil first sloc.b 1 ret", NIL},
        {"nil first drop ret", NIL},
        // store leaves the value, in range or not
        {"mktab.b 2 int.b 1 int.b 9 store ret", valInt(9)},
        {"mktab.b 2 int.b 2 int.b 9 store ret", valInt(9)},
        {"nil int.b 0 int.b 9 store ret", valInt(9)},
        {"mktab.b 2 sloc.b 1 rloc.b 1 int.b 1 int.b 9 store rloc.b 1 fetch.b 1 add ret", valInt(18)},
        {"mktab.b 2 sloc.b 1 rloc.b 1 int.b 2 int.b 9 store drop rloc.b 1 fetch.b 1 ret", NIL},
        {"mktab.b 2 sloc.b 1 rloc.b 1 int -1 int.b 9 store drop rloc.b 1 fetch.b 0 ret", NIL},
        {"mktab.b 2 sloc.b 1 rloc.b 1 nil int.b 9 store drop rloc.b 1 fetch.b 0 ret", NIL},
        {"mktab.b 2 int.b 5 updt.b 1 fetch.b 1 ret", valInt(5)},
        {"mktab.b 2 int.b 5 int.b 0 updt fetch.b 0 ret", valInt(5)},
        {"nil int.b 5 updt.b 1 ret", NIL},
        {"nil int.b 5 int.b 0 updt ret", NIL},
        {"int.b 3 mktab int.b 2 fetch ret", NIL},
        // two copies of one constant are two blocks
        {"string.b 0 string.b 0 eq ret", F},
        {"string.b 0 dup eq ret", T},
        {"string.b 0 string.b 1 eq ret", F},
    });
}

TEST_F(Interp, NewTabsAndStrings)
{
    ASSERT_EQ(runCode("int.b 3 mktab ret"), 0);
    Value t = top();
    ASSERT_TRUE(valIsRef(t));
    EXPECT_EQ(blockType(valToBlock(t)), BLOCK_TAB);
    EXPECT_EQ(tabSize(t), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(tabGet(t, i), NIL);

    TearDown();
    SetUp();
    ASSERT_EQ(runCode("mktab.b 0 ret"), 0);
    EXPECT_EQ(tabSize(top()), 0);

    TearDown();
    SetUp();
    ASSERT_EQ(runCode("int.b 4 int.b 5 int.b 6 dftab.b 3 ret"), 0);
    t = top();
    ASSERT_EQ(tabSize(t), 3);
    EXPECT_EQ(tabGet(t, 0), valInt(4));   // the value pushed first goes to slot 0
    EXPECT_EQ(tabGet(t, 2), valInt(6));

    TearDown();
    SetUp();
    ASSERT_EQ(runCode("int.b 0 dftab ret"), 0);
    EXPECT_EQ(tabSize(top()), 0);

    TearDown();
    SetUp();
    ASSERT_EQ(runCode("int.b 1 string ret", 4, 4, {"", std::string("a\0b", 3)}), 0);
    Value s = top();
    ASSERT_EQ(blockType(valToBlock(s)), BLOCK_BYTES);
    EXPECT_EQ(valStrLength(s), 3);
    EXPECT_EQ(std::string(valStrStart(s), 4), std::string("a\0b\0", 4));

    TearDown();
    SetUp();
    ASSERT_EQ(runCode("string.b 0 ret", 4, 4, {""}), 0);
    EXPECT_EQ(valStrLength(top()), 0);
    EXPECT_EQ(valStrStart(top())[0], 0);
}

// ---------------------------------------------------------------------------
// Calls.

// f0 = a - b; f1 = 42 without arguments; f2 = a*100 + b*10 + c; f3 = x
Program callProgram(const char* init)
{
    Program p;
    p.globals = 1;
    p.links = {"sub", "count"};
    p.functions = {
        {2, 2, "rloc.b 0 rloc.b 1 sub ret"},
        {0, 0, "int.b 42 ret"},
        {3, 3, "rloc.b 0 int.b 100 mul rloc.b 1 int.b 10 mul add rloc.b 2 add ret"},
        {1, 1, "rloc.b 0 ret"},
        {1, 2, init},
    };
    return p;
}

TEST_F(Interp, CallsOfComputedFunctions)
{
    struct CallCase {
        const char* code;
        Value expect;
        int calls;
    };
    const CallCase cases[] = {
        {"int.b 10 int.b 3 int.b 0 exec ret", valInt(7), 0},   // the first argument lies deepest
        {"int.b 0 int.b 10 int.b 3 dftab.b 2 call exec ret", valInt(7), 0},
        {"int.b 0 int.b 10 int.b 3 callr.b 2 exec ret", valInt(7), 0},
        {"int.b 0 int.b 10 int.b 3 int.b 2 callr exec ret", valInt(7), 0},
        {"nil int.b 10 int.b 3 callr.b 2 exec ret", NIL, 0},
        {"nil int.b 10 int.b 3 int.b 2 callr exec ret", NIL, 0},
        {"nil int.b 10 int.b 3 dftab.b 2 call exec ret", NIL, 0},
        {"nil nil call exec ret", NIL, 0},
        // a nil tuple never runs a function with missing arguments
        {"int.b 0 nil call exec ret", NIL, 0},
        {"int -1 nil call exec ret", NIL, 0},   // the native sub is not called
        // ... but runs one that takes none
        {"int.b 1 nil call exec ret", valInt(42), 0},
        {"int -2 nil call exec ret", valInt(1), 1},
        {"int.b 1 mktab.b 0 call exec ret", valInt(42), 0},
        // a closure of a one-argument function takes none
        {"int.b 3 int.b 9 dftab.b 2 nil call exec ret", valInt(9), 0},
        {"int.b 0 int.b 3 dftab.b 2 nil call exec ret", NIL, 0},
        // natives through a function value and directly
        {"int.b 10 int.b 3 int -1 exec ret", valInt(7), 1},
        {"int.b 10 int.b 3 execn 0 ret", valInt(7), 1},
        {"int.b 0 int.b 10 int.b 3 dftab.b 2 call exec ret", valInt(7), 0},
        {"int -1 int.b 10 int.b 3 callr.b 2 exec ret", valInt(7), 1},
        // closures bind the last argument; nested ones unroll in turn
        {"int.b 10 int.b 0 int.b 3 dftab.b 2 exec ret", valInt(7), 0},
        {"int.b 10 int -1 int.b 3 dftab.b 2 exec ret", valInt(7), 1},
        {"int.b 1 int.b 2 int.b 3 dftab.b 2 int.b 2 dftab.b 2 exec ret", valInt(123), 0},
        {"int.b 2 int.b 3 dftab.b 2 int.b 2 dftab.b 2 int.b 1 callr.b 1 exec ret", valInt(123), 0},
        // exec of nil: nil stays as the result, the values below stay
        {"int.b 5 nil exec skip.b 1 ret", NIL, 0},
    };
    for (const CallCase& c : cases) {
        TearDown();
        SetUp();
        ASSERT_EQ(run(callProgram(c.code)), 0) << c.code << "\n" << takeLog();
        EXPECT_EQ(top(), c.expect) << c.code;
        EXPECT_EQ(thread->top, 0) << c.code;
        EXPECT_EQ(calls, c.calls) << c.code;
    }
}

TEST_F(Interp, OutermostValues)
{
    ASSERT_EQ(load(callProgram("int.b 0 ret")), 0);
    stackDrop(thread, 2);   // the argument list and the init function
    struct Outer {
        std::vector<Value> stack;
        Value expect;
    };
    const Outer cases[] = {
        {{valInt(10), valInt(3), valInt(0)}, valInt(7)},            // compiled
        {{valInt(10), valInt(3), valInt(~0)}, valInt(7)},           // native: the run ends after it
        {{valInt(10), NIL}, NIL},                                   // nil: nothing runs
        {{valInt(1), valInt(2), valInt(3), valInt(2)}, valInt(123)},
    };
    for (const Outer& c : cases) {
        for (Value v : c.stack) stackPush(thread, v);
        int32_t before = thread->top;
        ASSERT_EQ(interpreterRun(thread), 0);
        EXPECT_EQ(top(), c.expect);
        int32_t consumed = c.expect == NIL && c.stack.back() == NIL ? 0 : (int32_t)c.stack.size() - 1;
        EXPECT_EQ(thread->top, before - consumed);
        stackDrop(thread, thread->top + 1);
    }
}

TEST_F(Interp, MillionDeepTailRecursionRunsInConstantStack)
{
    Program p;
    // loop n acc = if n == 0 then acc else loop (n - 1) (acc + 1)
    p.functions = {
        {2, 2, "rloc.b 0 int.b 0 eq else L rloc.b 1 ret "
               "L: rloc.b 0 int.b 1 sub rloc.b 1 int.b 1 add int.b 0 exec ret"},
        // the same through goto and nop before the ret; one extra local
        {2, 3, "rloc.b 0 int.b 0 eq else L rloc.b 1 ret "
               "L: rloc.b 0 int.b 1 sub rloc.b 1 int.b 2 add int.b 1 exec goto E E: nop nop ret"},
        {1, 1, "int 1000000 int.b 0 int.b 0 exec int 1000000 int.b 0 int.b 1 exec add ret"},
    };
    ASSERT_EQ(run(p), 0) << takeLog();
    EXPECT_EQ(top(), valInt(3000000));
    EXPECT_EQ(blockSize(thread->stack), 128u) << "the stack never grew";
}

TEST_F(Interp, DeepRecursionGrowsTheStack)
{
    Program p;
    // sum n = if n then n + sum (n - 1) else 0
    p.functions = {
        {1, 1, "rloc.b 0 else Z rloc.b 0 rloc.b 0 int.b 1 sub int.b 0 exec add ret Z: int.b 0 ret"},
        {1, 1, "int 100000 int.b 0 exec ret"},
    };
    ASSERT_EQ(run(p), 0) << takeLog();
    EXPECT_EQ(top(), valInt(705082704));   // 5000050000 wrapped to 31 bits
    EXPECT_EQ(thread->top, 0);
    EXPECT_GE(blockSize(thread->stack), 400000u);
    // slots above the top hold nil again
    for (uint32_t i = 1; i < blockSize(thread->stack); i++) ASSERT_EQ(thread->stack->slots[i], NIL) << i;
}

// ---------------------------------------------------------------------------
// Natives.

TEST_F(Interp, NativeLeavingTwoValuesStopsWithTheDump)
{
    Program p;
    p.links = {"two"};
    p.functions = {{1, 4, "int.b 1 int -1 exec ret"}};
    ASSERT_EQ(run(p), YRL_ERR_RETURN);
    std::string log = takeMessages();
    // frame: locals 0-3, function 4, return 5, marker 6; the argument at 7
    EXPECT_NE(log.find("native 0 (code=1) pp=8, should be 7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nStack : 9/8\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(locals= 0 callstack=  6) : op=15 :"), std::string::npos) << log;
    EXPECT_EQ(thread->top, 8) << "the stack stays as the native left it";
}

TEST_F(Interp, ExecnNativeLeavingTwoValues)
{
    Program p;
    p.links = {"sub", "two"};
    p.functions = {{1, 4, "int.b 1 execn 1 ret"}};
    ASSERT_EQ(run(p), YRL_ERR_RETURN);
    std::string log = takeMessages();
    EXPECT_NE(log.find("native 1 pp=8, should be 7\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Stack :"), std::string::npos) << "no dump after execn";
}

// A native whose arguments would reach into the frame is never called: both
// calls name it (exec by its function value, execn by its link) and the
// offset after the instruction.
TEST_F(Interp, NativeTakingMoreThanTheFrameHoldsIsNotCalled)
{
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"int.b 7 execn 0 ret", "RUNTIME ERROR = Bad operand 0 at 15\n"},
        {"int.b 7 int -1 exec ret", "RUNTIME ERROR = Bad operand -1 at 16\n"},
    };
    for (const Case& c : cases) {
        for (int unfused = 0; unfused < 2; unfused++) {
            TearDown();
            SetUp();
            in->unfused = unfused;
            Program p;
            p.links = {"sub"};   // two arguments, one value above the frame
            p.functions = {{1, 1, c.code}};
            EXPECT_EQ(run(p), YRL_ERR_OPERAND) << c.code;
            EXPECT_NE(takeMessages().find(c.message), std::string::npos) << c.code << " unfused " << unfused;
        }
    }
}

TEST_F(Interp, NativeStatusEndsTheRun)
{
    Program p;
    p.links = {"fail"};
    p.functions = {{1, 1, "execn 0 .byte 200"}};
    EXPECT_EQ(run(p), 42);
    EXPECT_EQ(context->exitState, 0);
}

TEST_F(Interp, ExitRequestEndsTheRunRightAfterTheNative)
{
    Program p;
    p.links = {"quit"};
    p.functions = {{1, 1, "execn 0 .byte 200"}};   // the illegal byte is never reached
    EXPECT_EQ(run(p), 0);
    EXPECT_EQ(context->exitState, 1);
    EXPECT_EQ(takeLog().find("Illegal"), std::string::npos);

    TearDown();
    SetUp();
    p.functions = {{1, 1, "int -1 exec .byte 200"}};
    EXPECT_EQ(run(p), 0);
    EXPECT_EQ(context->exitState, 1);
}

TEST_F(Interp, NativesRunNestedRuns)
{
    Program p;
    p.links = {"apply"};
    // f0 x = apply f1 x * 2;  f1 x = x + 100
    p.functions = {
        {1, 1, "int.b 1 rloc.b 0 execn 0 int.b 2 mul ret"},
        {1, 1, "rloc.b 0 int.b 100 add ret"},
        {1, 1, "int.b 0 int.b 5 execn 0 ret"},
    };
    ASSERT_EQ(run(p), 0) << takeLog();
    // f0 5 = (105 + 1) * 2 = 212, then + 1
    EXPECT_EQ(top(), valInt(213));
    EXPECT_EQ(thread->top, 0);
}

// ---------------------------------------------------------------------------
// Run-time errors.

TEST_F(Interp, DivisionByZero)
{
    struct ErrorCase {
        const char* code;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"int.b 7 int.b 0 div ret", "BCdiv : division by zero\n"},
        {"int.b 7 int.b 0 mod ret", "BCmod : division by zero\n"},
        {"float 1.0 float 0.0 divf ret", "BCdivf : division by zero\n"},
        {"float 1.0 float -0.0 divf ret", "BCdivf : division by zero\n"},
    };
    for (const ErrorCase& c : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(c.code), YRL_ERR_DIVISION) << c.code;
        EXPECT_EQ(takeMessages(), c.message) << c.code;
        EXPECT_EQ(thread->top, 8) << "the stack stays as it was at the error";
        EXPECT_EQ(context->exitState, 0);
    }
}

TEST_F(Interp, IllegalOpcode)
{
    EXPECT_EQ(runCode("int.b 1 .byte 200 ret"), YRL_ERR_OPERAND);
    // header 8 bytes, int.b 8-9, the byte 200 at 10: the offset after it is 11
    EXPECT_EQ(takeMessages(), "\nInterpreter : RUNTIME ERROR = Illegal Opcode -56 at 11\n");
    EXPECT_EQ(context->exitState, 1);

    TearDown();
    SetUp();
    EXPECT_EQ(runCode(".byte 67 ret"), YRL_ERR_OPERAND);
    EXPECT_EQ(takeMessages(), "\nInterpreter : RUNTIME ERROR = Illegal Opcode 67 at 9\n");
    EXPECT_EQ(context->exitState, 1);
}

TEST_F(Interp, ReturnWithWrongDepth)
{
    EXPECT_EQ(runCode("int.b 1 int.b 2 ret"), YRL_ERR_RETURN);
    EXPECT_EQ(takeMessages(), "bytecode pp=8, should be 7\n");
    TearDown();
    SetUp();
    EXPECT_EQ(runCode("ret"), YRL_ERR_RETURN);
    EXPECT_EQ(takeMessages(), "bytecode pp=6, should be 7\n");
}

TEST_F(Interp, IndexesFromTheStackAreChecked)
{
    const char* cases[] = {
        "int.b 9 exec ret",                      // function number outside the index
        "int -9 exec ret",                       // link outside the table
        "int.b 4 rloc ret",                      // local 4 of 4
        "int.b 1 int -1 sloc ret",
        "int.b 4 int.b 1 sloci ret",
        "int.b 4 rglob ret",                     // global 4 of 4
        "int.b 1 int.b 4 sglob ret",
        "int.b 4 int.b 1 sglobi ret",
        "int.b 2 string ret",                    // string 2 of 2
        "int.b 1 int.b 9 callr ret",             // more arguments than the frame holds
        "int.b 0 int.b 1 callr.b 4 ret",
        "int.b 1 int.b 5 dftab ret",
        "int.b 1 int.b 5 skip ret",
        "int.b 1 skip.b 1 ret",
        "int.b 0 exec ret",                      // the init function wants one argument more
    };
    for (const char* code : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(code), YRL_ERR_OPERAND) << code;
        EXPECT_NE(takeLog().find("RUNTIME ERROR"), std::string::npos) << code;
    }
}

TEST_F(Interp, DamagedFramesStopTheRun)
{
    // code that pops into its own frame and pushes other words in its place:
    // the return offset and the previous marker read from the stack are checked
    const char* cases[] = {
        "drop drop drop int.b 9 int.b 0 int.b 0 int.b 7 ret",                    // marker 0: not below the locals
        "drop drop drop int.b 9 int 100000 int -1 int.b 7 ret",                  // offset outside the code
        "drop drop drop int.b 9 int 100000 int -1 nil int.b 0 exec ret",         // the same through a tail call
    };
    for (const char* code : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(code), YRL_ERR_RETURN) << code;
    }
    TearDown();
    SetUp();
    EXPECT_EQ(interpreterRun(thread), YRL_ERR_OPERAND) << "nothing to run";
}

// ---------------------------------------------------------------------------
// The collector runs between instructions.

TEST_F(Interp, CollectorStepsKeepEverythingReachable)
{
    Program p;
    p.globals = 2;
    p.strings = {"abc"};
    // builds a list of 3000 fresh strings while moving each through a global
    // tab and the stack, so that the collector steps see stores and loads
    p.functions = {{1, 4,
                    "int.b 8 mktab sglob.b 0 nil sloc.b 1 int 3000 sloc.b 2 "
                    "L: rloc.b 2 else E "
                    "string.b 0 rloc.b 1 dftab.b 2 sloc.b 1 "
                    "rglob.b 0 rloc.b 1 fetch.b 0 updt.b 0 fetch.b 0 rglob.b 0 nil updt.b 0 drop drop "
                    "rglob.b 0 int.b 1 rloc.b 1 fetch.b 0 store drop "
                    "rloc.b 2 int.b 1 sub sloc.b 2 goto L "
                    "E: rloc.b 1 ret"}};
    int cycles = context->completedCycles;
    ASSERT_EQ(run(p), 0) << takeLog();
    EXPECT_GT(context->completedCycles, cycles);
    int n = 0;
    for (Value l = top(); l != NIL; l = tabGet(l, 1), n++) {
        Value s = tabGet(l, 0);
        ASSERT_EQ(blockType(valToBlock(s)), BLOCK_BYTES);
        ASSERT_EQ(std::string(valStrStart(s)), "abc");
    }
    EXPECT_EQ(n, 3000);
}

}  // namespace
