// Compiler state: global names and their hash, labels, the type stack, the
// emission helpers, globals, strings, links, native declarations and the
// one-time start with the registration of every native table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "core/opcodes.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/term.h"

#include "machine_fixture.h"

namespace {

// The bytes helper copies a buffer's contents so that it can be compared with literal byte lists.
struct CompilerState : CompilerStateFixture {
    static std::vector<unsigned char> bytes(ByteBuffer* b)
    {
        return std::vector<unsigned char>(bufferGetstart(b), bufferGetstart(b) + bufferGetsize(b));
    }
};

using Bytes = std::vector<unsigned char>;

// Does nothing and returns 0. It fills the function slot of native rows whose function is never
// called here.
int noNative(VmThread*, void*) { return 0; }

}  // namespace

TEST(CompilerHash, Values)
{
    // Expected values from the hash definition, computed independently.
    struct Case {
        const char* name;
        int hash;
    } cases[] = {
        {"", 0}, {"a", 97}, {"ab", 37}, {"ca", 37}, {"main", 71}, {"abcdefghi", 109},
        {"\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9", 251},
    };
    // "ab" and "ca" share the value 37. NewestDefinitionWins relies on this to put two different
    // names under one hash.
    for (const Case& k : cases) EXPECT_EQ(compilerHash(k.name), k.hash) << k.name;
}

// A compiler created without a source has no type stack, code area or refs yet. Native rows given
// to it are accepted with status 0 but not entered.
TEST(CompilerLife, CreateAndDelete)
{
    VmContext context{};
    Compiler* c = compilerCreate(&context);
    ASSERT_NE(c, nullptr);
    context.compiler = c;
    EXPECT_EQ(c->nosource, 1);
    EXPECT_EQ(c->initialised, 0);
    EXPECT_EQ(c->typeStackTop, -1);
    EXPECT_EQ(c->typeStack, nullptr);
    EXPECT_EQ(c->codeArea, nullptr);
    EXPECT_EQ(c->refs, nullptr);
    EXPECT_EQ(c->binaryName, nullptr);
    // Nothing is entered before a source is compiled.
    const NativeRow rows[] = {NATIVE_ROW_FUN("f", noNative, 0, "fun[]I")};
    EXPECT_EQ(compilerAddNative(c, rows, 1), 0);
    EXPECT_EQ(c->refs, nullptr);
    compilerDelete(c);
    // Deleting the compiler also clears the context's pointer to it, and deleting null is
    // accepted.
    EXPECT_EQ(context.compiler, nullptr);
    compilerDelete(nullptr);
}

TEST_F(CompilerState, InitialState)
{
    EXPECT_EQ(c->code, c->codeArea);
    EXPECT_EQ(c->typeStackCapacity, 128);
    EXPECT_EQ(c->typeStackTop, -1);
    // The init code already starts with an eight-byte header. The later byte comparisons of
    // initCode expect these bytes ahead of their own.
    EXPECT_EQ(bytes(c->initCode), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bufferGetsize(c->codeArea), 0);
    EXPECT_EQ(c->linkCount + c->stringCount + c->globalCount + c->functionCount, 0);
}

// Only the first binary name is kept. A second call fails with a syntax error, prints one message
// and leaves the first name in place.
TEST_F(CompilerState, BinaryNameOnce)
{
    EXPECT_EQ(compilerBinary(c, "a.yrb"), 0);
    EXPECT_STREQ(c->binaryName, "a.yrb");
    EXPECT_EQ(compilerBinary(c, "b.yrb"), YRL_ERR_SYNTAX);
    EXPECT_STREQ(c->binaryName, "a.yrb");
    EXPECT_EQ(out.take(), "Compiler : error : too many binary files in the command line\n");
}

