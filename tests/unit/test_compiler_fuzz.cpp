// Thousands of random and mutated sources through the compiler: each must
// compile or fail with a status, never crash (run under the sanitizers too).
// The generator is seeded, so a failure repeats.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "app/bootstrap.h"
#include "util/term.h"

namespace {

// A small fixed generator (xorshift64*), the same on every build.
struct Random {
    // Never zero, because the shift-xor steps would keep a zero state at zero forever, so the
    // constructor turns a zero seed into 1.
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed ? seed : 1) {}
    // Three shift-xor steps advance the state, and the top 32 bits of its product with a fixed odd
    // multiplier are returned, so a given seed yields the same sequence on every build and a
    // failing input can be regenerated.
    uint32_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (uint32_t)((state * 2685821657736338717ull) >> 32);
    }
    // Returns a value in [0, n) by remainder. An n of 0 returns 0 without dividing, so callers may
    // pass the size of an empty string or list.
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
    // below(100) is one of 0..99, so for example chance(80) holds for 80 of the 100 possible
    // values.
    bool chance(uint32_t percent) { return below(100) < percent; }
};

// Tokens that the mutator inserts and the token soup strings together: keywords, names that the
// seeds and natives use, integer literals on either side of the byte and 32-bit limits, malformed
// and complete strings, comment markers and operators including the dotted float forms.
const char* const WORDS[] = {
    "fun", "type", "var", "proto", "ifdef", "ifndef", "else", "if", "then", "let", "in", "set", "while",
    "do", "for", "match", "with", "call", "update", "return", "break", "nil", "main", "args", "x", "y",
    "f", "g", "l", "T", "A", "B", "I", "S", "F", "list", "tab", "u0", "w0", "_", "Secholn", "Iecholn",
    "hd", "tl", "LOG_USER", "0", "1", "255", "256", "4294967295", "0x1f", "1.5", "12.", "\"s\"", "\"\\n\"",
    "'", "#", "(", ")", "[", "]", "{", "}", ";", ";;", "::", "->", "=", ":", "|", ".", "+", "-", "*",
    "/", "%", "&", "^", "<<", ">>", "~", "!", "&&", "||", "==", "!=", "<", ">", "<=", ">=", "+.", "-.",
    "*.", "/.", "=.", "<.", ">=.", "/*", "*/", "//", "\n", " ",
};
// Derived with sizeof, so adding a word to the table needs no other change.
const size_t WORD_COUNT = sizeof(WORDS) / sizeof(WORDS[0]);

// Programs that compile, to mutate.
const char* const SEEDS[] = {
    "fun main args = Secholn \"hello\"; 0 ;;\n",
    "type Shape = Circle I | Rect [I I] | Empty ;;\n"
    "fun area s = match s with (Circle r -> 3 * r * r) | (Rect [w h] -> w * h) | (_ -> 0) ;;\n"
    "fun main args = Iecholn area Rect [2 3]; 0 ;;\n",
    "type P = [x : I y] ;;\nvar g = [x: 1 y: \"a\"] ;;\n"
    "fun main args = set g.x = 2; let g -> p in Iecholn p.x; 0 ;;\n",
    "proto odd 1 ;;\nfun even n = if n == 0 then 1 else odd n - 1 ;;\n"
    "fun odd n = if n == 0 then 0 else even n - 1 ;;\nfun main args = Iecholn even 10; 0 ;;\n",
    "fun main args = for i = 0; i < 3; i + 1 do (Iecholn i; if i == 2 then break i else i) ;;\n",
    "fun main args = let 1 :: 2 :: nil -> (h :: t) in for x in t do Iecholn x + h; "
    "while 0 do 1; update [1 2] with [_ 3]; call #Iecholn [1]; 0 ;;\n",
    "ifdef I { fun main args = let {1 2} -> a in (set a.0 = 5; Iecholn a.(0)); 0 ;; } else { }\n",
    "type L(a) = Nil | Cons [a L(a)] ;;\nfun len l = match l with (Nil -> 0) | (Cons [_ t] -> 1 + len t) ;;\n"
    "fun main args = Iecholn len Cons [1 Nil]; Fecholn 1.5 *. -2.0; 0 ;;\n",
};

