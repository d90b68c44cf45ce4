// The compiled program file and its loader: links, arguments, checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "failing_alloc.h"
#include "interp_fixture.h"

namespace {

using asmtest::Program;
using asmtest::putInt;

// Pulls b, the value pushed last, then writes a - b into the slot that stackGet(t, 0) reads, so
// two arguments become one result; f0 10 3 gives 10 - 3 = 7.
int nativeSub(VmThread* t, void*)
{
    Value b = stackPull(t);
    stackSet(t, 0, valInt(valToInt(stackGet(t, 0)) - valToInt(b)));
    return 0;
}
// Takes no arguments and leaves one value, 0, on the stack.
int nativeZero(VmThread* t, void*)
{
    stackPush(t, valInt(0));
    return 0;
}

// Each test starts with the natives sub and zero registered, the two names that sample() links
// against; every file written through file() is removed again in TearDown.
struct Loader : InterpFixture {
    std::vector<std::string> files;

    void SetUp() override
    {
        InterpFixture::SetUp();
        // The names must match the link names of the payloads below, or loading fails with
        // YRL_ERR_LINK.
        ASSERT_EQ(addNatives({{"sub", {nativeSub, 2}}, {"zero", {nativeZero, 0}}}), 0);
    }
    void TearDown() override
    {
        // Files are removed only after the test body, so a failing assertion still leaves no file
        // behind.
        for (auto& f : files) remove(f.c_str());
        InterpFixture::TearDown();
    }
    std::string file(const std::string& bytes)
    {
        // Named after the count of files so far (0.yrb, 1.yrb, ...), so each file in one test gets
        // its own path.
        std::string path = fileIn(std::to_string(files.size()) + ".yrb");
        writeFile(path, bytes);
        files.push_back(path);
        return path;
    }
    // A length of -1 makes interpreterLoad take the pointer as a path to open; the memory tests
    // pass the payload bytes with their real size instead.
    int loadFile(const std::string& path) { return interpreterLoad(in, path.c_str(), -1); }
};

// f0 = sub a b through its link; f1 = the argument list; the init function
// returns f0 10 3 when the list is nil, else the list.
Program sample()
{
    Program p;
    // Two global slots; the loader allocates a block of exactly this many.
    p.globals = 2;
    // The link order sets the numbers execn uses: execn 1 in f0 calls sub, not zero.
    p.links = {"zero", "sub"};
    p.strings = {"hello"};
    // Each entry is {arguments, locals, assembly}; the last function is the init function (number
    // 2); "else L" jumps when the list is not nil, and "int.b 0 exec" calls function 0 with the
    // two values pushed before it.
    p.functions = {
        {2, 2, "rloc.b 0 rloc.b 1 execn 1 ret"},
        {1, 1, "rloc.b 0 ret"},
        {1, 1, "rloc.b 0 nil eq else L int.b 10 int.b 3 int.b 0 exec ret L: rloc.b 0 int.b 1 exec ret"},
    };
    return p;
}

TEST_F(Loader, FileLoadsLinksAndRuns)
{
    // The file is the payload with its trailer, packed behind the header that FileFailures builds
    // by hand.
    std::string path = file(asmtest::packFile(asmtest::payload(sample())));
    ASSERT_EQ(loadFile(path), 0) << takeLog();
    // Links are resolved in table order, each reported with its number, before the section counts
    // and the argument count.
    EXPECT_EQ(takeMessages(),
              "link zero (0)\n"
              "link sub (1)\n"
              "load 2 globals\n"
              "load 2 links\n"
              "load 1 strings\n"
              "load 3 functionss\n"
              "argc=0\n");
    // the stack holds the argument list (nil) and the init function's number
    ASSERT_EQ(thread->top, 1);
    EXPECT_EQ(stackGet(thread, 1), NIL);
    EXPECT_EQ(stackGet(thread, 0), valInt(2));
    // Running the init function with nil calls f0 10 3, which goes through link 1 to nativeSub.
    ASSERT_EQ(interpreterRun(thread), 0);
    EXPECT_EQ(top(), valInt(7));
    EXPECT_EQ(in->globalCount, 2);
    EXPECT_EQ(blockSize(in->globals), 2u);
}

TEST_F(Loader, ArgumentsReachTheInitFunctionInOrder)
{
    // Arguments must be given before loading, because the loader builds the list from them and
    // hands it to the init function.
    interpreterArgv(in, "a");
    interpreterArgv(in, "b");
    std::string path = file(asmtest::packFile(asmtest::payload(sample())));
    ASSERT_EQ(loadFile(path), 0);
    EXPECT_NE(takeLog().find("argc=2\n"), std::string::npos);
    ASSERT_EQ(interpreterRun(thread), 0);
    // After the run, the list is the only value left on the stack.
    ASSERT_EQ(thread->top, 0);
    Value list = top();
    ASSERT_TRUE(valIsRef(list));
    EXPECT_EQ(std::string(valStrStart(tabGet(list, 0))), "a");
    // The list is a chain of pairs: slot 0 holds the element and slot 1 holds the rest, with nil
    // at the end.
    Value rest = tabGet(list, 1);
    EXPECT_EQ(std::string(valStrStart(tabGet(rest, 0))), "b");
    EXPECT_EQ(tabGet(rest, 1), NIL);
}

TEST_F(Loader, MemoryPayloadsLoadWithOrWithoutTrailer)
{
    std::string bytes = asmtest::payload(sample());
    // A non-negative length makes interpreterLoad read the bytes as an unpacked payload that has
    // no trailer.
    ASSERT_EQ(interpreterLoad(in, bytes.data(), (int)bytes.size()), 0);
    ASSERT_EQ(interpreterRun(thread), 0);
    EXPECT_EQ(top(), valInt(7));

    // restart gives a fresh interpreter and thread, so the second load does not find the first
    // program's state.
    restart();
    putInt(bytes, YRB_MAGIC);   // the compiler hands it over so once it wrote a file
    ASSERT_EQ(interpreterLoad(in, bytes.data(), (int)bytes.size()), 0);
    ASSERT_EQ(interpreterRun(thread), 0);
    EXPECT_EQ(top(), valInt(7));
}

TEST_F(Loader, PayloadLayout)
{
    Program p;
    p.functions = {{1, 1, "nil ret"}};
    std::string expect;
    putInt(expect, 0);                 // globals
    expect += '\0';                    // no link names
    putInt(expect, 0xFFFFFFFFu);       // no strings: the terminator right after
    putInt(expect, 0);                 // the init function at offset 0
    // The terminator of the one-entry index.
    putInt(expect, 0xFFFFFFFFu);
    // The function header: argument count, then locals count, then the opcodes.
    putInt(expect, 1);
    putInt(expect, 1);
    expect += (char)OP_NIL;
    expect += (char)OP_RET;
    EXPECT_EQ(asmtest::payload(p), expect);
    std::string path = file(asmtest::packFile(expect));
    ASSERT_EQ(loadFile(path), 0) << takeLog();
    EXPECT_EQ(in->stringCount, 0);
    EXPECT_EQ(in->linkCount, 0);
    // 10 bytes = two 4-byte counts + OP_NIL + OP_RET.
    EXPECT_EQ(in->codeSize, 10) << "the trailer is not code";
}

// The compiler's writer gives the bytes of the layout written out by hand.
TEST(LoaderFormat, WriterMakesTheFileOfThePayload)
{
    // The compiler's path without a fixture: add the trailer to the payload, then pack it; the
    // result must equal asmtest::packFile byte for byte.
    std::string bytes = asmtest::payload(sample());
    ByteBuffer* payload = bufferCreate();
    ByteBuffer* file = bufferCreate();
    ASSERT_TRUE(payload && file);
    ASSERT_EQ(bufferAddstr(payload, bytes.data(), (int32_t)bytes.size()), 0);
    ASSERT_EQ(yrbAddTrailer(payload), 0);
    ASSERT_EQ(yrbPack(file, bufferGetstart(payload), bufferGetsize(payload)), 0);
    EXPECT_EQ(std::string(bufferGetstart(file), (size_t)bufferGetsize(file)), asmtest::packFile(bytes));

    ByteBuffer* back = bufferCreate();
    ASSERT_TRUE(back);
    // yrbRead unpacks the file and returns the payload size without the trailer, and only the
    // payload bytes are compared.
    EXPECT_EQ(yrbRead(bufferGetstart(file), bufferGetsize(file), back), (int32_t)bytes.size());
    EXPECT_EQ(std::string(bufferGetstart(back), bytes.size()), bytes);
    bufferDelete(back);
    bufferDelete(file);
    bufferDelete(payload);
}

// A payload cut anywhere: the first section that lost its end is named, and
// the sections before it are found whole (the dump tool lists them).
TEST(LoaderFormat, SectionsUpToTheFirstCutOne)
{
    // Worked from the layout for sample(): linksEnd = 4 + 1 + 5 + 4 = 14, stringsEnd = 14 + 4 + (4
    // + 5) = 27, indexEnd = 27 + 4 * 4 = 43.
    Program p = sample();
    std::string bytes = asmtest::payload(p);
    // where each section ends, from the layout
    size_t linksEnd = 4 + 1, stringsEnd, indexEnd;
    for (auto& l : p.links) linksEnd += l.size() + 1;
    stringsEnd = linksEnd + 4;
    for (auto& s : p.strings) stringsEnd += 4 + s.size();
    indexEnd = stringsEnd + 4 * (p.functions.size() + 1);
    // Every prefix length is tried, the empty one and the whole payload included.
    for (size_t size = 0; size <= bytes.size(); size++) {
        // A cut inside the code area still returns 0: yrbSections locates sections and does not
        // check the code, so codeSize simply shrinks.
        int expect = size < 4 ? YRB_GLOBALS
                     : size < linksEnd ? YRB_LINKS
                     : size < stringsEnd ? YRB_STRINGS
                     : size < indexEnd ? YRB_INDEX
                                       : 0;
        std::string cut = bytes.substr(0, size);   // a copy of its own: ASan sees any read past it
        YrbSections s;
        ASSERT_EQ(yrbSections(cut.data(), (int32_t)size, &s), expect) << size;
        // The fields of a section are checked only when that section ended before the cut; the
        // comparisons rely on the YRB_ codes rising in section order.
        if (expect == 0 || expect > YRB_GLOBALS) {
            EXPECT_EQ(s.globalCount, 2) << size;
        }
        if (expect == 0 || expect > YRB_LINKS) {
            EXPECT_EQ(s.linkCount, 2) << size;
            EXPECT_EQ(std::string(s.links), "zero") << size;
            EXPECT_EQ(std::string(yrbNextLink(s.links)), "sub") << size;
        }
        if (expect == 0 || expect > YRB_STRINGS) {
            EXPECT_EQ(s.stringCount, 1) << size;
            // The string section begins right where the links end, at 14 for sample().
            EXPECT_EQ(s.strings - cut.data(), (ptrdiff_t)linksEnd) << size;
        }
        if (expect == 0) {
            EXPECT_EQ(s.functionCount, 3);
            EXPECT_EQ(s.index - cut.data(), (ptrdiff_t)stringsEnd);
            EXPECT_EQ((const char*)s.code - cut.data(), (ptrdiff_t)indexEnd);
            EXPECT_EQ(s.codeSize, (int32_t)(size - indexEnd));
        }
    }
}

TEST_F(Loader, FileFailures)
{
    std::string good = asmtest::payload(sample());
    std::string header;
    // The 8-byte header: magic, then version.
    putInt(header, YRB_MAGIC);
    putInt(header, YRB_VERSION);
    struct FailCase {
        const char* what;
        std::string bytes;   // empty: no file at all
        bool cannotOpen;
    };
    std::string version257 = asmtest::packFile(good, 257);
    std::string badMagic = asmtest::packFile(good);
    // One byte of the magic changed, with version and stream left intact.
    badMagic[2] = 'M';
    const FailCase cases[] = {
        {"missing", "", true},
        {"7 bytes", header.substr(0, 7), true},
        {"header alone", header, false},
        {"version 257", version257, false},
        {"magic", badMagic, false},
        {"bad LZW stream", header + "\xff\xff\xff\xff", false},
        {"stream cut short", asmtest::packFile(good).substr(0, 20), false},
        {"missing trailer", asmtest::packFile(good, YRB_VERSION, false), false},
    };
    for (const FailCase& c : cases) {
        // The mask is narrowed before each load, so the -1 checked below must come from the
        // failing load itself.
        termSetmask(context->term, 16);
        // An empty byte string stands for a path that is never written, so the open fails.
        std::string path = c.bytes.empty() ? fileIn("nosuch.yrb") : file(c.bytes);
        // Both kinds of failure return YRL_ERR_FILE; only the message tells a short or absent file
        // (cannot open) from a damaged one.
        EXPECT_EQ(loadFile(path), YRL_ERR_FILE) << c.what;
        std::string message = c.cannotOpen ? "Interpreter : cannot open binary file '" + path + "'\n"
                                           : "Interpreter : bad binary format '" + path + "'\n";
        EXPECT_EQ(takeMessages(), message) << c.what;
        EXPECT_EQ(termGetmask(context->term), -1) << c.what << ": every channel opened";
        // A refused file pushes nothing: no argument list and no init function.
        EXPECT_EQ(thread->top, -1) << c.what;
    }
}

TEST_F(Loader, UnknownLinkName)
{
    Program p = sample();
    // Links are resolved in order and the first unknown name stops the load, so zero, listed after
    // it, is never reported.
    p.links = {"sub", "nosuch", "zero"};
    std::string path = file(asmtest::packFile(asmtest::payload(p)));
    EXPECT_EQ(loadFile(path), YRL_ERR_LINK);
    EXPECT_EQ(takeMessages(), "link sub (0)\nlink nosuch (1)\nInterpreter : cannot link with 'nosuch'\n");
}

TEST_F(Loader, LaterRegistrationWins)
{
    // A second row for the name "sub" replaces the lookup result made in SetUp.
    const NativeRow rows[] = {NATIVE_ROW_FUN("sub", nativeZero, 2, "fun[I I]I")};
    ASSERT_EQ(interpreterAddNative(in, rows, 1, nullptr), 0);
    NativeLink* link = interpreterSearchLink(in, "sub");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->function, (NativeFunction)nativeZero);
    // The search matches whole names only: neither a prefix nor a longer name finds "sub".
    EXPECT_EQ(interpreterSearchLink(in, "su"), nullptr);
    EXPECT_EQ(interpreterSearchLink(in, "subb"), nullptr);
}