TEST_F(CompilerState, NewestDefinitionWins)
{
    Ref* older = compilerCreateRef(c, compilerStringCopy(c, "ab"), REF_GLOBAL, 0, 0, c->typeI);
    Ref* sameBucket = compilerCreateRef(c, compilerStringCopy(c, "ca"), REF_GLOBAL, 1, 0, c->typeI);
    Ref* newer = compilerCreateRef(c, compilerStringCopy(c, "ab"), 2, 0, 0, c->typeI);
    compilerAddRef(c, older);
    compilerAddRef(c, sameBucket);
    // A lookup must compare names, not just hashes: "ca" lies in the same bucket as "ab" yet does
    // not hide it.
    EXPECT_EQ(compilerSearchRef(c, "ab"), older);
    compilerAddRef(c, newer);
    // Adding a second "ab" makes it the one that lookups return, while the older entry stays in
    // the list.
    EXPECT_EQ(compilerSearchRef(c, "ab"), newer);
    EXPECT_EQ(compilerSearchRef(c, "ca"), sameBucket);
    EXPECT_EQ(compilerSearchRef(c, "zz"), nullptr);
    // The list is newest first.
    EXPECT_EQ(c->refs, newer);
    EXPECT_EQ(newer->next, sameBucket);
    EXPECT_EQ(sameBucket->next, older);

    // Null while no ref is in the proto state. With the older ref marked and a newer proto ref
    // added, the newer one is expected.
    EXPECT_EQ(compilerEmptyProto(c), nullptr);
    older->state = REF_PROTO;
    Ref* proto = compilerCreateRef(c, compilerStringCopy(c, "p"), 1, 3, REF_PROTO, c->typeI);
    compilerAddRef(c, proto);
    EXPECT_EQ(compilerEmptyProto(c), proto);
}

TEST_F(CompilerState, StringCopy)
{
    const char* text = "name";
    char* copy = compilerStringCopy(c, text);
    EXPECT_STREQ(copy, "name");
    EXPECT_NE(copy, text);
    // A null input gives null instead of a copy.
    EXPECT_EQ(compilerStringCopy(c, nullptr), nullptr);
}

// compilerAddLabel puts each label at the head and returns the new head. A search by name
// therefore finds the latest "a" (index 2). Removing one label from the head uncovers the first
// "a" (index 0), and removing more labels than exist gives null.
TEST_F(CompilerState, Labels)
{
    Label* list = nullptr;
    list = compilerAddLabel(c, list, "a", 0, c->typeI);
    list = compilerAddLabel(c, list, "b", 1, c->typeS);
    list = compilerAddLabel(c, list, "a", 2, c->typeF);
    EXPECT_EQ(compilerNblabels(list), 3);
    EXPECT_EQ(compilerSearchLabelByName(list, "a")->index, 2);
    EXPECT_EQ(compilerSearchLabelByName(list, "b")->index, 1);
    EXPECT_EQ(compilerSearchLabelByName(list, "c"), nullptr);
    EXPECT_EQ(compilerSearchLabelByType(list, c->typeI)->index, 0);
    Label* rest = compilerRemovelabels(list, 1);
    EXPECT_EQ(compilerNblabels(rest), 2);
    EXPECT_EQ(compilerSearchLabelByName(rest, "a")->index, 0);
    EXPECT_EQ(compilerRemovelabels(list, 5), nullptr);
    EXPECT_EQ(compilerNblabels(nullptr), 0);
}

