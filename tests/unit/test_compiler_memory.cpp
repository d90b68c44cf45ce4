// The compiler when memory runs out: every allocation of a compile is made to
// fail in turn (failing_alloc.h). Each run must end with YRL_ERR_MEMORY and
// write nothing that the full compile would not write, or, when the failed
// allocation was one the compiler can do without, compile the same program.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "util/buffer.h"
#include "util/term.h"

#include "failing_alloc.h"
#include "machine_fixture.h"

namespace {

// Every construct of the language, and a type printed past its cut.
const char* const PROGRAM =
    "type P = [x : I y] ;;\n"
    "type L(a) = Nil | Cons [a L(a)] ;;\n"
    "type T ;;\n"
    "proto odd 1 ;;\n"
    "proto apply = fun[fun[u0]u1 u0]u1 ;;\n"
    "fun even n = if n == 0 then 1 else odd n - 1 ;;\n"
    "fun odd n = if n == 0 then 0 else even n - 1 ;;\n"
    "fun apply f x = call f [x] ;;\n"
    "fun twice f x = call f [apply f x] ;;\n"
    "fun len l = match l with (Nil -> 0) | (Cons [_ t] -> 1 + len t) ;;\n"
    "fun pair v = [v v] ;;\n"
    "var big = pair pair pair pair pair pair pair pair pair pair pair pair 1 ;;\n"
    "var g = [x: 1 y: \"global\\n\\$41\\65\"] ;;\n"
    "var h ;;\n"
    "/* a /* nested */ comment */ // and a line one\n"
    "ifdef T { fun f x = x + 1 ;; } else { fun f x = x - 1 ;; }\n"
    "ifndef T { fun f x = x ;; }\n"
    "fun main args =\n"
    "  let 1 :: 2 :: 3 :: nil -> (a :: b :: rest) in\n"
    "  let [a b {a b}] -> [p _ t] in\n"
    "  let \"str\" -> s in (\n"
    "  set g.x = p + b * 2 / 1 % 7 & 3 | 4 ^ 5 << 1 >> 1;\n"
    "  set h = - ~ p;\n"
    "  set t.0 = 4;\n"
    "  update [p b] with [_ 5];\n"
    "  for x in rest do x;\n"
    "  for x = rest do x;\n"
    "  for i = 0; i < 3 do i;\n"
    "  for i = 0; i < 3; i + 2 do (if i == 2 then break i else i);\n"
    "  while 0 do 1;\n"
    "  if !(p != b) && (p <= b || p >= b) then len Cons [1 Nil] else 0;\n"
    "  let 1.5 *. -2.0 +. 3. -> z in if z <. 1.0 || z >=. 2.0 then 1 else 0;\n"
    "  twice #f 'a';\n"
    "  call #even [len Nil];\n"
    "  if s == \"other\" then return 1;\n"
    "  even 0x10 + odd 4294967295;\n"
    "  0) ;;\n";

std::string codeOf(Compiler* c)
{
    std::string code;
    for (ByteBuffer* b : {c->codeArea, c->initCode, c->strings, c->functionIndex, c->linkNames})
        code += std::string(bufferGetstart(b), (size_t)bufferGetsize(b)) + "|";
    if (c->literalInitSize) code.append(c->literalInit, (size_t)c->literalInitSize);
    return code;
}

struct Outcome {
    int status;
    bool injected;   // the armed allocation was reached
    std::string log;
    std::string code;
};

// One compile of the program on a fresh compiler (no native), the
// countdown armed for its duration.
Outcome compileWith(long countdown, bool afterwards)
{
    CapturedTerm out(-1);
    VmContext context{};
    context.term = out.term;
    Compiler* c = compilerCreate(&context);
    EXPECT_NE(c, nullptr);
    if (!c) return {};
    context.compiler = c;
    failingAllocArm(countdown, afterwards);
    int status = compilerLoadText(c, PROGRAM);
    bool injected = failingAllocDisarm();
    Outcome outcome{status, injected, out.take(), status ? "" : codeOf(c)};
    if (status == YRL_ERR_MEMORY) {
        EXPECT_TRUE(c->outOfMemory);
    }
    compilerDelete(c);
    return outcome;
}

void sweep(bool afterwards)
{
    Outcome reference = compileWith(0, false);
    ASSERT_EQ(reference.status, 0) << reference.log;
    ASSERT_NE(reference.log.find("..."), std::string::npos) << "the big type is printed with its cut";
    int memory = 0;
    int spared = 0;
    for (long k = 1;; k++) {
        Outcome o = compileWith(k, afterwards);
        if (!o.injected) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.log, reference.log);
            break;
        }
        if (o.status == YRL_ERR_MEMORY) {
            memory++;
            // Nothing is written after the failure: no message about the
            // source, no partial type.
            EXPECT_EQ(reference.log.compare(0, o.log.size(), o.log), 0)
                << "allocation " << k << " wrote:\n" << o.log.substr(o.log.size() > 300 ? o.log.size() - 300 : 0);
        } else {
            spared++;
            // An allocation the compiler can do without: the same program.
            EXPECT_EQ(o.status, 0) << "allocation " << k << ":\n" << o.log;
            EXPECT_EQ(o.log, reference.log) << "allocation " << k;
            EXPECT_EQ(o.code, reference.code) << "allocation " << k;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(memory, 100);
    // (the shortcuts of unification are the only allocations done without)
    EXPECT_LT(spared, memory);
}

TEST(CompilerMemory, EachAllocationFailingAlone)
{
    sweep(false);
}

TEST(CompilerMemory, MemoryRunningOutForGood)
{
    sweep(true);
}

}  // namespace
