// The decoder: a program's code area into the decoded and fused form of
// runcode.h.
#include "core/runcode.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads the code area within its bounds.
struct CodeReader {
    const unsigned char* code;
    int64_t size;

    int at(int64_t o) const { return o >= 0 && o < size ? code[o] : -1; }
    // Length of the instruction at o, or 0 when it is illegal or cut.
    int length(int64_t o) const
    {
        int op = at(o);
        int n = op < 0 ? -1 : opcodeOperandLength(op);
        if (n < 0 || o + 1 + n > size) return 0;
        return 1 + n;
    }
    bool is(int64_t o, int op) const { return at(o) == op && length(o) > 0; }
    int32_t word(int64_t o) const { return getInt(code + o); }
    // A constant push: int.b, int or float; its value as a 32-bit word.
    bool isConst(int64_t o) const { return is(o, OP_INT_B) || is(o, OP_INT) || is(o, OP_FLOAT); }
    int32_t constWord(int64_t o) const
    {
        if (at(o) == OP_INT_B) return (int32_t)((uint32_t)code[o + 1] << 1);
        if (at(o) == OP_INT) return (int32_t)((uint32_t)word(o + 1) << 1);
        return (int32_t)((uint32_t)word(o + 1) & ~1u);
    }
    // Target of the jump at o; the end of the code when it lies outside.
    int32_t target(int64_t o) const
    {
        int64_t t = o + 1 + (int64_t)word(o + 1);
        return t >= 0 && t < size ? (int32_t)t : (int32_t)size;
    }
    // The position that the gotos from t lead to, and their number in *n.
    int64_t thread(int64_t t, int* n) const
    {
        *n = 0;
        for (int hops = 0; hops < 16 && is(t, OP_GOTO); hops++) {
            int64_t next = target(t);
            if (next == t) break;
            t = next;
            ++*n;
        }
        return t;
    }
    // interpreterTFCtest within the code area.
    bool onlyReturns(int64_t o) const
    {
        for (int hops = 0; hops < 64; hops++) {
            if (is(o, OP_RET)) return true;
            if (is(o, OP_NOP)) {
                o++;
            } else if (is(o, OP_GOTO)) {
                o += 1 + (int64_t)word(o + 1);
            } else {
                return false;
            }
        }
        return false;
    }
};

bool isArith(int op)
{
    switch (op) {
#define X_BIN(e, expr) case OP_##e:
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
        return true;
    default: return false;
    }
}
bool isCompare(int op)
{
    switch (op) {
#define X_CMP(e, cond, Y) case OP_##e:
        YRL_RUN_CMP(X_CMP, _)
#undef X_CMP
        return true;
    default: return false;
    }
}
// An operator of two words that cannot fail with the constant word k as its
// second operand.
bool isConstArith(int op, int32_t k)
{
    if (isArith(op)) return true;
    if (op == OP_DIV || op == OP_MOD) return valToInt(word32((uint32_t)k)) != 0;
    if (op == OP_DIVF) return valToFloat(word32((uint32_t)k)) != 0.0f;
    return false;
}