// Collects the seeds, then each .yrl file of the two folders. A folder that cannot be opened is
// skipped, so the corpus always holds at least the seeds.
std::vector<std::string> corpus()
{
    std::vector<std::string> sources(std::begin(SEEDS), std::end(SEEDS));
    // YRL_SOURCE_DIR is joined to each folder by literal string concatenation, so it must be a
    // string-literal macro.
    const char* folders[] = {YRL_SOURCE_DIR "/tests/e2e/lang", YRL_SOURCE_DIR "/examples"};
    for (const char* folder : folders) {
        DIR* dir = opendir(folder);
        if (!dir) continue;
        std::vector<std::string> names;
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            // The length test also drops "." and "..", whose names are too short to end in ".yrl".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".yrl") == 0) names.push_back(name);
        }
        closedir(dir);
        // readdir order depends on the file system, so the names are sorted. This way a fixed seed
        // picks the same source for the same index on every machine.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // Read in binary mode so that the compiler sees the file's bytes unchanged.
            std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            sources.push_back(text.str());
        }
    }
    return sources;
}

// Applies 1 to 6 random edits to its own copy of the source. Each step recomputes n and at from
// the current string, so later edits act on the results of earlier ones, and at is 0 when the
// string is empty.
std::string mutate(Random& r, std::string s)
{
    int steps = 1 + (int)r.below(6);
    for (int i = 0; i < steps; i++) {
        size_t n = s.size();
        size_t at = n ? r.below((uint32_t)n) : 0;
        switch (r.below(7)) {
        case 0:   // one byte changed, sometimes to a control or high byte
            if (n) s[at] = (char)r.below(256);
            break;
        case 1:   // a range removed
            // erase clamps the count at the end: at 10 in a 12-byte string, a count of 16 removes
            // the last 2 bytes.
            s.erase(at, r.below(16) + 1);
            break;
        case 2:   // a word inserted
            // The spaces keep the inserted word a separate token rather than gluing it to its
            // neighbours.
            s.insert(at, std::string(" ") + WORDS[r.below(WORD_COUNT)] + " ");
            break;
        case 3: {   // a range repeated
            size_t len = r.below(40) + 1;
            // substr is clamped too: at 5 in an 8-byte string, a len of 40 duplicates only the
            // last 3 bytes.
            s.insert(at, s.substr(at, len));
            break;
        }
        case 4:   // cut short
            // at is below n, so a non-empty string always loses at least its last byte.
            s.resize(at);
            break;
        case 5: {   // a token-sized piece moved elsewhere
            size_t len = r.below(12) + 1;
            std::string piece = s.substr(at, len);
            s.erase(at, len);
            // The piece is erased first, so the new position is drawn from the shortened string.
            // It falls back to 0 when nothing is left.
            s.insert(s.empty() ? 0 : r.below((uint32_t)s.size()), piece);
            break;
        }
        default:   // one character of a word swapped for an operator
            // The literal has exactly 24 characters, so below(24) reaches each of them but never
            // the terminating NUL.
            if (n) s[at] = "()[]{};:.#'\"-+*/=<>|&!~_"[r.below(24)];
            break;
        }
    }
    return s;
}

// Joins 1 to 80 random words. About one word in five gets no trailing space, so neighbours
// sometimes fuse, as "let" and "x" do into "letx".
std::string soup(Random& r)
{
    std::string s;
    int n = 1 + (int)r.below(80);
    for (int i = 0; i < n; i++) {
        s += WORDS[r.below(WORD_COUNT)];
        s += r.chance(80) ? " " : "";
    }
    return s;
}

// Programs of integer expressions, well typed by construction but for an
// occasional odd piece, so that the type checker and the code generator see
// deep and unusual combinations of every construct.
struct Grammar {
    // A reference to the test's generator, so successive programs continue one sequence and stay
    // repeatable.
    Random& r;
    // Non-leaf expansions left for the whole program. program() sets it to 80, and it is shared
    // between h and main, so size stays bounded beyond the depth limit.
    int budget = 0;
    std::vector<std::string> names;   // integer locals in scope
    // The number of enclosing loop bodies. break is produced only while it is nonzero.
    int loops = 0;
    // t is bound only in main, so only there may leaves read t.snd and assignments target t.fst.
    // Elsewhere, assignments go to the global g.
    bool inMain = false;

