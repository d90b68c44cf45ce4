// The bytecode interpreter: one run of a function value over a thread's stack.
#include <cstring>

#include "core/interpreter.h"
#include "core/opcodes.h"

namespace {

// A 32-bit pattern as a sign-extended word: the canonical integer or float.
inline Value word32(uint32_t w) { return (Value)(intptr_t)(int32_t)w; }
inline uint32_t low32(Value v) { return (uint32_t)v; }
inline Value boolWord(bool b) { return b ? (Value)2 : (Value)0; }
// The shifted integer of a word with nil read as 0, as every integer reader
// does: results stay even words whatever the operands.
inline uint32_t intBits(Value v) { return (uint32_t)v & ~1u; }

// Grows the stack until n more values fit with one free slot kept above them.
int growStack(VmThread* thread, int64_t n)
{
    while ((int64_t)thread->top + n >= (int64_t)blockSize(thread->stack) - 1)
        if (threadBigger(thread)) return -1;
    return 0;
}

// Arguments a function value still takes; -1 when it is no function.
int32_t valueArity(Interpreter* in, Value f)
{
    int32_t bound = 0;
    while (valIsRef(f)) {   // each closure binds the last argument
        HeapBlock* block = valToBlock(f);
        if (blockType(block) != BLOCK_TAB || blockSize(block) < 2 || bound > 1 << 20) return -1;
        f = block->slots[0];
        bound++;
    }
    if (f == NIL) return -1;
    int32_t i = valToInt(f);
    int32_t arity;
    if (i < 0) {
        uint32_t link = ~(uint32_t)i;
        if (link >= (uint32_t)in->linkCount) return -1;
        arity = in->links[link]->arity;
    } else {
        if (i >= in->functionCount) return -1;
        arity = in->functions[i].nargs;
    }
    return arity >= bound ? arity - bound : -1;
}

}  // namespace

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

