// The bytecode interpreter: one run of a function value over a thread's stack,
// dispatched over the decoded form of the program (runcode.h).
#include <cstdlib>
#include <cstring>

#include "core/interpreter.h"
#include "core/opcodes.h"
#include "core/runcode.h"

namespace {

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

// An operator of two words that cannot fail here, chosen by its opcode.
inline Value runOperator(int op, Value a, Value b)
{
    switch (op) {
#define X_BIN(e, expr) \
    case OP_##e: return (expr);
        YRL_RUN_KBIN(X_BIN)
#undef X_BIN
    default: return NIL;
    }
}

int badOperand(Interpreter* in, VmContext* ctx, int32_t value, int32_t offset)
{
    interpreterPrintf(in, "\nInterpreter : RUNTIME ERROR = Bad operand %d at %d\n", value, (int)offset);
    memoryAbort(ctx, 1);
    return YRL_ERR_OPERAND;
}

// A native pushed onto a full stack that could not grow: its pushes went
// missing, so its stack is wrong and the run ends out of memory.
int refusedPush(VmThread* thread)
{
    thread->refused = 0;
    return YRL_ERR_MEMORY;
}

// A native (link index) that left the stack at the wrong depth, reported as
// the instruction op that called it reports it; locals and m locate the frame.
void badNativeDepth(Interpreter* in, VmThread* thread, uint32_t index, int op, int32_t expect, int32_t locals,
                    int32_t m)
{
    if (op == OP_EXECN) {
        interpreterPrintf(in, "native %x pp=%d, should be %d\n", index, thread->top, expect);
        return;
    }
    interpreterPrintf(in, "native %x (code=%d) pp=%d, should be %d\n", index, in->links[index]->arity, thread->top,
                      expect);
    threadPrint(thread, 10);
    interpreterPrintf(in, "(locals=%2d callstack=%3d) : op=%2d :", locals, m, op);
}
}  // namespace

// Registers of the run live in locals; the thread's top is written back only
// around native calls, allocations and collector steps. On x86-64 the hottest
// of them are kept in callee-saved registers: left to itself, the compiler
// hands them to whichever handlers it guesses are frequent and spills them in
// the others, and a turn of a loop then waits on memory. The run needs no
// frame pointer, even in builds that keep one elsewhere: rbp is one of them.
// Cross-jumping would merge the dispatch jumps of the handlers into a few,
// which the branch predictor then cannot tell apart. Labels are aligned to
// 16 bytes: otherwise where each handler falls shifts with any change to the
// code before it, and a tight loop ran up to 12% slower or faster by that
// alone.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define RUN_REGISTER register
#define RUN_REG(name) asm(name)
#else
#define RUN_REGISTER
#define RUN_REG(name)
#endif
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-tree-loop-vectorize", "no-tree-slp-vectorize", "omit-frame-pointer",
                        "align-labels=16")))
