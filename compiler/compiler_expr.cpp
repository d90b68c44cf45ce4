// Expressions: sequences, ::, the logical, comparison, arithmetic and bitwise
// operators by precedence level, unary operators and float literals.
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/parser.h"
#include "core/opcodes.h"
#include "util/buffer.h"

// ---------------------------------------------------------------------------
// Emission helpers.

void compilerOp(Compiler* compiler, int opcode)
{
    // Every emitter reports a failed append through compilerOutOfMemory instead of returning it,
    // so parsing goes on and callers never check what emission returns.
    if (bufferAddchar(compiler->code, opcode)) compilerOutOfMemory(compiler);
}

void compilerOpWord(Compiler* compiler, int opcode, int32_t operand)
{
    // The operand is appended only if the opcode byte went in, because || stops at the first
    // failure.
    if (bufferAddchar(compiler->code, opcode) || bufferAddint(compiler->code, operand)) compilerOutOfMemory(compiler);
}

void compilerOpByteOrInt(Compiler* compiler, int32_t value, int byteOpcode, int stackOpcode)
{
    // Whether the byte-operand or the stack-operand opcode is emitted for value is left to
    // bc_byte_or_int; only its failure is handled here.
    if (bc_byte_or_int(compiler, value, byteOpcode, stackOpcode)) compilerOutOfMemory(compiler);
}

void compilerOpInt(Compiler* compiler, int32_t value)
{
    if (bcint_byte_or_int(compiler, value)) compilerOutOfMemory(compiler);
}

int32_t compilerHere(Compiler* compiler)
{
    // The current end of the code, used by the loops as the target of their backward jumps.
    return bufferGetsize(compiler->code);
}

int32_t compilerJumpForward(Compiler* compiler, int opcode)
{
    compilerOpWord(compiler, opcode, 0);
    // Returns the offset of the 4-byte placeholder operand, not of the opcode: with 10 bytes
    // emitted before, the opcode lands at 10, the operand at 11 to 14, and 11 is returned for
    // compilerJumpHere to patch.
    return bufferGetsize(compiler->code) - 4;
}

// Patches a placeholder from compilerJumpForward so that its jump lands at the current end of the
// code; the operand's encoding is bufferSetjump's.
void compilerJumpHere(Compiler* compiler, int32_t operand)
{
    // A buffer that failed to grow may be shorter than the operand.
    if (operand >= 0 && operand + 4 <= bufferGetsize(compiler->code))
        bufferSetjump(compiler->code, operand, bufferGetsize(compiler->code));
}

void compilerJumpTo(Compiler* compiler, int opcode, int32_t target)
{
    // Emits a jump to a position already emitted, such as a loop's start, so nothing has to be
    // patched later.
    if (bufferAddchar(compiler->code, opcode) || bufferAddjump(compiler->code, target)) compilerOutOfMemory(compiler);
}

Type* compilerNewVar(Compiler* compiler)
{
    // A fresh unconstrained type variable, used for nil, wildcards and element types not yet
    // known.
    return compilerCreateType(compiler, TYPE_POLY);
}

Type* compilerNewWeak(Compiler* compiler)
{
    return compilerCreateType(compiler, TYPE_WEAK);
}

// Types one application: the argument type goes on the type stack, compilerCreateTypeTuple builds
// a 1-tuple from it, and compilerUnifArgFun matches that tuple against the instance from
// compilerCopyType and gives the result. A null input or a failed push gives null.
Type* compilerApply1(Compiler* compiler, Type* function, Type* a)
{
    Type* instance = compilerCopyType(compiler, function);
    if (!instance || !a || compilerStackPush(compiler, a)) return nullptr;
    Type* tuple = compilerCreateTypeTuple(compiler, 1);
    return tuple ? compilerUnifArgFun(compiler, tuple, instance) : nullptr;
}

Type* compilerApply2(Compiler* compiler, Type* function, Type* a, Type* b)
{
    Type* instance = compilerCopyType(compiler, function);
    if (!instance || !a || !b || compilerStackPush(compiler, a)) return nullptr;
    // If the second push fails, the first is pulled again so that the type stack holds no stray
    // entry.
    if (compilerStackPush(compiler, b)) {
        compilerStackPull(compiler);
        return nullptr;
    }
    Type* tuple = compilerCreateTypeTuple(compiler, 2);
    return tuple ? compilerUnifArgFun(compiler, tuple, instance) : nullptr;
}