// Registers of the run live in locals; the thread's top is written back only
// around native calls, allocations and collector steps. Cross-jumping would
// merge the dispatch jumps of the handlers into a few, which the branch
// predictor then cannot tell apart.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping")))
#endif
int interpreterRun(VmThread* thread)
{
    VmContext* const ctx = thread->context;
    Interpreter* const in = ctx->interpreter;
    const unsigned char* const code = in->code;
    const FunctionInfo* const functions = in->functions;
    const uint32_t functionCount = (uint32_t)in->functionCount;
    const uint32_t codeSize = (uint32_t)in->codeSize;
    HeapBlock* const globals = in->globals;
    const uint32_t globalCount = (uint32_t)in->globalCount;

#define YRL_OPCODE_LABEL(e, name, kind) &&L_##e,
#define R1 &&L_ILLEGAL
#define R4 R1, R1, R1, R1
#define R16 R4, R4, R4, R4
#define R64 R16, R16, R16, R16
    static void* const dispatch[256] = {
        YRL_OPCODES(YRL_OPCODE_LABEL)
        R64, R64, R16, R16, R16, R4, R4, R4, R1   // the 189 illegal bytes
    };
    static_assert(OP_COUNT + 64 + 64 + 16 * 3 + 4 * 3 + 1 == 256, "dispatch covers every byte");
#undef R64
#undef R16
#undef R4
#undef R1
#undef YRL_OPCODE_LABEL

    Value* S;            // stack slots
    Value* sp;           // top slot
    Value* lim;          // a push reaching it grows the stack
    Value* loc = nullptr;   // local 0 of the current frame
    int32_t m = -1;      // frame marker: stack index of the frame's last word
    int32_t nloc = 0;    // locals of the current function
    const unsigned char* pc = code;
    int op = OP_EXEC;
    int32_t icount = 0;
    int32_t budget = ctx->stepBudget;
    int status = 0;

#define SYNC() (thread->top = (int32_t)(sp - S))
#define RELOAD()                                                \
    do {                                                        \
        S = thread->stack->slots;                               \
        sp = S + thread->top;                                   \
        lim = S + ((int32_t)blockSize(thread->stack) - 1);      \
        if (m >= 0) loc = S + (m - 2 - nloc);                   \
    } while (0)
#define GROW(n)                                                         \
    do {                                                                \
        if (__builtin_expect((int64_t)(sp - S) + (n) >= lim - S, 0)) {  \
            SYNC();                                                     \
            if (growStack(thread, (n))) {                               \
                status = YRL_ERR_MEMORY;                                \
                goto fail;                                              \
            }                                                           \
            RELOAD();                                                   \
        }                                                               \
    } while (0)
#define GROW1()                                                         \
    do {                                                                \
        if (__builtin_expect(sp + 1 >= lim, 0)) GROW(1);                \
    } while (0)
#define BARRIER(v)                                                      \
    do {                                                                \
        if (valIsRef(v) && ctx->phase == 1) memoryBarrierSlow(ctx, (v)); \
    } while (0)
// Every instruction is counted; the count is compared with the budget only
// after jumps, calls, returns and allocations. Between two such points the
// code neither loops nor allocates, so a step taken there instead of at the
// exact count changes nothing but its moment.
#define NEXT()                                                          \
    do {                                                                \
        op = *pc++;                                                     \
        icount++;                                                       \
        goto* dispatch[op];                                             \
    } while (0)
#define CHECKED_NEXT()                                                  \
    do {                                                                \
        op = *pc++;                                                     \
        if (__builtin_expect(++icount >= budget, 0)) goto gcStep;      \
        goto* dispatch[op];                                             \
    } while (0)
#define POP() (*sp-- = NIL)
#define BINARY(expr)           \
    do {                       \
        Value b = sp[0];       \
        Value a = sp[-1];      \
        (void)b;               \
        sp[-1] = (expr);       \
        POP();                 \
        NEXT();                \
    } while (0)
#define BAD_OPERAND(value)                                       \
    do {                                                         \
        status = _badOperand(in, ctx, (int32_t)(value), pc, code); \
        goto fail;                                               \
    } while (0)
// Values above the frame marker that an instruction may consume.
#define DEPTH() ((int64_t)(sp - S) - m)

    auto _badOperand = [](Interpreter* in, VmContext* ctx, int32_t value, const unsigned char* pc,
                          const unsigned char* code) {
        interpreterPrintf(in, "\nInterpreter : RUNTIME ERROR = Bad operand %d at %d\n", value,
                          (int)(pc - code));
        memoryAbort(ctx, 1);
        return (int)YRL_ERR_OPERAND;
    };

    RELOAD();
    if (thread->top < 0) BAD_OPERAND(-1);   // no function value to run
    goto L_EXEC;

gcStep:
    // One step per budget instructions counted, each charged with the budget
    // read afresh.
    SYNC();
    while (icount >= (budget = ctx->stepBudget)) {
        memoryGC(ctx, budget);
        icount -= budget;
    }
    goto* dispatch[op];

L_ADD: BINARY(word32(intBits(a) + intBits(b)));
L_SUB: BINARY(word32(intBits(a) - intBits(b)));
L_MUL: BINARY(word32(intBits(a) * (uint32_t)valToInt(b)));
L_AND: BINARY(word32(low32(a) & low32(b) & ~1u));
L_OR: BINARY(word32((low32(a) | low32(b)) & ~1u));
L_EOR: BINARY(word32((low32(a) ^ low32(b)) & ~1u));
L_SHL: BINARY(word32(intBits(a) << (valToInt(b) & 31)));
L_SHR: BINARY(valInt(valToInt(a) >> (valToInt(b) & 31)));
L_EQ: BINARY(boolWord(a == b));
L_NE: BINARY(boolWord(a != b));
L_LT: BINARY(boolWord(valToInt(a) < valToInt(b)));
L_LE: BINARY(boolWord(valToInt(a) <= valToInt(b)));
L_GT: BINARY(boolWord(valToInt(a) > valToInt(b)));
L_GE: BINARY(boolWord(valToInt(a) >= valToInt(b)));
L_ADDF: BINARY(valFloat(valToFloat(a) + valToFloat(b)));
L_SUBF: BINARY(valFloat(valToFloat(a) - valToFloat(b)));
L_MULF: BINARY(valFloat(valToFloat(a) * valToFloat(b)));
L_LTF: BINARY(boolWord(valToFloat(a) < valToFloat(b)));
L_LEF: BINARY(boolWord(valToFloat(a) <= valToFloat(b)));
L_GTF: BINARY(boolWord(valToFloat(a) > valToFloat(b)));
L_GEF: BINARY(boolWord(valToFloat(a) >= valToFloat(b)));

L_DIV: {
    int32_t y = valToInt(sp[0]);
    if (y == 0) {
        interpreterPrintf(in, "BCdiv : division by zero\n");
        status = YRL_ERR_DIVISION;
        goto fail;
    }
    BINARY(valInt(valToInt(a) / y));
}
L_MOD: {
    int32_t y = valToInt(sp[0]);
    if (y == 0) {
        interpreterPrintf(in, "BCmod : division by zero\n");
        status = YRL_ERR_DIVISION;
        goto fail;
    }
    BINARY(valInt(valToInt(a) % y));
}
L_DIVF: {
    float y = valToFloat(sp[0]);
    if (y == 0.0f) {
        interpreterPrintf(in, "BCdivf : division by zero\n");
        status = YRL_ERR_DIVISION;
        goto fail;
    }
    BINARY(valFloat(valToFloat(a) / y));
}

L_NEG:
    *sp = word32(0u - intBits(*sp));
    NEXT();
L_NEGF:
    *sp = word32(low32(*sp) ^ 0x80000000u);
    NEXT();
L_NOT:
    *sp = valInt(~valToInt(*sp));
    NEXT();
L_NON:
    *sp = boolWord((low32(*sp) >> 1) == 0);
    NEXT();

L_NIL:
    GROW1();
    *++sp = NIL;
    NEXT();
L_INT:
    GROW1();
    *++sp = word32((uint32_t)getInt(pc) << 1);
    pc += 4;
    NEXT();
L_INT_B:
    GROW1();
    *++sp = (Value)((uint32_t)*pc++ << 1);
    NEXT();
L_FLOAT:
    GROW1();
    *++sp = word32((uint32_t)getInt(pc) & ~1u);
    pc += 4;
    NEXT();
L_DUP: {
    GROW1();
    Value v = *sp;
    *++sp = v;
    NEXT();
}
L_DROP:
    POP();
    NEXT();
L_NOP:
    NEXT();

L_ELSE: {
    Value v = *sp;
    POP();
    pc += v == 0 ? getInt(pc) : 4;
    CHECKED_NEXT();
}
L_GOTO:
    pc += getInt(pc);
    CHECKED_NEXT();

// Locals and globals. Indexes taken from the stack cost one compare; the
// one-byte forms were checked when the program was loaded.
L_RLOC_B:
    GROW1();
    sp[1] = loc[*pc++];
    sp++;
    NEXT();
L_SLOC_B:
    loc[*pc++] = *sp;
    POP();
    NEXT();
L_RLOC: {
    uint32_t i = (uint32_t)valToInt(*sp);
    if (i >= (uint32_t)nloc) BAD_OPERAND(i);
    *sp = loc[i];
    NEXT();
}
L_SLOC: {
    uint32_t i = (uint32_t)valToInt(sp[0]);
    if (i >= (uint32_t)nloc) BAD_OPERAND(i);
    loc[i] = sp[-1];
    POP();
    POP();
    NEXT();
}
L_SLOCI: {
    uint32_t i = (uint32_t)valToInt(sp[-1]);
    if (i >= (uint32_t)nloc) BAD_OPERAND(i);
    loc[i] = sp[0];
    sp[-1] = sp[0];
    POP();
    NEXT();
}
L_RGLOB_B: {
    GROW1();
    Value v = globals->slots[*pc++];
    *++sp = v;
    BARRIER(v);
    NEXT();
}
L_SGLOB_B:
    memorySet(ctx, globals, *pc++, *sp);
    POP();
    NEXT();
L_RGLOB: {
    uint32_t i = (uint32_t)valToInt(*sp);
    if (i >= globalCount) BAD_OPERAND(i);
    Value v = globals->slots[i];
    *sp = v;
    BARRIER(v);
    NEXT();
}
L_SGLOB: {
    uint32_t i = (uint32_t)valToInt(sp[0]);
    if (i >= globalCount) BAD_OPERAND(i);
    memorySet(ctx, globals, (int32_t)i, sp[-1]);
    POP();
    POP();
    NEXT();
}
L_SGLOBI: {
    uint32_t i = (uint32_t)valToInt(sp[-1]);
    if (i >= globalCount) BAD_OPERAND(i);
    memorySet(ctx, globals, (int32_t)i, sp[0]);
    sp[-1] = sp[0];
    POP();
    NEXT();
}

// Tabs.
L_FETCH: {
    Value i = sp[0];
    Value t = sp[-1];
    Value v = NIL;
    if (t != NIL && i != NIL) {
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (k < blockSize(block)) v = block->slots[k];
    }
    POP();
    *sp = v;
    BARRIER(v);
    NEXT();
}
L_FETCH_B: {
    Value t = *sp;
    if (t != NIL) {
        Value v = valToBlock(t)->slots[*pc];
        *sp = v;
        BARRIER(v);
    }
    pc++;
    NEXT();
}
L_FIRST: {
    GROW1();
    Value t = *sp;
    Value v = t == NIL ? NIL : valToBlock(t)->slots[0];
    *++sp = v;
    BARRIER(v);
    NEXT();
}
L_STORE: {
    Value v = sp[0];
    Value i = sp[-1];
    Value t = sp[-2];
    if (t != NIL && i != NIL) {
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (k < blockSize(block)) memorySet(ctx, block, (int32_t)k, v);
    }
    sp[-2] = v;
    POP();
    POP();
    NEXT();
}
L_UPDT: {
    Value i = sp[0];
    Value v = sp[-1];
    Value t = sp[-2];
    if (t != NIL) {
        // The index comes from the stack: one compare keeps the store inside the tab.
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (k < blockSize(block)) memorySet(ctx, block, (int32_t)k, v);
    }
    POP();
    POP();
    NEXT();
}
L_UPDT_B: {
    Value v = sp[0];
    Value t = sp[-1];
    if (t != NIL) memorySet(ctx, valToBlock(t), *pc, v);
    pc++;
    POP();
    NEXT();
}
L_MKTAB: {
    int32_t n = valToInt(*sp);
    if (n < 0) {
        *sp = NIL;
        NEXT();
    }
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, n, BLOCK_TAB);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    *sp = valFromBlock(block);   // born live: no barrier
    CHECKED_NEXT();
}
L_MKTAB_B: {
    GROW1();
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, *pc++, BLOCK_TAB);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    *++sp = valFromBlock(block);
    CHECKED_NEXT();
}
{
    int32_t n;
L_DFTAB:
    n = valToInt(*sp);
    POP();
    goto dftab;
L_DFTAB_B:
    n = *pc++;
dftab:
    if (n < 0 || n > DEPTH()) BAD_OPERAND(n);
    if (n == 0) GROW1();
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, n, BLOCK_TAB);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    Value* first = sp - n + 1;
    for (int32_t k = 0; k < n; k++) memorySet(ctx, block, k, first[k]);
    while (sp > first) POP();
    *first = valFromBlock(block);
    sp = first;
    CHECKED_NEXT();
}
{
    uint32_t n;
L_STRING:
    n = (uint32_t)valToInt(*sp);
    if (n >= (uint32_t)in->stringCount) BAD_OPERAND(n);
    POP();
    goto string;
L_STRING_B:
    n = *pc++;
string:
    GROW1();
    const char* constant = in->strings[n];
    int32_t length = getInt(constant);
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, (int32_t)bytesSlotCount((uint32_t)length), BLOCK_BYTES);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    block->slots[0] = (Value)length;
    memcpy(strStart(block), constant + 4, (size_t)length);
    strStart(block)[length] = 0;
    *++sp = valFromBlock(block);
    CHECKED_NEXT();
}
{
    int32_t n;
L_SKIP:
    n = valToInt(*sp);
    POP();
    goto skip;
L_SKIP_B:
    n = *pc++;
skip:
    if (n < 0 || n >= DEPTH()) BAD_OPERAND(n);
    Value v = *sp;
    Value* keep = sp - n;
    while (sp > keep) POP();
    *keep = v;
    NEXT();
}

