// The decoded form of a program's code, which the dispatch loop of
// interpreter_run.cpp runs.
//
// The first run of a program decodes its code area once into a table with one
// entry per code byte: the handler to jump to and the operands already read.
// Where the bytes starting at an offset form one of the frequent short
// sequences (a local and a constant into an operator, a compare followed by
// its branch, a call of a known function...), the entry's handler runs the
// whole sequence at once. Every byte has its entry, so a jump may land
// anywhere and still finds the code that starts there. A fused handler
// leaves exactly the state the single instructions would, counts each of
// them, and takes its collector steps at the same instructions.
//
// The lists of handlers below give both their numbers (here) and their
// labels (in the dispatch loop).
#ifndef YRL_CORE_RUNCODE_H
#define YRL_CORE_RUNCODE_H

#include <cstdint>

#include "core/interpreter.h"
#include "core/opcodes.h"

// A 32-bit pattern as a sign-extended word: the canonical integer or float.
static inline Value word32(uint32_t w) { return (Value)(intptr_t)(int32_t)w; }
static inline uint32_t low32(Value v) { return (uint32_t)v; }
static inline Value boolWord(bool b) { return b ? (Value)2 : (Value)0; }
// The shifted integer of a word with nil read as 0, as every integer reader
// does: results stay even words whatever the operands.
static inline uint32_t intBits(Value v) { return (uint32_t)v & ~1u; }

// Operators that cannot fail: X(name, result of the words a and b).
#define YRL_RUN_ARITH(X)                                          \
    X(ADD, word32(intBits(a) + intBits(b)))                       \
    X(SUB, word32(intBits(a) - intBits(b)))                       \
    X(MUL, word32(intBits(a) * (uint32_t)valToInt(b)))            \
    X(AND, word32(low32(a) & low32(b) & ~1u))                     \
    X(OR, word32((low32(a) | low32(b)) & ~1u))                    \
    X(EOR, word32((low32(a) ^ low32(b)) & ~1u))                   \
    X(SHL, word32(intBits(a) << (valToInt(b) & 31)))              \
    X(SHR, valInt(valToInt(a) >> (valToInt(b) & 31)))             \
    X(ADDF, valFloat(valToFloat(a) + valToFloat(b)))              \
    X(SUBF, valFloat(valToFloat(a) - valToFloat(b)))              \
    X(MULF, valFloat(valToFloat(a) * valToFloat(b)))
// Comparisons: X(name, condition on the words a and b, passed-through Y).
#define YRL_RUN_CMP(X, Y)                         \
    X(EQ, (a) == (b), Y)                          \
    X(NE, (a) != (b), Y)                          \
    X(LT, valToInt(a) < valToInt(b), Y)           \
    X(LE, valToInt(a) <= valToInt(b), Y)          \
    X(GT, valToInt(a) > valToInt(b), Y)           \
    X(GE, valToInt(a) >= valToInt(b), Y)          \
    X(LTF, valToFloat(a) < valToFloat(b), Y)      \
    X(LEF, valToFloat(a) <= valToFloat(b), Y)     \
    X(GTF, valToFloat(a) > valToFloat(b), Y)      \
    X(GEF, valToFloat(a) >= valToFloat(b), Y)
// Divisions fuse only with a constant divisor other than zero.
#define YRL_RUN_DIVS(X)                                  \
    X(DIV, valInt(valToInt(a) / valToInt(b)))            \
    X(MOD, valInt(valToInt(a) % valToInt(b)))            \
    X(DIVF, valFloat(valToFloat(a) / valToFloat(b)))

#define YRL_RUN_CMP_AS_BIN(e, cond, X) X(e, boolWord(cond))
// Every operator of two words that cannot fail: X(name, result of a and b).
#define YRL_RUN_BIN(X) YRL_RUN_ARITH(X) YRL_RUN_CMP(YRL_RUN_CMP_AS_BIN, X)
// ... and those that cannot fail with a constant divisor other than zero.
#define YRL_RUN_KBIN(X) YRL_RUN_BIN(X) YRL_RUN_DIVS(X)