    // Suffixes the prefix with the current scope size: with x and y in scope, bind("a") gives
    // "a2". A binder is pushed before its body is generated, so names nested inside it get larger
    // suffixes and never clash with a name still in scope.
    std::string bind(const char* prefix)
    {
        return std::string(prefix) + std::to_string(names.size());
    }
    // The name is visible only while its body is generated. The pop restores the scope for sibling
    // expressions.
    std::string scoped(const std::string& name, int depth)
    {
        names.push_back(name);
        std::string body = expression(depth);
        names.pop_back();
        return body;
    }
    std::string loopBody(int depth)
    {
        loops++;
        std::string body = expression(depth);
        loops--;
        return body;
    }
    std::string expression(int depth)
    {
        // The pre-decrement spends budget on every non-leaf call, so once the budget runs out each
        // further call yields a leaf whatever depth remains.
        if (depth <= 0 || --budget <= 0) return leaf();
        int d = depth - 1;
        // About one expansion in fifty takes this branch, so the checker's error paths run on
        // inputs that are otherwise valid.
        if (r.chance(2)) {
            // Pieces that are not Yarlo or do not type-check.
            switch (r.below(3)) {
            case 0: return "{" + expression(d) + " " + expression(d) + "}.1";
            case 1: return "(g := " + expression(d) + ")";
            default: return "(" + expression(d) + " + \"s\")";
            }
        }
        switch (r.below(24)) {
        case 0: return "(" + expression(d) + " + " + expression(d) + ")";
        case 1: return "(" + expression(d) + " * (" + expression(d) + ") - " + expression(d) + ")";
        case 2: return "if " + expression(d) + " then " + expression(d) + " else " + expression(d);
        case 3: return "if " + expression(d) + " then " + expression(d);
        case 4: {
            // bind does not push the name, so the bound expression is generated in the outer scope
            // and cannot refer to the name it introduces.
            std::string n = bind("a");
            return "let " + expression(d) + " -> " + n + " in " + scoped(n, d);
        }
        case 5: {
            std::string n = bind("b");
            return "let [(" + expression(d) + ") 1] -> [" + n + " _] in " + scoped(n, d);
        }
        case 6: {
            std::string n = bind("c");
            return "let (" + expression(d) + ") :: nil -> (" + n + " :: _) in " + scoped(n, d);
        }
        case 7: return "while " + expression(d) + " do " + loopBody(d);
        case 8: {
            std::string n = bind("v");
            // The head names n before n is pushed. Only the body, generated after the push, may
            // read or set it.
            std::string head = "for " + n + " = 0; " + n + " < 3 do ";
            names.push_back(n);
            std::string body = loopBody(d);
            names.pop_back();
            return head + body;
        }
        case 9: {
            std::string n = bind("e");
            // The list is generated before e is pushed, so it cannot use its own loop variable.
            std::string head = "for " + n + " in (" + expression(d) + ") :: nil do ";
            names.push_back(n);
            std::string body = loopBody(d);
            names.pop_back();
            return head + body;
        }
        // break sits in operand position, and only where loopBody has raised loops. Otherwise the
        // case falls back to a leaf.
        case 10: return loops ? "(1 + break " + expression(d) + ")" : leaf();
        case 11: return "if " + expression(d) + " then return " + expression(d) + " else " + expression(d);
        case 12: return "call #h [(" + expression(d) + ") (" + expression(d) + ")]";
        case 13: return "h (" + expression(d) + ") (" + expression(d) + ")";
        // Needs a local to assign to and yields a leaf when none is in scope.
        case 14: return names.empty() ? leaf() : "set " + names[r.below((uint32_t)names.size())] + " = " + expression(d);
        case 15: return "(" + expression(d) + "; " + expression(d) + ")";
        case 16: {
            std::string n = bind("z");
            return "match B " + expression(d) + " with (A -> " + expression(d) + ") | (B " + n + " -> " + scoped(n, d) + ")";
        }
        case 17: return inMain ? "(set t.fst = " + expression(d) + ")" : "(set g = " + expression(d) + ")";
        case 18: return "let [(" + expression(d) + ") 2] -> u in (update u with [(" + expression(d) + ") _]; 0)";
        case 19: return "(" + expression(d) + " == " + expression(d) + " || !" + expression(d) + ")";
        case 20: return "(" + expression(d) + " << 1 & ~" + expression(d) + ")";
        case 21: return "(let {(" + expression(d) + ")} -> w in w.0)";
        case 22: return "Iecho " + expression(d);
        default: return "(" + expression(d) + " % 7)";
        }
    }
    std::string leaf()
    {
        const char* fixed[] = {"0", "1", "300", "-4", "0x10", "'c'", "g", "t.snd"};
        // In h, the last fixed entry, "t.snd", is left out because t does not exist there.
        size_t n = sizeof(fixed) / sizeof(fixed[0]) - (inMain ? 0 : 1);
        // Indexes the fixed leaves first, then the locals: in main with x and y in scope, n is 8
        // and k is 0..9, so 8 gives "x" and 9 gives "y".
        uint32_t k = r.below((uint32_t)(n + names.size()));
        return k < n ? fixed[k] : names[k - n];
    }
    // Resets budget, scope and inMain, so each program depends only on the generator's position. h
    // starts with its parameters x and y at depth 4. main starts with t, x and y bound at depth 6.
    std::string program()
    {
        budget = 80;
        names = {"x", "y"};
        inMain = false;
        std::string s = "type T = A | B I ;;\ntype R = [fst : I snd : I] ;;\nvar g = 7 ;;\n";
        s += "fun h x y = " + expression(4) + " ;;\n";
        inMain = true;
        s += "fun main args = let [fst: 1 snd: 2] -> t in let 1 -> x in let 2 -> y in " + expression(6) + " ;;\n";
        return s;
    }
};