TEST(LoaderHash, EightBitNameHash)
{
    // h = (h + b + (b >> 8)) mod 256 with b = c << (i mod 8)
    struct HashCase {
        const char* name;
        int hash;
    };
    const HashCase cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", (97 + 196) % 256},        // 'b' << 1 = 196
    };
    // "" gives 0; "a" gives 97; for "ab", 98 << 1 = 196 and 196 >> 8 = 0, so 293 mod 256 = 37.
    for (int i = 0; i < 3; i++) EXPECT_EQ(nativeHash(cases[i].name), cases[i].hash) << cases[i].name;
    // eight characters: the ninth byte is shifted by 0 again
    // "aaaaaaaaa": b = 97<<0..7, then 97<<0: computed by hand below
    int h = 0;
    // 97 << i for i = 0 to 7; the ninth character wraps to a shift of 0 again, and from 388 on, b
    // >> 8 adds a nonzero carry.
    int bs[9] = {97, 194, 388, 776, 1552, 3104, 6208, 12416, 97};
    for (int b : bs) h = (h + b + (b >> 8)) % 256;
    EXPECT_EQ(nativeHash("aaaaaaaaa"), h);
    // The byte is taken as 255 rather than as a negative char; 255 >> 8 is 0.
    EXPECT_EQ(nativeHash("\xff"), (255 + 0) % 256);
}

