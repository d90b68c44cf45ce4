// The instruction set: one table drives the interpreter's dispatch, the
// compiler's emitters, the names and the bytecode listing.
#ifndef YRL_CORE_OPCODES_H
#define YRL_CORE_OPCODES_H

#include <cstdint>

struct Term;

// Operand kinds: none, one unsigned byte, a signed 32-bit little-endian word,
// or a 32-bit jump relative to the operand's own first byte.
enum OperandKind { OPK_NONE = 0, OPK_BYTE = 1, OPK_WORD = 2, OPK_JUMP = 3 };

// X(enum suffix, name, operand kind), in opcode order: 0 to 64 alphabetical,
// then skip and skip.b.
#define YRL_OPCODES(X)                 \
    X(ADD, "add", OPK_NONE)            \
    X(ADDF, "addf", OPK_NONE)          \
    X(AND, "and", OPK_NONE)            \
    X(CALL, "call", OPK_NONE)          \
    X(CALLR, "callr", OPK_NONE)        \
    X(CALLR_B, "callr.b", OPK_BYTE)    \
    X(DFTAB, "dftab", OPK_NONE)        \
    X(DFTAB_B, "dftab.b", OPK_BYTE)    \
    X(DIV, "div", OPK_NONE)            \
    X(DIVF, "divf", OPK_NONE)          \
    X(DROP, "drop", OPK_NONE)          \
    X(DUP, "dup", OPK_NONE)            \
    X(ELSE, "else", OPK_JUMP)          \
    X(EOR, "eor", OPK_NONE)            \
    X(EQ, "eq", OPK_NONE)              \
    X(EXEC, "exec", OPK_NONE)          \
    X(EXECN, "execn", OPK_WORD)        \
    X(FETCH, "fetch", OPK_NONE)        \
    X(FETCH_B, "fetch.b", OPK_BYTE)    \
    X(FIRST, "first", OPK_NONE)        \
    X(FLOAT, "float", OPK_WORD)        \
    X(GE, "ge", OPK_NONE)              \
    X(GEF, "gef", OPK_NONE)            \
    X(GOTO, "goto", OPK_JUMP)          \
    X(GT, "gt", OPK_NONE)              \
    X(GTF, "gtf", OPK_NONE)            \
    X(INT, "int", OPK_WORD)            \
    X(INT_B, "int.b", OPK_BYTE)        \
    X(LE, "le", OPK_NONE)              \
    X(LEF, "lef", OPK_NONE)            \
    X(LT, "lt", OPK_NONE)              \
    X(LTF, "ltf", OPK_NONE)            \
    X(MKTAB, "mktab", OPK_NONE)        \
    X(MKTAB_B, "mktab.b", OPK_BYTE)    \
    X(MOD, "mod", OPK_NONE)            \
    X(MUL, "mul", OPK_NONE)            \
    X(MULF, "mulf", OPK_NONE)          \
    X(NE, "ne", OPK_NONE)              \
    X(NEG, "neg", OPK_NONE)            \
    X(NEGF, "negf", OPK_NONE)          \
    X(NIL, "nil", OPK_NONE)            \
    X(NON, "non", OPK_NONE)            \
    X(NOP, "nop", OPK_NONE)            \
    X(NOT, "not", OPK_NONE)            \
    X(OR, "or", OPK_NONE)              \
    X(RET, "ret", OPK_NONE)            \
    X(RGLOB, "rglob", OPK_NONE)        \
    X(RGLOB_B, "rglob.b", OPK_BYTE)    \
    X(RLOC, "rloc", OPK_NONE)          \
    X(RLOC_B, "rloc.b", OPK_BYTE)      \
    X(SGLOB, "sglob", OPK_NONE)        \
    X(SGLOB_B, "sglob.b", OPK_BYTE)    \
    X(SGLOBI, "sglobi", OPK_NONE)      \
    X(SHL, "shl", OPK_NONE)            \
    X(SHR, "shr", OPK_NONE)            \
    X(SLOC, "sloc", OPK_NONE)          \
    X(SLOC_B, "sloc.b", OPK_BYTE)      \
    X(SLOCI, "sloci", OPK_NONE)        \
    X(STORE, "store", OPK_NONE)        \
    X(STRING, "string", OPK_NONE)      \
    X(STRING_B, "string.b", OPK_BYTE)  \
    X(SUB, "sub", OPK_NONE)            \
    X(SUBF, "subf", OPK_NONE)          \
    X(UPDT, "updt", OPK_NONE)          \
    X(UPDT_B, "updt.b", OPK_BYTE)      \
    X(SKIP, "skip", OPK_NONE)          \
    X(SKIP_B, "skip.b", OPK_BYTE)

enum Opcode {
#define YRL_OPCODE_ENUM(e, name, kind) OP_##e,
    YRL_OPCODES(YRL_OPCODE_ENUM)
#undef YRL_OPCODE_ENUM
    OP_COUNT
};

static_assert(OP_COUNT == 67, "the instruction set has 67 opcodes");
static_assert(OP_SKIP == 65 && OP_SKIP_B == 66 && OP_UPDT_B == 64, "opcode numbering");

// Name of opcode n; "Unknown" outside 0 to 66.
const char* opcodeName(int n);
// Operand kind of opcode n; -1 for an illegal opcode.
int opcodeOperandKind(int n);
// Bytes of operand after opcode n: 0, 1 or 4; -1 for an illegal opcode.
int opcodeOperandLength(int n);

// Debugging listing of one function (its 8-byte header, then its bytecode).
// Offsets are counted from the start of the header.
void opcodesDisplayBytecode(Term* term, int mask, const unsigned char* code, int length);
// Writes the instruction at code[offset]; returns its operand length (0 for
// an illegal opcode, shown as "??"), or -1 when the operand runs past length.
int opcodeOne(Term* term, int mask, const unsigned char* code, int offset, int length);

#endif
