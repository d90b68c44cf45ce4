// The bytecode that expressions, terms and declarations compile to, and the
// payload and compiled program file that the build writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "compiler/compiler.h"
#include "interp_fixture.h"
#include "util/buffer.h"
#include "util/lzw.h"

namespace {

// Assembles four bytes as a little-endian unsigned 32-bit word. The cast to unsigned char keeps
// bytes of 0x80 and above from sign-extending, so bytes 01 02 00 00 give 0x201, which is 513.
uint32_t wordAt(const char* p)
{
    const unsigned char* u = (const unsigned char*)p;
    return (uint32_t)u[0] | (uint32_t)u[1] << 8 | (uint32_t)u[2] << 16 | (uint32_t)u[3] << 24;
}

// Compiles source with the context's compiler and reads the results straight out of its function
// index and code area, so each test can compare raw bytes against assembled text.
struct Codegen : MachineFixture {
    Compiler* c = nullptr;

    void SetUp() override
    {
        MachineFixture::SetUp();
        // The compiler is taken only after the base SetUp has built the context. The assertion
        // ends the test there if the context has none.
        c = context->compiler;
        ASSERT_NE(c, nullptr);
    }

    // Returns compilerLoadText's status; the tests treat 0 as success.
    int compile(const std::string& source) { return compilerLoadText(c, source.c_str()); }

    // The body of a compiled function: from after its header to the next
    // function's header (or the end of the code area).
    std::string body(const char* name)
    {
        // An unknown name, or a ref whose code is negative, gives a marker string instead of
        // bytes, so the comparison that follows fails and shows it.
        Ref* ref = compilerSearchRef(c, name);
        if (!ref || ref->code < 0) return "no function";
        const char* index = bufferGetstart(c->functionIndex);
        // The function index holds one 4-byte code offset per function, so the count is its size
        // divided by 4.
        int32_t count = bufferGetsize(c->functionIndex) / 4;
        uint32_t start = wordAt(index + 4 * ref->index);
        uint32_t end = (uint32_t)bufferGetsize(c->codeArea);
        // Scans every index entry for the nearest offset above start, so the result does not
        // depend on the order of the index. With offsets 0, 40 and 16 and start 0, end becomes 16.
        // The last function keeps the code area's size as its end.
        for (int32_t i = 0; i < count; i++) {
            uint32_t o = wordAt(index + 4 * i);
            if (o > start && o < end) end = o;
        }
        // Skips the 8-byte header of two words. With start 16 and end 40, the body is the 24 bytes
        // from offset 24.
        return std::string(bufferGetstart(c->codeArea) + start + 8, end - start - 8);
    }