// Handler of a shape for an operator; -1 when the operator has none.
int lbslHandler(int op)
{
    switch (op) {
#define X_BIN(e, expr) case OP_##e: return H_LBSL_##e;
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
int klkbsliHandler(int op, bool thenGoto)
{
    switch (op) {
#define X_BIN(e, expr) case OP_##e: return thenGoto ? H_KLKBSLIG_##e : H_KLKBSLI_##e;
        YRL_RUN_KBIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
// Shapes: 0 without constant, 1 with an int.b, 4 with an int or float.
int accHandler(int op, int k, bool dropped)
{
    switch (op) {
#define X_BIN(e, expr)                                                               \
    case OP_##e:                                                                     \
        if (k == 1) return dropped ? H_ACCK1_##e##_D : H_ACCK1_##e;                  \
        if (k == 4) return dropped ? H_ACCK4_##e##_D : H_ACCK4_##e;                  \
        return dropped ? H_ACC_##e##_D : H_ACC_##e;
        YRL_RUN_ARITH(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
int bretHandler(int op)
{
    switch (op) {
#define X_BIN(e, expr) case OP_##e: return H_BRET_##e;
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
int bsliHandler(int op, bool dropped)
{
    switch (op) {
#define X_BIN(e, expr) case OP_##e: return dropped ? H_BSLID_##e : H_BSLI_##e;
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
int lbHandler(int op)
{
    switch (op) {
#define X_BIN(e, expr) case OP_##e: return H_LB_##e;
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
// rloc.b rloc.b B shapes: 0 alone, 1 with sloc.b, 2 with sloc.b goto.
int llbHandler(int op, int shape)
{
    switch (op) {
#define X_BIN(e, expr) \
    case OP_##e: return shape == 0 ? H_LLB_##e : shape == 1 ? H_LLBSL_##e : H_LLBSLG_##e;
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
int klbHandler(int op, bool k4)
{
    switch (op) {
#define X_BIN(e, expr) \
    case OP_##e: return k4 ? H_KLB4_##e : H_KLB1_##e;
        YRL_RUN_BIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
// Shapes with a constant: 0 K B, 1 L K B, 2 L K B sloc.b, 3 L K B sloc.b goto.
int kbHandler(int op, int shape, bool k4)
{
    switch (op) {
#define X_BIN(e, expr)                                                          \
    case OP_##e:                                                                \
        switch (shape) {                                                        \
        case 0: return k4 ? H_KB4_##e : H_KB1_##e;                              \
        case 1: return k4 ? H_LKB4_##e : H_LKB1_##e;                            \
        case 2: return k4 ? H_LKBSL4_##e : H_LKBSL1_##e;                        \
        default: return k4 ? H_LKBSLG4_##e : H_LKBSLG1_##e;                     \
        }
        YRL_RUN_KBIN(X_BIN)
#undef X_BIN
    default: return -1;
    }
}
// Compare-and-branch shapes: 0 C, 1 K C, 2 L K C, 3 L L C; each followed by
// else, and with drop after the else when dropped.
int cjHandler(int op, int shape, bool k4, bool dropped)
{
    switch (op) {
#define X_CMP(e, cond, Y)                                                                    \
    case OP_##e:                                                                             \
        switch (shape) {                                                                     \
        case 0: return dropped ? H_CJ_##e##_D : H_CJ_##e;                                    \
        case 1:                                                                              \
            if (k4) return dropped ? H_KCJ4_##e##_D : H_KCJ4_##e;                            \
            return dropped ? H_KCJ1_##e##_D : H_KCJ1_##e;                                    \
        case 2:                                                                              \
            if (k4) return dropped ? H_LKCJ4_##e##_D : H_LKCJ4_##e;                          \
            return dropped ? H_LKCJ1_##e##_D : H_LKCJ1_##e;                                  \
        default: return dropped ? H_LLCJ_##e##_D : H_LLCJ_##e;                               \
        }
        YRL_RUN_CMP(X_CMP, _)
#undef X_CMP
    default: return -1;
    }
}
// C dup else drop shapes: 0 C, 2 L K C.
int cdHandler(int op, int shape, bool k4)
{
    switch (op) {
#define X_CMP(e, cond, Y) \
    case OP_##e: return shape == 0 ? H_CD_##e : k4 ? H_LKCD4_##e : H_LKCD1_##e;
        YRL_RUN_CMP(X_CMP, _)
#undef X_CMP
    default: return -1;
    }
}

// A conditional branch at o whose jump is at j (the else) and whose
// fall-through starts at next: the jump and the fall-through threaded
// through gotos. True when the fall-through lands on a drop.
bool runBranch(const CodeReader& r, int64_t o, int64_t j, int64_t next, RunOp* e)
{
    int n;
    e->y = (int32_t)(r.thread(r.target(j), &n) - o);
    e->kj = (uint8_t)n;
    int64_t land = r.thread(next, &n);
    if (land - o > INT16_MAX || land - o < INT16_MIN) {
        land = next;
        n = 0;
    }
    e->f = (int16_t)(land - o);
    e->kf = (uint8_t)n;
    return r.is(land, OP_DROP);
}

// A goto at g ending a fused form at o: its target threaded.
void runGoto(const CodeReader& r, int64_t o, int64_t g, RunOp* e)
{
    int n;
    e->y = (int32_t)(r.thread(r.target(g), &n) - o);
    e->kj = (uint8_t)n;
}

int runDecode(const CodeReader& r, int64_t o, const Interpreter* in, RunOp* e, bool nested);

enum { INC_LKA, INC_LKS, INC_LLA, INC_KKA, INC_KKS, INC_GO };

// True when the rloc.b at p runs alone: a push fused before it then costs
// no fused form that it would start.
bool pushesOnly(const CodeReader& r, int64_t p, const Interpreter* in, bool nested)
{
    RunOp t{};
    return !nested && runDecode(r, p, in, &t, true) == OP_RLOC_B;
}

// The back edge at o of increment inc, whose goto leads to target, run with
// the test there when the target is a loop test; -1 otherwise. The entry
// also takes, for a turn that goes on, where it goes on (after the test's
// drop) and the instructions counted up to there.
int backEdge(const CodeReader& r, const Interpreter* in, int64_t o, int64_t target, int inc, bool nested,
             RunOp* e)
{
    if (nested || target < 0 || target >= r.size) return -1;
    RunOp t{};
    int test;
    switch (runDecode(r, target, in, &t, true)) {
    case H_LJ_D: test = 0; break;
#define X_TEST(c, k)                                   \
    case H_LLCJ_##c##_D: test = 1 + 2 * (k); break;    \
    case H_LKCJ1_##c##_D:                              \
    case H_LKCJ4_##c##_D: test = 2 + 2 * (k); break;
        X_TEST(LT, 0) X_TEST(LE, 1) X_TEST(GT, 2) X_TEST(GE, 3) X_TEST(EQ, 4) X_TEST(NE, 5)
#undef X_TEST
    default: return -1;
    }
#define X_ROW(N, i)                                                                                      \
    {H_BE_##i##_LJ,    H_BE_##i##_LL_LT, H_BE_##i##_LK_LT, H_BE_##i##_LL_LE, H_BE_##i##_LK_LE,        \
     H_BE_##i##_LL_GT, H_BE_##i##_LK_GT, H_BE_##i##_LL_GE, H_BE_##i##_LK_GE, H_BE_##i##_LL_EQ,        \
     H_BE_##i##_LK_EQ, H_BE_##i##_LL_NE, H_BE_##i##_LK_NE},
    static const int16_t handlers[][13] = {YRL_RUN_INCS(X_ROW, _)};
#undef X_ROW
    static const int counts[] = {5, 5, 5, 6, 6, 1};   // the increment with its goto
    e->z = (int32_t)(target - o) + t.f + 1;
    e->kf = (uint8_t)(counts[inc] + e->kj + (test ? 4 : 2) + t.kf);
    return handlers[inc][test];
}

// Decodes the code at offset o into its entry: the plain instruction first,
// then the longest fused form that starts there. A nested decode only
// classifies the code at a jump target or after a push: it fuses no back
// edge and no pair of pushes.
int runDecode(const CodeReader& r, int64_t o, const Interpreter* in, RunOp* e, bool nested)
{
    int op = r.at(o);
    int len = r.length(o);
    if (op < 0) return H_END;
    if (len == 0) {
        e->x = (int32_t)(signed char)op;
        return H_ILLEGAL;
    }
    // The plain instruction's operands.
    int n;
    switch (opcodeOperandKind(op)) {
    case OPK_BYTE: e->a = r.code[o + 1]; break;
    case OPK_JUMP:
        e->x = (int32_t)(r.thread(r.target(o), &n) - o);
        e->kj = (uint8_t)n;
        if (op == OP_ELSE) {
            int64_t land = r.thread(o + 5, &n);
            if (land - o > INT16_MAX || land - o < INT16_MIN) {
                land = o + 5;
                n = 0;
            }
            e->f = (int16_t)(land - o);
            e->kf = (uint8_t)n;
        }
        break;
    case OPK_WORD: e->x = op == OP_EXECN ? r.word(o + 1) : r.constWord(o); break;
    default: break;
    }
    if (op == OP_INT_B) e->x = r.constWord(o);
    int plain = op;
    if (op == OP_EXEC && r.onlyReturns(o + 1)) plain = H_EXEC_TAIL;
    if (op == OP_EXECN && (uint32_t)e->x >= (uint32_t)in->linkCount) plain = H_BADLINK;
    if (in->unfused) return plain;

    if (op == OP_RLOC_B) {
        int64_t p = o + 2;
        // rloc.b t  int.b i  rloc.b u  int.b j  fetch  K  B  store [drop]: t.i set to u.j B K
        if (r.is(p, OP_INT_B) && r.is(p + 2, OP_RLOC_B) && r.is(p + 4, OP_INT_B) && r.is(p + 6, OP_FETCH) &&
            r.isConst(p + 7)) {
            int64_t q = p + 7 + r.length(p + 7);
            if (r.length(q) == 1 && isArith(r.at(q)) && r.is(q + 1, OP_STORE)) {
                e->b = r.code[p + 1];
                e->c = r.code[p + 3];
                e->kf = r.code[p + 5];
                e->y = r.constWord(p + 7);
                e->z = r.at(q);
                bool k4 = r.at(p + 7) != OP_INT_B;
                if (r.is(q + 2, OP_DROP)) return k4 ? H_LKLKFKBST4_D : H_LKLKFKBST1_D;
                return k4 ? H_LKLKFKBST4 : H_LKLKFKBST1;
            }
        }
        if (r.isConst(p)) {   // rloc.b a  K ...
            int32_t k = r.constWord(p);
            bool k4 = r.at(p) != OP_INT_B;
            int64_t q = p + r.length(p);
            int b = r.at(q);
            if (r.length(q) == 1 && isCompare(b)) {
                if (r.is(q + 1, OP_ELSE)) {
                    e->x = k;
                    bool dropped = runBranch(r, o, q + 1, q + 6, e);
                    return cjHandler(b, 2, k4, dropped);
                }
                if (r.is(q + 1, OP_DUP) && r.is(q + 2, OP_ELSE) && r.is(q + 7, OP_DROP)) {
                    e->x = k;
                    runBranch(r, o, q + 2, q + 7, e);
                    return cdHandler(b, 2, k4);
                }
            }
            if (r.length(q) == 1 && isConstArith(b, k)) {
                e->x = k;
                if (r.is(q + 1, OP_SLOC_B)) {
                    e->c = r.code[q + 2];
                    if (r.is(q + 3, OP_GOTO)) {
                        runGoto(r, o, q + 3, e);
                        int be = k4 || (b != OP_ADD && b != OP_SUB)
                                     ? -1
                                     : backEdge(r, in, o, o + e->y, b == OP_ADD ? INC_LKA : INC_LKS, nested, e);
                        return be >= 0 ? be : kbHandler(b, 3, k4);
                    }
                    return kbHandler(b, 2, k4);
                }
                return kbHandler(b, 1, k4);
            }
        }
        if (r.is(p, OP_RLOC_B)) {   // rloc.b a  rloc.b b ...
            e->b = r.code[p + 1];
            int64_t q = p + 2;
            int b = r.at(q);
            if (r.length(q) == 1 && isCompare(b) && r.is(q + 1, OP_ELSE)) {
                bool dropped = runBranch(r, o, q + 1, q + 6, e);
                return cjHandler(b, 3, false, dropped);
            }
            // a * b + c * d and a * b - c * d, in floats or integers
            if ((b == OP_MULF || b == OP_MUL) && r.is(q + 1, OP_RLOC_B) && r.is(q + 3, OP_RLOC_B) &&
                r.is(q + 5, b) && r.length(q + 6) == 1) {
                int sum = r.at(q + 6);
                int h = b == OP_MULF ? (sum == OP_ADDF ? H_SUMF : sum == OP_SUBF ? H_DIFFF : -1)
                                     : (sum == OP_ADD ? H_SUM : sum == OP_SUB ? H_DIFF : -1);
                if (h >= 0) {
                    e->c = r.code[q + 2];
                    e->x = r.code[q + 4];
                    return h;
                }
            }
            if (r.length(q) == 1 && llbHandler(b, 0) >= 0) {
                if (r.is(q + 1, OP_SLOC_B)) {
                    e->c = r.code[q + 2];
                    if (r.is(q + 3, OP_GOTO)) {
                        runGoto(r, o, q + 3, e);
                        int be = b == OP_ADD ? backEdge(r, in, o, o + e->y, INC_LLA, nested, e) : -1;
                        return be >= 0 ? be : llbHandler(b, 2);
                    }
                    return llbHandler(b, 1);
                }
                return llbHandler(b, 0);
            }
            if (r.is(q, OP_FETCH)) {
                if (r.is(q + 1, OP_ELSE)) {
                    bool dropped = runBranch(r, o, q + 1, q + 6, e);
                    return dropped ? H_LLFJ_D : H_LLFJ;
                }
                if (r.is(q + 1, OP_SLOC_B)) {
                    e->c = r.code[q + 2];
                    return H_LLFSL;
                }
                return H_LLF;
            }
            if (r.is(q, OP_RLOC_B)) {   // rloc.b t  rloc.b i  rloc.b v ...
                e->c = r.code[q + 1];
                if (r.is(q + 2, OP_STORE)) return r.is(q + 3, OP_DROP) ? H_LLLST_D : H_LLLST;
                if (r.is(q + 2, OP_RLOC_B) && r.is(q + 4, OP_FETCH) && r.is(q + 5, OP_STORE)) {
                    e->x = r.code[q + 3];
                    return r.is(q + 6, OP_DROP) ? H_LLLLFST_D : H_LLLLFST;
                }
            }
            if (r.isConst(q) && r.is(q + r.length(q), OP_STORE)) {
                e->x = r.constWord(q);
                bool k4 = r.at(q) != OP_INT_B;
                if (r.is(q + r.length(q) + 1, OP_GOTO)) {
                    runGoto(r, o, q + r.length(q) + 1, e);
                    return k4 ? H_LLKST4G : H_LLKST1G;
                }
                return k4 ? H_LLKST4 : H_LLKST1;
            }
            if (pushesOnly(r, p, in, nested)) return H_LL;
        }
        if (r.is(p, OP_SLOC_B)) {
            e->c = r.code[p + 1];
            return H_LSL;
        }
        if (r.is(p, OP_EXECN) && (uint32_t)r.word(p + 1) < (uint32_t)in->linkCount) {
            e->x = r.word(p + 1);
            return r.is(p + 5, OP_SLOC_B) ? H_LEXECNSL : H_LEXECN;
        }
        if (r.is(p, OP_NIL) && (r.is(p + 1, OP_EQ) || r.is(p + 1, OP_NE)) && r.is(p + 2, OP_ELSE)) {
            bool dropped = runBranch(r, o, p + 2, p + 7, e);
            if (r.at(p + 1) == OP_EQ) return dropped ? H_LNJEQ_D : H_LNJEQ;
            return dropped ? H_LNJNE_D : H_LNJNE;
        }
        if (r.is(p, OP_FIRST) && r.is(p + 1, OP_SLOC_B) && r.is(p + 3, OP_FETCH_B) && r.code[p + 4] == 1 &&
            r.is(p + 5, OP_SLOC_B)) {
            e->b = r.code[p + 2];
            e->c = r.code[p + 6];
            return H_LCONS;
        }
        if (r.is(p, OP_RET)) return H_LRET;
        if (r.is(p, OP_ELSE)) {
            bool dropped = runBranch(r, o, p, p + 5, e);
            return dropped ? H_LJ_D : H_LJ;
        }
        if (r.is(p, OP_GOTO)) {
            runGoto(r, o, p, e);
            if (r.is(o + e->y, OP_RET)) return H_LGRET;
        }
        if (r.length(p) == 1 && lbHandler(r.at(p)) >= 0) {
            if (r.is(p + 1, OP_SLOC_B)) {
                e->c = r.code[p + 2];
                return lbslHandler(r.at(p));
            }
            return lbHandler(r.at(p));
        }
        return plain;
    }
    if (r.isConst(o)) {   // K ...
        bool k4 = op != OP_INT_B;
        int64_t p = o + len;
        int b = r.at(p);
        if (r.length(p) == 1 && isCompare(b) && r.is(p + 1, OP_ELSE)) {
            bool dropped = runBranch(r, o, p + 1, p + 6, e);
            return cjHandler(b, 1, k4, dropped);
        }
        if (r.length(p) == 1 && isConstArith(b, e->x)) return kbHandler(b, 0, k4);
        if (r.is(p, OP_SLOC_B)) {
            e->c = r.code[p + 1];
            return k4 ? H_KSL4 : H_KSL1;
        }
        if (r.is(p, OP_RLOC_B)) {
            e->b = r.code[p + 1];
            if (op == OP_INT_B && r.is(p + 2, OP_SLOCI) && r.is(p + 3, OP_DROP)) return H_KLSLID;
            int64_t q = p + 2;
            if (op == OP_INT_B && r.is(q, OP_INT_B) && r.length(q + 2) == 1 && r.is(q + 3, OP_SLOCI) &&
                isConstArith(r.at(q + 2), r.constWord(q))) {
                e->c = r.code[q + 1];
                bool thenGoto = r.is(q + 4, OP_GOTO);
                if (thenGoto) {
                    runGoto(r, o, q + 4, e);
                    int b = r.at(q + 2);
                    int be = b == OP_ADD || b == OP_SUB
                                 ? backEdge(r, in, o, o + e->y, b == OP_ADD ? INC_KKA : INC_KKS, nested, e)
                                 : -1;
                    if (be >= 0) return be;
                }
                return klkbsliHandler(r.at(q + 2), thenGoto);
            }
            if (r.length(p + 2) == 1 && llbHandler(r.at(p + 2), 0) >= 0) return klbHandler(r.at(p + 2), k4);
            if (op == OP_INT_B && r.is(q, OP_RLOC_B)) {   // int.b i  rloc.b a  rloc.b b ...
                e->c = r.code[q + 1];
                int64_t u = q + 2;
                if (r.length(u) == 1 && accHandler(r.at(u), 0, false) >= 0 && r.is(u + 1, OP_SLOCI))
                    return accHandler(r.at(u), 0, r.is(u + 2, OP_DROP));
                if (r.isConst(u)) {
                    int64_t w = u + r.length(u);
                    e->z = r.constWord(u);
                    if (r.length(w) == 1 && isConstArith(r.at(w), e->z) && r.length(w + 1) == 1 &&
                        accHandler(r.at(w + 1), 1, false) >= 0 && r.is(w + 2, OP_SLOCI)) {
                        e->a = (uint8_t)r.at(w);
                        return accHandler(r.at(w + 1), r.at(u) == OP_INT_B ? 1 : 4, r.is(w + 3, OP_DROP));
                    }
                }
            }
            if (pushesOnly(r, p, in, nested)) return k4 ? H_KL4 : H_KL1;
        }
        if (op != OP_FLOAT && r.is(p, OP_EXEC)) {
            int32_t f = valToInt(word32((uint32_t)e->x));
            if (f >= 0 && f < in->functionCount) {
                e->y = f;
                e->z = (int32_t)(p + 1);
                // a function of a frame that fits the byte fields is called at once
                const FunctionInfo* fn = &in->functions[f];
                int64_t entry = fn->entry - in->code;
                if (fn->nargs <= 255 && fn->nlocals - fn->nargs <= 255 && entry >= 0 && entry < r.size) {
                    e->a = 1;
                    e->b = (uint8_t)fn->nargs;
                    e->c = (uint8_t)(fn->nlocals - fn->nargs);
                    e->w = (int32_t)(entry - o);
                }
                bool tail = r.onlyReturns(p + 1);
                return k4 ? (tail ? H_CALLK4T : H_CALLK4) : (tail ? H_CALLK1T : H_CALLK1);
            }
        }
        return plain;
    }
    if (isCompare(op)) {
        if (r.is(o + 1, OP_ELSE)) {
            bool dropped = runBranch(r, o, o + 1, o + 6, e);
            return cjHandler(op, 0, false, dropped);
        }
        if (r.is(o + 1, OP_DUP) && r.is(o + 2, OP_ELSE) && r.is(o + 7, OP_DROP)) {
            runBranch(r, o, o + 2, o + 7, e);
            return cdHandler(op, 0, false);
        }
    }
    if (r.is(o + 1, OP_SLOCI) && lbHandler(op) >= 0) return bsliHandler(op, r.is(o + 2, OP_DROP));
    if (r.is(o + 1, OP_RET) && bretHandler(op) >= 0) return bretHandler(op);
    if (op == OP_SLOCI && r.is(o + 1, OP_DROP)) return H_SLOCID;
    if (plain == OP_EXECN && r.is(o + 5, OP_SLOC_B)) return H_EXECNSL;
    if (op == OP_CALLR_B && r.is(o + 2, OP_EXEC)) {
        e->z = (int32_t)(o + 3);
        return r.onlyReturns(o + 3) ? H_CALLRXT : H_CALLRX;
    }
    if (op == OP_FETCH && r.is(o + 1, OP_STORE)) return r.is(o + 2, OP_DROP) ? H_FST_D : H_FST;
    if (op == OP_STORE && r.is(o + 1, OP_DROP)) return H_STORE_D;
    if (op == OP_GOTO) {
        int be = backEdge(r, in, o, o + e->x, INC_GO, nested, e);
        if (be >= 0) return be;
    }
    return plain;
}

}  // namespace

// Builds the decoded form of the interpreter's program; null when out of memory.
RunCode* runCodeBuild(Interpreter* in, void* const* labels)
{
    RunCode* rc = (RunCode*)calloc(1, sizeof(RunCode));
    if (!rc) return nullptr;
    int32_t size = in->codeSize > 0 && in->code ? in->codeSize : 0;
    int32_t nf = in->functionCount > 0 && in->functions ? in->functionCount : 0;
    rc->in = in;
    rc->code = in->code;
    rc->codeSize = in->codeSize;
    rc->functions = in->functions;
    rc->functionCount = in->functionCount;
    rc->linkCount = in->linkCount;
    rc->unfused = in->unfused;
    rc->codeCopy = (unsigned char*)malloc((size_t)size + 1);
    rc->functionsCopy = (FunctionInfo*)malloc((size_t)nf * sizeof(FunctionInfo) + 1);
    rc->ops = (RunOp*)calloc((size_t)size + 1, sizeof(RunOp));
    rc->entries = (const RunOp**)calloc((size_t)nf + 1, sizeof(RunOp*));
    if (!rc->codeCopy || !rc->functionsCopy || !rc->ops || !rc->entries) {
        runCodeDelete(rc);
        return nullptr;
    }
    if (size) memcpy(rc->codeCopy, in->code, (size_t)size);
    if (nf) memcpy(rc->functionsCopy, in->functions, (size_t)nf * sizeof(FunctionInfo));
    CodeReader r{in->code, size};
    for (int32_t o = 0; o <= size; o++) {
        RunOp* e = &rc->ops[o];
        e->h = labels[runDecode(r, o, in, e, false)];
    }
    for (int32_t f = 0; f < nf; f++) {
        int64_t entry = in->functions[f].entry - in->code;
        rc->entries[f] = &rc->ops[entry >= 0 && entry <= size ? entry : size];
    }
    return rc;
}

void runCodeDelete(void* p)
{
    RunCode* rc = (RunCode*)p;
    if (!rc) return;
    free(rc->codeCopy);
    free(rc->functionsCopy);
    free(rc->ops);
    free(rc->entries);
    free(rc);
}

bool runCodeCurrent(const RunCode* rc, const Interpreter* in)
{
    if (!rc || rc->in != in || rc->code != in->code || rc->codeSize != in->codeSize ||
        rc->functions != in->functions || rc->functionCount != in->functionCount || rc->linkCount != in->linkCount ||
        rc->unfused != in->unfused)
        return false;
    if (rc->codeSize > 0 && memcmp(rc->codeCopy, rc->code, (size_t)rc->codeSize) != 0) return false;
    return rc->functionCount <= 0 ||
           memcmp(rc->functionsCopy, rc->functions, (size_t)rc->functionCount * sizeof(FunctionInfo)) == 0;
}

// The walk of CodeReader::onlyReturns, without the bounds of a code area.
bool interpreterTFCtest(const unsigned char* position)
{
    // A bounded walk: a loop of gotos is no return.
    for (int hops = 0; hops < 64; hops++) {
        switch (*position) {
        case OP_RET: return true;
        case OP_NOP: position++; break;
        case OP_GOTO: position += 1 + getInt(position + 1); break;
        default: return false;
        }
    }
    return false;
}