TEST_F(CompilerState, ScopeFindsTheInnermostLocal)
{
    ASSERT_NE(compilerScopePush(c, "a", 0, c->typeI), nullptr);
    ASSERT_NE(compilerScopePush(c, "b", 1, c->typeS), nullptr);
    ASSERT_NE(compilerScopePush(c, "a", 2, c->typeF), nullptr);
    EXPECT_EQ(compilerNblabels(c->labels), 3);
    EXPECT_EQ(compilerScopeSearch(c, "a")->index, 2);
    // The argument is the number of labels kept: three pushed, two kept, so the inner "a" goes and
    // the outer one is found again.
    compilerScopeDrop(c, 2);
    EXPECT_EQ(compilerNblabels(c->labels), 2);
    EXPECT_EQ(compilerScopeSearch(c, "a")->index, 0);
    EXPECT_EQ(compilerScopeSearch(c, "b")->index, 1);
    EXPECT_EQ(compilerScopeSearch(c, "c"), nullptr);
    // Many names, then back to none.
    for (int i = 0; i < 1000; i++)
        ASSERT_NE(compilerScopePush(c, ("x" + std::to_string(i % 700)).c_str(), 2 + i, c->typeI), nullptr);
    // Names repeat every 700 pushes, so for i below 300 the second push wins: x5 is pushed with
    // index 7, then again with 707, which is 702 + 5.
    for (int i = 0; i < 700; i++) {
        Label* label = compilerScopeSearch(c, ("x" + std::to_string(i)).c_str());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->index, i < 300 ? 702 + i : 2 + i) << i;
        // The scope search must return the very label that a linear search of the list finds.
        EXPECT_EQ(label, compilerSearchLabelByName(c->labels, label->name));
    }
    // Dropping to zero empties the list, and no earlier name is found any longer.
    compilerScopeDrop(c, 0);
    EXPECT_EQ(c->labels, nullptr);
    EXPECT_EQ(compilerScopeSearch(c, "a"), nullptr);
    EXPECT_EQ(compilerScopeSearch(c, "x5"), nullptr);
}

// Capacity starts at 128 and doubles as needed: 300 pushes take it to 256, then to 512.
TEST_F(CompilerState, TypeStackDoubles)
{
    std::vector<Type*> pushed;
    for (int i = 0; i < 300; i++) {
        Type* t = compilerTypealloc(c, TYPE_POLY, 0);
        pushed.push_back(t);
        ASSERT_EQ(compilerStackPush(c, t), 0);
    }
    EXPECT_EQ(c->typeStackTop, 299);
    EXPECT_EQ(c->typeStackCapacity, 512);
    // A tuple takes its children in push order.
    Type* tuple = compilerCreateTypeTuple(c, 300);
    ASSERT_NE(tuple, nullptr);
    for (int i = 0; i < 300; i++) EXPECT_EQ(tuple->children[i], pushed[i]);
    EXPECT_EQ(c->typeStackTop, -1);
    EXPECT_EQ(compilerStackPull(c), nullptr);
}

// Values 0..255 take the byte opcode and one byte. Any other value, negatives included, is emitted
// as OP_INT with four little-endian bytes followed by the wide opcode: 256 gives 0,1,0,0, and -1
// gives four 255s.
TEST_F(CompilerState, EmissionByteOrInt)
{
    struct Case {
        int32_t value;
        Bytes code;
    } cases[] = {
        {0, {OP_RLOC_B, 0}},
        {255, {OP_RLOC_B, 255}},
        {256, {OP_INT, 0, 1, 0, 0, OP_RLOC}},
        {-1, {OP_INT, 255, 255, 255, 255, OP_RLOC}},
        {0x12345678, {OP_INT, 0x78, 0x56, 0x34, 0x12, OP_RLOC}},
    };
    for (const Case& k : cases) {
        bufferReinit(c->codeArea);
        EXPECT_EQ(bc_byte_or_int(c, k.value, OP_RLOC_B, OP_RLOC), 0);
        EXPECT_EQ(bytes(c->codeArea), k.code) << k.value;
    }
    bufferReinit(c->codeArea);
    // Integer pushes: 7 fits a byte. 300 is 0x12c, written as 0x2c,1,0,0, and -2 is 0xfe followed
    // by three 0xff.
    bcint_byte_or_int(c, 7);
    bcint_byte_or_int(c, 300);
    bcint_byte_or_int(c, -2);
    EXPECT_EQ(bytes(c->codeArea), Bytes({OP_INT_B, 7, OP_INT, 0x2c, 1, 0, 0, OP_INT, 0xfe, 0xff, 0xff, 0xff}));

    // The init code forms, and the code buffer switched to the init code.
    bufferReinit(c->codeArea);
    bufferReinit(c->initCode);
    // The var forms write to initCode whatever c->code points at. Once c->code is switched to
    // initCode, the plain form writes there as well, and codeArea stays empty.
    var_byte_or_int(c, 3, OP_SGLOB_B, OP_SGLOB);
    var_byte_or_int(c, 1000, OP_SGLOB_B, OP_SGLOB);
    varint_byte_or_int(c, 9);
    c->code = c->initCode;
    bc_byte_or_int(c, 4, OP_RGLOB_B, OP_RGLOB);
    EXPECT_EQ(bytes(c->initCode),
              Bytes({OP_SGLOB_B, 3, OP_INT, 0xe8, 3, 0, 0, OP_SGLOB, OP_INT_B, 9, OP_RGLOB_B, 4}));
    EXPECT_EQ(bufferGetsize(c->codeArea), 0);
}

