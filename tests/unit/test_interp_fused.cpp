// The interpreter's fused forms: short instruction sequences run as one must
// give what the single instructions give, grow the stack at the same push,
// hand over to the single instructions where an operand may fail, and stay
// right when a jump lands inside them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "interp_fixture.h"
#include "stdlib/stdlib_str.h"

namespace {

const Value T = valInt(1), F = valInt(0);
Value fw(uint32_t bits) { return (Value)(intptr_t)(int32_t)bits; }   // float word

struct Fused : InterpFixture {
    // Runs the init function's code; the status must be 0 and the result
    // alone on the stack.
    Value result(const std::string& code, int32_t nlocals = 4)
    {
        int status = runCode(code, nlocals);
        EXPECT_EQ(status, 0) << code << "\n" << takeLog();
        EXPECT_EQ(thread->top, 0) << code;
        return top();
    }
};

struct Case {
    const char* code;
    Value expect;
};

void runCases(Fused& t, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        t.TearDown();
        t.SetUp();
        EXPECT_EQ(t.result(c.code), c.expect) << c.code;
    }
}

TEST_F(Fused, OperatorShapes)
{
    runCases(*this, {
        // rloc.b B: the local is the second operand
        {"int.b 7 sloc.b 1 int.b 10 rloc.b 1 sub ret", valInt(3)},
        // rloc.b rloc.b B
        {"int.b 7 sloc.b 1 int.b 3 sloc.b 2 rloc.b 1 rloc.b 2 sub ret", valInt(4)},
        {"int.b 7 sloc.b 1 int.b 3 sloc.b 2 rloc.b 2 rloc.b 1 lt ret", T},
        // K B with each constant form
        {"int.b 9 int.b 2 sub ret", valInt(7)},
        {"int.b 9 int 100000 mul ret", valInt(900000)},
        {"float 1.5 float 2.0 mulf ret", fw(0x40400000)},
        {"float 2.0 float 1.5 gtf ret", T},
        // rloc.b K B
        {"int 1073741823 sloc.b 1 rloc.b 1 int.b 1 add ret", valInt(-1073741824)},
        {"int.b 7 sloc.b 1 rloc.b 1 int 100000 mul ret", valInt(700000)},
        {"float 3.0 sloc.b 1 rloc.b 1 float 0.5 subf ret", fw(0x40200000)},
        // a nil local reads as 0 in integer operators
        {"rloc.b 3 int.b 5 sub ret", valInt(-5)},
        {"rloc.b 3 rloc.b 2 add ret", valInt(0)},
        {"rloc.b 3 int.b 0 eq ret", F},
        // rloc.b K B sloc.b, with and without the goto after it
        {"int.b 20 sloc.b 1 rloc.b 1 int.b 3 mod sloc.b 2 rloc.b 2 ret", valInt(2)},
        {"int.b 20 sloc.b 1 rloc.b 1 int.b 3 div sloc.b 2 goto L L: rloc.b 2 ret", valInt(6)},
        // constant divisors other than zero fuse; -7 mod 2 keeps the sign of -7
        {"int -7 sloc.b 1 rloc.b 1 int.b 2 mod ret", valInt(-1)},
        {"int -7 int.b 2 div ret", valInt(-3)},
        {"int -1073741824 sloc.b 1 rloc.b 1 int -1 div ret", valInt(-1073741824)},
        {"float 3.0 sloc.b 1 rloc.b 1 float 2.0 divf ret", fw(0x3FC00000)},
        // copies into locals, sloci drop
        {"int 123456 sloc.b 2 rloc.b 2 sloc.b 3 rloc.b 3 ret", valInt(123456)},
        {"float 2.5 sloc.b 3 rloc.b 3 ret", fw(0x40200000)},
        {"int.b 2 int.b 9 sloci drop rloc.b 2 ret", valInt(9)},
        {"int 5000 sloc.b 1 int.b 2 rloc.b 1 sloci drop rloc.b 2 ret", valInt(5000)},
        // K rloc.b B: the constant is the first operand
        {"int.b 3 sloc.b 1 int.b 10 rloc.b 1 sub ret", valInt(7)},
        {"float 2.0 sloc.b 1 float 1.0 rloc.b 1 subf ret", fw(0xBF800000)},
        // rloc.b rloc.b B sloc.b, with and without the goto after it
        {"int.b 7 sloc.b 1 int.b 3 sloc.b 2 rloc.b 1 rloc.b 2 sub sloc.b 3 rloc.b 3 ret", valInt(4)},
        {"int.b 7 sloc.b 1 int.b 3 sloc.b 2 rloc.b 1 rloc.b 2 mul sloc.b 3 goto L L: rloc.b 3 ret", valInt(21)},
        // rloc.b rloc.b K store leaves the value, stores only in range
        {"int.b 3 mktab sloc.b 1 int.b 2 sloc.b 2 rloc.b 1 rloc.b 2 int.b 9 store drop rloc.b 1 fetch.b 2 ret",
         valInt(9)},
        {"int.b 3 mktab sloc.b 1 int.b 3 sloc.b 2 rloc.b 1 rloc.b 2 int.b 9 store drop rloc.b 1 fetch.b 2 ret", NIL},
        {"int.b 3 mktab sloc.b 1 int.b 1 sloc.b 2 rloc.b 1 rloc.b 2 float 0.5 store goto L "
         "L: drop rloc.b 1 fetch.b 1 ret",
         fw(0x3F000000)},
        {"int.b 1 sloc.b 2 rloc.b 3 rloc.b 2 int 70000 store ret", valInt(70000)},
        {"int.b 3 mktab sloc.b 1 rloc.b 1 rloc.b 3 int.b 9 store ret", valInt(9)},
        // rloc.b B sloc.b
        {"int.b 7 sloc.b 1 int.b 10 rloc.b 1 sub sloc.b 2 rloc.b 2 ret", valInt(3)},
        // int.b i rloc.b a int.b k B sloci: local i set, the value left
        {"int.b 4 sloc.b 1 int.b 2 rloc.b 1 int.b 3 mul sloci ret", valInt(12)},
        {"int.b 4 sloc.b 1 int.b 2 rloc.b 1 int.b 3 mul sloci drop rloc.b 2 ret", valInt(12)},
        {"int.b 4 sloc.b 1 int.b 2 rloc.b 1 int.b 3 mod sloci goto L L: drop rloc.b 2 ret", valInt(1)},
        // rloc.b t rloc.b i fetch else: nil (a nil slot, an index outside) is true
        {"int.b 3 mktab sloc.b 1 int.b 1 sloc.b 2 rloc.b 1 int.b 1 int.b 5 store drop "
         "rloc.b 1 rloc.b 2 fetch else F int.b 1 ret F: int.b 2 ret",
         valInt(1)},
        {"int.b 3 mktab sloc.b 1 int.b 1 sloc.b 2 rloc.b 1 int.b 1 int.b 0 store drop "
         "rloc.b 1 rloc.b 2 fetch else F int.b 1 ret F: int.b 2 ret",
         valInt(2)},
        {"int.b 3 mktab sloc.b 1 int.b 2 sloc.b 2 rloc.b 1 rloc.b 2 fetch else F int.b 1 ret F: int.b 2 ret",
         valInt(1)},
        {"int.b 3 mktab sloc.b 1 int.b 3 sloc.b 2 rloc.b 1 rloc.b 2 fetch else F int.b 1 ret F: int.b 2 ret",
         valInt(1)},
        {"int.b 3 mktab sloc.b 1 int.b 1 sloc.b 2 rloc.b 1 int.b 1 int.b 0 store drop "
         "nil rloc.b 1 rloc.b 2 fetch else F drop int.b 1 ret F: drop int.b 2 ret",
         valInt(2)},
        // sums and differences of two products
        {"float 1.5 sloc.b 1 float 2.0 sloc.b 2 float -0.25 sloc.b 3 "
         "rloc.b 1 rloc.b 1 mulf rloc.b 2 rloc.b 3 mulf addf ret",
         fw(0x3FE00000)},   // 2.25 - 0.5 = 1.75
        {"float 1.5 sloc.b 1 float 2.0 sloc.b 2 float -0.25 sloc.b 3 "
         "rloc.b 1 rloc.b 1 mulf rloc.b 2 rloc.b 3 mulf subf ret",
         fw(0x40300000)},   // 2.25 + 0.5 = 2.75
        {"int 40000 sloc.b 1 int.b 7 sloc.b 2 int -3 sloc.b 3 rloc.b 1 rloc.b 1 mul rloc.b 2 rloc.b 3 mul add ret",
         valInt(-547483669)},   // 1600000000 - 21 wrapped to 31 bits
        {"int.b 6 sloc.b 1 int.b 7 sloc.b 2 int -3 sloc.b 3 rloc.b 1 rloc.b 2 mul rloc.b 2 rloc.b 3 mul sub ret",
         valInt(63)},
        // the same operators mixed do not fuse, and still compute
        {"int.b 6 sloc.b 1 int.b 7 sloc.b 2 rloc.b 1 rloc.b 2 mul rloc.b 1 rloc.b 2 add sub ret", valInt(29)},
        // a local returned, directly or through gotos
        {"int.b 5 sloc.b 1 rloc.b 1 goto E E: goto F F: ret", valInt(5)},
    });
}

