// Opcode names, operand kinds and the debugging listing.
#include "core/opcodes.h"

namespace {

// One row of the name and operand-kind table.
struct OpcodeInfo {
    const char* name;
    int kind;
};

// Each row comes from YRL_OPCODES in enum order, so row n describes opcode n.
const OpcodeInfo opcodeTable[OP_COUNT] = {
#define YRL_OPCODE_INFO(e, name, kind) {name, kind},
    YRL_OPCODES(YRL_OPCODE_INFO)
#undef YRL_OPCODE_INFO
};

}  // namespace

const char* opcodeName(int n)
{
    if (n < 0 || n >= OP_COUNT) return "Unknown";
    return opcodeTable[n].name;
}

int opcodeOperandKind(int n)
{
    if (n < 0 || n >= OP_COUNT) return -1;
    return opcodeTable[n].kind;
}

int opcodeOperandLength(int n)
{
    // Word and jump operands are both 4 bytes; the -1 of an illegal opcode falls to default.
    switch (opcodeOperandKind(n)) {
    case OPK_NONE: return 0;
    case OPK_BYTE: return 1;
    case OPK_WORD:
    case OPK_JUMP: return 4;
    default: return -1;
    }
}

// ---------------------------------------------------------------------------
// Listing.

#include <cstring>

#include "util/term.h"

static int32_t opcodesGetInt(const unsigned char* p)
{
    // Little-endian: bytes 10 00 00 00 (hex) give 16, and a top byte of FF makes the value
    // negative.
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

int opcodeOne(Term* term, int mask, const unsigned char* code, int offset, int length)
{
    int op = code[offset];
    termPrintf(term, mask, "%02d.%4d   ", op, offset);
    int operandLength = opcodeOperandLength(op);
    if (operandLength < 0) {
        termPrintf(term, mask, "??\n");
        // Returning 0 makes the caller step one byte past an illegal opcode.
        return 0;
    }
    // Widened to 64 bits so that offset + 1 + 4 cannot overflow near INT_MAX.
    if ((int64_t)offset + 1 + operandLength > length) {
        termPrintf(term, mask, "??\n");
        return -1;
    }
    const char* name = opcodeName(op);
    static const char blanks[] = "         ";
    // Pads names to 9 columns so the operands line up; "add" gets 6 blanks.
    const char* pad = blanks + (strlen(name) < 9 ? strlen(name) : 9);
    const unsigned char* operand = code + offset + 1;
    switch (opcodeOperandKind(op)) {
    case OPK_NONE:
        termPrintf(term, mask, "%s%s\n", name, pad);
        break;
    case OPK_BYTE:
        termPrintf(term, mask, "%s%s %d\n", name, pad, operand[0]);
        break;
    case OPK_JUMP:
        // Counted from the operand's first byte: at offset 20 with operand 8 this prints >29,
        // wrapping in unsigned arithmetic.
        termPrintf(term, mask, "%s%s >%d\n", name, pad, (int)((uint32_t)offset + 1 + (uint32_t)opcodesGetInt(operand)));
        break;
    default:
        if (op == OP_EXECN) {
            termPrintf(term, mask, "%s%s $%x\n", name, pad, (unsigned)opcodesGetInt(operand));
        } else if (op == OP_FLOAT) {
            // The low bit is cleared before the bits are read as a float.
            uint32_t bits = (uint32_t)opcodesGetInt(operand) & ~1u;
            float f;
            memcpy(&f, &bits, 4);
            termPrintf(term, mask, "%s%s %f\n", name, pad, (double)f);
        } else {
            termPrintf(term, mask, "%s%s %d\n", name, pad, opcodesGetInt(operand));
        }
        break;
    }
    return operandLength;
}

void opcodesDisplayBytecode(Term* term, int mask, const unsigned char* code, int length)
{
    termPrintf(term, mask, "dump\n");
    // Without the full 8-byte header, only "dump" is written.
    if (length < 8) return;
    termPrintf(term, mask, "nargs  =%d\n", opcodesGetInt(code));
    termPrintf(term, mask, "nlocals=%d\n", opcodesGetInt(code + 4));
    int offset = 8;
    while (offset < length) {
        int n = opcodeOne(term, mask, code, offset, length);
        // A cut operand ends the listing.
        if (n < 0) break;
        offset += 1 + n;
    }
}