#endif
static int interpreterRunFrames(VmThread* thread)
{
    VmContext* const ctx = thread->context;
    Interpreter* const in = ctx->interpreter;

#define L_NAME(n) &&L_##n,
#define L_NAME_BIN(e, expr) N_BIN_SHAPES(L_NAME, e)
#define L_NAME_KBIN(e, expr) N_KBIN_SHAPES(L_NAME, e)
#define L_NAME_CMP(e, cond, N) N_CMP_SHAPES(L_NAME, e)
#define L_NAME_ACC(e, expr) N_ACC_SHAPES(L_NAME, e)
#define YRL_OPCODE_LABEL(e, name, kind) &&L_##e,
    static void* const labels[H_COUNT] = {YRL_OPCODES(YRL_OPCODE_LABEL) YRL_RUN_HANDLERS(L_NAME)};
#undef YRL_OPCODE_LABEL
#undef L_NAME
#undef L_NAME_BIN
#undef L_NAME_KBIN
#undef L_NAME_CMP
#undef L_NAME_ACC

    RunCode* rc = (RunCode*)ctx->runCode;
    if (!runCodeCurrent(rc, in)) {
        if (ctx->runCodeRelease) ctx->runCodeRelease(ctx->runCode);
        ctx->runCode = nullptr;
        ctx->runCodeRelease = nullptr;
        rc = runCodeBuild(in, labels);
        if (!rc) return YRL_ERR_MEMORY;
        ctx->runCode = rc;
        ctx->runCodeRelease = runCodeDelete;
    }

    const RunOp* const ops = rc->ops;
    const RunOp* const* const entries = rc->entries;
    const FunctionInfo* const functions = in->functions;
    const uint32_t functionCount = (uint32_t)in->functionCount;
    const uint32_t codeSize = (uint32_t)in->codeSize;
    HeapBlock* const globals = in->globals;
    const uint32_t globalCount = (uint32_t)in->globalCount;

    Value* S;                     // stack slots
    RUN_REGISTER Value* sp RUN_REG("r14");     // top slot
    RUN_REGISTER Value tos RUN_REG("r13");     // the value of the top slot, whose memory may be stale
    Value* lim;                   // a push reaching it grows the stack
    RUN_REGISTER Value* loc RUN_REG("rbx");   // local 0 of the current frame
    RUN_REGISTER int32_t m RUN_REG("rbp");    // frame marker: stack index of the frame's last word
    int32_t nloc = 0;             // locals of the current function
    RUN_REGISTER const RunOp* ip RUN_REG("r15");   // entry of the current instruction
    // Instructions left before the budget is reached: the budget less the
    // count since the last step.
    int32_t budget = ctx->stepBudget;
    RUN_REGISTER int32_t left RUN_REG("r12");
    tos = NIL;
    m = -1;
    loc = nullptr;
    ip = ops;
    left = budget;
    int status = 0;
    int32_t fi = 0;         // function number of a call
    int32_t back = 0;       // its return offset

#define OFFSET(p) ((int32_t)((p) - ops))
// The top value lives in tos; its slot is written only when the stack is
// handed to other code, or when a push covers it.
#define SPILL() (*sp = tos)
// The collector rescans a stack from the lowest slot written since its last
// scan: within a frame the run writes its locals and above, which the frame
// marker tells it; a return, which goes down to the caller's locals, says so.
#define SYNC()                                                  \
    do {                                                        \
        if (sp >= S) SPILL();                                   \
        thread->top = (int32_t)(sp - S);                        \
        thread->frameMarker = m;                                \
    } while (0)
#define RELOAD()                                                \
    do {                                                        \
        S = thread->stack->slots;                               \
        sp = S + thread->top;                                   \
        lim = S + ((int32_t)blockSize(thread->stack) - 1);      \
        if (m >= 0) loc = S + (m - 2 - nloc);                   \
        tos = thread->top >= 0 ? *sp : NIL;                     \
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
// A native may have ended a cycle: the count since the last step stays.
#define UPDATE_BUDGET()                                                 \
    do {                                                                \
        int32_t b = ctx->stepBudget;                                    \
        left += b - budget;                                             \
        budget = b;                                                     \
    } while (0)
// A fused form that would push past the limit hands over to its first
// instruction, which grows the stack where the single instructions would.
#define ROOM(n, first)                                                  \
    do {                                                                \
        if (__builtin_expect(sp + (n) >= lim, 0)) goto first;           \
    } while (0)
#define BARRIER(v)                                                      \
    do {                                                                \
        if (valIsRef(v) && ctx->phase == 1) memoryBarrier(ctx, (v));     \
    } while (0)
// Every instruction is counted when it is dispatched; the count is compared
// with the budget only on dispatching the instruction after a jump, a call, a
// return or an allocation, and the collector steps run there.
#define NEXT(k)                                                         \
    do {                                                                \
        left -= (k);                                                    \
        goto* ip->h;                                                    \
    } while (0)
#define CHECKED_NEXT(k)                                                 \
    do {                                                                \
        if (__builtin_expect((left -= (k)) <= 0, 0)) goto gcStep;       \
        goto* ip->h;                                                    \
    } while (0)
// Every slot left by a pop is cleared, so that the collector finds nil
// above the top.
#define PUSH(v)                \
    do {                       \
        Value pushed_ = (v);   \
        SPILL();               \
        ++sp;                  \
        tos = pushed_;         \
    } while (0)
#define POP()                  \
    do {                       \
        *sp = NIL;             \
        tos = *--sp;           \
    } while (0)
#define POP2()                 \
    do {                       \
        *sp = NIL;             \
        sp[-1] = NIL;          \
        sp -= 2;               \
        tos = *sp;             \
    } while (0)
// Removes the value under the top.
#define NIP()                  \
    do {                       \
        *sp = NIL;             \
        --sp;                  \
    } while (0)
#define BINARY(expr)           \
    do {                       \
        Value b = tos;         \
        Value a = sp[-1];      \
        (void)b;               \
        NIP();                 \
        tos = (expr);          \
        ip += 1;               \
        NEXT(1);               \
    } while (0)
// value: the operand shown; len: bytes of the instruction at ip.
#define BAD_OPERAND(value, len)                                             \
    do {                                                                    \
        status = badOperand(in, ctx, (int32_t)(value), OFFSET(ip) + (len)); \
        goto fail;                                                          \
    } while (0)
// Values above the frame marker that an instruction may consume.
#define DEPTH() ((int64_t)(sp - S) - m)
// Calls the native of link index with its arguments on top, ip at the
// return point. op, the instruction that calls it (exec or execn), says how
// a wrong depth after the call is reported; bad is the operand reported
// when the arguments would reach into the frame. Only an exec runs outside
// any frame: the run then ends with the native.
#define CALL_NATIVE(index, op, bad)      \
    do {                                 \
        CALL_NATIVE_ONLY(index, op, bad); \
        CHECKED_NEXT(1);                 \
    } while (0)
// ... without the dispatch of the instruction after it. A native writes the
// stack through its operations alone, which say what they write: while it
// runs the collector's scans need not go back to the frame under it, which
// the run takes up again at will once the native returns.
#define CALL_NATIVE_ONLY(index, op, bad)                                                             \
    do {                                                                                             \
        uint32_t index_ = (index);                                                                   \
        NativeLink* link_ = in->links[index_];                                                       \
        if ((int64_t)(sp - S) - link_->arity < m) BAD_OPERAND(bad, 0);                               \
        int32_t expect_ = (int32_t)(sp - S) - link_->arity + 1;                                      \
        SYNC();                                                                                      \
        thread->frameMarker = INT32_MIN;                                                             \
        status = nativeCall(thread, link_->function, link_->userData, link_->magic);                 \
        if (status) return status;                                                                   \
        if (__builtin_expect(thread->refused, 0)) return refusedPush(thread);                        \
        thread->frameMarker = m;                                                                     \
        stackTouch(thread, stackFrameFloor(thread));                                                 \
        RELOAD();                                                                                    \
        UPDATE_BUDGET();                                                                             \
        if (thread->top != expect_) {                                                                \
            badNativeDepth(in, thread, index_, (op), expect_, m >= 0 ? (int32_t)(loc - S) : -1, m);  \
            return YRL_ERR_RETURN;                                                                   \
        }                                                                                            \
        if (ctx->exitState || ((op) == OP_EXEC && m < 0)) return 0;                                  \
    } while (0)

    RELOAD();
    if (thread->top < 0) BAD_OPERAND(-1, 0);   // no function value to run
    goto exec;

gcStep:
    // One step per budget instructions counted, each charged with the budget
    // read afresh.
    SYNC();
    {
        int32_t icount = memoryGCdue(ctx, budget - left);
        budget = ctx->stepBudget;
        left = budget - icount;
    }
    // A step allocates nothing and leaves the stack as it was; only a
    // release function that ran code could have moved it.
    if (__builtin_expect(S != thread->stack->slots || sp != S + thread->top, 0)) RELOAD();
    goto* ip->h;

#define X_BIN(e, expr) \
    L_##e:             \
    BINARY(expr);
    YRL_RUN_BIN(X_BIN)
#undef X_BIN

L_DIV: {
    int32_t y = valToInt(tos);
    if (y == 0) {
        interpreterPrintf(in, "BCdiv : division by zero\n");
        status = YRL_ERR_DIVISION;
        goto fail;
    }
    BINARY(valInt(valToInt(a) / y));
}
L_MOD: {
    int32_t y = valToInt(tos);
    if (y == 0) {
        interpreterPrintf(in, "BCmod : division by zero\n");
        status = YRL_ERR_DIVISION;
        goto fail;
    }
    BINARY(valInt(valToInt(a) % y));
}
L_DIVF: {
    float y = valToFloat(tos);
    if (y == 0.0f) {
        interpreterPrintf(in, "BCdivf : division by zero\n");
        status = YRL_ERR_DIVISION;
        goto fail;
    }
    BINARY(valFloat(valToFloat(a) / y));
}

L_NEG:
    tos = word32(0u - intBits(tos));
    ip += 1;
    NEXT(1);
L_NEGF:
    tos = word32(low32(tos) ^ 0x80000000u);
    ip += 1;
    NEXT(1);
L_NOT:
    tos = valInt(~valToInt(tos));
    ip += 1;
    NEXT(1);
L_NON:
    tos = boolWord((low32(tos) >> 1) == 0);
    ip += 1;
    NEXT(1);

L_NIL:
    GROW1();
    PUSH(NIL);
    ip += 1;
    NEXT(1);
L_INT:
L_FLOAT:
    GROW1();
    PUSH(word32((uint32_t)ip->x));
    ip += 5;
    NEXT(1);
L_INT_B:
    GROW1();
    PUSH(word32((uint32_t)ip->x));
    ip += 2;
    NEXT(1);
L_DUP: {
    GROW1();
    PUSH(tos);
    ip += 1;
    NEXT(1);
}
L_DROP:
    POP();
    ip += 1;
    NEXT(1);
L_NOP:
    ip += 1;
    NEXT(1);

L_ELSE: {
    Value v = tos;
    POP();
    int32_t k;
    if (v == 0) {
        k = 1 + ip->kj;
        ip += ip->x;
    } else {
        k = 1 + ip->kf;
        ip += ip->f;
    }
    CHECKED_NEXT(k);
}
L_GOTO: {
    int32_t k = 1 + ip->kj;
    ip += ip->x;
    CHECKED_NEXT(k);
}

// Locals and globals. Indexes taken from the stack cost one compare; the
// one-byte forms were checked when the program was loaded.
L_RLOC_B:
    GROW1();
    PUSH(loc[ip->a]);
    ip += 2;
    NEXT(1);
L_SLOC_B:
    loc[ip->a] = tos;
    POP();
    ip += 2;
    NEXT(1);
L_RLOC: {
    uint32_t i = (uint32_t)valToInt(tos);
    if (i >= (uint32_t)nloc) BAD_OPERAND(i, 1);
    tos = loc[i];
    ip += 1;
    NEXT(1);
}
L_SLOC: {
    uint32_t i = (uint32_t)valToInt(tos);
    if (i >= (uint32_t)nloc) BAD_OPERAND(i, 1);
    loc[i] = sp[-1];
    POP2();
    ip += 1;
    NEXT(1);
}
L_SLOCI: {
    uint32_t i = (uint32_t)valToInt(sp[-1]);
    if (i >= (uint32_t)nloc) BAD_OPERAND(i, 1);
    loc[i] = tos;
    NIP();
    ip += 1;
    NEXT(1);
}
L_RGLOB_B: {
    GROW1();
    Value v = globals->slots[ip->a];
    PUSH(v);
    BARRIER(v);
    ip += 2;
    NEXT(1);
}
L_SGLOB_B:
    memorySet(ctx, globals, ip->a, tos);
    POP();
    ip += 2;
    NEXT(1);
L_RGLOB: {
    uint32_t i = (uint32_t)valToInt(tos);
    if (i >= globalCount) BAD_OPERAND(i, 1);
    Value v = globals->slots[i];
    tos = v;
    BARRIER(v);
    ip += 1;
    NEXT(1);
}
L_SGLOB: {
    uint32_t i = (uint32_t)valToInt(tos);
    if (i >= globalCount) BAD_OPERAND(i, 1);
    memorySet(ctx, globals, (int32_t)i, sp[-1]);
    POP2();
    ip += 1;
    NEXT(1);
}
L_SGLOBI: {
    uint32_t i = (uint32_t)valToInt(sp[-1]);
    if (i >= globalCount) BAD_OPERAND(i, 1);
    memorySet(ctx, globals, (int32_t)i, tos);
    NIP();
    ip += 1;
    NEXT(1);
}

// Tabs.
L_FETCH: {
    Value i = tos;
    Value t = sp[-1];
    Value v = NIL;
    if (t != NIL && i != NIL) {
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (blockHasSlot(block, k)) v = block->slots[k];
    }
    NIP();
    tos = v;
    BARRIER(v);
    ip += 1;
    NEXT(1);
}
L_FETCH_B: {
    Value t = tos;
    if (t != NIL) {
        Value v = valToBlock(t)->slots[ip->a];
        tos = v;
        BARRIER(v);
    }
    ip += 2;
    NEXT(1);
}
L_FIRST: {
    GROW1();
    Value t = tos;
    Value v = t == NIL ? NIL : valToBlock(t)->slots[0];
    PUSH(v);
    BARRIER(v);
    ip += 1;
    NEXT(1);
}
L_STORE: {
    Value v = tos;
    Value i = sp[-1];
    Value t = sp[-2];
    if (t != NIL && i != NIL) {
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (blockHasSlot(block, k)) memorySet(ctx, block, (int32_t)k, v);
    }
    NIP();
    NIP();
    ip += 1;
    NEXT(1);
}
L_UPDT: {
    Value i = tos;
    Value v = sp[-1];
    Value t = sp[-2];
    if (t != NIL) {
        // The index comes from the stack: one compare keeps the store inside the tab.
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (blockHasSlot(block, k)) memorySet(ctx, block, (int32_t)k, v);
    }
    POP2();
    ip += 1;
    NEXT(1);
}
L_UPDT_B: {
    Value v = tos;
    Value t = sp[-1];
    if (t != NIL) memorySet(ctx, valToBlock(t), ip->a, v);
    POP();
    ip += 2;
    NEXT(1);
}
L_MKTAB: {
    int32_t n = valToInt(tos);
    if (n < 0) {
        tos = NIL;
        ip += 1;
        NEXT(1);
    }
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, n, BLOCK_TAB);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    tos = valFromBlock(block);   // born live: no barrier
    ip += 1;
    CHECKED_NEXT(1);
}
L_MKTAB_B: {
    GROW1();
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, ip->a, BLOCK_TAB);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    PUSH(valFromBlock(block));
    ip += 2;
    CHECKED_NEXT(1);
}
{
    int32_t n;
    int len;
L_DFTAB:
    n = valToInt(tos);
    POP();
    len = 1;
    goto dftab;
L_DFTAB_B:
    n = ip->a;
    len = 2;
dftab:
    SPILL();
    if (n < 0 || n > DEPTH()) BAD_OPERAND(n, len);
    if (n == 0) GROW1();
    SYNC();
    HeapBlock* block = memoryMalloc(ctx, n, BLOCK_TAB);
    if (!block) {
        status = YRL_ERR_MEMORY;
        goto fail;
    }
    Value* first = sp - n + 1;
    for (int32_t k = 0; k < n; k++) memorySet(ctx, block, k, first[k]);
    while (sp > first) *sp-- = NIL;
    sp = first;
    tos = valFromBlock(block);
    ip += len;
    CHECKED_NEXT(1);
}
{
    uint32_t n;
    int len;
L_STRING:
    n = (uint32_t)valToInt(tos);
    if (n >= (uint32_t)in->stringCount) BAD_OPERAND(n, 1);
    POP();
    len = 1;
    goto string;
L_STRING_B:
    n = ip->a;
    len = 2;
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
    PUSH(valFromBlock(block));
    ip += len;
    CHECKED_NEXT(1);
}
{
    int32_t n;
    int len;
L_SKIP:
    n = valToInt(tos);
    POP();
    len = 1;
    goto skip;
L_SKIP_B:
    n = ip->a;
    len = 2;
skip:
    if (n < 0 || n >= DEPTH()) BAD_OPERAND(n, len);
    Value* keep = sp - n;
    while (sp > keep) *sp-- = NIL;   // tos, the value kept, stays
    ip += len;
    NEXT(1);
}