// Bounds the parser's recursion at COMPILER_MAX_TERM_NESTING levels. Each successful call must be
// matched by compilerLeave, and a refused call leaves nesting unchanged.
int compilerEnter(Compiler* compiler)
{
    if (compiler->nesting >= COMPILER_MAX_TERM_NESTING) {
        compilerPrintf(compiler, "Compiler : nesting too deep (more than %d levels)\n", COMPILER_MAX_TERM_NESTING);
        return YRL_ERR_SYNTAX;
    }
    compiler->nesting++;
    return 0;
}

void compilerLeave(Compiler* compiler)
{
    compiler->nesting--;
}

int compilerIs(const char* token, const char* word)
{
    // A null token, as parserNext gives at end of input, never matches, so callers may pass it
    // unchecked.
    return token && !strcmp(token, word);
}

// ---------------------------------------------------------------------------
// Program: expressions separated by ";".

Type* compilerParseprogram(Compiler* compiler, int32_t depth)
{
    // Each expression's value is dropped with OP_DROP before the next one is compiled, so only the
    // last value stays on the stack and its type is the result; every expression runs at the same
    // depth.
    Parser* parser = compiler->parser;
    Type* type = compilerParseexpression(compiler, depth);
    while (type) {
        char* token = parserNext(parser);
        // A lookahead token must follow each expression: at end of input the whole program gives
        // null.
        if (!token) return nullptr;
        if (strcmp(token, ";")) {
            parserGiveback(parser);
            return type;
        }
        // A ';' is followed by a peek: the token is given back either way, and a ')' ends the
        // program without another expression.
        token = parserNext(parser);
        if (!token) return nullptr;
        parserGiveback(parser);
        if (!strcmp(token, ")")) return type;   // a ";" just before ")" is allowed
        compilerOp(compiler, OP_DROP);
        type = compilerParseexpression(compiler, depth);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Expression: arithm "::" expression, to the right. The chain is read in a
// loop (element k at depth + k) so that a long list literal does not nest.

Type* compilerParseexpression(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    int32_t count = 0;   // elements before the last one, kept on the type stack
    Type* type;
    for (;;) {
        // Each element is parsed with depth raised by the elements already waiting on the value
        // stack below it.
        type = compilerParsearithm(compiler, depth + count);
        if (!type) return nullptr;
        char* token = parserNext(parser);
        if (!token) return nullptr;
        if (strcmp(token, "::")) {
            parserGiveback(parser);
            break;
        }
        // The element's type waits on the type stack and is pulled back in reverse order by the
        // fold.
        if (compilerStackPush(compiler, type)) return nullptr;
        count++;
    }
    // Fold from the right, as the nested reading would: each element onto the list after it.
    for (; count > 0; count--) {
        // For 'a :: b :: c', c is parsed last as type. The fold pulls b and emits a 2-slot table
        // joining b with c, then pulls a and joins it with that, so a's cell has b's cell in its
        // second slot.
        Type* element = compilerStackPull(compiler);
        compilerOpByteOrInt(compiler, 2, OP_DFTAB_B, OP_DFTAB);
        // The new type is typeCons applied to the element's type and the type built so far.
        type = compilerApply2(compiler, compiler->typeCons, element, type);
        if (!type) return nullptr;
    }
    return type;
}

// ---------------------------------------------------------------------------
// "&&" and "||": one level, to the left.

Type* compilerParsearithm(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    Type* type = compilerParsea1(compiler, depth);
    if (!type) return nullptr;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) return nullptr;
        int isOr = !strcmp(token, "||");
        if (!isOr && strcmp(token, "&&")) {
            parserGiveback(parser);
            return type;
        }
        if (compilerUnif(compiler, type, compiler->typeI)) return nullptr;
        // Short-circuit code: the left value is duplicated and OP_ELSE consumes the copy, negated
        // first for '||'. When the left value decides the result, the jump skips the right operand
        // and leaves the left value as the result; otherwise the left value is dropped and the
        // right operand's value takes its place.
        compilerOp(compiler, OP_DUP);
        if (isOr) compilerOp(compiler, OP_NON);
        int32_t jump = compilerJumpForward(compiler, OP_ELSE);
        compilerOp(compiler, OP_DROP);
        // The right operand runs at the same depth as the left, since the left value was dropped
        // first.
        Type* right = compilerParsea1(compiler, depth);
        if (!right || compilerUnif(compiler, right, compiler->typeI)) return nullptr;
        compilerJumpHere(compiler, jump);
        type = compiler->typeI;
    }
}

