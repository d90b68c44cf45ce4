// Opcode names, operand kinds and the debugging listing.
#include "core/opcodes.h"

namespace {

struct OpcodeInfo {
    const char* name;
    int kind;
};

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
    switch (opcodeOperandKind(n)) {
    case OPK_NONE: return 0;
    case OPK_BYTE: return 1;
    case OPK_WORD:
    case OPK_JUMP: return 4;
    default: return -1;
    }
}