// Calls of computed function values.
L_CALL: {
    Value t = sp[0];
    Value f = sp[-1];
    if (f == NIL || t == NIL) {
        POP();
        // A missing argument tuple calls only a function that takes none.
        if (f != NIL && valueArity(in, f) > 0) *sp = NIL;
        NEXT();
    }
    HeapBlock* tuple = valToBlock(t);
    int32_t n = (int32_t)blockSize(tuple);
    GROW(n);
    Value* base = sp - 1;
    for (int32_t k = 0; k < n; k++) {
        Value v = tuple->slots[k];
        base[k] = v;
        BARRIER(v);
    }
    if (n == 0) POP();
    sp = base + n;
    *sp = f;
    NEXT();
}
{
    int32_t n;
L_CALLR:
    n = valToInt(*sp);
    POP();
    goto callr;
L_CALLR_B:
    n = *pc++;
callr:
    if (n < 0 || n >= DEPTH()) BAD_OPERAND(n);
    Value* fslot = sp - n;
    Value f = *fslot;
    if (f == NIL) {
        while (sp > fslot) POP();
    } else {
        memmove(fslot, fslot + 1, (size_t)n * sizeof(Value));
        *sp = f;
    }
    NEXT();
}

L_EXECN: {
    uint32_t index = (uint32_t)getInt(pc);
    pc += 4;
    NativeLink* link = in->links[index];
    int32_t top = (int32_t)(sp - S);
    if ((int64_t)top - link->arity < m) BAD_OPERAND(index);
    int32_t expect = top - link->arity + 1;
    SYNC();
    status = link->function(thread, link->userData);
    if (status) return status;
    RELOAD();
    budget = ctx->stepBudget;
    if (thread->top != expect) {
        interpreterPrintf(in, "native %x pp=%d, should be %d\n", index, thread->top, expect);
        return YRL_ERR_RETURN;
    }
    if (ctx->exitState) return 0;
    CHECKED_NEXT();
}