// a && b compiles to a dup else L drop b L:, with a often a comparison.
TEST_F(Fused, LeftOperandsOfAnd)
{
    const char* forms[] = {
        "int.b %d sloc.b 1 int.b 4 sloc.b 2 rloc.b 1 nop rloc.b 2 nop lt dup else F drop int.b 7 F: ret",
        "int.b %d sloc.b 1 rloc.b 1 int.b 4 lt dup else F drop int.b 7 F: ret",
        "int.b %d sloc.b 1 rloc.b 1 int 4 lt dup else F drop int.b 7 F: ret",
        "int.b %d sloc.b 1 rloc.b 1 int.b 4 lt dup else F drop int.b 7 F: else G int.b 8 ret G: int.b 9 ret",
    };
    const Value expect[][2] = {{valInt(7), F}, {valInt(7), F}, {valInt(7), F}, {valInt(8), valInt(9)}};
    for (size_t i = 0; i < sizeof forms / sizeof forms[0]; i++) {
        for (int a : {3, 5}) {
            char code[300];
            snprintf(code, sizeof code, forms[i], a);
            TearDown();
            SetUp();
            EXPECT_EQ(result(code), expect[i][a == 3 ? 0 : 1]) << code;
        }
    }
}

// A compare-and-branch shape gives 1 or 0 through its two paths; with the
// drop fused after the else, the fall-through path drops the value below.
// Division and remainder by a constant other than 0 fuse with it: they must
// truncate toward zero as C's / and % do, over the whole 31-bit range.
TEST_F(Fused, ConstantDivisors)
{
    const int32_t ns[] = {-1073741824, -1073741823, -1000001, -100, -8, -7, -6, -1, 0,
                          1, 6, 7, 8, 100, 999999, 1073741822, 1073741823};
    const int32_t ds[] = {2, 3, 7, 10, 16, 255, 1000, 641, 65536, 1073741823, -1073741824,
                          -2, -3, -7, -1000, 1, -1};
    for (int32_t d : ds) {
        for (int32_t n : ns) {
            for (const char* op : {"div", "mod"}) {
                std::string divisor = d >= 0 && d <= 255 ? "int.b " + std::to_string(d) : "int " + std::to_string(d);
                std::string code = "int " + std::to_string(n) + " " + divisor + " " + op + " ret";
                int64_t q = (int64_t)n / d, r = (int64_t)n % d;
                int64_t expect = op[0] == 'd' ? q : r;
                if (expect >= 1LL << 30) expect -= 1LL << 31;   // -2^30 / -1 wraps
                TearDown();
                SetUp();
                EXPECT_EQ(result(code), valInt((int32_t)expect)) << code;
            }
        }
    }
}