// ---------------------------------------------------------------------------
// Prefix "!".

Type* compilerParsea1(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    if (!compilerIs(token, "!")) {
        parserGiveback(parser);
        return compilerParsea2(compiler, depth);
    }
    if (compilerEnter(compiler)) return nullptr;
    Type* type = compilerParsea1(compiler, depth);
    compilerLeave(compiler);
    if (!type || compilerUnif(compiler, type, compiler->typeI)) return nullptr;
    compilerOp(compiler, OP_NON);
    return compiler->typeI;
}

// ---------------------------------------------------------------------------
// Two-operand levels, each a table of operators.

struct CompilerOperator {
    // The operator as the parser spells it; an entry with a null token ends each table.
    const char* token;
    int opcode;
    int operand;   // 0 any type (both sides the same), 1 I, 2 F
};

// '==' and '!=' accept any type as long as both sides unify; '=.' and '!=.' reuse OP_EQ and OP_NE
// but restrict both sides to F.
static const CompilerOperator COMPARISONS[] = {
    {"==", OP_EQ, 0},   {"!=", OP_NE, 0},   {"<", OP_LT, 1},    {">", OP_GT, 1},
    {"<=", OP_LE, 1},   {">=", OP_GE, 1},   {"=.", OP_EQ, 2},   {"!=.", OP_NE, 2},
    {"<.", OP_LTF, 2},  {">.", OP_GTF, 2},  {"<=.", OP_LEF, 2}, {">=.", OP_GEF, 2},
    {nullptr, 0, 0}};
static const CompilerOperator ADDITIVE[] = {
    {"+", OP_ADD, 1}, {"-", OP_SUB, 1}, {"+.", OP_ADDF, 2}, {"-.", OP_SUBF, 2}, {nullptr, 0, 0}};
static const CompilerOperator MULTIPLICATIVE[] = {{"*", OP_MUL, 1},   {"/", OP_DIV, 1},   {"%", OP_MOD, 1},
                                                  {"*.", OP_MULF, 2}, {"/.", OP_DIVF, 2}, {nullptr, 0, 0}};
// Bitwise operators form the tightest binary level, since compilerParsea5 is reached last before
// the unary operators: 'a * b & c' groups as a * (b & c), and '<<' binds like '&', not like '+'.
static const CompilerOperator BITWISE[] = {{"&", OP_AND, 1},  {"|", OP_OR, 1},  {"^", OP_EOR, 1},
                                           {"<<", OP_SHL, 1}, {">>", OP_SHR, 1}, {nullptr, 0, 0}};

static const CompilerOperator* compilerFindOperator(const CompilerOperator* table, const char* token)
{
    // Linear search up to the null entry; the token must equal an entry's token exactly.
    for (; table->token; table++)
        if (!strcmp(table->token, token)) return table;
    return nullptr;
}

static Type* compilerOperandType(Compiler* compiler, int operand)
{
    // Operand code 0 gives null, which makes compilerParseLevel skip the fixed-type check.
    return operand == 1 ? compiler->typeI : operand == 2 ? compiler->typeF : nullptr;
}

typedef Type* (*CompilerLevel)(Compiler* compiler, int32_t depth);