// ---------------------------------------------------------------------------
// Damaged payloads: refused with "bad binary format", never read outside.

struct Raw {
    // A payload built field by field, so each test can damage exactly one field.
    uint32_t globals = 1;
    // The names, each ending in a nul; bytes() adds the final nul that ends the list.
    std::string links = std::string("sub\0", 4);
    std::vector<std::string> strings = {"s"};
    // When left empty, the index is the offsets computed from the functions; when filled, it
    // replaces them as is.
    std::vector<uint32_t> index;   // empty: one per function in order
    // ((arguments, locals), assembly) for each function, in index order.
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> functions;
    // When false, the index is written without its terminator.
    bool indexEnd = true;

    std::string bytes() const
    {
        std::string out;
        putInt(out, globals);
        out += links + '\0';
        for (auto& s : strings) {
            putInt(out, (uint32_t)s.size());
            out += s;
        }
        putInt(out, 0xFFFFFFFFu);
        std::string code;
        std::vector<uint32_t> offsets;
        for (auto& f : functions) {
            offsets.push_back((uint32_t)code.size());
            putInt(code, f.first.first);
            putInt(code, f.first.second);
            code += asmtest::assemble(f.second);
        }
        for (uint32_t o : index.empty() ? offsets : index) putInt(out, o);
        if (indexEnd) putInt(out, 0xFFFFFFFFu);
        // The code area starts right after the index, and the offsets are counted from its start.
        return out + code;
    }
};

