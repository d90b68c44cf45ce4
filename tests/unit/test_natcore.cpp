// The core native family (core, integer, list, tab, system and closure
// natives) called directly on a VM stack, and the rows of every table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/bootstrap.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_core.h"
#include "util/term.h"

#include "natcore_helpers.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, so a
// missing fixture shows up as a failed comparison rather than a crash.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------------------
// Rows: the dump of the core and float registrars against the fixtures.

TEST_F(NatFixture, DumpListsEveryRowInOrder)
{
    // The expected dump is the core fixture followed by the float fixture, in the same order as
    // the two dumpOf calls below append theirs.
    std::string dir = std::string(YRL_SOURCE_DIR) + "/tests/e2e/natcore/";
    std::string want = readFile(dir + "dump_core.txt") + readFile(dir + "dump_float.txt");
    ASSERT_FALSE(want.empty());
    // Both start at -1 so that a 0 can only come from dumpOf having written it.
    int a = -1, b = -1;
    std::string got = dumpOf(stdlibCore, &a);
    got += dumpOf(stdlibFloat, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(got, want);
}

// For each registered table this pins its name and row count. Every row whose code is non-negative
// must carry a nonzero value; the float tests use code as the number of arguments a native takes.
TEST(NatTables, CountsAndFunctionArities)
{
    struct Case { const NativeTable* table; const char* name; int count; };
    const Case cases[] = {
        {&stdlibTableCore, "core", 3},         {&stdlibTableXml, "xml", 7},
        {&stdlibTableJson, "json", 7},         {&stdlibTableInt, "stdlibint", 5},
        {&stdlibTableList, "stdliblist", 11},  {&stdlibTableTab, "stdlibtab", 8},
        {&stdlibTableSys, "stdlibsys", 28},    {&stdlibTableFixarg, "stdlibfixarg", 16},
        {&stdlibTableFloat, "stdlibfloat", 25},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.table->name, c.name);
        EXPECT_EQ(c.table->count, c.count) << c.name;
        for (int i = 0; i < c.table->count; i++) {
            const NativeRow& row = c.table->rows[i];
            if (row.code >= 0) {
                EXPECT_NE(row.value, 0) << row.name;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// core and stdlibint

TEST_F(NatFixture, CoreNatives)
{
    EXPECT_EQ(call("brelv"), valInt(16760832));
    EXPECT_EQ(str(call("platform")), "linux");
    EXPECT_EQ(str(call("version")), "2.0.0");
}

TEST_F(NatFixture, AbsMinMax)
{
    struct Case { const char* name; Value a; Value b; Value want; };
    const Case cases[] = {
        {"abs", valInt(5), 0, valInt(5)},
        {"abs", valInt(-5), 0, valInt(5)},
        {"abs", NIL, 0, NIL},
        {"abs", valInt(-1073741824), 0, valInt(-1073741824)},
        {"abs", valInt(1073741823), 0, valInt(1073741823)},
        {"min", NIL, valInt(0), NIL},
        {"min", valInt(0), NIL, valInt(0)},
        {"min", valInt(3), valInt(-4), valInt(-4)},
        {"min", NIL, valInt(-1), valInt(-1)},
        {"max", NIL, valInt(-1), NIL},
        {"max", valInt(-1), NIL, NIL},
        {"max", valInt(-1073741824), valInt(1073741823), valInt(1073741823)},
        {"max", valInt(3), valInt(2), valInt(3)},
    };
    // abs takes one argument and min and max take two. The call consumes the arguments and leaves
    // the result on the stack, and stackDrop removes that result before the next case. The cases
    // pin that min and max compare nil as if it were 0 and keep the first argument on a tie:
    // max(nil, -1) gives nil, while min(nil, -1) gives -1. The int range runs from -1073741824 to
    // 1073741823, so abs of the lowest value cannot be negated into range and comes back
    // unchanged.
    for (const Case& c : cases) {
        stackPush(thread, c.a);
        if (strcmp(c.name, "abs")) stackPush(thread, c.b);
        EXPECT_EQ(call(c.name), c.want) << c.name;
        stackDrop(thread, 1);
    }
}

TEST_F(NatFixture, MaxOfEqualIntsKeepsTheFirstWord)
{
    // Two words of one int value that differ above the low 32 bits: the
    // first argument must come back.
    Value a = valInt(3);
    // On 64-bit words, b keeps the low 32 bits of valInt(3) but gets a bit set near the top and
    // bit 0 cleared. The two words therefore differ while min and max see the same value, and the
    // result must be a, the first argument.
    Value b = (Value)(uint32_t)valInt(3);
    if (sizeof(Value) > 4) {
        b |= (Value)1 << (sizeof(Value) * 8 - 2);
        b &= ~(Value)1;
    }
    EXPECT_EQ(call("max", {a, b}), a);
    EXPECT_EQ(call("min", {a, b}), a);
}

TEST_F(NatFixture, RandAndSrand)
{
    // srand returns its seed. Seeding again with 42 must replay the same 50 values, and each value
    // must lie between 0 and 65535.
    stackPush(thread, valInt(42));
    EXPECT_EQ(call("srand"), valInt(42));
    std::vector<int32_t> first;
    for (int i = 0; i < 50; i++) {
        int32_t r = valToInt(call("rand"));
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 65535);
        first.push_back(r);
    }
    stackPush(thread, valInt(42));
    call("srand");
    for (int i = 0; i < 50; i++) EXPECT_EQ(valToInt(call("rand")), first[i]);
    // nil seeds 0, as the int 0 does
    stackPush(thread, NIL);
    // A nil seed comes back as nil. The next rand must equal the one that follows an explicit seed
    // of 0.
    EXPECT_EQ(call("srand"), NIL);
    int32_t fromNil = valToInt(call("rand"));
    stackPush(thread, valInt(0));
    call("srand");
    EXPECT_EQ(valToInt(call("rand")), fromNil);
}

// ---------------------------------------------------------------------------
// stdliblist

TEST_F(NatFixture, HeadTailLength)
{
    pushIntList({1, 2, 3});
    EXPECT_EQ(call("hd"), valInt(1));
    pushIntList({1, 2, 3});
    EXPECT_EQ(ints(call("tl")), (std::vector<Value>{valInt(2), valInt(3)}));
    // hd and tl of nil give nil, but listlen of nil gives 0 rather than nil.
    stackPush(thread, NIL);
    EXPECT_EQ(call("hd"), NIL);
    stackPush(thread, NIL);
    EXPECT_EQ(call("tl"), NIL);
    stackPush(thread, NIL);
    EXPECT_EQ(call("listlen"), valInt(0));
    pushIntList({1, 2, 3, 4});
    EXPECT_EQ(call("listlen"), valInt(4));
}

TEST_F(NatFixture, ListnthAndListend)
{
    struct Case { const char* name; Value n; std::vector<Value> want; bool wantNil; };
    // on the list [10 20 30]
    const Case cases[] = {
        {"listnth", valInt(0), {valInt(10)}, false},
        {"listnth", valInt(2), {valInt(30)}, false},
        {"listnth", valInt(3), {}, true},
        {"listnth", valInt(-1), {}, true},
        {"listnth", NIL, {}, true},
        {"listend", valInt(0), {valInt(20), valInt(30)}, false},
        {"listend", valInt(1), {valInt(30)}, false},
        {"listend", valInt(2), {}, true},
        {"listend", valInt(5), {}, true},
        {"listend", NIL, {}, true},
        {"listend", valInt(-1), {valInt(10), valInt(20), valInt(30)}, false},
        {"listend", valInt(-1073741824), {valInt(10), valInt(20), valInt(30)}, false},
    };
    for (const Case& c : cases) {
        // The list is rebuilt on every pass because the call consumes it along with n. listend(n)
        // gives the elements after index n: with n = 0 that is [20 30], with n = 2 it is nil, and
        // any negative n gives back the very same list block.
        Value l = pushIntList({10, 20, 30});
        stackPush(thread, c.n);
        Value r = call(c.name);
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(valToInt(c.n)));
        if (c.wantNil) {
            EXPECT_EQ(r, NIL);
        } else if (!strcmp(c.name, "listnth")) {
            EXPECT_EQ(r, c.want[0]);
        } else {
            EXPECT_EQ(ints(r), c.want);
            if (c.want.size() == 3) {
                EXPECT_EQ(r, l);   // the list itself
            }
        }
        stackDrop(thread, 1);
    }
}

TEST_F(NatFixture, ListswitchByIdentity)
{
    // [[1 "one"] nil [2 "two"] [1 "uno"]]
    pushString("one");
    pushString("two");
    pushString("uno");
    Value one = stackGet(thread, 2), two = stackGet(thread, 1), uno = stackGet(thread, 0);
    stackPush(thread, NIL);
    // Cons prepends, so the list is built from its last element forward. The nil element must be
    // skipped, and with two pairs keyed 1 the earlier one wins, so key 1 gives "one" and not
    // "uno".
    consPair(valInt(1), uno);
    consPair(valInt(2), two);
    cons(NIL);
    consPair(valInt(1), one);
    Value l = stackGet(thread, 0);
    struct Case { Value list; int32_t key; Value want; };
    const Case cases[] = {{l, 1, one}, {l, 2, two}, {l, 3, NIL}, {NIL, 1, NIL}};
    for (const Case& c : cases) EXPECT_EQ(call("listswitch", {c.list, valInt(c.key)}), c.want) << c.key;
}

TEST_F(NatFixture, ListswitchStringsByIdentityAndByBytes)
{
    // listswitch compares keys by word identity, so an equal string in another block misses.
    // listswitchstr compares bytes, listswitchstri also ignores case, and a nil key never matches
    // a string first slot.
    pushString("key");      // the key in the pair
    pushString("key");      // an equal string, another block
    pushString("KeY");
    Value inPair = stackGet(thread, 2), other = stackGet(thread, 1), upper = stackGet(thread, 0);
    stackPush(thread, NIL);
    consPair(inPair, valInt(7));
    Value l = stackGet(thread, 0);
    struct Case { const char* name; Value key; Value want; };
    const Case cases[] = {
        {"listswitch", inPair, valInt(7)},
        {"listswitch", other, NIL},
        {"listswitchstr", other, valInt(7)},
        {"listswitchstr", upper, NIL},
        {"listswitchstri", upper, valInt(7)},
        {"listswitchstr", NIL, NIL},
        {"listswitchstri", NIL, NIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.name, {l, c.key}), c.want) << c.name;
        stackDrop(thread, 1);
    }
}

TEST_F(NatFixture, ListswitchstrNilKeyAndNul)
{
    // [[nil 1] ["a\0b" 2]]
    pushBytes(std::string("a\0b", 3));
    pushBytes(std::string("a\0c", 3));
    Value ab = stackGet(thread, 1), ac = stackGet(thread, 0);
    stackPush(thread, NIL);
    consPair(ab, valInt(2));
    consPair(NIL, valInt(1));
    Value l = stackGet(thread, 0);
    // A nil key matches the pair whose first slot is nil.
    EXPECT_EQ(call("listswitchstr", {l, NIL}), valInt(1));
    EXPECT_EQ(call("listswitchstr", {l, ac}), valInt(2));   // the comparison stops at the NUL
    // a non-nil key never matches a nil first slot
    stackPush(thread, NIL);
    // This builds a new one-pair list [[nil 1]] and searches it for a string key with
    // listswitchstri.
    consPair(NIL, valInt(1));
    stackPush(thread, ac);
    EXPECT_EQ(call("listswitchstri"), NIL);
}

TEST_F(NatFixture, ListswitchlOnListsOfLists)
{
    // [[1 10 11] [2 20] [1 99]]
    stackPush(thread, NIL);
    pushIntList({1, 99});
    // stackPop2Cons conses the list on top of the stack onto the list below it. Built back to
    // front, this gives [[1 10 11] [2 20] [1 99]]. listswitchl returns the tail after the first
    // matching head, so key 1 gives [10 11].
    stackPop2Cons();
    pushIntList({2, 20});
    stackPop2Cons();
    pushIntList({1, 10, 11});
    stackPop2Cons();
    Value l = stackGet(thread, 0);
    EXPECT_EQ(ints(call("listswitchl", {l, valInt(1)})), (std::vector<Value>{valInt(10), valInt(11)}));
    EXPECT_EQ(ints(call("listswitchl", {l, valInt(2)})), (std::vector<Value>{valInt(20)}));
}

// ---------------------------------------------------------------------------
// stdlibtab

TEST_F(NatFixture, Newtab)
{
    struct Case { Value n; int want; };   // -1: nil
    const Case cases[] = {{valInt(3), 3}, {valInt(0), 0}, {valInt(-1), -1}, {NIL, -1},
                          {valInt(1073741823), -1}};
    for (const Case& c : cases) {
        // The fill string has to be allocated by pushing it. Its slot is then overwritten with the
        // size n, and the string is pushed again, so the arguments sit in the order n, fill.
        pushString("fill");
        Value fill = stackGet(thread, 0);
        stackSet(thread, 0, c.n);
        stackPush(thread, fill);
        Value r = call("newtab");
        // A negative size, nil, or the largest int 1073741823 all give nil instead of a tab.
        if (c.want < 0) {
            EXPECT_EQ(r, NIL) << valToInt(c.n);
        } else {
            ASSERT_NE(r, NIL);
            EXPECT_EQ(blockType(valToBlock(r)), BLOCK_TAB);
            EXPECT_EQ(tabSize(r), c.want);
            for (int i = 0; i < c.want; i++) EXPECT_EQ(tabGet(r, i), fill);
        }
    }
}

TEST_F(NatFixture, TablenAndConversions)
{
    // Unlike listlen, tablen of nil is nil.
    stackPush(thread, NIL);
    EXPECT_EQ(call("tablen"), NIL);
    pushIntTab({4, 5, 6});
    EXPECT_EQ(call("tablen"), valInt(3));

    pushIntTab({4, 5, 6});
    EXPECT_EQ(ints(call("tabtolist")), (std::vector<Value>{valInt(4), valInt(5), valInt(6)}));
    pushIntTab({4, 5, 6});
    EXPECT_EQ(ints(call("tabtolistR")), (std::vector<Value>{valInt(6), valInt(5), valInt(4)}));
    // An empty tab converts to the nil list. Going the other way, listtotab and listtotabR of nil
    // give an empty tab and not nil.
    pushIntTab({});
    EXPECT_EQ(call("tabtolist"), NIL);
    pushIntTab({});
    EXPECT_EQ(call("tabtolistR"), NIL);
    stackPush(thread, NIL);
    EXPECT_EQ(call("tabtolist"), NIL);

    pushIntList({7, 8, 9});
    Value t = call("listtotab");
    ASSERT_EQ(tabSize(t), 3);
    EXPECT_EQ(tabGet(t, 0), valInt(7));
    EXPECT_EQ(tabGet(t, 2), valInt(9));
    pushIntList({7, 8, 9});
    t = call("listtotabR");
    ASSERT_EQ(tabSize(t), 3);
    EXPECT_EQ(tabGet(t, 0), valInt(9));
    EXPECT_EQ(tabGet(t, 2), valInt(7));
    for (const char* name : {"listtotab", "listtotabR"}) {
        stackPush(thread, NIL);
        t = call(name);
        ASSERT_NE(t, NIL) << name;
        EXPECT_EQ(tabSize(t), 0);
    }
}

TEST_F(NatFixture, TabtostrAndStrtotab)
{
    // Each slot contributes its low byte. 256 gives 0, the slot set to nil gives 0, 65 gives 'A',
    // -1 gives 0xff, and 383 (256 + 127) gives 0x7f.
    pushIntTab({256, 0, 65, -1, 383});
    memorySet(context, valToBlock(stackGet(thread, 0)), 1, NIL);
    EXPECT_EQ(str(call("tabtostr")), std::string("\0\0A\xff\x7f", 5));
    stackPush(thread, NIL);
    EXPECT_EQ(call("tabtostr"), NIL);
    pushIntTab({});
    EXPECT_EQ(str(call("tabtostr")), "");

    // strtotab reads bytes as signed, so 0xff becomes -1 and 0x80 becomes -128.
    pushBytes(std::string("\xff\x80\x7f\0A", 5));
    Value t = call("strtotab");
    ASSERT_EQ(tabSize(t), 5);
    const int32_t want[] = {-1, -128, 127, 0, 65};
    for (int i = 0; i < 5; i++) EXPECT_EQ(tabGet(t, i), valInt(want[i]));
    stackPush(thread, NIL);
    EXPECT_EQ(call("strtotab"), NIL);
}

// ---------------------------------------------------------------------------
// stdlibsys: echoes

TEST_F(NatFixture, EchoFormats)
{
    // Each case pushes its argument and calls one echo native. want is the exact text written to
    // stdout, which stdoutOf captures.
    struct Case { std::string want; std::function<void()> run; };
    std::vector<Case> cases = {
        {"5", [&] { stackPush(thread, valInt(5)); call("Iecho"); }},
        {"-7\n", [&] { stackPush(thread, valInt(-7)); call("Iecholn"); }},
        {"nil", [&] { stackPush(thread, NIL); call("Iecho"); }},
        {"nil\n", [&] { stackPush(thread, NIL); call("Iecholn"); }},
        {std::string("a\0b", 3), [&] { pushBytes(std::string("a\0b", 3)); call("Secho"); }},
        {"a\n", [&] { pushBytes(std::string("a\0b", 3)); call("Secholn"); }},
        {"nil", [&] { stackPush(thread, NIL); call("Secho"); }},
        {"nil\n", [&] { stackPush(thread, NIL); call("Secholn"); }},
        {"1.5", [&] { stackPush(thread, valFloat(1.5f)); call("Fecho"); }},
        {"0.1\n", [&] { stackPush(thread, valFloat(0.1f)); call("Fecholn"); }},
        {"1e+20", [&] { stackPush(thread, valFloat(1e20f)); call("Fecho"); }},
        {"nil\n", [&] { stackPush(thread, NIL); call("Fecholn"); }},
        {"nil", [&] { stackPush(thread, NIL); call("listIecho"); }},
        {"nil\n", [&] { stackPush(thread, NIL); call("listIecholn"); }},
        {"1::2::nil", [&] { pushIntList({1, 2}); call("listIecho"); }},
        {"1::nil::nil\n", [&] {
             stackPush(thread, NIL);
             cons(NIL);
             cons(valInt(1));
             call("listIecholn");
         }},
        {"ab::nil::nil", [&] {
             stackPush(thread, NIL);
             cons(NIL);
             pushBytes(std::string("ab\0c", 4));
             stackPop2Cons();
             call("listSecho");
         }},
        {"2.5::nil::nil\n", [&] {
             stackPush(thread, NIL);
             cons(NIL);
             cons(valFloat(2.5f));
             call("listFecholn");
         }},
        {"0.5::nil", [&] {
             stackPush(thread, NIL);
             cons(valFloat(0.5f));
             call("listFecho");
         }},
        {"x::nil\n", [&] {
             stackPush(thread, NIL);
             pushString("x");
             stackPop2Cons();
             call("listSecholn");
         }},
        {"nil\n", [&] { stackPush(thread, NIL); call("listlistIecho"); }},
        {"(nil)::\nnil\n", [&] {
             stackPush(thread, NIL);
             cons(NIL);
             call("listlistIecho");
         }},
        {"(1::nil::nil)::\n(nil)::\nnil\n", [&] {
             stackPush(thread, NIL);
             cons(NIL);
             stackPush(thread, NIL);
             cons(NIL);
             cons(valInt(1));
             stackPop2Cons();
             call("listlistIecho");
         }},
        {"(s::nil)::\nnil\n", [&] {
             stackPush(thread, NIL);
             stackPush(thread, NIL);
             pushString("s");
             stackPop2Cons();
             stackPop2Cons();
             call("listlistSecho");
         }},
        {"(0.25::nil)::\nnil\n", [&] {
             stackPush(thread, NIL);
             stackPush(thread, NIL);
             cons(valFloat(0.25f));
             stackPop2Cons();
             call("listlistFecho");
         }},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        // Every echo must leave exactly one more entry on the stack than before: its result in
        // place of the argument it consumed.
        int32_t top = thread->top;
        std::string got = stdoutOf(cases[i].run);
        EXPECT_EQ(got, cases[i].want) << "case " << i;
        EXPECT_EQ(thread->top, top + 1) << "case " << i;
    }
}

TEST_F(NatFixture, EchoesReturnTheirArgument)
{
    // The echoed text is captured only so that it is kept off the test output; it is then
    // discarded.
    testing::internal::CaptureStdout();
    const char* names[] = {"Iecho", "Iecholn", "Secho", "Secholn", "listSecho", "listSecholn",
                           "listlistSecho"};
    for (const char* name : names) {
        pushString("z");
        Value s = stackGet(thread, 0);
        // wrapped in one list, or in a list of one list
        for (int depth = !strncmp(name, "listlist", 8) ? 2 : !strncmp(name, "list", 4) ? 1 : 0; depth > 0; depth--) {
            stackPush(thread, NIL);
            s = stackDeftab(thread, 2);
        }
        // Every echo must return the very word it was given, whatever its depth.
        EXPECT_EQ(call(name), s) << name;
    }
    stackPush(thread, valFloat(-2.5f));
    EXPECT_EQ(call("Fecho"), valFloat(-2.5f));
    fflush(stdout);
    testing::internal::GetCapturedStdout();
}

TEST_F(NatFixture, EchoFollowsTheLogMask)
{
    // The mask starts at 16. Setting it to -17, which is ~16 and clears only that bit, makes
    // Iecholn print nothing.
    EXPECT_EQ(call("getlogmask"), valInt(16));
    stackPush(thread, valInt(-17));
    EXPECT_EQ(call("setlogmask"), valInt(-17));
    EXPECT_EQ(call("getlogmask"), valInt(-17));
    stackPush(thread, valInt(99));
    EXPECT_EQ(stdoutOf([&] { call("Iecholn"); }), "");
    // The mask goes back to 16, and the terminal must report the same mask the native set.
    stackPush(thread, valInt(16));
    call("setlogmask");
    EXPECT_EQ(termGetmask(context->term), 16);
}

// ---------------------------------------------------------------------------
// stdlibsys: run state, memory statistics, closures

TEST_F(NatFixture, ExitStates)
{
    // exit sets the run state to 1 and exitandkill sets it to 2. The state is put back to 0 after
    // each so the context is not left in an exiting state.
    EXPECT_EQ(call("exit"), NIL);
    EXPECT_EQ(context->exitState, 1);
    context->exitState = 0;
    EXPECT_EQ(call("exitandkill"), NIL);
    EXPECT_EQ(context->exitState, 2);
    context->exitState = 0;
}

// A whole run: exit keeps the key wait of main (state 1), exitandkill skips
// it (2); the program's output stops at the native.
TEST(NatRun, ExitStatesOfAWholeRun)
{
    struct Case { const char* native; int want; };
    const Case cases[] = {{"exit", 1}, {"exitandkill", 2}};
    for (const Case& c : cases) {
        // mkdtemp replaces the XXXXXX suffix in place with a fresh name and creates the directory.
        char dir[] = "/tmp/natcore-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        std::string path = std::string(dir) + "/prog.yrl";
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The program prints "a", calls the native, and would print "b" afterwards. Only "a" may
        // appear.
        fprintf(f, "fun main args = Secho \"a\"; %s; Secho \"b\"; 0;;\n", c.native);
        fclose(f);
        char* argv[] = {(char*)"yrl", (char*)path.c_str(), nullptr};
        int result = -1;
        std::string out = stdoutOf([&] { result = mainYarlo(2, argv, nullptr); });
        EXPECT_EQ(result, c.want) << c.native;
        EXPECT_EQ(out, "a") << c.native;
        // The file has to be removed before rmdir can delete the directory.
        unlink(path.c_str());
        rmdir(dir);
    }
}

TEST_F(NatFixture, Memorystats)
{
    // Seven ints make the stack depth known; depth counts the entries, since top indexes the
    // highest one.
    for (int i = 0; i < 7; i++) stackPush(thread, valInt(i));
    int32_t depth = thread->top + 1;
    int32_t cycles = context->completedCycles;
    Value t = call("memorystats");
    ASSERT_EQ(tabSize(t), 5);
    EXPECT_GT(valToInt(tabGet(t, 0)), 0);
    EXPECT_EQ(valToInt(tabGet(t, 2)), (int32_t)blockSize(thread->stack));
    EXPECT_EQ(valToInt(tabGet(t, 3)), depth + 3);
    // read before the tuple is allocated (whose collections may complete cycles)
    EXPECT_EQ(valToInt(tabGet(t, 4)), cycles);
    int32_t before = context->completedCycles;
    // A full collection completes exactly one cycle. Afterwards the tuple must report the new
    // cycle count in slot 4 and the collector's wordsAtCycleStart in slot 1.
    memoryFullGC(context);
    EXPECT_EQ(context->completedCycles, before + 1);
    int32_t words = context->wordsAtCycleStart;
    t = call("memorystats");
    EXPECT_EQ(valToInt(tabGet(t, 4)), before + 1);
    EXPECT_EQ(valToInt(tabGet(t, 1)), words);
}

TEST_F(NatFixture, Fixarg)
{
    int fixargs = 0;
    // Every fixarg row is called the same way. The function index 12 and the string "bound" must
    // come back as the two-slot tab [12, "bound"], and a nil first argument gives nil.
    for (int i = 0; i < stdlibTableFixarg.count; i++) {
        const NativeRow& row = stdlibTableFixarg.rows[i];
        pushString("bound");
        Value x = stackGet(thread, 0);
        stackSet(thread, 0, valInt(12));   // a compiled function's index
        stackPush(thread, x);
        Value c = call(row.name);
        ASSERT_NE(c, NIL);
        ASSERT_EQ(tabSize(c), 2);
        EXPECT_EQ(tabGet(c, 0), valInt(12));
        EXPECT_EQ(tabGet(c, 1), x);
        stackPush(thread, NIL);
        stackPush(thread, valInt(5));
        EXPECT_EQ(call(row.name), NIL);
        fixargs++;
    }
    // 16 rows must run, the same count NatTables pins for stdlibfixarg.
    EXPECT_EQ(fixargs, 16);
    // a closure over a closure
    stackPush(thread, valInt(~3));
    stackPush(thread, valInt(1));
    call("fixarg3");
    stackPush(thread, valInt(2));
    Value outer = call("fixarg2");
    ASSERT_EQ(tabSize(outer), 2);
    EXPECT_EQ(tabSize(tabGet(outer, 0)), 2);
    EXPECT_EQ(tabGet(tabGet(outer, 0), 0), valInt(~3));
}

// ---------------------------------------------------------------------------
// stdlibsys: time, under time zones set by the test

struct TimeFixture : NatFixture {
    // Holds the TZ value from before the test, and whether it was set at all, so that TearDown can
    // restore or unset it.
    std::string saved;
    bool hadTz = false;
    void SetUp() override
    {
        NatFixture::SetUp();
        const char* tz = getenv("TZ");
        hadTz = tz != nullptr;
        if (tz) saved = tz;
    }
    void TearDown() override
    {
        if (hadTz) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        // tzset makes the C library read TZ again; without it, the earlier zone would stay in
        // effect.
        tzset();
        NatFixture::TearDown();
    }
    void zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    // Returns the slots of the native's tab as plain ints, in the order sec, min, hour, mday, mon,
    // year, wday, yday. A nil result gives an empty vector.
    std::vector<int32_t> brokenDown(const char* name, Value t)
    {
        stackPush(thread, t);
        Value r = call(name);
        std::vector<int32_t> out;
        if (r == NIL) return out;
        for (int i = 0; i < tabSize(r); i++) out.push_back(valToInt(tabGet(r, i)));
        return out;
    }
    // The arguments are pushed in the order sec, min, hour, mday, mon, year, with months counted
    // from 0.
    Value mktimeOf(int sec, int min, int hour, int mday, int mon, int year)
    {
        const int args[6] = {sec, min, hour, mday, mon, year};
        for (int a : args) stackPush(thread, valInt(a));
        return call("mktime");
    }
};

TEST_F(TimeFixture, CtimeAndBrokenDownInUtc)
{
    zone("UTC0");
    struct Case { Value t; const char* text; std::vector<int32_t> tm; };
    // Time ints hold seconds modulo 2^31, and a negative int t stands for t + 2^31. For example,
    // -569646848 + 2147483648 = 1577836800, which is 1 January 2020. -1 is the last second before
    // 2^31, and nil reads as 0.
    const Case cases[] = {
        {valInt(0), "Thu Jan  1 00:00:00 1970", {0, 0, 0, 1, 0, 1970, 4, 0}},
        {NIL, "Thu Jan  1 00:00:00 1970", {0, 0, 0, 1, 0, 1970, 4, 0}},
        {valInt(-1), "Tue Jan 19 03:14:07 2038", {7, 14, 3, 19, 0, 2038, 2, 18}},
        {valInt(-1073741824), "Sat Jan 10 13:37:04 2004", {4, 37, 13, 10, 0, 2004, 6, 9}},
        {valInt(-569646848), "Wed Jan  1 00:00:00 2020", {0, 0, 0, 1, 0, 2020, 3, 0}},
    };
    for (const Case& c : cases) {
        stackPush(thread, c.t);
        EXPECT_EQ(str(call("ctime")), c.text);
        EXPECT_EQ(brokenDown("localtime", c.t), c.tm) << c.text;
        EXPECT_EQ(brokenDown("gmtime", c.t), c.tm) << c.text;
    }
    EXPECT_EQ(mktimeOf(0, 0, 0, 1, 0, 1970), valInt(0));
    EXPECT_EQ(mktimeOf(4, 37, 13, 10, 0, 2004), valInt(-1073741824));
    EXPECT_EQ(mktimeOf(0, 0, 0, 1, 0, 2020), valInt(-569646848));
    // Day 32 of January is 31 days of 86400 seconds later: -569646848 + 2678400 = -566968448.
    EXPECT_EQ(mktimeOf(0, 0, 0, 32, 0, 2020), valInt(-566968448));   // normalised to 1 February
}

TEST_F(TimeFixture, DaylightSavingRule)
{
    // Central European time, with summer time from the last Sunday of March to the last Sunday of
    // October at 03:00.
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 1 July 2020 10:00 UTC is 12:00 summer time; 1 January 11:00 UTC is 12:00.
    EXPECT_EQ(mktimeOf(0, 0, 12, 1, 6, 2020), valInt(1593597600 - (int64_t(1) << 31)));
    EXPECT_EQ(mktimeOf(0, 0, 12, 1, 0, 2020), valInt(1577876400 - (int64_t(1) << 31)));
    // 1593597600 - 2147483648 = -553886048. Its yday is 182 because 2020 is a leap year: 31 + 29 +
    // 31 + 30 + 31 + 30 days precede 1 July.
    Value summer = valInt(-553886048);
    EXPECT_EQ(brokenDown("localtime", summer), (std::vector<int32_t>{0, 0, 12, 1, 6, 2020, 3, 182}));
    EXPECT_EQ(brokenDown("gmtime", summer), (std::vector<int32_t>{0, 0, 10, 1, 6, 2020, 3, 182}));
    stackPush(thread, summer);
    EXPECT_EQ(str(call("ctime")), "Wed Jul  1 12:00:00 2020");
    // the same date twice gives the same result
    EXPECT_EQ(mktimeOf(0, 0, 12, 1, 6, 2020), mktimeOf(0, 0, 12, 1, 6, 2020));
}

TEST_F(TimeFixture, TimeIsThirtyOneBits)
{
    zone("UTC0");
    time_t before = time(nullptr);
    Value t = call("time");
    time_t after = time(nullptr);
    // Reading the clock before and after the call allows for the second changing in between. The
    // 32-bit value is wrapped into the 31-bit int.
    EXPECT_TRUE(t == valInt((int32_t)(uint32_t)before) || t == valInt((int32_t)(uint32_t)after));
    EXPECT_LT(valToInt(t), 0);   // after 10 January 2004
    std::vector<int32_t> tm = brokenDown("gmtime", t);
    struct tm now;
    gmtime_r(&before, &now);
    // Year and day of the year are checked against the C library's gmtime_r of the earlier
    // reading.
    EXPECT_EQ(tm[5], now.tm_year + 1900);
    EXPECT_EQ(tm[7], now.tm_yday);
    Value a = call("time_ms");
    Value b = call("time_ms");
    // The difference is taken in unsigned 32 bits and wrapped back through valInt, so a
    // millisecond count that wraps between the two calls still gives a small non-negative
    // difference.
    int32_t diff = valToInt(valInt((int32_t)((uint32_t)valToInt(b) - (uint32_t)valToInt(a))));
    EXPECT_GE(diff, 0);
    EXPECT_LT(diff, 5000);
}

}   // namespace