// Calls of computed function values.
L_CALL: {
    Value t = tos;
    Value f = sp[-1];
    if (f == NIL || t == NIL) {
        POP();
        // A missing argument tuple calls only a function that takes none.
        if (f != NIL && valueArity(in, f) > 0) tos = NIL;
        ip += 1;
        NEXT(1);
    }
    SPILL();
    HeapBlock* tuple = valToBlock(t);
    int32_t n = (int32_t)blockSize(tuple);
    GROW(n);
    Value* base = sp - 1;
    for (int32_t k = 0; k < n; k++) {
        Value v = tuple->slots[k];
        base[k] = v;
        BARRIER(v);
    }
    if (n == 0) *sp = NIL;
    sp = base + n;
    tos = f;
    ip += 1;
    NEXT(1);
}
{
    int32_t n;
    int len;
L_CALLR:
    n = valToInt(tos);
    POP();
    len = 1;
    goto callr;
L_CALLR_B:
    n = ip->a;
    len = 2;
callr:
    if (n < 0 || n >= DEPTH()) BAD_OPERAND(n, len);
    SPILL();
    Value* fslot = sp - n;
    Value f = *fslot;
    if (f == NIL) {
        while (sp > fslot) *sp-- = NIL;
        tos = f;
    } else {
        memmove(fslot, fslot + 1, (size_t)n * sizeof(Value));
        tos = f;
    }
    ip += len;
    NEXT(1);
}

L_EXECN: {
    int32_t index = ip->x;   // within the table: checked when the code was decoded
    ip += 5;
    CALL_NATIVE((uint32_t)index, OP_EXECN, index);
}
L_BADLINK:
    BAD_OPERAND(ip->x, 5);
// execn with its argument pushed before it, its result taken into a local
// after it, or both: the step due after the call runs before the sloc.b.
#define EXECN_SLOC()                                                    \
    do {                                                                \
        if (__builtin_expect((left -= 1) <= 0, 0)) goto gcStep;        \
        loc[ip->a] = tos;                                               \
        POP();                                                          \
        ip += 2;                                                        \
        NEXT(1);                                                        \
    } while (0)
L_EXECNSL: {
    int32_t index = ip->x;
    ip += 5;
    CALL_NATIVE_ONLY((uint32_t)index, OP_EXECN, index);
    EXECN_SLOC();
}
L_LEXECN: {
    ROOM(1, L_RLOC_B);
    PUSH(loc[ip->a]);
    int32_t index = ip->x;
    ip += 7;
    left -= 1;
    CALL_NATIVE((uint32_t)index, OP_EXECN, index);
}
L_LEXECNSL: {
    ROOM(1, L_RLOC_B);
    PUSH(loc[ip->a]);
    int32_t index = ip->x;
    ip += 7;
    left -= 1;
    CALL_NATIVE_ONLY((uint32_t)index, OP_EXECN, index);
    EXECN_SLOC();
}
#undef EXECN_SLOC

{
    bool tail;
L_EXEC:
    tail = false;
    ip += 1;
    goto execValue;
L_EXEC_TAIL:
    tail = true;
    ip += 1;
    goto execValue;
exec:   // the outermost call: no frame, the return offset 0
    tail = false;
execValue: {
    // ip is the return point here; the slots are worked on in memory.
    SPILL();
    Value f = tos;
    if (f == NIL) {
        if (m < 0) goto done;
        CHECKED_NEXT(1);
    }
    while (valIsRef(f)) {
        // A closure [g, x]: x becomes the last argument, g the function.
        HeapBlock* closure = valToBlock(f);
        if (blockType(closure) != BLOCK_TAB || blockSize(closure) < 2) BAD_OPERAND(-1, 0);
        GROW1();
        Value x = closure->slots[1];
        Value g = closure->slots[0];
        *sp = x;
        BARRIER(x);
        *++sp = g;
        tos = g;
        BARRIER(g);
        f = g;
    }
    if (f == NIL) BAD_OPERAND(-1, 0);
    *sp-- = NIL;
    tos = sp >= S ? *sp : NIL;   // a run of a native may leave nothing below
    fi = valToInt(f);
    if (fi >= 0) {
        if (tail) goto callTail;
        goto call;
    }
    if (~(uint32_t)fi >= (uint32_t)in->linkCount) BAD_OPERAND(fi, 0);
    CALL_NATIVE(~(uint32_t)fi, OP_EXEC, fi);
}
}