Raw rawWith(const char* f0, uint32_t nargs = 1, uint32_t nlocals = 2)
{
    Raw r;
    // Function 1, the init function, pushes 1 and 2 and calls function 0 with them.
    r.functions = {{{nargs, nlocals}, f0}, {{1, 1}, "int.b 1 int.b 2 int.b 0 exec ret"}};
    return r;
}

TEST_F(Loader, DamagedPayloadsAreRefused)
{
    struct Damage {
        const char* what;
        std::string payload;
    };
    std::vector<Damage> cases;
    auto add = [&](const char* what, const std::string& p) { cases.push_back({what, p}); };

    // the sound program, to make sure only the damage is refused
    ASSERT_EQ(loadFile(file(asmtest::packFile(rawWith("rloc.b 1 ret", 2, 2).bytes()))), 0) << takeLog();
    restart();

    // Two bytes cannot hold the 4-byte globals count.
    add("payload shorter than the globals count", std::string("\1\0", 2));
    // Globals count 1, then "sub" with neither its nul nor the list's.
    add("links not terminated", std::string("\1\0\0\0sub", 7));
    {
        Raw r = rawWith("nil ret");
        std::string p = r.bytes();
        // Keeps the globals count and "sub\0\0" (4 + 5 bytes), then gives a string length far
        // larger than the bytes that follow.
        add("string length past the end", p.substr(0, 4 + 5) + std::string("\xff\xff\xff\x7f", 4));
    }
    {
        Raw r = rawWith("nil ret");
        r.indexEnd = false;
        // With no functions the index is empty, and dropping its terminator leaves nothing after
        // the strings.
        r.functions.clear();
        add("index not terminated", r.bytes());
    }
    {
        Raw r = rawWith("nil ret");
        r.functions.clear();
        // Only the index terminator is left, so there is no init function.
        add("no function at all", r.bytes());
    }
    {
        Raw r = rawWith("nil ret");
        r.globals = 0x20000000u;
        add("globals count beyond any allocation", r.bytes());
        r.globals = 0xFFFFFFF0u;
        add("globals count negative", r.bytes());
    }
    {
        Raw r = rawWith("nil ret");
        r.index = {0, 1000};
        add("offset outside the code", r.bytes());
        r.index = {0, 0xFFFFFFFu};
        add("offset far outside the code", r.bytes());
        r.index = {0, 20};   // the code area holds 10 + 16 bytes
        add("header runs past the code", r.bytes());
    }
    add("arguments above locals", rawWith("nil ret", 3, 2).bytes());
    add("locals count huge", rawWith("nil ret", 1, 0x7FFFFFFFu).bytes());
    add("locals count negative", rawWith("nil ret", 1, 0x80000000u).bytes());
    add("rloc.b past the locals", rawWith("rloc.b 2 ret").bytes());
    add("sloc.b past the locals", rawWith("nil sloc.b 2 nil ret").bytes());
    add("rglob.b past the globals", rawWith("rglob.b 1 ret").bytes());
    add("sglob.b past the globals", rawWith("nil sglob.b 1 nil ret").bytes());
    add("string.b past the strings", rawWith("string.b 1 ret").bytes());
    add("execn past the links", rawWith("int.b 1 int.b 2 execn 1 ret").bytes());
    add("execn negative link", rawWith("int.b 1 int.b 2 execn -1 ret").bytes());
    add("goto into the next function", rawWith("goto L ret L:").bytes());
    add("goto before the function", rawWith("nil ret .byte 23 .byte 236 .byte 255 .byte 255 .byte 255").bytes());
    // else at 10, its operand at 11: 11 + 6 lies inside the int at 15
    add("else into an operand", rawWith("int.b 0 .byte 12 .byte 6 .byte 0 .byte 0 .byte 0 int 5 ret").bytes());
    add("code falls off the end", rawWith("int.b 1").bytes());
    add("operand cut by the end", rawWith("nil ret .byte 26 .byte 1").bytes());
    add("function of a header alone", [] {
        Raw r = rawWith("nil ret");
        r.functions[0].second = "";
        return r.bytes();
    }());
    {
        Raw r = rawWith("nil ret");
        // The init function is expected to take exactly one argument, the list.
        r.functions[1].first.first = 2;
        r.functions[1].first.second = 2;
        add("init function without its one argument", r.bytes());
    }

    // Each case starts fresh and must give the format message and an empty stack, whatever the
    // damage.
    for (const Damage& c : cases) {
        restart();
        std::string path = file(asmtest::packFile(c.payload));
        EXPECT_EQ(loadFile(path), YRL_ERR_FILE) << c.what;
        EXPECT_EQ(takeMessages(), "Interpreter : bad binary format '" + path + "'\n") << c.what;
        EXPECT_EQ(thread->top, -1) << c.what;
    }
}