// Globals and strings are numbered from 0 separately. Each string is stored as a four-byte
// little-endian length followed by its bytes, embedded NUL included, so the empty string adds only
// a zero length.
TEST_F(CompilerState, GlobalsAndStrings)
{
    EXPECT_EQ(compilerAddGlobalRef(c), 0);
    EXPECT_EQ(compilerAddGlobalString(c, "ab\0c", 4), 0);
    EXPECT_EQ(compilerAddGlobalRef(c), 1);
    EXPECT_EQ(compilerAddGlobalString(c, "", 0), 1);
    EXPECT_EQ(c->globalCount, 2);
    EXPECT_EQ(c->stringCount, 2);
    EXPECT_EQ(bytes(c->strings), Bytes({4, 0, 0, 0, 'a', 'b', 0, 'c', 0, 0, 0, 0}));
    EXPECT_EQ(bytes(c->initCode),
              Bytes({1, 0, 0, 0, 0, 0, 0, 0, OP_SGLOB_B, 0, OP_STRING_B, 0, OP_SGLOB_B, 1, OP_STRING_B, 1}));
    // Past 255 the stack forms take over.
    c->globalCount = 256;
    c->stringCount = 300;
    bufferReinit(c->initCode);
    EXPECT_EQ(compilerAddGlobalRef(c), 256);
    EXPECT_EQ(compilerAddGlobalString(c, "x", 1), 300);
    EXPECT_EQ(bytes(c->initCode), Bytes({OP_INT, 0, 1, 0, 0, OP_SGLOB, OP_INT, 0x2c, 1, 0, 0, OP_STRING}));
}

// A native gets its link index the first time it is linked, in call order, so hd gets 0 and print
// gets 1. Linking hd again changes nothing. Link names are written NUL-terminated in link order,
// and a native that is never linked keeps -1.
TEST_F(CompilerState, LinksOnFirstUse)
{
    Ref* f = compilerCreateRef(c, "print", 1, -1, REF_NATIVE, c->typeI);
    Ref* g = compilerCreateRef(c, "hd", 1, -1, REF_NATIVE, c->typeI);
    Ref* unused = compilerCreateRef(c, "unused", 1, -1, REF_NATIVE, c->typeI);
    EXPECT_EQ(compilerAddLink(c, g), 0);
    EXPECT_EQ(compilerAddLink(c, f), 0);
    EXPECT_EQ(compilerAddLink(c, g), 0);
    EXPECT_EQ(g->index, 0);
    EXPECT_EQ(f->index, 1);
    EXPECT_EQ(unused->index, -1);
    EXPECT_EQ(c->linkCount, 2);
    std::string names(bufferGetstart(c->linkNames), (size_t)bufferGetsize(c->linkNames));
    EXPECT_EQ(names, std::string("hd\0print\0", 9));
}