// A compiled function fi; ip is the return point.
callTail: {
    if (m < 0) goto call;
    if ((uint32_t)fi >= functionCount) BAD_OPERAND(fi, 0);
}
callTailKnown: {
    // Tail call: the new frame replaces the current one.
    int32_t nargs = functions[fi].nargs;
    if ((int64_t)(sp - S) - nargs < m) BAD_OPERAND(fi, 0);
    back = valToInt(S[m - 1]);
    int32_t previous = valToInt(S[m]);
    if ((uint32_t)back >= codeSize || previous < -1 || previous >= (int32_t)(loc - S)) goto badFrame;
    Value* args = sp - nargs + 1;
    if (args != loc) memmove(loc, args, (size_t)nargs * sizeof(Value));
    Value* last = loc + nargs - 1;
    while (sp > last) *sp-- = NIL;
    tos = sp >= S ? *sp : NIL;
    m = previous;
    goto callKnown;
}
call:
    if ((uint32_t)fi >= functionCount) BAD_OPERAND(fi, 0);
    // The outermost call: its arguments, below the run's first slot, become locals.
    if (m < 0) {
        thread->runFloor = (int32_t)(sp - S) - functions[fi].nargs + 1;
        stackTouch(thread, thread->runFloor);
    }
    back = OFFSET(ip);
callKnown: {
    // fi is a function and back the code offset to return to; the arguments
    // are on top, the last one in memory.
    const FunctionInfo* fn = &functions[fi];
    Value* args = sp - fn->nargs + 1;
    if (args - S <= m) BAD_OPERAND(fi, 0);
    int32_t extra = fn->nlocals - fn->nargs;
    if (__builtin_expect(lim - sp <= (int64_t)extra + 3, 0)) {
        int32_t first = (int32_t)(args - S);
        GROW((int64_t)extra + 3);
        args = S + first;
    }
    Value* frame = sp + extra + 3;
    while (sp < frame - 3) *++sp = NIL;
    frame[-2] = valInt(fi);
    frame[-1] = valInt(back);
    tos = valInt(m);
    frame[0] = tos;
    sp = frame;
    m = (int32_t)(frame - S);
    nloc = fn->nlocals;
    loc = args;
    ip = entries[fi];
    CHECKED_NEXT(1);
}

{
    Value result;
L_RET: {
    ip += 1;
    int32_t top = (int32_t)(sp - S);
    if (top != m + 1) {
        interpreterPrintf(in, "bytecode pp=%d, should be %d\n", top, m + 1);
        status = YRL_ERR_RETURN;
        goto fail;
    }
    result = tos;
    POP();
    goto ret;
}
L_LRET:
    // rloc.b a  ret, the local not pushed: the ret finds one value above the frame
    if ((int32_t)(sp - S) != m || sp + 1 >= lim) goto L_RLOC_B;
    result = loc[ip->a];
    SPILL();   // the frame's marker, read by the return
    left -= 1;
    ip += 3;
    goto ret;
L_LGRET: {
    // rloc.b a  goto ... ret: the goto is a step point before the ret
    if ((int32_t)(sp - S) != m || sp + 1 >= lim) goto L_RLOC_B;
    result = loc[ip->a];
    SPILL();
    left -= 2 + ip->kj;
    ip += ip->y;
    if (__builtin_expect(left <= 0, 0)) {
        PUSH(result);
        goto gcStep;
    }
    ip += 1;
    goto ret;
}
ret: {
    // The result popped, the slots up to the marker (the top) in memory; ip
    // after the ret.
    Value* frame = sp;
    int32_t offset = valToInt(frame[-1]);
    int32_t previous = valToInt(frame[0]);
    if ((uint32_t)offset >= codeSize || previous < -1 || previous >= (int32_t)(loc - S)) {
        PUSH(result);
        goto badFrame;
    }
    frame[0] = NIL;
    frame[-1] = NIL;
    frame[-2] = NIL;
    for (Value* slot = loc + 1; slot < frame - 2; slot++) *slot = NIL;
    sp = loc;
    tos = result;
    m = previous;
    if (m < 0) goto done;
    uint32_t caller = (uint32_t)valToInt(S[m - 2]);
    if (caller >= functionCount || m - 2 - functions[caller].nlocals < 0) goto badFrame;
    nloc = functions[caller].nlocals;
    loc = S + (m - 2 - nloc);
    stackTouch(thread, m - 2 - nloc);
    ip = ops + offset;
    CHECKED_NEXT(1);
}
// B  ret: the operator's value returned
#define X_BIN(e, expr)                                                   \
    L_BRET_##e: {                                                        \
        if ((int32_t)(sp - S) != m + 2) goto L_##e;                      \
        Value b = tos;                                                   \
        Value a = sp[-1];                                                \
        result = (expr);                                                 \
        sp[0] = NIL;                                                     \
        sp[-1] = NIL;                                                    \
        sp -= 2;                                                         \
        left -= 1;                                                       \
        ip += 2;                                                         \
        goto ret;                                                        \
    }
    YRL_RUN_BIN(X_BIN)
#undef X_BIN
}

L_ILLEGAL:
    interpreterPrintf(in, "\nInterpreter : RUNTIME ERROR = Illegal Opcode %d at %d\n", (int)ip->x, OFFSET(ip) + 1);
    memoryAbort(ctx, 1);
    status = YRL_ERR_OPERAND;
    goto fail;
L_END:
    BAD_OPERAND(OFFSET(ip), 0);

// ---------------------------------------------------------------------------
// Fused forms.

L_SLOCID: {
    uint32_t i = (uint32_t)valToInt(sp[-1]);
    if (i >= (uint32_t)nloc) goto L_SLOCI;
    loc[i] = tos;
    POP2();
    ip += 2;
    NEXT(2);
}
L_LSL:
    ROOM(1, L_RLOC_B);
    loc[ip->c] = loc[ip->a];
    ip += 4;
    NEXT(2);
L_KSL1:
    ROOM(1, L_INT_B);
    loc[ip->c] = word32((uint32_t)ip->x);
    ip += 4;
    NEXT(2);
L_KSL4:
    ROOM(1, L_INT);
    loc[ip->c] = word32((uint32_t)ip->x);
    ip += 7;
    NEXT(2);
// K exec: the frame's sizes and the entry decoded; a call that needs more
// room, or would take its arguments from below the frame, goes the long way.
#define X_CALLK(NAME, FIRST, LEN)                                            \
    L_##NAME: {                                                              \
        ROOM(1, FIRST);                                                      \
        int32_t nargs = ip->b;                                               \
        int32_t extra = ip->c;                                               \
        if (__builtin_expect(!ip->a || (int32_t)(sp - S) - nargs < m ||      \
                             lim - sp <= extra + 3, 0)) {                    \
            fi = ip->y;                                                      \
            back = ip->z;                                                    \
            ip += LEN;                                                       \
            left -= 1;                                                       \
            SPILL();                                                         \
            goto callKnown;                                                  \
        }                                                                    \
        SPILL();                                                             \
        Value* args = sp - nargs + 1;                                        \
        for (int32_t k = 0; k < extra; k++) *++sp = NIL;                     \
        sp[1] = valInt(ip->y);                                               \
        sp[2] = valInt(ip->z);                                               \
        tos = valInt(m);                                                     \
        sp[3] = tos;                                                         \
        sp += 3;                                                             \
        m = (int32_t)(sp - S);                                               \
        nloc = nargs + extra;                                                \
        loc = args;                                                          \
        ip += ip->w;                                                         \
        left -= 1;                                                           \
        CHECKED_NEXT(1);                                                     \
    }
    X_CALLK(CALLK1, L_INT_B, 3)
    X_CALLK(CALLK4, L_INT, 6)
#undef X_CALLK
L_CALLK1T:
    ROOM(1, L_INT_B);
    fi = ip->y;
    ip += 3;
    left -= 1;
    SPILL();
    if (m < 0) goto call;
    goto callTailKnown;
L_CALLK4T:
    ROOM(1, L_INT);
    fi = ip->y;
    ip += 6;
    left -= 1;
    SPILL();
    if (m < 0) goto call;
    goto callTailKnown;