L_EXEC: {
    Value f = *sp;
    if (f == NIL) {
        if (m < 0) goto done;
        CHECKED_NEXT();
    }
    while (valIsRef(f)) {
        // A closure [g, x]: x becomes the last argument, g the function.
        HeapBlock* closure = valToBlock(f);
        if (blockType(closure) != BLOCK_TAB || blockSize(closure) < 2) BAD_OPERAND(-1);
        GROW1();
        Value x = closure->slots[1];
        Value g = closure->slots[0];
        *sp = x;
        BARRIER(x);
        *++sp = g;
        BARRIER(g);
        f = g;
    }
    if (f == NIL) BAD_OPERAND(-1);
    POP();
    int32_t fi = valToInt(f);
    int32_t top = (int32_t)(sp - S);
    if (fi < 0) {
        uint32_t index = ~(uint32_t)fi;
        if (index >= (uint32_t)in->linkCount) BAD_OPERAND(fi);
        NativeLink* link = in->links[index];
        if ((int64_t)top - link->arity < m) BAD_OPERAND(fi);
        int32_t expect = top - link->arity + 1;
        SYNC();
        status = link->function(thread, link->userData);
        if (status) return status;
        RELOAD();
        budget = ctx->stepBudget;
        if (thread->top != expect) {
            interpreterPrintf(in, "native %x (code=%d) pp=%d, should be %d\n", index, link->arity, thread->top,
                              expect);
            threadPrint(thread, 10);
            interpreterPrintf(in, "(locals=%2d callstack=%3d) : op=%2d :", m >= 0 ? (int)(loc - S) : -1, m, op);
            return YRL_ERR_RETURN;
        }
        if (ctx->exitState || m < 0) return 0;
        CHECKED_NEXT();
    }
    if ((uint32_t)fi >= functionCount) BAD_OPERAND(fi);
    const FunctionInfo* fn = &functions[fi];
    int32_t nargs = fn->nargs;
    int32_t nl = fn->nlocals;
    if ((int64_t)top - nargs < m) BAD_OPERAND(fi);
    int32_t back = (int32_t)(pc - code);
    int32_t previous = m;
    if (m >= 0 && interpreterTFCtest(pc)) {
        // Tail call: the new frame replaces the current one.
        back = valToInt(S[m - 1]);
        previous = valToInt(S[m]);
        if ((uint32_t)back >= codeSize || previous < -1 || previous >= (int32_t)(loc - S)) goto badFrame;
        Value* args = sp - nargs + 1;
        if (args != loc) memmove(loc, args, (size_t)nargs * sizeof(Value));
        Value* last = loc + nargs - 1;
        while (sp > last) POP();
    }
    GROW((int64_t)nl - nargs + 3);
    for (int32_t k = nargs; k < nl; k++) *++sp = NIL;
    sp[1] = valInt(fi);
    sp[2] = valInt(back);
    sp[3] = valInt(previous);
    sp += 3;
    m = (int32_t)(sp - S);
    nloc = nl;
    loc = sp - 2 - nl;
    pc = fn->entry;
    CHECKED_NEXT();
}