TEST_F(CompilerState, NativeTableOfEveryKind)
{
    // The kinds by their codes: the rows as the tables' macros write them.
    const NativeRow rows[] = {
        NATIVE_ROW_TYPE("Color", 3),
        NATIVE_ROW_CONST("FONT_BOLD", 1, "I"),
        NATIVE_ROW_CONST("ZERO", 0, "I"),
        NATIVE_ROW_CONST("NOTHING", (intptr_t)NIL, "S"),
        NATIVE_ROW_FIELD("red", 2, "fun[Color]I"),
        NATIVE_ROW_CONS_ARG("Rgb", 1, "fun[I]Color"),
        NATIVE_ROW_CONS("Black", 0, "Color"),
        NATIVE_ROW_FUN("add", noNative, 2, "fun[I I]I"),
        NATIVE_ROW_FUN("hd", noNative, 1, "fun[list u0]u0"),
    };
    // All nine rows are accepted without printing anything.
    ASSERT_EQ(compilerAddNative(c, rows, 9), 0);
    EXPECT_EQ(out.take(), "");

    Type* color = compilerSearchType(c, "Color");
    ASSERT_NE(color, nullptr);
    // The type row's count becomes the member count, and the type has no children.
    EXPECT_EQ(color->members, 3);
    EXPECT_EQ(color->childCount, 0);

    // An integer constant of value 1 is the integer 1, not nil.
    Ref* bold = compilerSearchRef(c, "FONT_BOLD");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->code, REF_GLOBAL);
    EXPECT_EQ(bold->state, REF_NATIVE);
    EXPECT_EQ((Value)bold->value, valInt(1));
    EXPECT_NE((Value)bold->value, NIL);
    EXPECT_EQ(bold->type, c->typeI);
    EXPECT_EQ((Value)compilerSearchRef(c, "ZERO")->value, valInt(0));
    EXPECT_EQ((Value)compilerSearchRef(c, "NOTHING")->value, NIL);

    Ref* red = compilerSearchRef(c, "red");
    EXPECT_EQ(red->code, REF_FIELD);
    EXPECT_EQ(red->index, 2);
    EXPECT_EQ(red->owner, color);
    Ref* rgb = compilerSearchRef(c, "Rgb");
    EXPECT_EQ(rgb->code, REF_CONS_ARG);
    EXPECT_EQ(rgb->index, 1);
    EXPECT_EQ(rgb->owner, color);
    Ref* black = compilerSearchRef(c, "Black");
    EXPECT_EQ(black->code, REF_CONS);
    EXPECT_EQ(black->index, 0);
    EXPECT_EQ(black->owner, color);
    EXPECT_EQ(black->type, color);

    Ref* add = compilerSearchRef(c, "add");
    // The function ref's code equals the 2 given in its row.
    EXPECT_EQ(add->code, 2);
    EXPECT_EQ(add->index, -1);
    EXPECT_EQ(add->state, REF_NATIVE);
    EXPECT_EQ(add->name, rows[7].name);   // the table's own string
    EXPECT_EQ(compilerActualType(add->type)->kind, TYPE_FUN);
    // Registration alone links nothing: both functions keep index -1 and the link count stays 0.
    EXPECT_EQ(compilerSearchRef(c, "hd")->index, -1);
    EXPECT_EQ(c->linkCount, 0);
}