// rloc.b a  B;  rloc.b a  rloc.b b  B
#define X_BIN(e, expr)                       \
    L_LB_##e: {                              \
        ROOM(1, L_RLOC_B);                   \
        Value b = loc[ip->a];                \
        Value a = tos;                       \
        tos = (expr);                        \
        ip += 3;                             \
        NEXT(2);                             \
    }                                        \
    L_LLB_##e: {                             \
        ROOM(2, L_RLOC_B);                   \
        Value a = loc[ip->a];                \
        Value b = loc[ip->b];                \
        PUSH(expr);                          \
        ip += 5;                             \
        NEXT(3);                             \
    }                                        \
    L_LLBSL_##e: {                           \
        ROOM(2, L_RLOC_B);                   \
        Value a = loc[ip->a];                \
        Value b = loc[ip->b];                \
        loc[ip->c] = (expr);                 \
        ip += 7;                             \
        NEXT(4);                             \
    }                                        \
    L_LLBSLG_##e: {                          \
        ROOM(2, L_RLOC_B);                   \
        Value a = loc[ip->a];                \
        Value b = loc[ip->b];                \
        loc[ip->c] = (expr);                 \
        int32_t k = 5 + ip->kj;              \
        ip += ip->y;                         \
        CHECKED_NEXT(k);                     \
    }                                        \
    L_LBSL_##e: {                            \
        ROOM(1, L_RLOC_B);                   \
        Value b = loc[ip->a];                \
        Value a = tos;                       \
        loc[ip->c] = (expr);                 \
        POP();                               \
        ip += 5;                             \
        NEXT(3);                             \
    }                                        \
    L_KLB1_##e: {                            \
        ROOM(2, L_INT_B);                    \
        Value a = word32((uint32_t)ip->x);   \
        Value b = loc[ip->b];                \
        PUSH(expr);                          \
        ip += 5;                             \
        NEXT(3);                             \
    }                                        \
    L_KLB4_##e: {                            \
        ROOM(2, L_INT);                      \
        Value a = word32((uint32_t)ip->x);   \
        Value b = loc[ip->b];                \
        PUSH(expr);                          \
        ip += 8;                             \
        NEXT(3);                             \
    }
    YRL_RUN_BIN(X_BIN)
#undef X_BIN

// K B;  rloc.b a  K B;  rloc.b a  K B  sloc.b c;  ... goto
#define X_KSHAPES(e, expr, KL, FIRST)                        \
    L_KB##KL##_##e: {                                        \
        ROOM(1, FIRST);                                      \
        Value b = word32((uint32_t)ip->x);                   \
        Value a = tos;                                       \
        tos = (expr);                                        \
        ip += KL + 2;                                        \
        NEXT(2);                                             \
    }                                                        \
    L_LKB##KL##_##e: {                                       \
        ROOM(2, L_RLOC_B);                                   \
        Value a = loc[ip->a];                                \
        Value b = word32((uint32_t)ip->x);                   \
        PUSH(expr);                                          \
        ip += KL + 4;                                        \
        NEXT(3);                                             \
    }                                                        \
    L_LKBSL##KL##_##e: {                                     \
        ROOM(2, L_RLOC_B);                                   \
        Value a = loc[ip->a];                                \
        Value b = word32((uint32_t)ip->x);                   \
        loc[ip->c] = (expr);                                 \
        ip += KL + 6;                                        \
        NEXT(4);                                             \
    }                                                        \
    L_LKBSLG##KL##_##e: {                                    \
        ROOM(2, L_RLOC_B);                                   \
        Value a = loc[ip->a];                                \
        Value b = word32((uint32_t)ip->x);                   \
        loc[ip->c] = (expr);                                 \
        int32_t k = 5 + ip->kj;                              \
        ip += ip->y;                                         \
        CHECKED_NEXT(k);                                     \
    }
#define X_BIN(e, expr) X_KSHAPES(e, expr, 1, L_INT_B) X_KSHAPES(e, expr, 4, L_INT)
    YRL_RUN_KBIN(X_BIN)
#undef X_BIN
#undef X_KSHAPES

// int.b i  rloc.b a  int.b k  B  sloci, with or without the goto after it:
// local i = B(local a, k), the value left on the stack.
#define X_BIN(e, expr)                                                   \
    L_KLKBSLI_##e: {                                                     \
        uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));        \
        if (i >= (uint32_t)nloc || sp + 3 >= lim) goto L_INT_B;          \
        Value a = loc[ip->b];                                            \
        Value b = (Value)((uint32_t)ip->c << 1);                         \
        Value v = (expr);                                                \
        loc[i] = v;                                                      \
        PUSH(v);                                                         \
        ip += 8;                                                         \
        NEXT(5);                                                         \
    }                                                                    \
    L_KLKBSLIG_##e: {                                                    \
        uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));        \
        if (i >= (uint32_t)nloc || sp + 3 >= lim) goto L_INT_B;          \
        Value a = loc[ip->b];                                            \
        Value b = (Value)((uint32_t)ip->c << 1);                         \
        Value v = (expr);                                                \
        loc[i] = v;                                                      \
        PUSH(v);                                                         \
        int32_t k = 6 + ip->kj;                                          \
        ip += ip->y;                                                     \
        CHECKED_NEXT(k);                                                 \
    }
    YRL_RUN_KBIN(X_BIN)
#undef X_BIN

// Compare and branch. The else is the step point: with the drop fused
// after it, a due step runs before the drop, as with the single instructions.
#define X_CJ(NAME, cond, PRE, A, B, POPS, count)                             \
    L_##NAME: {                                                              \
        PRE;                                                                 \
        Value a = (A);                                                       \
        Value b = (B);                                                       \
        POPS;                                                                \
        int32_t k;                                                           \
        if (cond) {                                                          \
            k = (count) + ip->kf;                                            \
            ip += ip->f;                                                     \
        } else {                                                             \
            k = (count) + ip->kj;                                            \
            ip += ip->y;                                                     \
        }                                                                    \
        CHECKED_NEXT(k);                                                     \
    }                                                                        \
    L_##NAME##_D: {                                                          \
        PRE;                                                                 \
        Value a = (A);                                                       \
        Value b = (B);                                                       \
        POPS;                                                                \
        if (!(cond)) {                                                       \
            int32_t k = (count) + ip->kj;                                    \
            ip += ip->y;                                                     \
            CHECKED_NEXT(k);                                                 \
        }                                                                    \
        left -= (count) + ip->kf;                                            \
        ip += ip->f;                                                         \
        if (__builtin_expect(left <= 0, 0)) goto gcStep;                     \
        POP();                                                               \
        ip += 1;                                                             \
        NEXT(1);                                                             \
    }
// C dup else drop: true goes on after the drop, false jumps with 0 pushed;
// a step due at the else runs with the condition on the stack.
#define X_CD(NAME, cond, PRE, A, B, POPS, count, drop)                       \
    L_##NAME: {                                                              \
        PRE;                                                                 \
        Value a = (A);                                                       \
        Value b = (B);                                                       \
        POPS;                                                                \
        if (!(cond)) {                                                       \
            PUSH(0);                                                         \
            int32_t k = (count) + ip->kj;                                    \
            ip += ip->y;                                                     \
            CHECKED_NEXT(k);                                                 \
        }                                                                    \
        left -= (count);                                                     \
        ip += (drop);                                                        \
        if (__builtin_expect(left <= 0, 0)) {                                \
            PUSH(2);                                                         \
            goto gcStep;                                                     \
        }                                                                    \
        ip += 1;                                                             \
        NEXT(1);                                                             \
    }