TEST_F(Fused, CompareAndBranchShapes)
{
    struct Cmp {
        const char* op;
        const char* a;   // constant instructions
        const char* b;
        bool expect;
    };
    const Cmp cmps[] = {
        {"eq", "int.b 3", "int.b 3", true},       {"eq", "int.b 3", "int.b 4", false},
        {"ne", "int.b 3", "int.b 4", true},       {"ne", "int 70000", "int 70000", false},
        {"lt", "int -1", "int.b 1", true},        {"lt", "int.b 1", "int -1", false},
        {"le", "int.b 3", "int.b 3", true},       {"le", "int.b 4", "int.b 3", false},
        {"gt", "int.b 4", "int.b 3", true},       {"gt", "int -5", "int -4", false},
        {"ge", "int 100000", "int 100000", true}, {"ge", "int.b 2", "int.b 3", false},
        {"ltf", "float -2.0", "float -1.0", true}, {"ltf", "float 0x7fc00000", "float 1.0", false},
        {"lef", "float 1.0", "float 1.0", true},  {"lef", "float 2.0", "float 1.0", false},
        {"gtf", "float 2.0", "float 1.0", true},  {"gtf", "float -2.0", "float -1.0", false},
        {"gef", "float 2.0", "float 2.0", true},  {"gef", "float 1.0", "float 0x7fc00000", false},
    };
    for (const Cmp& c : cmps) {
        std::string setA = std::string(c.a) + " sloc.b 1 ";
        std::string setB = std::string(c.b) + " sloc.b 2 ";
        std::string op = std::string(" ") + c.op + " ";
        const std::string tail = " else F int.b 1 ret F: int.b 0 ret";
        const std::string tailDrop = " else F drop int.b 1 ret F: drop int.b 0 ret";
        const std::string forms[] = {
            setA + setB + "rloc.b 1 nop rloc.b 2 nop" + op + "nop" + tail,       // nothing fused
            setA + setB + "rloc.b 1 rloc.b 2 nop" + op + tail,                    // C else
            "nil " + setA + setB + "rloc.b 1 rloc.b 2 nop" + op + tailDrop,       // C else drop
            setA + "rloc.b 1 nop " + c.b + op + tail,                             // K C else
            "nil " + setA + "rloc.b 1 nop " + c.b + op + tailDrop,                // K C else drop
            setA + "rloc.b 1 " + c.b + op + tail,                                 // L K C else
            "nil " + setA + "rloc.b 1 " + c.b + op + tailDrop,                    // L K C else drop
            setA + setB + "rloc.b 1 rloc.b 2" + op + tail,                        // L L C else
            "nil " + setA + setB + "rloc.b 1 rloc.b 2" + op + tailDrop,           // L L C else drop
        };
        for (const std::string& code : forms) {
            TearDown();
            SetUp();
            EXPECT_EQ(result(code), c.expect ? T : F) << code;
        }
    }
}

TEST_F(Fused, JumpsIntoAFusedSequence)
{
    // rloc.b 1 int.b 2 add runs as one; the jump lands on its int.b
    const char* code = "int.b 5 sloc.b 1 int.b 40 %s else M drop rloc.b 1 M: int.b 2 add ret";
    char text[200];
    snprintf(text, sizeof text, code, "int.b 1");
    EXPECT_EQ(result(text), valInt(7));
    TearDown();
    SetUp();
    snprintf(text, sizeof text, code, "int.b 0");
    EXPECT_EQ(result(text), valInt(42));
    TearDown();
    SetUp();
    // a jump onto the second local of rloc.b rloc.b sub, and onto the else
    // of a compare-and-branch
    EXPECT_EQ(result("int.b 9 sloc.b 1 int.b 4 sloc.b 2 rloc.b 1 goto M rloc.b 3 M: rloc.b 2 sub ret"), valInt(5));
    TearDown();
    SetUp();
    EXPECT_EQ(result("int.b 0 goto M rloc.b 1 int.b 3 lt M: else Z int.b 1 ret Z: int.b 2 ret"), valInt(2));
}

// A branch not taken that goes on through a goto further than 32 KB away
// keeps the goto as it is.
TEST_F(Fused, LongGotosAfterABranch)
{
    std::string pad;
    for (int i = 0; i < 33000; i++) pad += "nop ";
    // backwards: the loop runs twice
    EXPECT_EQ(result("int.b 0 sloc.b 1 L: rloc.b 1 int.b 1 add sloc.b 1 " + pad +
                     "rloc.b 1 int.b 2 lt else E goto L E: rloc.b 1 ret"),
              valInt(2));
    TearDown();
    SetUp();
    // forwards, with plain else and goto
    EXPECT_EQ(result("int.b 1 else E goto F E: int.b 5 ret " + pad + "F: int.b 7 ret"), valInt(7));
}

TEST_F(Fused, ZeroDivisorsStopAsSingleInstructions)
{
    struct ErrorCase {
        const char* code;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"int.b 7 sloc.b 1 rloc.b 1 int.b 0 div ret", "BCdiv : division by zero\n"},
        {"int.b 7 sloc.b 1 rloc.b 1 int.b 0 mod sloc.b 2 ret", "BCmod : division by zero\n"},
        {"int.b 7 sloc.b 1 int.b 0 sloc.b 2 rloc.b 1 rloc.b 2 div ret", "BCdiv : division by zero\n"},
        {"float 1.0 sloc.b 1 rloc.b 1 float -0.0 divf ret", "BCdivf : division by zero\n"},
        {"int.b 7 nil div ret", "BCdiv : division by zero\n"},
    };
    for (const ErrorCase& c : cases) {
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(c.code), YRL_ERR_DIVISION) << c.code;
        EXPECT_EQ(takeMessages(), c.message) << c.code;
        // frame: locals 0-3, function, return, marker; the two operands above
        EXPECT_EQ(thread->top, 8) << c.code << ": the stack stays as it was at the error";
    }
    TearDown();
    SetUp();
    EXPECT_EQ(runCode("int.b 9 int.b 1 sloci drop ret"), YRL_ERR_OPERAND) << "local 9 of 4";
    EXPECT_NE(takeLog().find("RUNTIME ERROR = Bad operand 9"), std::string::npos);
    TearDown();
    SetUp();
    EXPECT_EQ(runCode("int.b 9 rloc.b 1 sloci drop ret"), YRL_ERR_OPERAND) << "local 9 of 4";
    TearDown();
    SetUp();
    EXPECT_EQ(runCode("int.b 9 rloc.b 1 int.b 3 add sloci ret"), YRL_ERR_OPERAND) << "local 9 of 4";
    // a local returned with a value too many under it
    for (const char* code : {"int.b 1 rloc.b 1 ret", "int.b 1 rloc.b 1 goto E E: ret"}) {
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(code), YRL_ERR_RETURN) << code;
        EXPECT_EQ(takeMessages(), "bytecode pp=8, should be 7\n") << code;
    }
}