    // Reads the word-th 32-bit word of a function's header: word 0 is the argument count and word
    // 1 the local count, as HeaderHoldsArgumentsAndLocals checks. The name must belong to a
    // compiled function, because the ref is used without a check.
    uint32_t header(const char* name, int word)
    {
        Ref* ref = compilerSearchRef(c, name);
        uint32_t start = wordAt(bufferGetstart(c->functionIndex) + 4 * ref->index);
        return wordAt(bufferGetstart(c->codeArea) + start + 4 * word);
    }
};

// One expectation: a source that defines f, and f's body in the assembler text that
// asmtest::assemble turns into bytes.
struct CodeCase {
    const char* source;   // defines f
    const char* code;     // f's body, "ret" included
};

// The ".b" forms carry a one-byte operand and the plain forms a word, so 255 stays int.b while 256
// and -5 take int. L, E and N names are labels of jump targets.
const CodeCase CODE_CASES[] = {
    // Operators and precedence.
    {"fun f = 1 + 2 * 3 ;;", "int.b 1 int.b 2 int.b 3 mul add ret"},
    {"fun f = 1 - 2 - 3 ;;", "int.b 1 int.b 2 sub int.b 3 sub ret"},
    {"fun f = 2 * 3 & 1 ;;", "int.b 2 int.b 3 int.b 1 and mul ret"},
    {"fun f = 1 :: 2 :: nil ;;", "int.b 1 int.b 2 nil dftab.b 2 dftab.b 2 ret"},
    {"fun f = -2.5 ;;", "float -2.5 ret"},
    {"fun f = 1.5 ;;", "float 1.5 ret"},
    {"fun f x = -.x ;;", "rloc.b 0 negf ret"},
    {"fun f x = - x ;;", "rloc.b 0 neg ret"},
    {"fun f = !0 ;;", "int.b 0 non ret"},
    {"fun f = ~0 ;;", "int.b 0 not ret"},
    {"fun f a b = (a; b;) ;;", "rloc.b 0 drop rloc.b 1 ret"},
    {"fun f = -5 ;;", "int -5 ret"},
    {"fun f = -0 ;;", "int 0 ret"},
    {"fun f = 5 ;;", "int.b 5 ret"},
    {"fun f = 255 ;;", "int.b 255 ret"},
    {"fun f = 256 ;;", "int 256 ret"},
    {"fun f = 4294967295 ;;", "int -1 ret"},
    {"fun f = 0x1F ;;", "int.b 31 ret"},
    {"fun f = 0x ;;", "int.b 0 ret"},
    {"fun f x y = x && y ;;", "rloc.b 0 dup else L drop rloc.b 1 L: ret"},
    {"fun f x y = x || y ;;", "rloc.b 0 dup non else L drop rloc.b 1 L: ret"},
    {"fun f a b = a <=. b ;;", "rloc.b 0 rloc.b 1 lef ret"},
    {"fun f a b = a == b ;;", "rloc.b 0 rloc.b 1 eq ret"},
    {"fun f a b = a =. b ;;", "rloc.b 0 rloc.b 1 eq ret"},
    {"fun f a b = a >> b ;;", "rloc.b 0 rloc.b 1 shr ret"},
    // Terms.
    {"fun f = nil ;;", "nil ret"},
    {"fun f = 'a' ;;", "int.b 97 ret"},
    {"fun f = {1 2} ;;", "int.b 1 int.b 2 dftab.b 2 ret"},
    {"fun f = [] ;;", "dftab.b 0 ret"},
    {"fun f = if 0 then 1 ;;", "int.b 0 else L1 int.b 1 goto L2 L1: nil L2: ret"},
    {"fun f = if 0 then 1 else 2 ;;", "int.b 0 else L1 int.b 1 goto L2 L1: int.b 2 L2: ret"},
    {"fun f = let [1 2 3] -> [a _ b] in a + b ;;",
     "int.b 1 int.b 2 int.b 3 dftab.b 3 dup fetch.b 0 sloc.b 0 dup fetch.b 2 sloc.b 1 drop "
     "rloc.b 0 rloc.b 1 add ret"},
    {"fun f l = let l -> (h :: t) in h ;;", "rloc.b 0 first sloc.b 1 fetch.b 1 sloc.b 2 rloc.b 1 ret"},
    {"fun f l = let l -> (_ :: x :: _) in x ;;",
     "rloc.b 0 fetch.b 1 first sloc.b 1 fetch.b 1 drop rloc.b 1 ret"},
    {"fun f l = let l -> (x) in x ;;", "rloc.b 0 sloc.b 1 rloc.b 1 ret"},
    {"fun f l = let l -> _ in 0 ;;", "rloc.b 0 drop int.b 0 ret"},
    {"fun f = while 1 do (1 + break 7) ;;",
     "nil L0: int.b 1 E: else L2 drop int.b 1 int.b 7 skip.b 1 int.b 0 goto E add goto L0 L2: ret"},
    {"fun f = return 5 ;;", "int.b 5 ret ret"},
    {"fun g a b = a ;; fun f = g 1 (return 5) ;;", "int.b 1 int.b 5 skip.b 1 ret int.b 0 exec ret"},
    {"type T = [fld : I] ;; fun f x = set x.fld = 3 ;;", "rloc.b 0 int.b 0 int.b 3 store ret"},
    {"fun f x = set x = 3 ;;", "int.b 0 int.b 3 sloci ret"},
    {"fun f x = set x.(1).2 = 3 ;;", "rloc.b 0 int.b 1 fetch int.b 2 int.b 3 store ret"},
    {"var g = 5 ;; fun f = set g = 6 ;;", "int.b 0 int.b 6 sglobi ret"},
    {"var g = 5 ;; fun f = g ;;", "rglob.b 0 ret"},
    {"fun g a b = a ;; fun f = call #g [1 2] ;;", "int.b 0 int.b 1 int.b 2 callr.b 2 exec ret"},
    {"fun g a b = a ;; fun f t = call #g t ;;", "int.b 0 rloc.b 0 call exec ret"},
    {"fun f t = update t with [_ 5] ;;", "rloc.b 0 int.b 5 updt.b 1 ret"},
    {"fun f t = update t with [[1 _] 2] ;;",
     "rloc.b 0 dup fetch.b 0 int.b 1 updt.b 0 drop int.b 2 updt.b 1 ret"},
    {"fun f l = for x in l do x ;;",
     "rloc.b 0 dup sloc.b 1 fetch.b 0 sloc.b 2 nil L0: rloc.b 1 nil ne E: else L2 drop rloc.b 2 "
     "rloc.b 1 fetch.b 1 dup sloc.b 1 fetch.b 0 sloc.b 2 goto L0 L2: ret"},
    {"fun f l = for x = l do x ;;",
     "rloc.b 0 sloc.b 1 nil L0: rloc.b 1 nil ne else L2 drop rloc.b 1 rloc.b 1 fetch.b 1 sloc.b 1 "
     "goto L0 L2: ret"},
    {"fun f = for i = 0; i < 3 do i ;;",
     "int.b 0 sloc.b 0 nil L0: rloc.b 0 int.b 3 lt else L2 drop rloc.b 0 rloc.b 0 int.b 1 add "
     "sloc.b 0 goto L0 L2: ret"},
    {"fun f = for i = 0; i < 3; i + 2 do i ;;",
     "int.b 0 sloc.b 0 nil L0: rloc.b 0 int.b 3 lt else L2 goto LB LS: rloc.b 0 int.b 2 add sloc.b 0 "
     "goto L0 LB: drop rloc.b 0 goto LS L2: ret"},
    {"fun f = for i = 0; 1 do break i ;;",
     "int.b 0 sloc.b 0 nil L0: int.b 1 E: else L2 drop rloc.b 0 int.b 0 goto E rloc.b 0 int.b 1 add "
     "sloc.b 0 goto L0 L2: ret"},
    {"type T = A | B I ;; fun f t = match t with (A -> 1) | (B x -> x) ;;",
     "rloc.b 0 first int.b 0 eq else N1 drop int.b 1 goto END N1: first int.b 1 eq else N2 fetch.b 1 "
     "sloc.b 1 rloc.b 1 goto END N2: drop nil END: ret"},
    {"type T = A | B I ;; fun f t = match t with (B x -> x) | (_ -> 0) ;;",
     "rloc.b 0 first int.b 1 eq else N1 fetch.b 1 sloc.b 1 rloc.b 1 goto END N1: drop int.b 0 END: ret"},
    {"type T = A | B I ;; fun f = B 3 ;;", "int.b 1 int.b 3 dftab.b 2 ret"},
    {"type T = A | B I ;; fun f = A ;;", "int.b 0 dftab.b 1 ret"},
    {"type P = [x : I y : I] ;; fun f = [y: 2 x: 1] ;;", "mktab.b 2 int.b 2 updt.b 1 int.b 1 updt.b 0 ret"},
    {"type P = [x : I y : I] ;; fun f p = p.y ;;", "rloc.b 0 fetch.b 1 ret"},
    {"fun f t = t.(1).2 ;;", "rloc.b 0 int.b 1 fetch int.b 2 fetch ret"},
    {"fun g x = x ;; fun f = g 1 ;;", "int.b 1 int.b 0 exec ret"},
    {"fun f n = f n ;;", "rloc.b 0 int.b 0 exec ret"},
    {"fun g x = x ;; fun f = #g ;;", "int.b 0 ret"},
    // Natives: links are numbered at their first use.
    {"fun f = #Secholn ;;", "int -1 ret"},
    {"fun f = Iecholn 1; Secholn nil ;;", "int.b 1 execn 0 drop nil execn 1 ret"},
    {"fun f = LOG_USER ;;", "int.b 16 ret"},
    {"fun f = LOG_SYSTEM ;;", "int -17 ret"},
    // A string literal of a function body is a global.
    {"fun f = \"a\" ;;", "rglob.b 0 ret"},
    {"var g = 1 ;; fun f = (\"a\"; \"b\") ;;", "rglob.b 1 drop rglob.b 2 ret"},
};

TEST_F(Codegen, SourcesCompileToTheirBytecode)
{
    // Each case starts from a fresh machine, so definitions and global, link and function numbers
    // from earlier cases do not shift the expected operands.
    for (const CodeCase& k : CODE_CASES) {
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(compile(k.source), 0) << k.source;
        std::string want = asmtest::assemble(k.code);
        EXPECT_EQ(body("f"), want) << k.source;
    }
}

TEST_F(Codegen, OperandsAbove255TakeTheWordForm)
{
    // Builds a literal with 300 elements. The count exceeds 255, so the table op cannot take its
    // byte form: the count is pushed as a word int and dftab runs without an operand.
    std::string array = "fun f = {";
    for (int i = 0; i < 300; i++) array += "0 ";
    array += "} ;;";
    ASSERT_EQ(compile(array), 0);
    std::string want;
    for (int i = 0; i < 300; i++) want += asmtest::assemble("int.b 0");
    want += asmtest::assemble("int 300 dftab ret");
    EXPECT_EQ(body("f"), want);
}

TEST_F(Codegen, ManyUsesKeepTheLinksOfATypeShort)
{
    // Each use of a native or of the function being compiled unifies its
    // type's argument part with the call's: the links that this leaves from
    // the declared type to its representative stay short however many calls
    // there are, so each use costs the same.
    std::string source = "fun f x n = if n then 0 else (\n";
    for (int i = 0; i < 500; i++) {
        std::string n = std::to_string(i);
        source += "  Secho \"s" + n + "\"; f [" + n + " 1] 1;\n";
    }
    source += "  0) ;;";
    ASSERT_EQ(compile(source), 0);
    // Counts the binding links followed from a type to the first one that has no binding.
    auto chain = [](Type* t) {
        int n = 0;
        for (; t->binding; t = t->binding) n++;
        return n;
    };
    Type* secho = compilerSearchRef(c, "Secho")->type;
    EXPECT_LE(chain(secho->children[0]), 2);
    Type* f = compilerSearchRef(c, "f")->type;
    EXPECT_LE(chain(f->children[0]), 2);
    // Resolves f's argument type to its representative first, then checks the chain of that type's
    // first child.
    EXPECT_LE(chain(compilerActualType(f->children[0])->children[0]), 2);
}

TEST_F(Codegen, HeaderHoldsArgumentsAndLocals)
{
    // y and z live only inside the inner let, so w can take slot 3 once that let ends.
    ASSERT_EQ(compile("fun f a b = let a -> x in (let b -> [y z] in y; let 1 -> w in w) ;;"), 0);
    EXPECT_EQ(header("f", 0), 2u);
    // a b, then x, then y z at the deepest: 5 locals; w reuses 3.
    EXPECT_EQ(header("f", 1), 5u);
    ASSERT_EQ(compile("fun g l = for x in l do x ;;"), 0);
    // For g the three locals are l, the list cursor and x, as the sloc.b 1 and sloc.b 2 in the
    // for-loop case show.
    EXPECT_EQ(header("g", 1), 3u);
}

TEST_F(Codegen, FunctionNumbersFollowTheSource)
{
    // The prototype takes index 0 where it is declared, and the later definition fills that slot,
    // so b's call to p pushes function 0.
    ASSERT_EQ(compile("proto p 1 ;; fun a = 0 ;; fun p x = x ;; fun b = p 1 ;;"), 0);
    EXPECT_EQ(compilerSearchRef(c, "p")->index, 0);
    EXPECT_EQ(compilerSearchRef(c, "a")->index, 1);
    EXPECT_EQ(compilerSearchRef(c, "b")->index, 2);
    EXPECT_EQ(body("b"), asmtest::assemble("int.b 1 int.b 0 exec ret"));
    // The prototype's slot of the index holds its function's offset.
    EXPECT_EQ(body("p"), asmtest::assemble("rloc.b 0 ret"));
}

TEST_F(Codegen, LaterDefinitionHidesOnlyFromThenOn)
{
    // g is compiled while the first f is index 0. The second f gets index 2 after g, and only h,
    // compiled later, calls it.
    ASSERT_EQ(compile("fun f = 1 ;; fun g = f ;; fun f = 2 ;; fun h = f ;;"), 0);
    EXPECT_EQ(body("g"), asmtest::assemble("int.b 0 exec ret"));
    EXPECT_EQ(body("h"), asmtest::assemble("int.b 2 exec ret"));
}

// The build: payload layout, init function, compiled program file.
struct Build : Codegen {
    std::string path;
    void SetUp() override
    {
        Codegen::SetUp();
        // mkstemp creates a unique empty file; it is closed at once and only its path is kept for
        // compilerBinary to write over. TearDown removes it.
        char name[] = "/tmp/yrl-codegen-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
    }
    void TearDown() override
    {
        unlink(path.c_str());
        Codegen::TearDown();
    }
    // The payload read back from the written file (trailer checked and removed).
    std::string writtenPayload()
    {
        // The file is read byte by byte into a string, so a partial or empty file still gives a
        // string for the checks below.
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return "no file";
        std::string bytes;
        for (int ch; (ch = fgetc(f)) != EOF;) bytes += (char)ch;
        fclose(f);
        // The layout checked is a magic word, then a version word, then a stream compressed with
        // Yunzip. The uncompressed payload ends with the magic word again, which is removed before
        // returning.
        if (bytes.size() < 8 || wordAt(bytes.data()) != YRB_MAGIC || wordAt(bytes.data() + 4) != YRB_VERSION)
            return "bad header";
        ByteBuffer* out = bufferCreate();
        int r = Yunzip(bytes.data() + 8, (int64_t)bytes.size() - 8, out);
        std::string payload(bufferGetstart(out), (size_t)bufferGetsize(out));
        bufferDelete(out);
        // A decode error, a payload shorter than one word, or a wrong final word all give the same
        // error string.
        if (r || payload.size() < 4 || wordAt(payload.data() + payload.size() - 4) != YRB_MAGIC) return "bad stream";
        return payload.substr(0, payload.size() - 4);
    }
};

TEST_F(Build, PayloadOfAProgram)
{
    // The literal of greet is set before g's initial value runs.
    ASSERT_EQ(compile("proto greet 0 ;;\n"
                      "var g = greet ;;\n"
                      "fun greet = \"hi\" ;;\n"
                      "fun main args = Secholn g; 0 ;;\n"),
              0);
    // Writes the file first; compilerFinalize then checks the program.
    ASSERT_EQ(compilerBinary(c, path.c_str()), 0);
    ASSERT_EQ(compilerFinalize(c), 0);
    // A successful finalize detaches the compiler from the context; failures in
    // ProgramErrorsKeepTheCompiler leave it attached.
    EXPECT_EQ(context->compiler, nullptr);
    asmtest::Program p;
    p.globals = 2;
    p.links = {"Secholn"};
    p.strings = {"hi"};
    // Each entry is arguments, locals, then code. The last is the init function: string.b 0
    // sglob.b 1 stores "hi" in global 1 before exec of function 0 (greet) computes g into global
    // 0, and then main is called with the init's own argument.
    p.functions = {{0, 0, "rglob.b 1 ret"},
                   {1, 1, "rglob.b 0 execn 0 drop int.b 0 ret"},
                   {1, 1, "string.b 0 sglob.b 1 int.b 0 exec sglob.b 0 rloc.b 0 int.b 1 exec ret"}};
    EXPECT_EQ(writtenPayload(), asmtest::payload(p));
    std::string log = takeLog();
    EXPECT_NE(log.find("Compiler : " + path + " written\n"), std::string::npos) << log;
}

TEST_F(Build, MainWithoutArgumentsAndInitLocals)
{
    // A global's initial value compiles into the init function, so a, b and the init argument take
    // its three locals.
    ASSERT_EQ(compile("var v = let [1 2] -> [a b] in a + b ;;\nfun main = v ;;\n"), 0);
    ASSERT_EQ(compilerBinary(c, path.c_str()), 0);
    ASSERT_EQ(compilerFinalize(c), 0);
    asmtest::Program p;
    p.globals = 1;
    p.functions = {{0, 0, "rglob.b 0 ret"},
                   {1, 3,
                    "int.b 1 int.b 2 dftab.b 2 dup fetch.b 0 sloc.b 1 dup fetch.b 1 sloc.b 2 drop "
                    "rloc.b 1 rloc.b 2 add sglob.b 0 int.b 0 exec ret"}};
    EXPECT_EQ(writtenPayload(), asmtest::payload(p));
    // The first attempt's mismatch is reported, then main is accepted.
    EXPECT_NE(takeLog().find("does not match with"), std::string::npos);
}

TEST_F(Build, UnwritableFileIsReportedAndTheProgramStillLoads)
{
    ASSERT_EQ(compile("fun main args = 0 ;;"), 0);
    // path names a plain file, so no directory can be created beneath it and the write must fail.
    std::string bad = path + "/sub/out.yrb";   // path is a plain file
    // compilerBinary still returns 0. The failure shows only in the log, and finalize goes on to
    // load the program.
    ASSERT_EQ(compilerBinary(c, bad.c_str()), 0);
    EXPECT_EQ(compilerFinalize(c), 0);
    std::string log = takeLog();
    EXPECT_NE(log.find("Compiler : cannot write " + bad + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("written"), std::string::npos) << log;
}

TEST_F(Build, ProgramErrorsKeepTheCompiler)
{
    struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"proto f 1 ;; fun main args = 0 ;;", "Compiler : prototype 'f' not defined\n"},
        {"fun f = 0 ;;", "Compiler : missing 'main' function\n"},
        {"var main = 0 ;;", "Compiler : missing 'main' function\n"},
        {"fun main a b = 0 ;;", "Compiler : 'main' function must have type fun[list S]I\n"},
    };
    for (auto& k : cases) {
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(compile(k.source), 0) << k.source;
        // Clears the log of the compile step, so the search below looks only at what finalize
        // wrote.
        takeLog();
        // Each program error returns YRL_ERR_SYNTAX and leaves the compiler attached to the
        // context.
        EXPECT_EQ(compilerFinalize(c), YRL_ERR_SYNTAX) << k.source;
        EXPECT_EQ(context->compiler, c);
        EXPECT_NE(takeLog().find(k.message), std::string::npos) << k.source;
    }
}

}  // namespace