#define NO_ROOM (void)0
#define ROOM_I1 ROOM(1, L_INT_B)
#define ROOM_I4 ROOM(1, L_INT)
#define ROOM_L2 ROOM(2, L_RLOC_B)
#define POPS1 POP()
#define POPS2 POP2()
#define KWORD word32((uint32_t)ip->x)
#define X_CMP(e, cond, Y)                                                        \
    X_CJ(CJ_##e, cond, NO_ROOM, sp[-1], tos, POPS2, 2)                          \
    X_CJ(KCJ1_##e, cond, ROOM_I1, tos, KWORD, POPS1, 3)                         \
    X_CJ(KCJ4_##e, cond, ROOM_I4, tos, KWORD, POPS1, 3)                         \
    X_CJ(LKCJ1_##e, cond, ROOM_L2, loc[ip->a], KWORD, (void)0, 4)                \
    X_CJ(LKCJ4_##e, cond, ROOM_L2, loc[ip->a], KWORD, (void)0, 4)                \
    X_CJ(LLCJ_##e, cond, ROOM_L2, loc[ip->a], loc[ip->b], (void)0, 4)            \
    X_CD(CD_##e, cond, NO_ROOM, sp[-1], tos, POPS2, 3, 7)                       \
    X_CD(LKCD1_##e, cond, ROOM_L2, loc[ip->a], KWORD, (void)0, 5, 11)            \
    X_CD(LKCD4_##e, cond, ROOM_L2, loc[ip->a], KWORD, (void)0, 5, 14)
    YRL_RUN_CMP(X_CMP, _)
#undef X_CMP
#undef X_CJ
#undef X_CD
#undef NO_ROOM
#undef ROOM_I1
#undef ROOM_I4
#undef ROOM_L2
#undef POPS1
#undef POPS2
#undef KWORD

// rloc.b a  rloc.b b  K store, with or without the goto after it.
#define X_LLKST(NAME, len)                                                   \
    L_##NAME: {                                                              \
        ROOM(3, L_RLOC_B);                                                   \
        Value t = loc[ip->a];                                                \
        Value i = loc[ip->b];                                                \
        Value v = word32((uint32_t)ip->x);                                   \
        if (t != NIL && i != NIL) {                                          \
            HeapBlock* block = valToBlock(t);                                \
            uint32_t k = (uint32_t)valToInt(i);                              \
            if (blockHasSlot(block, k)) block->slots[k] = v;   /* no reference */ \
        }                                                                    \
        PUSH(v);                                                             \
        ip += (len);                                                         \
        NEXT(4);                                                             \
    }                                                                        \
    L_##NAME##G: {                                                           \
        ROOM(3, L_RLOC_B);                                                   \
        Value t = loc[ip->a];                                                \
        Value i = loc[ip->b];                                                \
        Value v = word32((uint32_t)ip->x);                                   \
        if (t != NIL && i != NIL) {                                          \
            HeapBlock* block = valToBlock(t);                                \
            uint32_t k = (uint32_t)valToInt(i);                              \
            if (blockHasSlot(block, k)) block->slots[k] = v;                   \
        }                                                                    \
        PUSH(v);                                                             \
        int32_t k = 5 + ip->kj;                                              \
        ip += ip->y;                                                         \
        CHECKED_NEXT(k);                                                     \
    }
    X_LLKST(LLKST1, 7)
    X_LLKST(LLKST4, 10)
#undef X_LLKST

// rloc.b t  rloc.b i  fetch else: the slot read as fetch reads it, then
// the branch on it.
L_LLFJ:
L_LLFJ_D: {
    ROOM(2, L_RLOC_B);
    Value t = loc[ip->a];
    Value i = loc[ip->b];
    Value v = NIL;
    if (t != NIL && i != NIL) {
        HeapBlock* block = valToBlock(t);
        uint32_t k = (uint32_t)valToInt(i);
        if (blockHasSlot(block, k)) v = block->slots[k];
    }
    BARRIER(v);
    if (v == 0) {
        int32_t k = 4 + ip->kj;
        ip += ip->y;
        CHECKED_NEXT(k);
    }
    if (ip->h == &&L_LLFJ) {
        int32_t k = 4 + ip->kf;
        ip += ip->f;
        CHECKED_NEXT(k);
    }
    left -= 4 + ip->kf;
    ip += ip->f;
    if (__builtin_expect(left <= 0, 0)) goto gcStep;
    POP();
    ip += 1;
    NEXT(1);
}

// rloc.b a  rloc.b b  mul  rloc.b c  rloc.b d  mul  add or sub: the two
// products and their sum or difference pushed as one value.
#define X_SUM(NAME, MUL, ADD)                                                \
    L_##NAME: {                                                              \
        ROOM(3, L_RLOC_B);                                                   \
        Value a = loc[ip->a];                                                \
        Value b = loc[ip->b];                                                \
        Value p = (MUL);                                                     \
        a = loc[ip->c];                                                      \
        b = loc[ip->x];                                                      \
        b = (MUL);                                                           \
        a = p;                                                               \
        PUSH(ADD);                                                           \
        ip += 11;                                                            \
        NEXT(7);                                                             \
    }
    X_SUM(SUMF, valFloat(valToFloat(a) * valToFloat(b)), valFloat(valToFloat(a) + valToFloat(b)))
    X_SUM(DIFFF, valFloat(valToFloat(a) * valToFloat(b)), valFloat(valToFloat(a) - valToFloat(b)))
    X_SUM(SUM, word32(intBits(a) * (uint32_t)valToInt(b)), word32(intBits(a) + intBits(b)))
    X_SUM(DIFF, word32(intBits(a) * (uint32_t)valToInt(b)), word32(intBits(a) - intBits(b)))
#undef X_SUM

L_KLSLID: {
    // int.b i  rloc.b a  sloci drop: local i = local a
    uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));
    if (i >= (uint32_t)nloc || sp + 2 >= lim) goto L_INT_B;
    loc[i] = loc[ip->b];
    ip += 6;
    NEXT(4);
}

// Two pushes: two locals, or a constant and a local.
L_LL:
    ROOM(2, L_RLOC_B);
    SPILL();
    sp[1] = loc[ip->a];
    sp += 2;
    tos = loc[ip->b];
    ip += 4;
    NEXT(2);
L_KL1:
    ROOM(2, L_INT_B);
    SPILL();
    sp[1] = word32((uint32_t)ip->x);
    sp += 2;
    tos = loc[ip->b];
    ip += 4;
    NEXT(2);
L_KL4:
    ROOM(2, L_INT);
    SPILL();
    sp[1] = word32((uint32_t)ip->x);
    sp += 2;
    tos = loc[ip->b];
    ip += 7;
    NEXT(2);

// rloc.b a  else [drop]: the branch on a local.
L_LJ: {
    ROOM(1, L_RLOC_B);
    int32_t k;
    if (loc[ip->a] == 0) {
        k = 2 + ip->kj;
        ip += ip->y;
    } else {
        k = 2 + ip->kf;
        ip += ip->f;
    }
    CHECKED_NEXT(k);
}
L_LJ_D: {
    ROOM(1, L_RLOC_B);
    if (loc[ip->a] == 0) {
        int32_t k = 2 + ip->kj;
        ip += ip->y;
        CHECKED_NEXT(k);
    }
    left -= 2 + ip->kf;
    ip += ip->f;
    if (__builtin_expect(left <= 0, 0)) goto gcStep;
    POP();
    ip += 1;
    NEXT(1);
}

// Slot i of tab t as fetch reads it, and the store of v as store does it.
#define FETCHED(t, i)                                                   \
    ({                                                                  \
        Value t_ = (t), i_ = (i), v_ = NIL;                             \
        if (t_ != NIL && i_ != NIL) {                                   \
            HeapBlock* block_ = valToBlock(t_);                         \
            uint32_t k_ = (uint32_t)valToInt(i_);                       \
            if (blockHasSlot(block_, k_)) v_ = block_->slots[k_];         \
        }                                                               \
        v_;                                                             \
    })
#define STORED(t, i, v)                                                                \
    do {                                                                               \
        Value t_ = (t), i_ = (i);                                                      \
        if (t_ != NIL && i_ != NIL) {                                                  \
            HeapBlock* block_ = valToBlock(t_);                                        \
            uint32_t k_ = (uint32_t)valToInt(i_);                                      \
            if (blockHasSlot(block_, k_)) memorySet(ctx, block_, (int32_t)k_, (v));      \
        }                                                                              \
    } while (0)
L_LLF: {
    ROOM(2, L_RLOC_B);
    Value v = FETCHED(loc[ip->a], loc[ip->b]);
    PUSH(v);
    BARRIER(v);
    ip += 5;
    NEXT(3);
}
L_LLFSL: {
    ROOM(2, L_RLOC_B);
    Value v = FETCHED(loc[ip->a], loc[ip->b]);
    loc[ip->c] = v;
    BARRIER(v);
    ip += 7;
    NEXT(4);
}
L_LLLST: {
    ROOM(3, L_RLOC_B);
    Value v = loc[ip->c];
    STORED(loc[ip->a], loc[ip->b], v);
    PUSH(v);
    ip += 7;
    NEXT(4);
}
L_LLLST_D:
    ROOM(3, L_RLOC_B);
    STORED(loc[ip->a], loc[ip->b], loc[ip->c]);
    ip += 8;
    NEXT(5);
L_LLLLFST: {
    ROOM(4, L_RLOC_B);
    Value v = FETCHED(loc[ip->c], loc[ip->x]);
    BARRIER(v);
    STORED(loc[ip->a], loc[ip->b], v);
    PUSH(v);
    ip += 10;
    NEXT(6);
}
L_LLLLFST_D: {
    ROOM(4, L_RLOC_B);
    Value v = FETCHED(loc[ip->c], loc[ip->x]);
    BARRIER(v);
    STORED(loc[ip->a], loc[ip->b], v);
    ip += 11;
    NEXT(7);
}
// fetch store: t i u j to u.j, stored into t.i
L_FST: {
    Value v = FETCHED(sp[-1], tos);
    BARRIER(v);
    STORED(sp[-3], sp[-2], v);
    sp[0] = NIL;
    sp[-1] = NIL;
    sp[-2] = NIL;
    sp -= 3;
    tos = v;
    ip += 2;
    NEXT(2);
}
L_FST_D: {
    Value v = FETCHED(sp[-1], tos);
    BARRIER(v);
    STORED(sp[-3], sp[-2], v);
    sp[0] = NIL;
    sp[-1] = NIL;
    sp[-2] = NIL;
    sp[-3] = NIL;
    sp -= 4;
    tos = *sp;
    ip += 3;
    NEXT(3);
}
L_STORE_D:
    STORED(sp[-2], sp[-1], tos);
    sp[0] = NIL;
    sp[-1] = NIL;
    sp[-2] = NIL;
    sp -= 3;
    tos = *sp;
    ip += 2;
    NEXT(2);
// rloc.b t  int.b i  rloc.b u  int.b j  fetch  K  B  store [drop]: t.i set
// to u.j B K (a counter in a tab), the value kept or dropped.
#define X_LKLKFKBST(NAME, KL, DROP)                                              \
    L_##NAME: {                                                                  \
        ROOM(4, L_RLOC_B);                                                       \
        Value a = FETCHED(loc[ip->c], valInt(ip->kf));                           \
        BARRIER(a);                                                              \
        Value v = runOperator(ip->z, a, word32((uint32_t)ip->y));                \
        STORED(loc[ip->a], valInt(ip->b), v);                                    \
        if (!(DROP)) PUSH(v);                                                    \
        ip += 11 + (KL) + (DROP);                                                \
        NEXT(8 + (DROP));                                                        \
    }
X_LKLKFKBST(LKLKFKBST1, 2, 0)
X_LKLKFKBST(LKLKFKBST1_D, 2, 1)
X_LKLKFKBST(LKLKFKBST4, 5, 0)
X_LKLKFKBST(LKLKFKBST4_D, 5, 1)
#undef X_LKLKFKBST
#undef FETCHED
#undef STORED

// B  sloci [drop]: i a b to the value of a B b, stored into local i and left
// on the stack or dropped. A bad index is found by the sloci itself.
#define X_BIN(e, expr)                                                   \
    L_BSLI_##e: {                                                        \
        uint32_t i = (uint32_t)valToInt(sp[-2]);                         \
        if (i >= (uint32_t)nloc) goto L_##e;                             \
        Value b = tos;                                                   \
        Value a = sp[-1];                                                \
        Value v = (expr);                                                \
        loc[i] = v;                                                      \
        sp[0] = NIL;                                                     \
        sp[-1] = NIL;                                                    \
        sp -= 2;                                                         \
        tos = v;                                                         \
        ip += 2;                                                         \
        NEXT(2);                                                         \
    }                                                                    \
    L_BSLID_##e: {                                                       \
        uint32_t i = (uint32_t)valToInt(sp[-2]);                         \
        if (i >= (uint32_t)nloc) goto L_##e;                             \
        Value b = tos;                                                   \
        Value a = sp[-1];                                                \
        loc[i] = (expr);                                                 \
        sp[0] = NIL;                                                     \
        sp[-1] = NIL;                                                    \
        sp[-2] = NIL;                                                    \
        sp -= 3;                                                         \
        tos = *sp;                                                       \
        ip += 3;                                                         \
        NEXT(3);                                                         \
    }
    YRL_RUN_BIN(X_BIN)
#undef X_BIN

// int.b i  rloc.b a  rloc.b b  [K  B1]  B  sloci [drop]: local i = a B b, or
// a B (b B1 K), the value left on the stack or dropped.
#define X_BIN(e, expr)                                                   \
    L_ACC_##e: {                                                         \
        uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));        \
        if (i >= (uint32_t)nloc || sp + 3 >= lim) goto L_INT_B;          \
        Value a = loc[ip->b];                                            \
        Value b = loc[ip->c];                                            \
        Value v = (expr);                                                \
        loc[i] = v;                                                      \
        PUSH(v);                                                         \
        ip += 8;                                                         \
        NEXT(5);                                                         \
    }                                                                    \
    L_ACC_##e##_D: {                                                     \
        uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));        \
        if (i >= (uint32_t)nloc || sp + 3 >= lim) goto L_INT_B;          \
        Value a = loc[ip->b];                                            \
        Value b = loc[ip->c];                                            \
        loc[i] = (expr);                                                 \
        ip += 9;                                                         \
        NEXT(6);                                                         \
    }                                                                    \
    X_ACCK(e, expr, 1) X_ACCK(e, expr, 4)