// The init frame puts the top at nlocals + 2; the two fused pairs then reach
// three slots above it. The stack of 128 slots grows when a push makes the
// top reach slot 127, whichever form runs the push.
TEST_F(Fused, StackGrowsAtTheSamePush)
{
    const char* code = "rloc.b 1 rloc.b 1 add rloc.b 1 rloc.b 1 add add ret";
    struct Growth {
        int32_t nlocals;
        uint32_t slots;
    };
    for (Growth g : {Growth{121, 128}, Growth{122, 256}, Growth{123, 256}}) {
        TearDown();
        SetUp();
        EXPECT_EQ(result(code, g.nlocals), valInt(0)) << g.nlocals;
        EXPECT_EQ(blockSize(thread->stack), g.slots) << g.nlocals;
    }
    // int.b 6 int.b 0 exec: the push of the function number takes the top
    // to nlocals + 4, the callee's frame to nlocals + 6 and its push of x to
    // nlocals + 7, unless it is a tail call, which reuses the caller's frame
    struct CallGrowth {
        const char* code;
        int32_t nlocals;
        uint32_t slots;
        Value expect;
    };
    const CallGrowth calls[] = {
        {"int.b 6 int.b 0 exec int.b 1 add ret", 119, 128, valInt(7)},
        {"int.b 6 int.b 0 exec int.b 1 add ret", 120, 256, valInt(7)},
        {"int.b 6 int.b 0 exec int.b 1 add ret", 123, 256, valInt(7)},
        {"int.b 6 int.b 0 exec ret", 122, 128, valInt(6)},
        {"int.b 6 int.b 0 exec ret", 123, 256, valInt(6)},
    };
    for (const CallGrowth& c : calls) {
        TearDown();
        SetUp();
        asmtest::Program p;
        p.functions = {{1, 1, "rloc.b 0 ret"}, {1, c.nlocals, c.code}};
        ASSERT_EQ(run(p), 0) << takeLog();
        EXPECT_EQ(top(), c.expect) << c.code;
        EXPECT_EQ(blockSize(thread->stack), c.slots) << c.code << " " << c.nlocals;
    }
}

TEST_F(Fused, CallsOfKnownFunctions)
{
    asmtest::Program p;
    // f0 n = if n < 1 then 0 else n + f0 (n - 1); f1 n acc: tail loop; f2 x = x
    p.functions = {
        {1, 1, "rloc.b 0 int.b 1 lt else R int.b 0 ret R: rloc.b 0 rloc.b 0 int.b 1 sub int.b 0 exec add ret"},
        {2, 3, "rloc.b 0 int.b 0 eq else L rloc.b 1 ret "
               "L: rloc.b 0 int.b 1 sub rloc.b 1 rloc.b 0 add int.b 1 exec goto E E: ret"},
        {1, 1, "rloc.b 0 ret"},
        {1, 1, "int 1000 int.b 0 exec int 100000 int.b 0 int.b 1 exec add int.b 5 int.b 2 exec add ret"},
    };
    ASSERT_EQ(run(p), 0) << takeLog();
    // 500500 + 5000050000 mod 2^31 wrapped to 31 bits + 5
    int64_t sum = (500500 + 5000050000LL + 5) & 0x7FFFFFFF;
    if (sum >= 1 << 30) sum -= 1LL << 31;
    EXPECT_EQ(top(), valInt((int32_t)sum));
    EXPECT_EQ(thread->top, 0);
    EXPECT_LE(blockSize(thread->stack), 8192u) << "the tail loop runs in constant stack";

    TearDown();
    SetUp();
    p.functions = {{1, 1, "int.b 9 exec ret"}};   // function 9 of 1
    EXPECT_EQ(run(p), YRL_ERR_OPERAND);
}

TEST_F(Fused, AnotherProgramInTheSameMachine)
{
    // the same sizes, so the new program may well take the old one's memory
    asmtest::Program p;
    p.functions = {{1, 1, "int.b 1 int.b 2 add ret"}};
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(top(), valInt(3));
    stackDrop(thread, 1);
    p.functions = {{1, 1, "int.b 1 int.b 2 sub ret"}};
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(top(), valInt(-1));
}

TEST_F(Fused, CodeThatLeavesTheCodeAreaStops)
{
    const char* cases[] = {
        "int.b 1",                                  // runs off the end
        "int.b 1 .byte 23 .byte 0 .byte 1 .byte 0 .byte 0",   // goto 256 bytes on
        "int.b 1 ret .byte 26 .byte 1",             // int cut by the end (never reached)
        "int.b 1 drop .byte 26 .byte 1",            // ... and reached
    };
    const int expect[] = {YRL_ERR_OPERAND, YRL_ERR_OPERAND, 0, YRL_ERR_OPERAND};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(cases[i]), expect[i]) << cases[i];
    }
}

// ---------------------------------------------------------------------------
// Twin runs: the same program run as single instructions and through the
// fused forms must end alike in everything a program or its user can see:
// status, messages (the collector's cycle lines with their instruction
// counts included), the stack and its capacity, and the collector's state.
// A small step budget puts a collector step at many more instructions.

// A value as text: tabs and strings by content, so that two machines compare.
std::string shown(Value v, int depth = 0)
{
    if (v == NIL) return "nil";
    if (!valIsRef(v)) return std::to_string((intptr_t)v);
    HeapBlock* block = valToBlock(v);
    if (blockType(block) == BLOCK_BYTES) return "\"" + std::string(strStart(block), (size_t)block->slots[0]) + "\"";
    if (blockType(block) != BLOCK_TAB || depth > 4) return "<block>";
    std::string out = "[";
    for (uint32_t i = 0; i < blockSize(block) && i < 64; i++) out += (i ? " " : "") + shown(block->slots[i], depth + 1);
    return out + "]";
}

struct Outcome {
    int status = 0;
    std::string log;
    std::vector<std::string> stack;
    uint32_t capacity = 0;
    int32_t cycles = 0, words = 0, blocks = 0, cycleInstructions = 0, budget = 0;
};

void expectSame(const Outcome& plain, const Outcome& fused, const std::string& what)
{
    EXPECT_EQ(plain.status, fused.status) << what;
    EXPECT_EQ(plain.log, fused.log) << what;
    EXPECT_EQ(plain.stack, fused.stack) << what;
    EXPECT_EQ(plain.capacity, fused.capacity) << what;
    EXPECT_EQ(plain.cycles, fused.cycles) << what;
    EXPECT_EQ(plain.words, fused.words) << what;
    EXPECT_EQ(plain.blocks, fused.blocks) << what;
    EXPECT_EQ(plain.cycleInstructions, fused.cycleInstructions) << what;
    EXPECT_EQ(plain.budget, fused.budget) << what;
}

// Natives that hand-made code calls by link: execn 0, 1 and 2.
const char* const TWIN_LINKS[] = {"strlen", "itoa", "strsub"};

// Budgets that put the first steps at different instructions of a loop.
const int32_t TWIN_BUDGETS[] = {1000, 3, 10, 11, 12, 13, 14, 15};