TEST_F(CompilerState, NativeTableFailures)
{
    {
        const NativeRow rows[] = {NATIVE_ROW_CONST("BAD", 5, "S"), NATIVE_ROW_CONST("after", 0, "I")};
        EXPECT_EQ(compilerAddNative(c, rows, 2), YRL_ERR_SYNTAX);
        EXPECT_EQ(out.take(), "Compiler : native constant BAD should not be of type 'S'\n");
        EXPECT_EQ(compilerSearchRef(c, "after"), nullptr);
    }
    {
        const NativeRow rows[] = {NATIVE_ROW_FUN("f", noNative, 1, "fun[Unknown]I"),
                                  NATIVE_ROW_CONST("after", 0, "I")};
        // An unknown type inside a signature yields two messages and enters neither the native nor
        // the rows after it.
        EXPECT_EQ(compilerAddNative(c, rows, 2), YRL_ERR_SYNTAX);
        EXPECT_EQ(out.take(),
                  "Compiler : unknown type Unknown\n"
                  "Compiler : error in compiling type 'fun[Unknown]I' of native 'f'\n");
        EXPECT_EQ(compilerSearchRef(c, "f"), nullptr);
        EXPECT_EQ(compilerSearchRef(c, "after"), nullptr);
    }
    {
        const NativeRow rows[] = {NATIVE_ROW_FUN("g", noNative, 0, "fun[]u0")};
        // A result variable that no argument mentions is refused, whereas hd's fun[list u0]u0 was
        // accepted above.
        EXPECT_EQ(compilerAddNative(c, rows, 1), YRL_ERR_SYNTAX);
        EXPECT_EQ(out.take(),
                  "Compiler : cannot accept linked variable u0 here\n"
                  "Compiler : error in compiling type 'fun[]u0' of native 'g'\n");
    }
}

namespace {

// A whole context's compiler, on a terminal with the mask it starts with.
struct CompilerInit : ::testing::Test {
    CapturedTerm out;
    // The file system is created at construction and always deleted in TearDown. The context is
    // deleted only if SetUp created it.
    Filesystem* fs = filesystemCreate(nullptr);
    VmContext* context = nullptr;
    Compiler* c = nullptr;

    void SetUp() override
    {
        context = memoryCreate(out.term, fs, nullptr);
        ASSERT_NE(context, nullptr);
        c = context->compiler;
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override
    {
        if (context) memoryDelete(context);
        filesystemDelete(fs);
    }
};

}  // namespace

TEST_F(CompilerInit, RegistersEveryTableOnce)
{
    // Clearing nosource makes compilerInit do the full start and register the native tables.
    c->nosource = 0;
    // Every signature of every native table must parse: a failure stops here.
    EXPECT_EQ(compilerInit(c), 0) << out.take();
    EXPECT_EQ(c->initialised, 1);
    EXPECT_EQ(termGetmask(out.term), -1);
    std::string text = out.take();
    EXPECT_EQ(text.rfind("yrl 2.0.0", 0), 0u) << text;
    // The banner alone, besides the collector's cycle lines (tables that keep
    // values allocate while they register; the torture build collects then).
    int lines = 0;
    // Counts the lines that do not start with "#GC ". A final newline ends the loop without
    // counting an empty line, so "banner\n#GC x\n" counts 1.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, 4, "#GC ") != 0) lines++;
        at = end + 1;
    }
    EXPECT_EQ(lines, 1) << text;
    // Registration leaves the init code at its eight-byte header.
    EXPECT_EQ(bufferGetsize(c->initCode), 8);
    EXPECT_NE(c->refs, nullptr);
    // Constants: integers for I, nil for the others.
    for (Ref* r = c->refs; r; r = r->next) {
        if (r->code != REF_GLOBAL || r->state != REF_NATIVE) continue;
        if (compilerActualType(r->type) == c->typeI) EXPECT_TRUE(valIsInt((Value)r->value)) << r->name;
        else EXPECT_EQ((Value)r->value, NIL) << r->name;
    }
    EXPECT_EQ(c->linkCount, 0);
    // The start runs once.
    EXPECT_EQ(compilerInit(c), 0);
    EXPECT_EQ(out.take(), "");
}

TEST_F(CompilerInit, WithoutSourceBuildsNoState)
{
    // nosource stays as created here, so compilerInit returns 0, leaves the mask unchanged and
    // creates neither refs nor a code area.
    int mask = termGetmask(out.term);
    EXPECT_EQ(compilerInit(c), 0);
    EXPECT_EQ(termGetmask(out.term), mask);
    // The banner is on channel 1, closed under the starting mask.
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(c->refs, nullptr);
    EXPECT_EQ(c->codeArea, nullptr);
}
