// The opcode table: numbering, names, operand kinds and the listing.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"

namespace {

// 67 entries: the 65 numbered 0 to 64 sorted, then skip and skip.b.
TEST(Opcodes, NumberingAndNames)
{
    // 0 to 64 in alphabetical order, then skip and skip.b
    const char* names[67] = {
        "add",     "addf",   "and",    "call",    "callr",   "callr.b", "dftab",   "dftab.b", "div",
        "divf",    "drop",   "dup",    "else",    "eor",     "eq",      "exec",    "execn",   "fetch",
        "fetch.b", "first",  "float",  "ge",      "gef",     "goto",    "gt",      "gtf",     "int",
        "int.b",   "le",     "lef",    "lt",      "ltf",     "mktab",   "mktab.b", "mod",     "mul",
        "mulf",    "ne",     "neg",    "negf",    "nil",     "non",     "nop",     "not",     "or",
        "ret",     "rglob",  "rglob.b", "rloc",   "rloc.b",  "sglob",   "sglob.b", "sglobi",  "shl",
        "shr",     "sloc",   "sloc.b", "sloci",   "store",   "string",  "string.b", "sub",    "subf",
        "updt",    "updt.b", "skip",   "skip.b",
    };
    for (int n = 0; n < 67; n++) EXPECT_STREQ(opcodeName(n), names[n]) << n;
    // std::string compares bytewise, and '.' sorts before letters, so "callr" < "callr.b" <
    // "dftab" holds for the first 65 names.
    for (int n = 1; n < 65; n++) EXPECT_LT(std::string(names[n - 1]), std::string(names[n]));
    // Numbers past the table on either side give "Unknown" instead of reading outside it.
    EXPECT_STREQ(opcodeName(67), "Unknown");
    EXPECT_STREQ(opcodeName(-1), "Unknown");
    EXPECT_STREQ(opcodeName(200), "Unknown");
    EXPECT_EQ(OP_ADD, 0);
    EXPECT_EQ(OP_EXEC, 15);
    EXPECT_EQ(OP_RET, 45);
    EXPECT_EQ(OP_RLOC_B, 49);
    EXPECT_EQ(OP_SKIP_B, 66);
}

TEST(Opcodes, OperandKinds)
{
    // The expected kind comes from the name alone: a ".b" suffix is a byte operand; int, float and
    // execn take a word; else and goto take a jump.
    for (int n = 0; n < OP_COUNT; n++) {
        std::string name = opcodeName(n);
        int expect = OPK_NONE;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".b") == 0) expect = OPK_BYTE;
        if (name == "int" || name == "float" || name == "execn") expect = OPK_WORD;
        if (name == "else" || name == "goto") expect = OPK_JUMP;
        EXPECT_EQ(opcodeOperandKind(n), expect) << name;
        // Operand lengths follow the kind: none 0, byte 1, word and jump 4.
        EXPECT_EQ(opcodeOperandLength(n), expect == OPK_NONE ? 0 : expect == OPK_BYTE ? 1 : 4) << name;
    }
    // An out-of-range opcode gives -1 for both the kind and the length.
    EXPECT_EQ(opcodeOperandKind(67), -1);
    EXPECT_EQ(opcodeOperandLength(255), -1);
}

struct Listing : MachineFixture {};

TEST_F(Listing, DisplaysEachInstruction)
{
    std::string code;
    // Two 4-byte ints hold nargs and nlocals, so the first instruction sits at offset 8.
    asmtest::putInt(code, 1);
    asmtest::putInt(code, 2);
    code += asmtest::assemble("rloc.b 0 int 300 add else L float 1.5 L: execn 26 ret .byte 200 goto L");
    opcodesDisplayBytecode(context->term, 1, (const unsigned char*)code.data(), (int)code.size());
    EXPECT_EQ(takeLog(),
              "dump\n"
              "nargs  =1\n"
              "nlocals=2\n"
              "49.   8   rloc.b    0\n"
              "26.  10   int       300\n"
              "00.  15   add      \n"
              "12.  16   else      >26\n"
              "20.  21   float     1.500000\n"
              "16.  26   execn     $1a\n"
              "45.  31   ret      \n"
              "200.  32   ??\n"
              "23.  33   goto      >26\n");
}

TEST_F(Listing, StopsAtATruncatedOperand)
{
    std::string code;
    asmtest::putInt(code, 0);
    asmtest::putInt(code, 0);
    code += asmtest::assemble("nil int 5");
    code.resize(code.size() - 2);
    opcodesDisplayBytecode(context->term, 1, (const unsigned char*)code.data(), (int)code.size());
    EXPECT_EQ(takeLog(), "dump\nnargs  =0\nnlocals=0\n40.   8   nil      \n26.   9   ??\n");
    // one instruction alone returns its operand length
    std::string one = asmtest::assemble("callr.b 3");
    // opcodeOne lists one instruction and returns its operand length, here 1 for callr.b.
    EXPECT_EQ(opcodeOne(context->term, 1, (const unsigned char*)one.data(), 0, (int)one.size()), 1);
    EXPECT_EQ(takeLog(), "05.   0   callr.b   3\n");
}

}  // namespace