struct Twins : InterpFixture {
    Outcome outcome(int status)
    {
        Outcome o;
        o.status = status;
        o.log = takeLog();
        for (int32_t i = 0; i <= thread->top; i++) o.stack.push_back(shown(thread->stack->slots[i]));
        o.capacity = blockSize(thread->stack);
        o.cycles = context->completedCycles;
        o.words = context->wordCount;
        o.blocks = context->blockCount;
        o.cycleInstructions = context->cycleInstructions;
        o.budget = context->stepBudget;
        return o;
    }
    // Runs hand-assembled functions (the init function last) one way.
    Outcome runFunctions(const std::vector<asmtest::Function>& functions, bool unfused, int32_t budget)
    {
        restart();
        for (const char* name : TWIN_LINKS) {
            const NativeRow* row = nativeRowNamed(stdlibTableStr.rows, stdlibTableStr.count, name);
            EXPECT_EQ(interpreterAddNative(in, row, 1, context), 0) << name;
        }
        asmtest::Program p;
        p.globals = 4;
        p.links.assign(std::begin(TWIN_LINKS), std::end(TWIN_LINKS));
        p.functions = functions;
        int status = load(p);
        EXPECT_EQ(status, 0) << takeLog();
        takeLog();
        in->unfused = unfused;
        context->stepBudget = budget;
        return outcome(interpreterRun(thread));
    }
    // Compiles a source and runs it one way; main's result stays on top.
    Outcome runSource(const std::string& source, bool unfused, int32_t budget)
    {
        restart();
        EXPECT_EQ(compilerLoadText(context->compiler, source.c_str()), 0) << takeLog();
        EXPECT_EQ(compilerFinalize(context->compiler), 0) << takeLog();
        takeLog();
        in = context->interpreter;
        in->unfused = unfused;
        context->stepBudget = budget;
        return outcome(interpreterRun(thread));
    }
    void expectTwins(const std::vector<asmtest::Function>& functions, const std::string& what)
    {
        for (int32_t budget : TWIN_BUDGETS) {
            Outcome plain = runFunctions(functions, true, budget);
            Outcome fused = runFunctions(functions, false, budget);
            expectSame(plain, fused, what + " (budget " + std::to_string(budget) + ")");
        }
    }
    void expectSourceTwins(const std::string& source)
    {
        for (int32_t budget : TWIN_BUDGETS) {
            Outcome plain = runSource(source, true, budget);
            Outcome fused = runSource(source, false, budget);
            expectSame(plain, fused, source + " (budget " + std::to_string(budget) + ")");
        }
    }
};

// Programs whose loops, calls and stores run through the fused forms; each
// returns from main a figure that depends on every step it took.
const char* const TWIN_SOURCES[] = {
    // counting loops, sums wrapping around 31 bits, and down-counting
    "fun main args = let 0 -> s in (for i = 0; i < 3000 do set s = s + (i & 7); s) ;;",
    "fun main args = let 1073741800 -> s in (for i = 0; i < 100 do set s = s + i; s) ;;",
    "fun main args = let 0 -> s in (for i = 1073741820; i > 0; i + 1 do set s = s + 1; s) ;;",
    "fun main args = let 0 -> s in let 100 -> i in (while i != 0 do (set s = s + i * i; set i = i - 1); s) ;;",
    "fun main args = let 0 -> s in (for i = 0; i <= 99; i + 3 do set s = s ^ i; for i = 50; i >= 0; i - 5 do set s = s - i; s) ;;",
    // the loop's value: the last body value, or nil when the body never ran
    "fun main args = let 0 -> s in (for i = 0; i < 10 do set s = s + i) ;;",
    "fun main args = let 0 -> s in let (for i = 5; i < 3 do set s = 9) -> v in if v == nil then 7 else 8 ;;",
    "fun main args = let 0 -> i in while i < 10 do set i = i + 1 ;;",
    // sets of a local from two locals and a constant, the value kept or dropped
    "fun main args = let 0 -> s in let 1 -> t in (for i = 0; i < 300 do (set s = s - (i % 7); set t = t * (i | 1) "
    "; set s = s ^ (i << 3); set t = t + (i >> 1); set s = s + (i / -3); s + t)) ;;",
    "fun main args = let 1.0 -> x in let 0.5 -> y in (for i = 0; i < 40 do (set x = x *. (y +. 0.25); "
    "set y = y -. (x /. 3.0); set x = x +. (y *. 0.5)); if x <. y then 1 else 2) ;;",
    "fun main args = let 0 -> s in (for i = 0; i < 100 do (set s = s + (i < 50); set s = s + (i == 70); "
    "set s = s * (i >= 0)); s) ;;",
    // loop tests against a local bound, one per compare, and on a flag
    "fun main args = let 0 -> s in let 0 -> i in let 100 -> n in (while i < n do (set s = s + i; set i = i + 1); s) ;;",
    "fun main args = let 0 -> i in let 99 -> n in let (while i <= n do set i = i + 2) -> v in v * 1000 + i ;;",
    "fun main args = let 0 -> s in let 3 -> m in (for i = 90; i > m; i - 1 do set s = s + i; s) ;;",
    "fun main args = let 0 -> s in let 3 -> m in let 90 -> i in (while i >= m do (set s = s + i; set i = i - 1); s) ;;",
    "fun main args = let 0 -> s in let 80 -> n in (for i = 1; i != n; i + 1 do set s = s - i; s) ;;",
    "fun main args = let 0 -> s in let 0 -> z in let 0 -> i in (while i == z do (set s = s + 1; set i = s / 9); s) ;;",
    "fun main args = let 1 -> more in let 0 -> c in (while more do (set c = c + 1; if c == 50 then set more = 0); c) ;;",
    "fun main args = let 0 -> s in let 1000 -> n in let 7 -> k in (for j = 3; j < n; j + k do set s = s + j; s) ;;",
    // a call and an allocation in every turn
    "fun f x = x :: nil ;; fun main args = let 0 -> s in let 0 -> i in (while i < 500 do "
    "(set s = s + hd f i; set i = i + 1); s) ;;",
    // breaks out of nested loops
    "fun main args = let 0 -> s in (for i = 0; i < 100 do (for j = 0; j < 100 do "
    "(if j > i then break 0; set s = s + j); if i == 40 then break s); s) ;;",
    "fun main args = let 0 -> s in let 0 -> i in (while 1 do (set i = i + 1; if i > 30 then break i * 2 else set s = s + i)) + s ;;",
    // tabs: a sieve with a step, permutations flipped in place
    "fun main args = let newtab 2000 1 -> t in let 0 -> c in ("
    "for i = 2; i * i < 2000 do if t.i then for j = i * i; j < 2000; j + i do set t.j = 0;"
    "for i = 0; i < 2000 do if t.i then set c = c + 1; c) ;;",
    "fun main args = let newtab 8 0 -> p in let 0 -> s in ("
    "for i = 0; i < 8 do set p.i = 7 - i;"
    "for r = 0; r < 50 do (let 0 -> i in let 7 -> j in while i < j do ("
    "let p.i -> t in (set p.i = p.j; set p.j = t); set i = i + 1; set j = j - 1);"
    "set s = s * 3 + p.(r & 7) + p.0);"
    "s) ;;",
    // calls: recursion deep enough to grow the stack, tail calls, closures
    "fun fib n = if n < 2 then n else (fib n - 1) + fib n - 2 ;; fun main args = fib 16 ;;",
    "fun depth n = if n == 0 then 0 else 1 + depth n - 1 ;; fun main args = depth 3000 ;;",
    "fun loop n acc = if n == 0 then acc else loop n - 1 acc + n ;; fun main args = loop 100000 0 ;;",
    "fun build n acc = if n == 0 then acc else build n - 1 n :: acc ;;"
    "fun sum l acc = if l == nil then acc else let l -> (h :: t) in sum t (acc + h) & 0xFFFFFF ;;"
    "fun main args = let 0 -> s in (for r = 0; r < 5 do set s = s + sum (build 3000 nil) 0; s) ;;",
    "fun map f l = if l == nil then nil else let l -> (h :: t) in (call f [h]) :: map f t ;;"
    "fun fold f acc l = if l == nil then acc else let l -> (h :: t) in fold f (call f [acc h]) t ;;"
    "fun addk x k = x + k ;; fun plusm a b m = (a + b) & m ;;"
    "fun range n acc = if n == 0 then acc else range n - 1 n :: acc ;;"
    "fun main args = let 0 -> s in (for r = 0; r < 4 do "
    "set s = fold (fixarg3 #plusm 0xFFFFF) s (map (fixarg2 #addk r) (range 1000 nil)); s) ;;",
    // the collector's figures seen from inside a loop that allocates
    "fun main args = let nil -> l in let 0 -> s in (for i = 0; i < 3000 do ("
    "set l = i :: l; let memorystats -> [a b c d e] in set s = s + a + b + c + d + e); s) ;;",
    // words cut from a text and counted in a hash table of lists, as the
    // words benchmark does: natives by link whose results go to locals
    "fun count text table = let 0 -> pos in let strlen text -> len in while pos < len do "
    "let strstr text \" \" pos -> sp in let strsub text pos sp - pos -> w in let (strsigni w) & 15 -> h in ("
    "let listswitchstr table.h w -> cell in if cell == nil then (set table.h = [w {1}] :: table.h; 1) "
    "else set cell.0 = cell.0 + 1; set pos = sp + 1) ;;"
    "fun main args = let newtab 16 nil -> table in let nil -> parts in let 0 -> s in ("
    "for i = 0; i < 300 do set parts = (itoa i % 37) :: \" \" :: parts; count strcatlist parts table;"
    "for b = 0; b < 16 do for e in table.b do let e -> [w cell] in set s = (s * 7 + cell.0 + strlen w) & 0xFFFFF; s) ;;",
    // counters in a tab, set with the value kept and dropped
    "fun main args = let newtab 7 nil -> t in let 0 -> s in (for i = 0; i < 500 do ("
    "set t.0 = t.0 + 1; set t.3 = t.3 - 2; set s = s + (set t.(i % 7) = t.6 + i)); s + t.0 * t.3) ;;",
    // an error inside a loop: the stack stays as it was
    "fun main args = let 0 -> s in (for i = 3; i >= 0; i - 1 do set s = s + 100 / i; s) ;;",
    "fun main args = let 0 -> s in (for i = 3; i >= 0; i - 1 do set s = s + 100 % i; s) ;;",
};