// One source through a fresh machine: compile, then build and load (not run).
void compileOne(const std::string& source, int* compiled)
{
    // Each source gets a new machine, so no state from an earlier failing compile reaches the next
    // one. If creation fails, ASSERT_NE returns from this function before anything is used.
    VmContext* context = createYarlo(nullptr);
    ASSERT_NE(context, nullptr);
    termEchoOnoff(context->term, 0);
    Compiler* compiler = context->compiler;
    int r = compilerLoadText(compiler, source.c_str());
    // Only success or a syntax error is accepted. Any other status fails the test and prints the
    // source so it can be reproduced.
    EXPECT_TRUE(r == 0 || r == YRL_ERR_SYNTAX) << r << " for:\n" << source;
    if (r == 0) {
        (*compiled)++;
        // Finalizing runs only after a load succeeded. It builds and loads the code without
        // running it.
        r = compilerFinalize(compiler);
        EXPECT_TRUE(r == 0 || r == YRL_ERR_SYNTAX) << r << " for:\n" << source;
    }
    closeYarlo(context);
}

TEST(CompilerFuzz, MutatedSources)
{
    Random r(0x5eed1);
    std::vector<std::string> sources = corpus();
    int compiled = 0;
    // The loop stops at the first failure, so the log shows one offending source rather than
    // hundreds.
    for (int i = 0; i < 2500 && !HasFailure(); i++)
        compileOne(mutate(r, sources[r.below((uint32_t)sources.size())]), &compiled);
    // Small mutations leave some programs valid.
    EXPECT_GT(compiled, 0);
}

TEST(CompilerFuzz, TokenSoup)
{
    Random r(0x5eed2);
    int compiled = 0;
    // Soup has no minimum count of compiled programs. Only the status rule in compileOne applies.
    for (int i = 0; i < 1500 && !HasFailure(); i++) compileOne(soup(r), &compiled);
}

TEST(CompilerFuzz, GeneratedPrograms)
{
    Random r(0x5eed3);
    // Aggregate initialization in field order: generator, budget, names, loops, inMain.
    Grammar grammar{r, 0, {}, 0, false};
    int compiled = 0;
    // Most generated programs are expected to compile, since only the rare deliberate pieces are
    // ill-typed.
    for (int i = 0; i < 1500 && !HasFailure(); i++) compileOne(grammar.program(), &compiled);
    // Most are valid programs.
    EXPECT_GT(compiled, 200);
}

}  // namespace