TEST_F(Loader, RandomDamageNeverReadsOutside)
{
    std::string good = asmtest::payload(sample());
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(1234);
    int loaded = 0;
    for (int round = 0; round < 600; round++) {
        std::string p = good;
        // One to three bytes are overwritten with random values, and a quarter of the rounds also
        // truncate the payload.
        int flips = 1 + (int)(random() % 3);
        for (int k = 0; k < flips; k++) p[random() % p.size()] = (char)(random() % 256);
        if (random() % 4 == 0) p.resize(random() % p.size());
        restart();
        int status = loadFile(file(asmtest::packFile(p)));
        // Damage inside a link name can leave a well-formed payload that names an unknown native,
        // so YRL_ERR_LINK is also accepted.
        EXPECT_TRUE(status == 0 || status == YRL_ERR_FILE || status == YRL_ERR_LINK) << status;
        if (status == 0) loaded++;
    }
    EXPECT_GT(loaded, 0) << "some damage leaves a well-formed program";
}

// ---------------------------------------------------------------------------
// Memory running out while a program is read and loaded: each allocation
// fails in turn, alone or with every one after it. The load ends with "Out of
// memory" and writes nothing the whole load would not write (above all no
// word against the file), or, when a collection gave the memory back, loads
// the same program.

// The main thread's result after a run, its argument list as words.
std::string resultText(Value v)
{
    // A value that is not a ref is shown as "nil" or as its integer.
    if (!valIsRef(v)) return v == NIL ? "nil" : std::to_string(valToInt(v));
    std::string text;
    // Each element is followed by a space, so the list a, b reads "a b ".
    for (; valIsRef(v); v = tabGet(v, 1)) text += textOf(tabGet(v, 0)) + " ";
    return text;
}