// Left operand, then while an operator of the table follows: its right
// operand at depth + 1 and its opcode. Comparisons give I, the others their
// operand type.
static Type* compilerParseLevel(Compiler* compiler, int32_t depth, const CompilerOperator* table,
                                 CompilerLevel next, int comparison)
{
    Parser* parser = compiler->parser;
    Type* type = next(compiler, depth);
    if (!type) return nullptr;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) return nullptr;
        const CompilerOperator* op = compilerFindOperator(table, token);
        if (!op) {
            parserGiveback(parser);
            return type;
        }
        Type* operand = compilerOperandType(compiler, op->operand);
        if (operand && compilerUnif(compiler, type, operand)) return nullptr;
        // The right operand runs at depth + 1 because the left value is still on the stack, and it
        // is read with the next tighter level, so 'a - b - c' is (a - b) - c.
        Type* right = next(compiler, depth + 1);
        // Unifying the right operand with the left one forces both sides to one type, whatever the
        // table says.
        if (!right || compilerUnif(compiler, type, right)) return nullptr;
        compilerOp(compiler, op->opcode);
        // Every entry outside COMPARISONS has operand 1 or 2, so for those tables this type is
        // never null.
        type = comparison ? compiler->typeI : operand;
    }
}

Type* compilerParsea2(Compiler* compiler, int32_t depth)
{
    return compilerParseLevel(compiler, depth, COMPARISONS, compilerParsea3, 1);
}

Type* compilerParsea3(Compiler* compiler, int32_t depth)
{
    return compilerParseLevel(compiler, depth, ADDITIVE, compilerParsea4, 0);
}

Type* compilerParsea4(Compiler* compiler, int32_t depth)
{
    return compilerParseLevel(compiler, depth, MULTIPLICATIVE, compilerParsea5, 0);
}

Type* compilerParsea5(Compiler* compiler, int32_t depth)
{
    return compilerParseLevel(compiler, depth, BITWISE, compilerParsea6, 0);
}

// ---------------------------------------------------------------------------
// Unary operators and float literals.

static int32_t compilerFloatBits(float f)
{
    // The float's bit pattern, taken with memcpy so that no value conversion happens, is what
    // OP_FLOAT carries as its operand.
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (int32_t)bits;
}

// A unary operator's operand: an a6 of the given type, then the opcode.
static Type* compilerParseUnary(Compiler* compiler, int32_t depth, Type* operand, int opcode)
{
    // Unary operators bind tighter than every binary one because their operand is a single a6: '-x
    // * y' is (-x) * y. compilerEnter bounds chains like '~~~~x'.
    if (compilerEnter(compiler)) return nullptr;
    Type* type = compilerParsea6(compiler, depth);
    compilerLeave(compiler);
    if (!type || compilerUnif(compiler, type, operand)) return nullptr;
    compilerOp(compiler, opcode);
    return operand;
}

Type* compilerParsea6(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    // At end of input the null token is given back so that compilerParseterm reports 'term
    // expected'.
    if (!token) {
        parserGiveback(parser);
        return compilerParseterm(compiler, depth);
    }
    if (!strcmp(token, "-")) {
        token = parserNext(parser);
        // A '-' directly before a float literal folds into one constant by flipping the IEEE sign
        // bit, so '-1.5' emits OP_FLOAT with the bits of -1.5 and no OP_NEGF.
        if (token && isfloat(token)) {
            compilerOpWord(compiler, OP_FLOAT, (int32_t)((uint32_t)compilerFloatBits(yrl_atof(token)) ^ 0x80000000u));
            return compiler->typeF;
        }
        if (token && isdecimal(token)) {
            // Integer literals are negated in unsigned arithmetic, which wraps instead of
            // overflowing: '-5' gives 0 - 5 = 0xFFFFFFFB, that is -5 as int32_t.
            compilerOpWord(compiler, OP_INT, (int32_t)(0u - (uint32_t)yrl_atoi(token)));
            return compiler->typeI;
        }
        // Anything else after '-' is given back and read as the operand of OP_NEG, so '-(5)' is
        // negated at run time.
        parserGiveback(parser);
        return compilerParseUnary(compiler, depth, compiler->typeI, OP_NEG);
    }
    if (!strcmp(token, "~")) return compilerParseUnary(compiler, depth, compiler->typeI, OP_NOT);
    if (!strcmp(token, "-.")) return compilerParseUnary(compiler, depth, compiler->typeF, OP_NEGF);
    // Float literals are read here; decimal and hexadecimal integers fall through to
    // compilerParseterm.
    if (isfloat(token)) {
        compilerOpWord(compiler, OP_FLOAT, compilerFloatBits(yrl_atof(token)));
        return compiler->typeF;
    }
    parserGiveback(parser);
    return compilerParseterm(compiler, depth);
}