TEST_F(Twins, CompiledPrograms)
{
    for (const char* source : TWIN_SOURCES) expectSourceTwins(source);
}

// Hand-made code for each fused form, run from its start and entered by a
// jump at each of its later instructions: the instructions before the entry
// run once before the jump, so that the stack is as the form expects there.
// A name starting with @ is a label of the form's own, one per copy.
std::string labelled(const std::string& text, int copy)
{
    std::istringstream in(text);
    std::string out;
    for (std::string t; in >> t;) {
        if (t[0] == '@') {
            bool definition = t.back() == ':';
            t = t.substr(1, t.size() - 1 - definition) + "_" + std::to_string(copy) + (definition ? ":" : "");
        }
        out += t + " ";
    }
    return out;
}

// A jump of the first copy to a label that only the second copy has goes
// there: the same code, entered the same way.
std::string resolved(const std::string& code)
{
    std::istringstream in(code);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    std::string out;
    for (std::string t : tokens) {
        if (t.size() > 2 && t.compare(t.size() - 2, 2, "_0") == 0 &&
            code.find(t + ":") == std::string::npos)
            t = t.substr(0, t.size() - 2) + "_1";
        out += t + " ";
    }
    return out;
}

// The instructions of a text, each with its operand and any label before it.
std::vector<std::string> instructions(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string pending;
    for (std::string t; in >> t;) {
        if (t.back() == ':') {
            pending += t + " ";
            continue;
        }
        int op = asmtest::opcodeByName(t);
        std::string ins = pending + t;
        pending.clear();
        if (op >= 0 && opcodeOperandKind(op) != OPK_NONE) {
            std::string operand;
            in >> operand;
            ins += " " + operand;
        }
        out.push_back(ins);
    }
    if (!pending.empty()) out.push_back(pending);   // labels at the end
    return out;
}

// Locals: 1 the tab [10 20 30], 2 the index 1, 3 the int 7, 4 the int 5,
// 5 nil, 6 the int 2, 7 the largest int, 8 the float 1.5.
const char* const FORM_SETUP =
    "int.b 10 int.b 20 int.b 30 dftab.b 3 sloc.b 1 int.b 1 sloc.b 2 int.b 7 sloc.b 3 int.b 5 sloc.b 4 "
    "int.b 2 sloc.b 6 int 1073741823 sloc.b 7 float 1.5 sloc.b 8 ";