// A loop's back edge and the test it leads to, run as one: the increment of
// the counter (or a plain goto), the goto, then one of the tests
// rloc.b a  rloc.b b  C  else  drop,  rloc.b a  int.b k  C  else  drop
// (C an integer compare) or  rloc.b a  else  drop. X(increment, N): LKA and
// LKS are rloc.b a  int.b k  add/sub  sloc.b c  goto; LLA rloc.b a  rloc.b b
// add  sloc.b c  goto; KKA and KKS int.b i  rloc.b a  int.b k  add/sub  sloci
// goto; GO a goto.
#define YRL_RUN_INCS(X, N) X(N, LKA) X(N, LKS) X(N, LLA) X(N, KKA) X(N, KKS) X(N, GO)
#define N_BE(N, i)                                                                            \
    N(BE_##i##_LJ) N(BE_##i##_LL_LT) N(BE_##i##_LK_LT) N(BE_##i##_LL_LE) N(BE_##i##_LK_LE)    \
    N(BE_##i##_LL_GT) N(BE_##i##_LK_GT) N(BE_##i##_LL_GE) N(BE_##i##_LK_GE)                  \
    N(BE_##i##_LL_EQ) N(BE_##i##_LK_EQ) N(BE_##i##_LL_NE) N(BE_##i##_LK_NE)

// Handlers beyond the opcodes, in one list for the numbers and the labels.
// K1 forms take an int.b constant, K4 forms an int or float one; a _D form
// also runs the drop that follows the else; a G form the goto after it.
#define YRL_RUN_HANDLERS(N)                                                                       \
    N(ILLEGAL)     /* a byte above 66, or an operand cut by the end of the code */                \
    N(END)         /* the end of the code area, or a jump or entry outside it */                  \
    N(BADLINK)     /* execn of a link outside the table */                                        \
    N(EXEC_TAIL)   /* exec whose following code only returns */                                   \
    N(SLOCID)      /* sloci drop */                                                               \
    N(LSL)         /* rloc.b a  sloc.b c */                                                       \
    N(KSL1) N(KSL4)   /* K  sloc.b c */                                                           \
    N(KLSLID)      /* int.b i  rloc.b a  sloci drop */                                            \
    N(LLKST1) N(LLKST4) N(LLKST1G) N(LLKST4G)   /* rloc.b a  rloc.b b  K store */                 \
    N(LLFJ) N(LLFJ_D)   /* rloc.b a  rloc.b b  fetch else */                                      \
    N(SUMF) N(DIFFF) N(SUM) N(DIFF)   /* rloc.b a  rloc.b b  mul  rloc.b c  rloc.b d  mul  add/sub */ \
    N(LRET)        /* rloc.b a  ret */                                                            \
    N(LGRET)       /* rloc.b a  goto to a ret */                                                  \
    N(CALLK1) N(CALLK4) N(CALLK1T) N(CALLK4T)   /* K exec of a compiled function; T: tail call */ \
    N(LL) N(KL1) N(KL4)   /* two pushes: rloc.b a  rloc.b b;  K  rloc.b b */                      \
    N(LJ) N(LJ_D)         /* rloc.b a  else [drop] */                                             \
    N(LLF) N(LLFSL)       /* rloc.b t  rloc.b i  fetch [sloc.b c] */                              \
    N(LLLST) N(LLLST_D)   /* rloc.b t  rloc.b i  rloc.b v  store [drop] */                        \
    N(LLLLFST) N(LLLLFST_D)   /* rloc.b t  rloc.b i  rloc.b u  rloc.b j  fetch store [drop] */    \
    N(FST) N(FST_D) N(STORE_D)   /* fetch store [drop];  store drop */                            \
    N(LNJEQ) N(LNJEQ_D) N(LNJNE) N(LNJNE_D)   /* rloc.b a  nil  eq/ne  else [drop] */             \
    N(LCONS)       /* rloc.b a  first  sloc.b h  fetch.b 1  sloc.b t: a list cell taken apart */  \
    N(CALLRX) N(CALLRXT)   /* callr.b n  exec of a compiled function or closure; T: tail call */ \
    N(EXECNSL) N(LEXECN) N(LEXECNSL)   /* [rloc.b a]  execn n  [sloc.b c], n in x */               \
    N(LKLKFKBST1) N(LKLKFKBST1_D) N(LKLKFKBST4) N(LKLKFKBST4_D)                                   \
    /* rloc.b a  int.b b  rloc.b c  int.b kf  fetch  K  B  store [drop]: K in y, B in z */          \
    YRL_RUN_INCS(N_BE, N)                                                                         \
    YRL_RUN_ARITH(N##_ACC)                                                                        \
    YRL_RUN_BIN(N##_BIN)                                                                          \
    YRL_RUN_KBIN(N##_KBIN)                                                                        \
    YRL_RUN_CMP(N##_CMP, N)
// rloc.b a  B;  rloc.b a  rloc.b b  B;  K rloc.b a  B;  rloc.b a  rloc.b b  B  sloc.b c [goto];
// B  sloci [drop];  B  ret
#define N_BIN_SHAPES(N, e)                                                                        \
    N(LB_##e) N(LLB_##e) N(KLB1_##e) N(KLB4_##e) N(LLBSL_##e) N(LLBSLG_##e) N(LBSL_##e) N(BSLI_##e) \
    N(BSLID_##e) N(BRET_##e)
// K B;  rloc.b a  K B;  rloc.b a  K B  sloc.b c;  rloc.b a  K B  sloc.b c  goto;
// int.b i  rloc.b a  int.b k  B  sloci [goto]
#define N_KBIN_SHAPES(N, e)                                                                       \
    N(KB1_##e) N(KB4_##e) N(LKB1_##e) N(LKB4_##e) N(LKBSL1_##e) N(LKBSL4_##e) N(LKBSLG1_##e) N(LKBSLG4_##e) \
    N(KLKBSLI_##e) N(KLKBSLIG_##e)
// C else;  K C else;  rloc.b a  K C else;  rloc.b a  rloc.b b  C else; and
// C dup else drop;  rloc.b a  K C dup else drop (the left operand of &&)
#define N_CMP_SHAPES(N, e)                                                                \
    N(CJ_##e) N(CJ_##e##_D) N(KCJ1_##e) N(KCJ1_##e##_D) N(KCJ4_##e) N(KCJ4_##e##_D)   \
    N(LKCJ1_##e) N(LKCJ1_##e##_D) N(LKCJ4_##e) N(LKCJ4_##e##_D) N(LLCJ_##e) N(LLCJ_##e##_D) \
    N(CD_##e) N(LKCD1_##e) N(LKCD4_##e)

// int.b i  rloc.b a  rloc.b b  B  sloci [drop];  int.b i  rloc.b a  rloc.b b  K  B1  B  sloci
// [drop]: local i set to a B b, or to a B (b B1 K)
#define N_ACC_SHAPES(N, e) \
    N(ACC_##e) N(ACC_##e##_D) N(ACCK1_##e) N(ACCK1_##e##_D) N(ACCK4_##e) N(ACCK4_##e##_D)

#define H_NAME(n) H_##n,
#define H_NAME_ACC(e, expr) N_ACC_SHAPES(H_NAME, e)
#define H_NAME_BIN(e, expr) N_BIN_SHAPES(H_NAME, e)
#define H_NAME_KBIN(e, expr) N_KBIN_SHAPES(H_NAME, e)
#define H_NAME_CMP(e, cond, N) N_CMP_SHAPES(H_NAME, e)
enum RunHandler {
    H_FIRST = OP_COUNT - 1,
    YRL_RUN_HANDLERS(H_NAME)
    H_COUNT
};
#undef H_NAME
#undef H_NAME_ACC
#undef H_NAME_BIN
#undef H_NAME_KBIN
#undef H_NAME_CMP

// One entry per code byte. The first instruction of a fused form keeps its
// operand where its own entry would hold it (locals in a, constants and jump
// targets in x), so that a fused handler can hand over to that instruction.
// Jumps are relative to the entry. A jump to a goto goes on to where the
// gotos lead, counting them in kj; kf and f do the same for the code that
// follows a conditional branch.
struct RunOp {
    const void* h;
    int32_t x;   // constant word, jump, link index or illegal byte
    int32_t y;   // second jump, function number
    int32_t z;   // return offset of a call
    int32_t w;   // entry of the function a call runs, relative
    int16_t f;   // where a branch not taken goes on
    uint8_t a, b, c;   // locals and byte operands
    uint8_t kj, kf;    // gotos passed by the jump and by the fall-through
};

// The decoded form of one loaded program, kept in the VmContext; copies of
// the code and of the function table tell whether it still matches.
struct RunCode {
    Interpreter* in;
    const unsigned char* code;
    int32_t codeSize;
    const FunctionInfo* functions;
    int32_t functionCount;
    int32_t linkCount;
    int32_t unfused;
    unsigned char* codeCopy;
    FunctionInfo* functionsCopy;
    RunOp* ops;            // codeSize + 1 entries; the last is the end
    const RunOp** entries;   // first instruction of each function
};

// Builds the decoded form of the interpreter's program, labels[h] being where
// the dispatch loop runs handler h; null when out of memory.
RunCode* runCodeBuild(Interpreter* in, void* const* labels);
void runCodeDelete(void* runCode);   // null is ignored
// True when rc is the decoded form of the program the interpreter holds now.
bool runCodeCurrent(const RunCode* rc, const Interpreter* in);

#endif