TEST_F(Loader, EveryFailedAllocationSaysOutOfMemory)
{
    Program p = sample();
    p.globals = 20;                             // more than a small block: the allocator's own
    p.strings.push_back(std::string(3000, 'x'));   // the unpacked payload outgrows its buffer
    std::string bytes = asmtest::payload(p);
    std::string path = fileIn("memory.yrb");
    writeFile(path, asmtest::packFile(bytes));

    struct Outcome {
        int status;
        bool injected;   // the armed allocation was reached
        std::string log;
        std::string result;
    };
    struct Way {
        const char* what;
        bool fromFile;
        bool forGood;
        int atLeast;   // loads that end out of memory
    };
    const Way ways[] = {
        {"file, one allocation failing", true, false, 10},
        {"file, memory gone for good", true, true, 10},
        {"payload from the compiler, one allocation failing", false, false, 4},
        {"payload from the compiler, memory gone for good", false, true, 4},
    };
    // Only system messages are logged, so the collector's notes do not make logs differ between
    // runs.
    logMask = LOG_SYS;   // what the loader writes; the collector's notes aside
    for (const Way& way : ways) {
        // Countdown k arms the k-th allocation (with forGood, every allocation after it as well);
        // the argument list is built inside the armed window, so its allocations fail in turn too.
        auto attempt = [&](long countdown) {
            restart();
            failingAllocArm(countdown, way.forGood);
            int status = interpreterArgv(in, "a");
            if (!status) status = interpreterArgv(in, "b");
            if (!status) status = way.fromFile ? loadFile(path) : interpreterLoad(in, bytes.data(), (int)bytes.size());
            // Disarming happens before the run, so only allocations made by the arguments and the
            // load are ever failed.
            bool injected = failingAllocDisarm();
            Outcome o{status, injected, takeMessages(), ""};
            if (!status && interpreterRun(thread) == 0) o.result = resultText(top());
            return o;
        };
        // Countdown 0 is the run that must succeed; its log and result are the reference for every
        // other run.
        Outcome reference = attempt(0);
        ASSERT_EQ(reference.status, 0) << way.what << ":\n" << reference.log;
        ASSERT_EQ(reference.result, "a b ") << way.what;
        int memory = 0;
        // k rises until the armed allocation is never reached, which means every allocation of the
        // load has been failed once.
        for (long k = 1;; k++) {
            Outcome o = attempt(k);
            if (!o.injected) {
                EXPECT_EQ(o.status, 0) << way.what;
                break;
            }
            if (o.status == YRL_ERR_MEMORY) {
                memory++;
                // An out-of-memory load may only have written a prefix of the reference log, never
                // a message about the file.
                EXPECT_EQ(reference.log.compare(0, o.log.size(), o.log), 0)
                    << way.what << ", allocation " << k << " wrote:\n" << o.log;
            } else {
                // If the load succeeded anyway, it must match the reference in status, log and
                // result.
                EXPECT_EQ(o.status, 0) << way.what << ", allocation " << k << ":\n" << o.log;
                EXPECT_EQ(o.log, reference.log) << way.what << ", allocation " << k;
                EXPECT_EQ(o.result, reference.result) << way.what << ", allocation " << k;
            }
            // Stop at the first failing k instead of repeating the same error for every later one.
            if (HasFailure()) break;
        }
        // A bound on how many countdowns must end out of memory keeps the test from passing when
        // no allocation is ever reached.
        EXPECT_GE(memory, way.atLeast) << way.what;
    }
    remove(path.c_str());
}

}  // namespace