// Each form leaves one value, returned.
const char* const FORMS[] = {
    // pairs of pushes
    "rloc.b 3 rloc.b 4 dftab.b 2",
    "int.b 9 rloc.b 3 dftab.b 2",
    "int 70000 rloc.b 7 dftab.b 2",
    // the branch on a local: nil is true, 0 false
    "rloc.b 3 else @F int.b 1 goto @E @F: int.b 2 @E:",
    "nil rloc.b 5 else @F drop int.b 1 goto @E @F: drop int.b 2 @E:",
    "nil int.b 0 sloc.b 9 rloc.b 9 else @F drop int.b 1 goto @E @F: drop int.b 2 @E:",
    // tab reads and stores: in range, outside, nil tab, nil index
    "rloc.b 1 rloc.b 2 fetch",
    "rloc.b 1 rloc.b 3 fetch",
    "rloc.b 5 rloc.b 2 fetch",
    "rloc.b 1 rloc.b 5 fetch sloc.b 9 rloc.b 9",
    "rloc.b 1 rloc.b 6 fetch sloc.b 9 rloc.b 9",
    "rloc.b 1 rloc.b 2 rloc.b 3 store",
    "rloc.b 1 rloc.b 3 rloc.b 3 store drop rloc.b 1",
    "rloc.b 1 rloc.b 2 rloc.b 3 store drop rloc.b 1",
    "rloc.b 1 rloc.b 2 rloc.b 1 rloc.b 6 fetch store",
    "rloc.b 1 rloc.b 6 rloc.b 1 rloc.b 2 fetch store drop rloc.b 1",
    "rloc.b 1 rloc.b 2 rloc.b 5 rloc.b 6 fetch store drop rloc.b 1",
    "rloc.b 1 int.b 0 rloc.b 1 int.b 2 fetch store",
    "rloc.b 1 int.b 0 rloc.b 1 int.b 2 fetch store drop rloc.b 1",
    "rloc.b 1 int.b 2 rloc.b 3 int.b 1 add store drop rloc.b 1",
    // an operator into a local, kept or dropped; wrap-around; a bad index
    "int.b 9 rloc.b 3 rloc.b 4 nop mul sloci",
    "int.b 9 rloc.b 7 rloc.b 7 nop add sloci drop rloc.b 9",
    "int.b 200 rloc.b 3 rloc.b 4 nop sub sloci",
    // sets of a local from two locals and a constant
    "int.b 9 rloc.b 3 rloc.b 4 sub sloci",
    "int.b 9 rloc.b 7 rloc.b 3 add sloci drop rloc.b 9",
    "int.b 9 rloc.b 3 rloc.b 4 int.b 3 mod mul sloci",
    "int.b 9 rloc.b 7 rloc.b 4 int 100000 mul add sloci drop rloc.b 9",
    "int.b 9 rloc.b 8 rloc.b 8 float 0.5 mulf addf sloci",
    "int.b 9 rloc.b 5 rloc.b 5 int.b 7 lt add sloci",
    "int.b 200 rloc.b 3 rloc.b 4 int.b 1 and add sloci",
    "int.b 200 rloc.b 3 rloc.b 4 sub sloci drop rloc.b 3",
    "int.b 9 rloc.b 3 rloc.b 4 int.b 0 div add sloci",
    // a local against nil; a list cell taken apart, and nil
    "rloc.b 5 nil eq else @F int.b 1 goto @E @F: int.b 2 @E:",
    "rloc.b 3 nil ne else @F int.b 1 goto @E @F: int.b 2 @E:",
    "nil rloc.b 3 nil eq else @F drop int.b 1 goto @E @F: drop int.b 2 @E:",
    "nil rloc.b 5 nil ne else @F drop int.b 1 goto @E @F: drop int.b 2 @E:",
    "rloc.b 1 first sloc.b 9 fetch.b 1 sloc.b 0 rloc.b 9 rloc.b 0 nop add",
    "rloc.b 5 first sloc.b 9 fetch.b 1 sloc.b 0 rloc.b 9 rloc.b 0 dftab.b 2",
    "rloc.b 1 first sloc.b 1 fetch.b 1 sloc.b 9 rloc.b 1 rloc.b 9 dftab.b 2",
    // calls of computed values: a function, closures, nested closures, nil,
    // no argument, a tail call
    "int.b 0 rloc.b 3 rloc.b 4 callr.b 2 exec",
    "int.b 0 rloc.b 3 dftab.b 2 sloc.b 9 rloc.b 9 rloc.b 4 callr.b 1 exec",
    "int.b 0 rloc.b 3 dftab.b 2 rloc.b 4 dftab.b 2 callr.b 0 exec",
    "int.b 1 rloc.b 4 dftab.b 2 callr.b 0 exec",
    "nil rloc.b 3 callr.b 1 exec",
    "int.b 0 rloc.b 3 dftab.b 2 rloc.b 4 int.b 3 exec",
    "int.b 9 rloc.b 4 callr.b 1 exec",
    // natives by link: the argument pushed before, the result taken into a
    // local after; allocating or not; arguments that would reach into the
    // frame stop the run before the call
    "rloc.b 3 execn 1",
    "rloc.b 3 execn 1 sloc.b 9 rloc.b 9",
    "rloc.b 7 execn 1 execn 0 sloc.b 9 rloc.b 9",
    "rloc.b 5 execn 0 sloc.b 9 rloc.b 9",
    "rloc.b 1 execn 0",
    "rloc.b 7 execn 1 int.b 2 rloc.b 6 execn 2 sloc.b 9 rloc.b 9 rloc.b 9 dftab.b 2",
    "int.b 2 rloc.b 3 execn 2 sloc.b 9 rloc.b 9",
    "rloc.b 3 execn 2",
    // a tab's slot set from a slot and a constant: in range, the index
    // outside (read or written), a nil tab, a float, a compare; kept or dropped
    "rloc.b 1 int.b 0 rloc.b 1 int.b 2 fetch int.b 1 add store",
    "rloc.b 1 int.b 2 rloc.b 1 int.b 1 fetch int 100000 sub store drop rloc.b 1",
    "rloc.b 1 int.b 3 rloc.b 1 int.b 0 fetch int.b 1 add store drop rloc.b 1",
    "rloc.b 1 int.b 0 rloc.b 1 int.b 9 fetch int.b 5 add store",
    "rloc.b 5 int.b 0 rloc.b 1 int.b 1 fetch int.b 1 add store",
    "rloc.b 1 int.b 1 rloc.b 5 int.b 0 fetch int.b 3 mul store drop rloc.b 1",
    "rloc.b 8 int.b 1 dftab.b 2 sloc.b 9 rloc.b 9 int.b 1 rloc.b 9 int.b 0 fetch float 0.5 addf store drop "
    "rloc.b 9",
    "rloc.b 1 int.b 1 rloc.b 1 int.b 2 fetch int.b 25 gt store drop rloc.b 1",
    // an operator returned; a known call
    "rloc.b 3 rloc.b 4 nop sub ret",
    "rloc.b 7 rloc.b 7 nop add ret",
    "rloc.b 3 rloc.b 4 int.b 0 exec",
    "rloc.b 3 int.b 1 int.b 0 exec int.b 2 exec",
};