L_RET: {
    int32_t top = (int32_t)(sp - S);
    if (top != m + 1) {
        interpreterPrintf(in, "bytecode pp=%d, should be %d\n", top, m + 1);
        status = YRL_ERR_RETURN;
        goto fail;
    }
    int32_t back = valToInt(S[m - 1]);
    int32_t previous = valToInt(S[m]);
    if ((uint32_t)back >= codeSize || previous < -1 || previous >= (int32_t)(loc - S)) goto badFrame;
    *loc = *sp;
    while (sp > loc) POP();
    m = previous;
    if (m < 0) goto done;
    uint32_t caller = (uint32_t)valToInt(S[m - 2]);
    if (caller >= functionCount || m - 2 - functions[caller].nlocals < 0) goto badFrame;
    nloc = functions[caller].nlocals;
    loc = S + (m - 2 - nloc);
    pc = code + back;
    CHECKED_NEXT();
}

L_ILLEGAL:
    interpreterPrintf(in, "\nInterpreter : RUNTIME ERROR = Illegal Opcode %d at %d\n", (int)(signed char)op,
                      (int)(pc - code));
    memoryAbort(ctx, 1);
    status = YRL_ERR_OPERAND;
    goto fail;

badFrame:
    interpreterPrintf(in, "bytecode frame damaged at %d\n", (int)(pc - code));
    status = YRL_ERR_RETURN;
    goto fail;

done:
    SYNC();
    return 0;

fail:
    SYNC();
    return status;

#undef SYNC
#undef RELOAD
#undef GROW
#undef GROW1
#undef BARRIER
#undef NEXT
#undef POP
#undef BINARY
#undef BAD_OPERAND
#undef DEPTH
}
