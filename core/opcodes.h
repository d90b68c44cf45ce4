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
// then skip and skip.b. Beside each, its stack effect ( before -- after ),
// the top on the right, after the operand it takes from the code ("j:",
// "w:", ...). Integers are compared and computed as 31-bit values; l[i] is
// local i of the frame, g[i] global i.
#define YRL_OPCODES(X)                                                                                              \
    X(ADD, "add", OPK_NONE)         /* ( a b -- a+b ) */                                                            \
    X(ADDF, "addf", OPK_NONE)       /* ( a b -- a+b ) floats */                                                     \
    X(AND, "and", OPK_NONE)         /* ( a b -- a&b ) */                                                            \
    X(CALL, "call", OPK_NONE)       /* ( f tup -- t0 .. tn-1 f ); nil f or tup: ( f t -- f ), nil if f takes any */ \
    X(CALLR, "callr", OPK_NONE)     /* ( f a1 .. an n -- a1 .. an f ); a nil f: ( nil a1 .. an n -- nil ) */        \
    X(CALLR_B, "callr.b", OPK_BYTE) /* n: ( f a1 .. an -- a1 .. an f ); a nil f: ( nil a1 .. an -- nil ) */         \
    X(DFTAB, "dftab", OPK_NONE)     /* ( x1 .. xn n -- tab ) tab = [x1 .. xn] */                                    \
    X(DFTAB_B, "dftab.b", OPK_BYTE) /* n: ( x1 .. xn -- tab ) */                                                    \
    X(DIV, "div", OPK_NONE)         /* ( a b -- a/b ) b = 0 fails */                                                \
    X(DIVF, "divf", OPK_NONE)       /* ( a b -- a/b ) floats, b = 0 fails */                                        \
    X(DROP, "drop", OPK_NONE)       /* ( a -- ) */                                                                  \
    X(DUP, "dup", OPK_NONE)         /* ( a -- a a ) */                                                              \
    X(ELSE, "else", OPK_JUMP)       /* j: ( c -- ) jumps by j when c is 0 */                                        \
    X(EOR, "eor", OPK_NONE)         /* ( a b -- a^b ) */                                                            \
    X(EQ, "eq", OPK_NONE)           /* ( a b -- a==b ) whole words */                                               \
    X(EXEC, "exec", OPK_NONE)       /* ( a1 .. an f -- r ) calls f; a nil f: unchanged */                           \
    X(EXECN, "execn", OPK_WORD)     /* k: ( a1 .. an -- r ) native link k of arity n */                             \
    X(FETCH, "fetch", OPK_NONE)     /* ( tab i -- tab[i] ) nil for a nil tab or i, or i outside */                  \
    X(FETCH_B, "fetch.b", OPK_BYTE) /* i: ( tab -- tab[i] ) a nil tab stays */                                      \
    X(FIRST, "first", OPK_NONE)     /* ( tab -- tab tab[0] ) nil for a nil tab */                                   \
    X(FLOAT, "float", OPK_WORD)     /* w: ( -- w ) */                                                               \
    X(GE, "ge", OPK_NONE)           /* ( a b -- a>=b ) */                                                           \
    X(GEF, "gef", OPK_NONE)         /* ( a b -- a>=b ) floats */                                                    \
    X(GOTO, "goto", OPK_JUMP)       /* j: ( -- ) jumps by j */                                                      \
    X(GT, "gt", OPK_NONE)           /* ( a b -- a>b ) */                                                            \
    X(GTF, "gtf", OPK_NONE)         /* ( a b -- a>b ) floats */                                                     \
    X(INT, "int", OPK_WORD)         /* w: ( -- w ) */                                                               \
    X(INT_B, "int.b", OPK_BYTE)     /* b: ( -- b ) */                                                               \
    X(LE, "le", OPK_NONE)           /* ( a b -- a<=b ) */                                                           \
    X(LEF, "lef", OPK_NONE)         /* ( a b -- a<=b ) floats */                                                    \
    X(LT, "lt", OPK_NONE)           /* ( a b -- a<b ) */                                                            \
    X(LTF, "ltf", OPK_NONE)         /* ( a b -- a<b ) floats */                                                     \
    X(MKTAB, "mktab", OPK_NONE)     /* ( n -- tab ) n nil slots; nil for n < 0 */                                   \
    X(MKTAB_B, "mktab.b", OPK_BYTE) /* n: ( -- tab ) n nil slots */                                                 \
    X(MOD, "mod", OPK_NONE)         /* ( a b -- a%b ) b = 0 fails */                                                \
    X(MUL, "mul", OPK_NONE)         /* ( a b -- a*b ) */                                                            \
    X(MULF, "mulf", OPK_NONE)       /* ( a b -- a*b ) floats */                                                     \
    X(NE, "ne", OPK_NONE)           /* ( a b -- a!=b ) whole words */                                               \
    X(NEG, "neg", OPK_NONE)         /* ( a -- -a ) */                                                               \
    X(NEGF, "negf", OPK_NONE)       /* ( a -- -a ) floats */                                                        \
    X(NIL, "nil", OPK_NONE)         /* ( -- nil ) */                                                                \
    X(NON, "non", OPK_NONE)         /* ( a -- a==0 ) nil counts as 0 */                                             \
    X(NOP, "nop", OPK_NONE)         /* ( -- ) */                                                                    \
    X(NOT, "not", OPK_NONE)         /* ( a -- ~a ) */                                                               \
    X(OR, "or", OPK_NONE)           /* ( a b -- a|b ) */                                                            \
    X(RET, "ret", OPK_NONE)         /* ( r -- ) r to the caller, the frame left */                                  \
    X(RGLOB, "rglob", OPK_NONE)     /* ( i -- g[i] ) */                                                             \
    X(RGLOB_B, "rglob.b", OPK_BYTE) /* i: ( -- g[i] ) */                                                            \
    X(RLOC, "rloc", OPK_NONE)       /* ( i -- l[i] ) */                                                             \
    X(RLOC_B, "rloc.b", OPK_BYTE)   /* i: ( -- l[i] ) */                                                            \
    X(SGLOB, "sglob", OPK_NONE)     /* ( v i -- ) g[i] = v */                                                       \
    X(SGLOB_B, "sglob.b", OPK_BYTE) /* i: ( v -- ) g[i] = v */                                                      \
    X(SGLOBI, "sglobi", OPK_NONE)   /* ( i v -- v ) g[i] = v */                                                     \
    X(SHL, "shl", OPK_NONE)         /* ( a b -- a<<b ) */                                                           \
    X(SHR, "shr", OPK_NONE)         /* ( a b -- a>>b ) */                                                           \
    X(SLOC, "sloc", OPK_NONE)       /* ( v i -- ) l[i] = v */                                                       \
    X(SLOC_B, "sloc.b", OPK_BYTE)   /* i: ( v -- ) l[i] = v */                                                      \
    X(SLOCI, "sloci", OPK_NONE)     /* ( i v -- v ) l[i] = v */                                                     \
    X(STORE, "store", OPK_NONE)     /* ( tab i v -- v ) tab[i] = v when i is inside */                              \
    X(STRING, "string", OPK_NONE)   /* ( k -- s ) a new copy of constant k */                                       \
    X(STRING_B, "string.b", OPK_BYTE)/* k: ( -- s ) a new copy of constant k */                                     \
    X(SUB, "sub", OPK_NONE)         /* ( a b -- a-b ) */                                                            \
    X(SUBF, "subf", OPK_NONE)       /* ( a b -- a-b ) floats */                                                     \
    X(UPDT, "updt", OPK_NONE)       /* ( tab v i -- tab ) tab[i] = v when i is inside */                            \
    X(UPDT_B, "updt.b", OPK_BYTE)   /* i: ( tab v -- tab ) tab[i] = v */                                            \
    X(SKIP, "skip", OPK_NONE)       /* ( x1 .. xn v n -- v ) */                                                     \
    X(SKIP_B, "skip.b", OPK_BYTE)   /* n: ( x1 .. xn v -- v ) */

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