TEST_F(Twins, FormsEnteredAnywhere)
{
    for (const char* form : FORMS) {
        std::vector<std::string> ins = instructions(form);
        for (size_t k = 0; k < ins.size(); k++) {
            std::string code = FORM_SETUP;
            if (k > 0) {
                for (size_t i = 0; i < k; i++) code += ins[i] + " ";
                code += "goto J ";
            }
            code = labelled(code, 0);
            std::string body;
            for (size_t i = 0; i < ins.size(); i++) body += (i == k && k > 0 ? "J: " : "") + ins[i] + " ";
            code = resolved(code + labelled(body, 1) + "ret");
            // f0 a b = a - b; f1 x = x * 2 - 1; f2 x = f0 x 4 in tail
            // position; f3 f a = call f [a] in tail position
            expectTwins({{2, 2, "rloc.b 0 rloc.b 1 sub ret"},
                         {1, 1, "rloc.b 0 int.b 2 mul int.b 1 sub ret"},
                         {1, 1, "rloc.b 0 int.b 4 int.b 0 exec ret"},
                         {2, 2, "rloc.b 0 rloc.b 1 callr.b 1 exec ret"},
                         {1, 10, code}},
                        code);
        }
    }
}

// Every form pushes its values where the single instructions would: the
// stack grows at the same push whatever the frame's size.
TEST_F(Twins, FormsGrowTheStackAtTheSamePush)
{
    for (const char* form : FORMS) {
        for (int32_t nlocals = 116; nlocals <= 126; nlocals++) {
            std::string code = std::string(FORM_SETUP) + labelled(form, 0) + " ret";
            std::vector<asmtest::Function> functions = {{2, 2, "rloc.b 0 rloc.b 1 sub ret"},
                                                        {1, 1, "rloc.b 0 int.b 2 mul int.b 1 sub ret"},
                                                        {1, 1, "rloc.b 0 int.b 4 int.b 0 exec ret"},
                                                        {2, 2, "rloc.b 0 rloc.b 1 callr.b 1 exec ret"},
                                                        {1, nlocals, code}};
            Outcome plain = runFunctions(functions, true, 1000);
            Outcome fused = runFunctions(functions, false, 1000);
            expectSame(plain, fused, code + " with " + std::to_string(nlocals) + " locals");
        }
    }
}

// Loops whose back edge runs with its test, entered at each instruction of
// the increment and at the test; one per increment and test shape. Local 3
// is 7, local 6 the counter.
const char* const LOOPS[] = {
    // rloc.b  int.b  add/sub  sloc.b  goto, tests on two locals, a local and a constant, a flag
    "int.b 0 sloc.b 6 nil @L: rloc.b 6 rloc.b 3 lt else @E drop rloc.b 6 rloc.b 6 mul "
    "rloc.b 6 int.b 1 add sloc.b 6 goto @L @E: drop rloc.b 6",
    "int.b 9 sloc.b 6 nil @L: rloc.b 6 int.b 2 ge else @E drop rloc.b 6 "
    "rloc.b 6 int.b 1 sub sloc.b 6 goto @L @E: drop rloc.b 6",
    "int.b 3 sloc.b 6 nil @L: rloc.b 6 else @E drop rloc.b 6 rloc.b 6 int.b 1 sub sloc.b 6 goto @L @E: drop rloc.b 6",
    "int 1073741820 sloc.b 6 nil @L: rloc.b 6 int.b 0 gt else @E drop rloc.b 6 "
    "rloc.b 6 int.b 1 add sloc.b 6 goto @L @E: drop rloc.b 6",
    // rloc.b  rloc.b  add  sloc.b  goto
    "int.b 0 sloc.b 6 nil @L: rloc.b 6 int 1000 le else @E drop rloc.b 6 rloc.b 6 rloc.b 3 add sloc.b 6 goto @L "
    "@E: drop rloc.b 6",
    "int.b 0 sloc.b 9 nil @L: rloc.b 9 rloc.b 4 ne else @E drop rloc.b 9 rloc.b 9 rloc.b 2 add sloc.b 9 goto @L "
    "@E: drop rloc.b 9",
    // int.b i  rloc.b  int.b  add/sub  sloci  goto: the loop's value is the last set
    "int.b 0 sloc.b 6 nil @L: rloc.b 6 rloc.b 3 le else @E drop int.b 6 rloc.b 6 int.b 2 add sloci goto @L "
    "@E: rloc.b 6 add",
    "int.b 40 sloc.b 6 nil @L: rloc.b 6 rloc.b 3 gt else @E drop int.b 6 rloc.b 6 int.b 3 sub sloci goto @L "
    "@E: rloc.b 6 add",
    "int.b 0 sloc.b 6 nil @L: rloc.b 6 int.b 0 eq else @E drop int.b 6 rloc.b 6 int.b 1 add sloci goto @L "
    "@E: rloc.b 6 add",
    "int.b 0 sloc.b 6 nil @L: rloc.b 6 rloc.b 3 lt else @E drop int.b 200 rloc.b 6 int.b 1 add sloci goto @L "
    "@E: rloc.b 6 add",
    // a plain goto
    "int.b 0 sloc.b 6 nil @L: rloc.b 6 rloc.b 3 lt else @E drop int.b 6 rloc.b 6 int.b 1 add sloci drop "
    "rloc.b 1 rloc.b 6 int.b 3 mod int.b 1 store goto @L @E: drop rloc.b 1",
    "int.b 5 sloc.b 9 nil @L: rloc.b 9 else @E drop int.b 9 rloc.b 9 int.b 1 sub sloci goto @L @E: drop rloc.b 9",
};

TEST_F(Twins, LoopsEnteredAnywhere)
{
    for (const char* loop : LOOPS) {
        std::vector<std::string> ins = instructions(loop);
        for (size_t k = 0; k < ins.size(); k++) {
            // entering where the loop's value is not yet on the stack would
            // leave the frame unbalanced: the stack before the entry is
            // built by the instructions before it, run once
            std::string code = FORM_SETUP;
            if (k > 0) {
                for (size_t i = 0; i < k; i++) code += ins[i] + " ";
                code += "goto J ";
            }
            std::string body;
            for (size_t i = 0; i < ins.size(); i++) body += (i == k && k > 0 ? "J: " : "") + ins[i] + " ";
            code = resolved(labelled(code, 0) + labelled(body, 1) + "ret");
            expectTwins({{1, 10, code}}, code);
        }
    }
}

}  // namespace