#define X_ACCK(e, expr, KL)                                                       \
    L_ACCK##KL##_##e: {                                                           \
        uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));                 \
        if (i >= (uint32_t)nloc || sp + 4 >= lim) goto L_INT_B;                   \
        Value a = loc[ip->b];                                                     \
        Value b = runOperator(ip->a, loc[ip->c], word32((uint32_t)ip->z));        \
        Value v = (expr);                                                         \
        loc[i] = v;                                                               \
        PUSH(v);                                                                  \
        ip += KL + 10;                                                            \
        NEXT(7);                                                                  \
    }                                                                             \
    L_ACCK##KL##_##e##_D: {                                                       \
        uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));                 \
        if (i >= (uint32_t)nloc || sp + 4 >= lim) goto L_INT_B;                   \
        Value a = loc[ip->b];                                                     \
        Value b = runOperator(ip->a, loc[ip->c], word32((uint32_t)ip->z));        \
        loc[i] = (expr);                                                          \
        ip += KL + 11;                                                            \
        NEXT(8);                                                                  \
    }
    YRL_RUN_ARITH(X_BIN)
#undef X_BIN
#undef X_ACCK

// rloc.b a  nil  eq/ne  else [drop]: a local tested against nil.
#define X_LNJ(NAME, cond)                                                      \
    L_##NAME: {                                                                \
        ROOM(2, L_RLOC_B);                                                     \
        int32_t k;                                                             \
        if (cond) {                                                            \
            k = 4 + ip->kf;                                                    \
            ip += ip->f;                                                       \
        } else {                                                               \
            k = 4 + ip->kj;                                                    \
            ip += ip->y;                                                       \
        }                                                                      \
        CHECKED_NEXT(k);                                                       \
    }                                                                          \
    L_##NAME##_D: {                                                            \
        ROOM(2, L_RLOC_B);                                                     \
        if (!(cond)) {                                                         \
            int32_t k = 4 + ip->kj;                                            \
            ip += ip->y;                                                       \
            CHECKED_NEXT(k);                                                   \
        }                                                                      \
        left -= 4 + ip->kf;                                                    \
        ip += ip->f;                                                           \
        if (__builtin_expect(left <= 0, 0)) goto gcStep;                       \
        POP();                                                                 \
        ip += 1;                                                               \
        NEXT(1);                                                               \
    }
    X_LNJ(LNJEQ, loc[ip->a] == NIL)
    X_LNJ(LNJNE, loc[ip->a] != NIL)
#undef X_LNJ

// rloc.b a  first  sloc.b h  fetch.b 1  sloc.b t: the head and the tail of a
// list cell into two locals, nil for nil.
L_LCONS: {
    ROOM(2, L_RLOC_B);
    Value l = loc[ip->a];
    Value h = NIL;
    Value t = NIL;
    if (l != NIL) {
        h = valToBlock(l)->slots[0];
        t = valToBlock(l)->slots[1];
    }
    loc[ip->b] = h;
    BARRIER(h);
    loc[ip->c] = t;
    BARRIER(t);
    ip += 9;
    NEXT(5);
}

// callr.b n  exec of a compiled function, or of a closure of one binding one
// value: the arguments moved over the function value, the bound value pushed
// after them, and the call made. Any other function value, or a call that
// needs more room, goes through the single instructions.
{
    bool tail;
L_CALLRX:
    tail = false;
    goto callrx;
L_CALLRXT:
    tail = true;
callrx: {
    int32_t n = ip->a;
    if (n >= DEPTH()) goto L_CALLR_B;
    Value* fslot = sp - n;
    Value f = n ? *fslot : tos;
    Value x = NIL;
    bool bound = valIsRef(f);
    if (bound) {
        HeapBlock* closure = valToBlock(f);
        if (blockType(closure) != BLOCK_TAB || blockSize(closure) < 2 || valIsRef(closure->slots[0])) goto L_CALLR_B;
        x = closure->slots[1];
        f = closure->slots[0];
    }
    if (f == NIL || (uint32_t)valToInt(f) >= functionCount) goto L_CALLR_B;
    fi = valToInt(f);
    const FunctionInfo* fn = &functions[fi];
    if (lim - sp <= (int64_t)fn->nlocals - fn->nargs + 4) goto L_CALLR_B;
    SPILL();
    memmove(fslot, fslot + 1, (size_t)n * sizeof(Value));
    if (bound) {
        *sp = x;
        BARRIER(x);
    } else {
        *sp-- = NIL;
    }
    tos = *sp;
    left -= 1;
    ip += 3;
    if (tail) goto callTail;
    back = ip[-3].z;
    goto callKnown;
}
}

// Back edges. The increment runs, then its goto, where a due collector step
// runs before the test; then the test at the goto's target t, read from t's
// own entry, and the else, the next step point, where a due step runs before
// the drop. An increment by sloci leaves its value on the stack; the drop of
// the test, when it falls through, takes it off again. A turn that goes on
// with no step due takes the count and the place to go on from the entry,
// so that the next instruction's address waits for one load only.
#define X_BE(NAME, PRE, DO, COUNT, TARGET, PENDING, DROP, TA, TB, COND, TCOUNT)   \
    L_##NAME: {                                                                    \
        PRE;                                                                       \
        DO;                                                                        \
        const RunOp* t = ip + (TARGET);                                            \
        bool go;                                                                   \
        {                                                                          \
            Value a = (TA);                                                        \
            Value b = (TB);                                                        \
            (void)b;                                                               \
            go = (COND);                                                           \
        }                                                                          \
        if (__builtin_expect(go && left > ip->kf, 1)) {                            \
            left -= ip->kf + 1;                                                    \
            DROP;                                                                  \
            ip += ip->z;                                                           \
            goto* ip->h;                                                           \
        }                                                                          \
        left -= (COUNT) + ip->kj;                                                  \
        if (left <= 0) {                                                           \
            PENDING;                                                               \
            ip = t;                                                                \
            goto gcStep;                                                           \
        }                                                                          \
        if (!go) {                                                                 \
            PENDING;                                                               \
            int32_t k = (TCOUNT) + t->kj;                                          \
            ip = t + t->y;                                                         \
            CHECKED_NEXT(k);                                                       \
        }                                                                          \
        left -= (TCOUNT) + t->kf;                                                  \
        ip = t + t->f;                                                             \
        PENDING;                                                                   \
        goto gcStep;                                                               \
    }
#define BE_LOC_A loc[t->a]
#define BE_LOC_B loc[t->b]
#define BE_CONST_B word32((uint32_t)t->x)
#define X_BE_TESTS(i, PRE, DO, COUNT, TARGET, PENDING, DROP)                                           \
    X_BE(BE_##i##_LJ, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, NIL, a != 0, 2)                 \
    X_BE(BE_##i##_LL_LT, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_LOC_B, valToInt(a) < valToInt(b), 4)    \
    X_BE(BE_##i##_LK_LT, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_CONST_B, valToInt(a) < valToInt(b), 4)  \
    X_BE(BE_##i##_LL_LE, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_LOC_B, valToInt(a) <= valToInt(b), 4)   \
    X_BE(BE_##i##_LK_LE, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_CONST_B, valToInt(a) <= valToInt(b), 4) \
    X_BE(BE_##i##_LL_GT, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_LOC_B, valToInt(a) > valToInt(b), 4)    \
    X_BE(BE_##i##_LK_GT, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_CONST_B, valToInt(a) > valToInt(b), 4)  \
    X_BE(BE_##i##_LL_GE, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_LOC_B, valToInt(a) >= valToInt(b), 4)   \
    X_BE(BE_##i##_LK_GE, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_CONST_B, valToInt(a) >= valToInt(b), 4) \
    X_BE(BE_##i##_LL_EQ, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_LOC_B, a == b, 4)                       \
    X_BE(BE_##i##_LK_EQ, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_CONST_B, a == b, 4)                     \
    X_BE(BE_##i##_LL_NE, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_LOC_B, a != b, 4)                       \
    X_BE(BE_##i##_LK_NE, PRE, DO, COUNT, TARGET, PENDING, DROP, BE_LOC_A, BE_CONST_B, a != b, 4)
#define BE_ADD(a, b) word32(intBits(a) + intBits(b))
#define BE_SUB(a, b) word32(intBits(a) - intBits(b))
// rloc.b a  int.b k  add/sub  sloc.b c  goto
#define BE_LK(OP) loc[ip->c] = OP(loc[ip->a], word32((uint32_t)ip->x))
    X_BE_TESTS(LKA, ROOM(2, L_RLOC_B), BE_LK(BE_ADD), 5, ip->y, (void)0, POP())
    X_BE_TESTS(LKS, ROOM(2, L_RLOC_B), BE_LK(BE_SUB), 5, ip->y, (void)0, POP())
// rloc.b a  rloc.b b  add  sloc.b c  goto
    X_BE_TESTS(LLA, ROOM(2, L_RLOC_B), loc[ip->c] = BE_ADD(loc[ip->a], loc[ip->b]), 5, ip->y, (void)0, POP())
// int.b i  rloc.b a  int.b k  add/sub  sloci  goto: the value v stays until the drop
#define BE_KK_PRE                                                        \
    uint32_t i = (uint32_t)valToInt(word32((uint32_t)ip->x));            \
    if (i >= (uint32_t)nloc || sp + 3 >= lim) goto L_INT_B
#define BE_KK(OP)                                                        \
    Value v = OP(loc[ip->b], (Value)((uint32_t)ip->c << 1));             \
    loc[i] = v
    X_BE_TESTS(KKA, BE_KK_PRE, BE_KK(BE_ADD), 6, ip->y, PUSH(v), (void)0)
    X_BE_TESTS(KKS, BE_KK_PRE, BE_KK(BE_SUB), 6, ip->y, PUSH(v), (void)0)
// goto
    X_BE_TESTS(GO, ROOM(2, L_GOTO), (void)0, 1, ip->x, (void)0, POP())
#undef X_BE
#undef X_BE_TESTS
#undef BE_LOC_A
#undef BE_LOC_B
#undef BE_CONST_B
#undef BE_ADD
#undef BE_SUB
#undef BE_LK
#undef BE_KK_PRE
#undef BE_KK

badFrame:
    interpreterPrintf(in, "bytecode frame damaged at %d\n", OFFSET(ip));
    status = YRL_ERR_RETURN;
    goto fail;

done:
    SYNC();
    return 0;

fail:
    SYNC();
    return status;

#undef OFFSET
#undef SYNC
#undef RELOAD
#undef GROW
#undef GROW1
#undef ROOM
#undef UPDATE_BUDGET
#undef BARRIER
#undef NEXT
#undef CHECKED_NEXT
#undef POP
#undef POP2
#undef NIP
#undef PUSH
#undef SPILL
#undef BINARY
#undef BAD_OPERAND
#undef DEPTH
#undef CALL_NATIVE
}

int interpreterRun(VmThread* thread)
{
    // Outside frames the run writes from the function value up.
    int32_t marker = thread->frameMarker;
    int32_t floor = thread->runFloor;
    thread->frameMarker = -1;
    thread->runFloor = thread->top < 0 ? 0 : thread->top;
    int status = interpreterRunFrames(thread);
    // A run inside a native goes back to the frame that called the native,
    // whose slots the collector must take up again; the outermost return
    // left its result on top.
    thread->frameMarker = marker;
    thread->runFloor = floor;
    int32_t from = stackFrameFloor(thread);
    stackTouch(thread, from < thread->top ? from : thread->top);
    return status;
}
