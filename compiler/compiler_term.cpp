// Terms: literals, names and applications, tuples, structs and arrays, the
// statement-like constructs, patterns and access paths.
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/parser.h"
#include "core/opcodes.h"
#include "util/buffer.h"
#include "util/pool.h"

// Finds a ref by name and keeps it only if its code is the one asked for, so a name of another
// kind counts as not found.
static Ref* compilerSearchCode(Compiler* compiler, const char* name, int code)
{
    Ref* ref = compilerSearchRef(compiler, name);
    return ref && ref->code == code ? ref : nullptr;
}

// The locals count grows to the labels in scope.
static void compilerRaiseLocals(Compiler* compiler)
{
    // Scopes are later dropped back to a saved label count, but locals keeps the highest count any
    // scope reached.
    int n = compilerNblabels(compiler->labels);
    if (n > compiler->locals) compiler->locals = n;
}

// A new local of that name and type at the next index; its index or -1.
static int32_t compilerNewLocal(Compiler* compiler, const char* name, Type* type)
{
    // Locals are numbered by the current label count, so nested bindings take consecutive indices;
    // callers treat -1 as failure.
    int32_t index = compilerNblabels(compiler->labels);
    return compilerScopePush(compiler, name, index, type) ? index : -1;
}

static Type* compilerListOf(Compiler* compiler, Type* element)
{
    // A null element gives null, so callers can chain compilerNewVar into this without checking it
    // first.
    Type* list = element ? compilerCreateType(compiler, TYPE_LIST) : nullptr;
    if (!list) return nullptr;
    list->children[0] = element;
    return list;
}

// ---------------------------------------------------------------------------
// The term, chosen by its first token.

static Type* compilerParseTuple(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    int32_t n = 0;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : ']' expected (found EOF)\n");
            return nullptr;
        }
        if (!strcmp(token, "]")) break;
        parserGiveback(parser);
        // The n-th element runs at depth + n because the earlier ones are still on the stack; its
        // type goes on the type stack for compilerCreateTypeTuple.
        Type* type = compilerParseexpression(compiler, depth + n);
        if (!type || compilerStackPush(compiler, type)) return nullptr;
        n++;
    }
    // An empty '[]' emits a table of 0 slots and a 0-tuple type.
    compilerOpByteOrInt(compiler, n, OP_DFTAB_B, OP_DFTAB);
    return compilerCreateTypeTuple(compiler, n);
}

static Type* compilerParseArray(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    Type* element = compilerNewVar(compiler);
    if (!element) return nullptr;
    int32_t n = 0;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : '}' expected (found EOF)\n");
            return nullptr;
        }
        if (!strcmp(token, "}")) break;
        parserGiveback(parser);
        // Elements also run at depth + n, as in a tuple: the code is the same as a tuple's and
        // only the type differs.
        Type* type = compilerParseexpression(compiler, depth + n);
        if (!type || compilerUnif(compiler, type, element)) return nullptr;
        n++;
    }
    compilerOpByteOrInt(compiler, n, OP_DFTAB_B, OP_DFTAB);
    Type* tab = compilerCreateType(compiler, TYPE_TAB);
    if (!tab) return nullptr;
    tab->children[0] = element;
    return tab;
}

static Type* compilerParsechar(Compiler* compiler)
{
    char* token = parserNext(compiler->parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : 'char expected (found EOF)\n");
        return nullptr;
    }
    // The token's first byte is the character's code, read as unsigned so bytes above 127 give 128
    // to 255; any further bytes of the token are ignored, and a closing quote must follow.
    compilerOpInt(compiler, (unsigned char)token[0]);
    if (parserParsekeyword(compiler->parser, "'")) return nullptr;
    return compiler->typeI;
}

// Appends n bytes to the literal pairs that the init function runs first.
static int compilerAddLiteralInit(Compiler* compiler, const char* bytes, int32_t n)
{
    // Capacity starts at the current one, or 64, and doubles until the bytes fit, in 64-bit
    // arithmetic so that passing the int32 range is caught: size 60, n 10 and capacity 64 give
    // 128. Returns -1 on failure and 0 once the bytes are appended.
    if (compiler->literalInitSize + n > compiler->literalInitCapacity) {
        int64_t capacity = compiler->literalInitCapacity ? compiler->literalInitCapacity : 64;
        while (capacity < (int64_t)compiler->literalInitSize + n) capacity *= 2;
        if (capacity > 0x7fffffff) return -1;
        char* data = (char*)compilerAlloc(compiler, (size_t)capacity);
        if (!data) return -1;
        if (compiler->literalInitSize) memcpy(data, compiler->literalInit, (size_t)compiler->literalInitSize);
        compiler->literalInit = data;
        compiler->literalInitCapacity = (int32_t)capacity;
    }
    memcpy(compiler->literalInit + compiler->literalInitSize, bytes, (size_t)n);
    compiler->literalInitSize += n;
    return 0;
}

static Type* compilerParsestring(Compiler* compiler)
{
    ByteBuffer* text = bufferCreate();
    // A failed read of the string body is reported as out of memory too.
    if (!text || parserGetstring(compiler->parser, text, '"')) {
        bufferDelete(text);
        compilerOutOfMemory(compiler);
        return nullptr;
    }
    Type* type = compiler->typeS;
    if (!compiler->currentFunction) {
        // In a global's initial value the string.b in the init code is the
        // term itself (a failure has set outOfMemory).
        compilerAddGlobalString(compiler, bufferGetstart(text), bufferGetsize(text));
    } else {
        // A global made once at start-up, before any global's initial value
        // runs (a value computed through a prototype may read it).
        int32_t start = bufferGetsize(compiler->initCode);
        int32_t global = -1;
        if (compilerAddGlobalString(compiler, bufferGetstart(text), bufferGetsize(text)) >= 0)
            global = compilerAddGlobalRef(compiler);
        int32_t end = bufferGetsize(compiler->initCode);
        // On any failure out of memory is reported, yet initCode is still cut back to start.
        if (global < 0 || compilerAddLiteralInit(compiler, bufferGetstart(compiler->initCode) + start, end - start))
            compilerOutOfMemory(compiler);
        bufferCut(compiler->initCode, start);
        // The function's own code reads the string's global slot with OP_RGLOB_B/OP_RGLOB.
        if (global >= 0) compilerOpByteOrInt(compiler, global, OP_RGLOB_B, OP_RGLOB);
    }
    bufferDelete(text);
    return type;
}

static Type* compilerParseNumber(Compiler* compiler, const char* token)
{
    // Decimal first, then '0x' followed by hexadecimal digits; anything else gives null so that
    // compilerParsetermAt can try strings and '#'.
    if (isdecimal(token)) {
        compilerOpInt(compiler, yrl_atoi(token));
        return compiler->typeI;
    }
    if (token[0] == '0' && token[1] == 'x' && ishexadecimal(token + 2)) {
        compilerOpInt(compiler, yrl_htoi(token + 2));
        return compiler->typeI;
    }
    return nullptr;
}

static Type* compilerParsetermAt(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : term expected (found EOF)\n");
        return nullptr;
    }
    // '(' holds a whole program, so '(a; b)' is a sequence, and ')' must close it.
    if (!strcmp(token, "(")) {
        Type* type = compilerParseprogram(compiler, depth);
        if (!type || parserParsekeyword(parser, ")")) return nullptr;
        return type;
    }
    if (!strcmp(token, "[")) {
        // The token after '[' is only peeked: if it names a known field the brackets are a struct
        // literal, otherwise a tuple, and compilerParsefields reads it again as its first field.
        token = parserNext(parser);
        parserGiveback(parser);
        if (token && islabel(token) && compilerSearchCode(compiler, token, REF_FIELD))
            return compilerParsefields(compiler, depth);
        return compilerParseTuple(compiler, depth);
    }
    if (!strcmp(token, "{")) return compilerParseArray(compiler, depth);
    // Keywords are tested before islabel, so a keyword reaching this point is never looked up as a
    // name.
    if (!strcmp(token, "if")) return compilerParseif(compiler, depth);
    if (!strcmp(token, "let")) return compilerParselet(compiler, depth);
    if (!strcmp(token, "set")) return compilerParseset(compiler, depth);
    if (!strcmp(token, "while")) return compilerParsewhile(compiler, depth);
    if (!strcmp(token, "for")) return compilerParsefor(compiler, depth);
    if (!strcmp(token, "match")) return compilerParsematch(compiler, depth);
    if (!strcmp(token, "call")) return compilerParsecall(compiler, depth);
    if (!strcmp(token, "update")) return compilerParseupdate(compiler, depth);
    // 'return' is taken as a keyword only inside a function; elsewhere it falls through to the
    // later tests.
    if (!strcmp(token, "return") && compiler->currentFunction) return compilerParsereturn(compiler, depth);
    if (!strcmp(token, "break")) return compilerParsebreak(compiler, depth);
    if (!strcmp(token, "nil")) {
        compilerOp(compiler, OP_NIL);
        // nil gets a fresh type variable, so it fits any type.
        return compilerNewVar(compiler);
    }
    if (!strcmp(token, "'")) return compilerParsechar(compiler);
    if (islabel(token)) return compilerParseref(compiler, depth, token);
    Type* number = compilerParseNumber(compiler, token);
    if (number) return number;
    if (token[0] == '"') return compilerParsestring(compiler);
    if (!strcmp(token, "#")) return compilerParsepntfun(compiler);
    compilerPrintf(compiler, "Compiler : unexpected term '%s'\n", token);
    return nullptr;
}

Type* compilerParseterm(Compiler* compiler, int32_t depth)
{
    // Every term passes compilerEnter, which bounds deeply nested brackets and constructs.
    if (compilerEnter(compiler)) return nullptr;
    Type* type = compilerParsetermAt(compiler, depth);
    compilerLeave(compiler);
    return type;
}

// ---------------------------------------------------------------------------
// Struct literal '[f: e g: e2 ...]'.

Type* compilerParsefields(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    Ref* field = token ? compilerSearchCode(compiler, token, REF_FIELD) : nullptr;
    // The first field's owner decides which struct is built; without an owner null is returned
    // with no message.
    if (!field || !field->owner) return nullptr;
    Type* owner = field->owner;
    // OP_MKTAB_B/OP_MKTAB gets the owner's member count, a negative count taken as 0. Fields may
    // then come in any order, and a field not listed is not written here.
    compilerOpByteOrInt(compiler, owner->members < 0 ? 0 : owner->members, OP_MKTAB_B, OP_MKTAB);
    // The struct type is a copy of the owner, and each field's accessor type is applied to it,
    // giving that field's type in this instance.
    Type* type = compilerCopyType(compiler, owner);
    if (!type) return nullptr;
    for (;;) {
        Type* fieldType = compilerApply1(compiler, field->type, type);
        if (!fieldType) return nullptr;
        if (parserParsekeyword(parser, ":")) return nullptr;
        // Values run at depth + 1 because the table being filled stays on the stack; each is
        // written with OP_UPDT_B/OP_UPDT at the field's index.
        Type* value = compilerParseexpression(compiler, depth + 1);
        if (!value || compilerUnif(compiler, value, fieldType)) return nullptr;
        compilerOpByteOrInt(compiler, field->index, OP_UPDT_B, OP_UPDT);
        token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : ']' expected (found EOF)\n");
            return nullptr;
        }
        if (!strcmp(token, "]")) return type;
        // After a value only ']' or another known field name may follow.
        field = compilerSearchCode(compiler, token, REF_FIELD);
        if (!field) {
            compilerPrintf(compiler, "Compiler : ']' expected (found '%s')\n", token);
            return nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// if c then a else b

Type* compilerParseif(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    Type* condition = compilerParseexpression(compiler, depth);
    if (!condition || compilerUnif(compiler, condition, compiler->typeI)) return nullptr;
    if (parserParsekeyword(parser, "then")) return nullptr;
    // Layout: condition, OP_ELSE to the else part, then-branch, OP_GOTO to the end, else part,
    // end. OP_ELSE consumes the condition, so both branches start at the same depth.
    int32_t toElse = compilerJumpForward(compiler, OP_ELSE);
    Type* type = compilerParseexpression(compiler, depth);
    if (!type) return nullptr;
    int32_t toEnd = compilerJumpForward(compiler, OP_GOTO);
    compilerJumpHere(compiler, toElse);
    char* token = parserNext(parser);
    if (compilerIs(token, "else")) {
        Type* other = compilerParseexpression(compiler, depth);
        if (!other || compilerUnif(compiler, other, type)) return nullptr;
    } else {
        parserGiveback(parser);
        // Without 'else' the false path pushes nil, and the result type is the then-branch's type
        // alone.
        compilerOp(compiler, OP_NIL);
    }
    compilerJumpHere(compiler, toEnd);
    return type;
}

// ---------------------------------------------------------------------------
// let e -> p in body

Type* compilerParselet(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    Type* value = compilerParseexpression(compiler, depth);
    if (!value || parserParsekeyword(parser, "->")) return nullptr;
    // Labels bound by the pattern are dropped back to this count after the body, so they are
    // visible in the body but not in the value.
    int keep = compilerNblabels(compiler->labels);
    Type* pattern = compilerParselocals(compiler);
    if (!pattern || compilerUnif(compiler, pattern, value)) return nullptr;
    compilerRaiseLocals(compiler);
    if (parserParsekeyword(parser, "in")) return nullptr;
    // The pattern consumed the value, so the body runs at the let's own depth.
    Type* body = compilerParseexpression(compiler, depth);
    if (!body) return nullptr;
    compilerScopeDrop(compiler, keep);
    return body;
}

// ---------------------------------------------------------------------------
// Patterns: each takes the value on top of the stack.

static Type* compilerParseListPattern(Compiler* compiler)
{
    Parser* parser = compiler->parser;
    // Reads 'p :: p2 :: ... :: last)', where each pattern before a '::' matches an element and
    // last stands for the remaining list: a name binds it, '_' drops it. OP_FIRST pushes the head
    // while keeping the list, and each '::' emits FETCH 1 to replace the list by its rest.
    Type* element = compilerNewVar(compiler);
    Type* list = compilerListOf(compiler, element);
    if (!list) return nullptr;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : term expected (found EOF)\n");
            return nullptr;
        }
        // For '(a :: b :: r)': a stores the head, FETCH 1 moves to the rest, b stores its head,
        // FETCH 1 again, and r binds what is left, typed as the same list type.
        if (!strcmp(token, "_")) {
            token = parserNext(parser);
            if (compilerIs(token, ")")) {
                compilerOp(compiler, OP_DROP);
                return list;
            }
            // A '_' before '::' skips an element without emitting anything.
            parserGiveback(parser);
        } else if (islabel(token)) {
            char* name = compilerStringCopy(compiler, token);
            if (!name) return nullptr;
            token = parserNext(parser);
            // A name directly followed by ')' is the tail, so '(l)' binds l to the whole list.
            if (compilerIs(token, ")")) {
                int32_t rest = compilerNewLocal(compiler, name, list);
                if (rest < 0) return nullptr;
                compilerOpByteOrInt(compiler, rest, OP_SLOC_B, OP_SLOC);
                return list;
            }
            parserGiveback(parser);
            compilerOp(compiler, OP_FIRST);
            int32_t index = compilerNewLocal(compiler, name, element);
            if (index < 0) return nullptr;
            compilerOpByteOrInt(compiler, index, OP_SLOC_B, OP_SLOC);
        } else {
            parserGiveback(parser);
            compilerOp(compiler, OP_FIRST);
            // Any other token starts a nested pattern, which consumes the head pushed by OP_FIRST
            // and must fit the element type.
            Type* type = compilerParselocals(compiler);
            if (!type || compilerUnif(compiler, type, element)) return nullptr;
        }
        if (parserParsekeyword(parser, "::")) return nullptr;
        compilerOpByteOrInt(compiler, 1, OP_FETCH_B, OP_FETCH);
    }
}

static Type* compilerParseTuplePattern(Compiler* compiler)
{
    Parser* parser = compiler->parser;
    int32_t n = 0;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : ']' expected (found EOF)\n");
            return nullptr;
        }
        if (!strcmp(token, "]")) break;
        Type* type;
        if (!strcmp(token, "_")) {
            type = compilerNewVar(compiler);
        } else {
            parserGiveback(parser);
            // Each non-wildcard slot is taken from a duplicate of the tuple with FETCH n, so the
            // tuple stays below for the next slot; '_' emits nothing and only adds a fresh type.
            // The final OP_DROP removes the tuple.
            compilerOp(compiler, OP_DUP);
            compilerOpByteOrInt(compiler, n, OP_FETCH_B, OP_FETCH);
            type = compilerParselocals(compiler);
        }
        if (!type || compilerStackPush(compiler, type)) return nullptr;
        n++;
    }
    compilerOp(compiler, OP_DROP);
    // The tuple type has exactly as many slots as the pattern lists, so the pattern's slot count
    // becomes part of the type the value must unify with.
    return compilerCreateTypeTuple(compiler, n);
}

static Type* compilerParselocalsList(Compiler* compiler)
{
    char* token = parserNext(compiler->parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : term expected (found EOF)\n");
        return nullptr;
    }
    // '_' drops the value, a name stores it in a new local of fresh type, and '[' or '(' start
    // tuple and list patterns, their opening bracket already read.
    if (!strcmp(token, "_")) {
        compilerOp(compiler, OP_DROP);
        return compilerNewVar(compiler);
    }
    if (islabel(token)) {
        Type* type = compilerNewVar(compiler);
        int32_t index = type ? compilerNewLocal(compiler, token, type) : -1;
        if (index < 0) return nullptr;
        compilerOpByteOrInt(compiler, index, OP_SLOC_B, OP_SLOC);
        return type;
    }
    if (!strcmp(token, "[")) return compilerParseTuplePattern(compiler);
    if (!strcmp(token, "(")) return compilerParseListPattern(compiler);
    compilerPrintf(compiler, "Compiler : unexpected term '%s'\n", token);
    return nullptr;
}

Type* compilerParselocals(Compiler* compiler)
{
    // Nested patterns recurse through here, so their depth is bounded by compilerEnter.
    if (compilerEnter(compiler)) return nullptr;
    Type* type = compilerParselocalsList(compiler);
    compilerLeave(compiler);
    return type;
}

// ---------------------------------------------------------------------------
// set target = e

// The steps of an access path after "target.", the target's value on the
// stack; the opcode is `store` and the value runs at depth + 2.
Type* compilerParsesetpoint(Compiler* compiler, int32_t depth, Type* type)
{
    Parser* parser = compiler->parser;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : expression or field name expected (found EOF)\n");
            return nullptr;
        }
        // Each step is a field name or, failing that, a term used as an index, typed through
        // compiler->typeIndex with the container's and the index's types.
        Ref* field = compilerSearchCode(compiler, token, REF_FIELD);
        Type* next;
        if (field) {
            next = compilerApply1(compiler, field->type, type);
        } else {
            parserGiveback(parser);
            // The index term runs at depth + 1 because the container is on the stack.
            Type* index = compilerParseterm(compiler, depth + 1);
            next = index ? compilerApply2(compiler, compiler->typeIndex, type, index) : nullptr;
        }
        if (!next) return nullptr;
        type = next;
        token = parserNext(parser);
        // At the last step nothing is fetched: a field pushes its index as an integer and an index
        // term has already pushed its value, so the container and the slot are left for OP_STORE.
        if (!compilerIs(token, ".")) {
            parserGiveback(parser);
            if (field) compilerOpInt(compiler, field->index);
            return type;
        }
        // Before another '.', the step is fetched: a field with its index as operand, an index
        // term with OP_FETCH taking the index from the stack.
        if (field) compilerOpByteOrInt(compiler, field->index, OP_FETCH_B, OP_FETCH);
        else compilerOp(compiler, OP_FETCH);
    }
}

Type* compilerParseset(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : reference expected (found EOF)\n");
        return nullptr;
    }
    int32_t index;
    int local;
    Type* type;
    // Locals are searched first, so a local hides a global of the same name; among refs only
    // non-native REF_GLOBAL ones can be set.
    Label* label = compilerScopeSearch(compiler, token);
    if (label) {
        local = 1;
        index = label->index;
        type = label->type;
    } else {
        Ref* ref = compilerSearchCode(compiler, token, REF_GLOBAL);
        if (ref && ref->state == REF_NATIVE) {
            compilerPrintf(compiler, "Compiler : native constant '%s' cannot be modified\n", token);
            return nullptr;
        }
        if (!ref) {
            compilerPrintf(compiler, "Compiler : reference expected (found '%s')\n", token);
            return nullptr;
        }
        local = 0;
        index = ref->index;
        type = ref->type;
    }
    int opcode;
    int32_t valueDepth;
    token = parserNext(parser);
    if (compilerIs(token, ".")) {
        // 'set p.x = v' emits a read of p, then the path's container and slot, then the value at
        // depth + 2 above those two, then OP_STORE.
        compilerOpByteOrInt(compiler, index, local ? OP_RLOC_B : OP_RGLOB_B, local ? OP_RLOC : OP_RGLOB);
        type = compilerParsesetpoint(compiler, depth, type);
        if (!type) return nullptr;
        opcode = OP_STORE;
        valueDepth = depth + 2;
    } else {
        parserGiveback(parser);
        // 'set x = v' pushes the local or global index as an integer, then the value at depth + 1,
        // then OP_SLOCI or OP_SGLOBI.
        compilerOpInt(compiler, index);
        opcode = local ? OP_SLOCI : OP_SGLOBI;
        valueDepth = depth + 1;
    }
    if (parserParsekeyword(parser, "=")) return nullptr;
    Type* value = compilerParseexpression(compiler, valueDepth);
    if (!value) return nullptr;
    compilerOp(compiler, opcode);
    // The store is emitted before typing; the result type is the target's, which the value must
    // unify with.
    if (compilerUnif(compiler, value, type)) return nullptr;
    return type;
}

// ---------------------------------------------------------------------------
// Loops: the loop state is saved, set around the body, restored.

struct CompilerLoop {
    // The loop's result type, which 'break' values unify with; 'break' is refused while it is
    // null.
    Type* type;
    // The stack depth of the loop body, from which 'break' counts the entries to skip.
    int32_t depth;
    // Offset of the loop's OP_ELSE test, which 'break' jumps to with 0 on the stack so that the
    // test leaves the loop.
    int32_t exit;
};

static void compilerLoopSave(Compiler* compiler, CompilerLoop* saved)
{
    saved->type = compiler->loopType;
    saved->depth = compiler->loopDepth;
    saved->exit = compiler->loopExit;
}

static void compilerLoopRestore(Compiler* compiler, const CompilerLoop* saved)
{
    compiler->loopType = saved->type;
    compiler->loopDepth = saved->depth;
    compiler->loopExit = saved->exit;
}

// The body at depth with the loop state set; the result type R, or null.
static Type* compilerParseLoopBody(Compiler* compiler, int32_t depth, int32_t exit)
{
    // The body and every 'break' of this loop unify with the same fresh result type. The previous
    // loop state is restored before the body is checked, even on failure, so a later 'break' of an
    // outer loop targets that loop again.
    Type* result = compilerNewVar(compiler);
    if (!result) return nullptr;
    CompilerLoop saved;
    compilerLoopSave(compiler, &saved);
    compiler->loopType = result;
    compiler->loopDepth = depth;
    compiler->loopExit = exit;
    Type* body = compilerParseexpression(compiler, depth);
    compilerLoopRestore(compiler, &saved);
    if (!body || compilerUnif(compiler, body, result)) return nullptr;
    return result;
}

Type* compilerParsewhile(Compiler* compiler, int32_t depth)
{
    // Layout: OP_NIL as the first result; start: condition; exit: OP_ELSE to the end; OP_DROP of
    // the previous result; body; OP_GOTO start. The condition runs at depth + 1 above the previous
    // result, and the loop's value is the last body's value, or nil if the body never ran.
    compilerOp(compiler, OP_NIL);
    int32_t start = compilerHere(compiler);
    Type* condition = compilerParseexpression(compiler, depth + 1);
    if (!condition || compilerUnif(compiler, condition, compiler->typeI)) return nullptr;
    if (parserParsekeyword(compiler->parser, "do")) return nullptr;
    int32_t exit = compilerHere(compiler);
    int32_t toEnd = compilerJumpForward(compiler, OP_ELSE);
    // OP_ELSE has consumed the condition; the drop removes the previous result so that the body's
    // value replaces it.
    compilerOp(compiler, OP_DROP);
    Type* result = compilerParseLoopBody(compiler, depth, exit);
    if (!result) return nullptr;
    compilerJumpTo(compiler, OP_GOTO, start);
    compilerJumpHere(compiler, toEnd);
    return result;
}

static void compilerOpLocal(Compiler* compiler, int opcodeByte, int opcodeStack, int32_t index)
{
    compilerOpByteOrInt(compiler, index, opcodeByte, opcodeStack);
}

// for x in l do body
static Type* compilerParseForIn(Compiler* compiler, int32_t depth, const char* name)
{
    // The list is parsed before the locals exist, so it cannot refer to x.
    Type* list = compilerParseexpression(compiler, depth);
    Type* element = list ? compilerNewVar(compiler) : nullptr;
    Type* expected = compilerListOf(compiler, element);
    if (!expected || compilerUnif(compiler, list, expected)) return nullptr;
    // A hidden local holds the rest of the list and x the current element; both stay in scope
    // until compilerParsefor drops them.
    int32_t rest = compilerNewLocal(compiler, COMPILER_HIDDEN_LOCAL, list);
    int32_t x = rest < 0 ? -1 : compilerNewLocal(compiler, name, element);
    if (x < 0) return nullptr;
    compilerRaiseLocals(compiler);
    // Set-up: the rest takes the whole list and x its head through FETCH 0, then nil is the result
    // in case the body never runs.
    compilerOp(compiler, OP_DUP);
    compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, rest);
    compilerOpByteOrInt(compiler, 0, OP_FETCH_B, OP_FETCH);
    compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, x);
    compilerOp(compiler, OP_NIL);
    int32_t start = compilerHere(compiler);
    // Test: the loop runs while the rest is not nil, the comparison sitting above the previous
    // result.
    compilerOpLocal(compiler, OP_RLOC_B, OP_RLOC, rest);
    compilerOp(compiler, OP_NIL);
    compilerOp(compiler, OP_NE);
    int32_t exit = compilerHere(compiler);
    int32_t toEnd = compilerJumpForward(compiler, OP_ELSE);
    if (parserParsekeyword(compiler->parser, "do")) return nullptr;
    compilerOp(compiler, OP_DROP);
    Type* result = compilerParseLoopBody(compiler, depth, exit);
    if (!result) return nullptr;
    // Advance: the rest becomes its second slot through FETCH 1 and x that rest's first slot; for
    // 1 :: 2 :: nil the body sees x = 1, then x = 2, then the rest is nil and the loop ends.
    compilerOpLocal(compiler, OP_RLOC_B, OP_RLOC, rest);
    compilerOpByteOrInt(compiler, 1, OP_FETCH_B, OP_FETCH);
    compilerOp(compiler, OP_DUP);
    compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, rest);
    compilerOpByteOrInt(compiler, 0, OP_FETCH_B, OP_FETCH);
    compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, x);
    compilerJumpTo(compiler, OP_GOTO, start);
    compilerJumpHere(compiler, toEnd);
    return result;
}

// for x = l do body, for x = i; c do body, for x = i; c; s do body
static Type* compilerParseForFrom(Compiler* compiler, int32_t depth, const char* name)
{
    Parser* parser = compiler->parser;
    Type* value = compilerParseexpression(compiler, depth);
    if (!value) return nullptr;
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : 'do' or ';' expected (found EOF)\n");
        return nullptr;
    }
    // A ';' after the first expression selects a counting loop over I; otherwise the value must be
    // a list.
    int counting = !strcmp(token, ";");
    if (!counting) parserGiveback(parser);
    if (counting && compilerUnif(compiler, value, compiler->typeI)) return nullptr;
    if (!counting) {
        Type* expected = compilerListOf(compiler, compilerNewVar(compiler));
        if (!expected || compilerUnif(compiler, value, expected)) return nullptr;
    }
    // x is declared after its initial value is parsed, so the condition, step and body can read it
    // but the initial value cannot.
    int32_t x = compilerNewLocal(compiler, name, value);
    if (x < 0) return nullptr;
    compilerRaiseLocals(compiler);
    compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, x);
    compilerOp(compiler, OP_NIL);
    int32_t start = compilerHere(compiler);
    if (!counting) {
        // Each non-empty rest of the list in turn.
        compilerOpLocal(compiler, OP_RLOC_B, OP_RLOC, x);
        compilerOp(compiler, OP_NIL);
        compilerOp(compiler, OP_NE);
        int32_t exit = compilerHere(compiler);
        int32_t toEnd = compilerJumpForward(compiler, OP_ELSE);
        if (parserParsekeyword(parser, "do")) return nullptr;
        compilerOp(compiler, OP_DROP);
        Type* result = compilerParseLoopBody(compiler, depth, exit);
        if (!result) return nullptr;
        compilerOpLocal(compiler, OP_RLOC_B, OP_RLOC, x);
        compilerOpByteOrInt(compiler, 1, OP_FETCH_B, OP_FETCH);
        compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, x);
        compilerJumpTo(compiler, OP_GOTO, start);
        compilerJumpHere(compiler, toEnd);
        return result;
    }
    // The condition runs at depth + 1 above the previous result, as in while.
    Type* condition = compilerParseexpression(compiler, depth + 1);
    if (!condition || compilerUnif(compiler, condition, compiler->typeI)) return nullptr;
    int32_t exit = compilerHere(compiler);
    int32_t toEnd = compilerJumpForward(compiler, OP_ELSE);
    token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : 'do' expected (found EOF)\n");
        return nullptr;
    }
    if (strcmp(token, ";")) {
        // Counting up by one after each body.
        parserGiveback(parser);
        if (parserParsekeyword(parser, "do")) return nullptr;
        compilerOp(compiler, OP_DROP);
        Type* result = compilerParseLoopBody(compiler, depth, exit);
        if (!result) return nullptr;
        compilerOpLocal(compiler, OP_RLOC_B, OP_RLOC, x);
        // For 'for i = 0; i < 3 do b' the body runs with i = 0, 1 and 2, each run followed by i =
        // i + 1.
        compilerOpInt(compiler, 1);
        compilerOp(compiler, OP_ADD);
        compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, x);
        compilerJumpTo(compiler, OP_GOTO, start);
        compilerJumpHere(compiler, toEnd);
        return result;
    }
    // The step computes the next x after each body, before the test.
    int32_t toBody = compilerJumpForward(compiler, OP_GOTO);
    // The step's code comes before the body because it is written first; the jumps order it at run
    // time as test, body, step, test.
    int32_t step = compilerHere(compiler);
    Type* next = compilerParseexpression(compiler, depth + 1);
    // The step's value must have x's type and is stored back into x.
    if (!next || compilerUnif(compiler, next, value)) return nullptr;
    compilerOpLocal(compiler, OP_SLOC_B, OP_SLOC, x);
    compilerJumpTo(compiler, OP_GOTO, start);
    if (parserParsekeyword(parser, "do")) return nullptr;
    compilerJumpHere(compiler, toBody);
    compilerOp(compiler, OP_DROP);
    Type* result = compilerParseLoopBody(compiler, depth, exit);
    if (!result) return nullptr;
    compilerJumpTo(compiler, OP_GOTO, step);
    compilerJumpHere(compiler, toEnd);
    return result;
}

Type* compilerParsefor(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : label expected (found EOF)\n");
        return nullptr;
    }
    if (!islabel(token)) {
        compilerPrintf(compiler, "Compiler : label expected (found '%s')\n", token);
        return nullptr;
    }
    char* name = compilerStringCopy(compiler, token);
    if (!name) return nullptr;
    token = parserNext(parser);
    int in = compilerIs(token, "in");
    if (!in && !compilerIs(token, "=")) {
        compilerPrintf(compiler, "Compiler : 'in' or '=' expected (found EOF)\n");
        return nullptr;
    }
    // Labels created by either form are dropped after the loop, so x and any hidden local are
    // visible only inside it.
    int keep = compilerNblabels(compiler->labels);
    Type* result = in ? compilerParseForIn(compiler, depth, name) : compilerParseForFrom(compiler, depth, name);
    if (!result) return nullptr;
    compilerScopeDrop(compiler, keep);
    return result;
}

// ---------------------------------------------------------------------------
// match e with (C p -> prog) | ... | (_ -> prog)

// One constructor case, the value of e on the stack; 0 or -5.
Type* compilerParsematchcons(Compiler* compiler, int32_t depth, Ref* constructor, Type* value, Type* result)
{
    Parser* parser = compiler->parser;
    int keep = compilerNblabels(compiler->labels);
    Type* owner;
    // A constructor with an argument is a two-slot value: FETCH 1 replaces it by the argument,
    // which the pattern binds, and the constructor type applied to the pattern's type gives the
    // matched type. A plain constructor's value is just dropped.
    if (constructor->code == REF_CONS_ARG) {
        compilerOpByteOrInt(compiler, 1, OP_FETCH_B, OP_FETCH);
        Type* pattern = compilerParselocals(compiler);
        owner = pattern ? compilerApply1(compiler, constructor->type, pattern) : nullptr;
    } else {
        compilerOp(compiler, OP_DROP);
        owner = compilerCopyType(compiler, constructor->type);
    }
    // The constructor's type must unify with the matched expression's type, so every case is
    // checked against the same type.
    if (!owner || compilerUnif(compiler, owner, value)) return nullptr;
    compilerRaiseLocals(compiler);
    if (parserParsekeyword(parser, "->")) return nullptr;
    Type* body = compilerParseprogram(compiler, depth);
    if (!body || compilerUnif(compiler, body, result)) return nullptr;
    // The pattern's labels are dropped after the case body, a whole program up to ')' whose type
    // unifies with the common result.
    compilerScopeDrop(compiler, keep);
    if (parserParsekeyword(parser, ")")) return nullptr;
    return result;
}

Type* compilerParsematch(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    Type* value = compilerParseexpression(compiler, depth);
    Type* result = compilerNewVar(compiler);
    if (!value || !result || parserParsekeyword(parser, "with")) return nullptr;
    // The jumps to the end are chained through their own operands until the end is known.
    int32_t ends = -1;
    for (;;) {
        if (parserParsekeyword(parser, "(")) return nullptr;
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : constructor expected (found EOF)\n");
            return nullptr;
        }
        // '_' must be the last case: it drops the value, and the loop ends after its ')' without
        // reading a '|'.
        if (!strcmp(token, "_")) {
            compilerOp(compiler, OP_DROP);
            if (parserParsekeyword(parser, "->")) return nullptr;
            Type* body = compilerParseprogram(compiler, depth);
            if (!body || compilerUnif(compiler, body, result)) return nullptr;
            if (parserParsekeyword(parser, ")")) return nullptr;
            break;
        }
        Ref* constructor = compilerSearchRef(compiler, token);
        if (!constructor || (constructor->code != REF_CONS && constructor->code != REF_CONS_ARG)) {
            compilerPrintf(compiler, "Compiler : constructor expected (found '%s')\n", token);
            return nullptr;
        }
        // Each case tests the tag: OP_FIRST pushes slot 0 while keeping the value, it is compared
        // with the constructor's index, and OP_ELSE goes on to the next case when they differ.
        compilerOp(compiler, OP_FIRST);
        compilerOpInt(compiler, constructor->index);
        compilerOp(compiler, OP_EQ);
        int32_t toNext = compilerJumpForward(compiler, OP_ELSE);
        if (!compilerParsematchcons(compiler, depth, constructor, value, result)) return nullptr;
        // The new jump's operand holds the previous jump's operand offset, -1 for the first: with
        // operands at 20, 45 and 70, 70 holds 45, 45 holds 20 and 20 holds -1.
        int32_t end = compilerJumpForward(compiler, OP_GOTO);
        if (!compiler->outOfMemory) bufferSetint(compiler->code, end, ends);
        ends = end;
        compilerJumpHere(compiler, toNext);
        token = parserNext(parser);
        if (!compilerIs(token, "|")) {
            parserGiveback(parser);
            // A value that matches no case gives nil.
            compilerOp(compiler, OP_DROP);
            compilerOp(compiler, OP_NIL);
            break;
        }
    }
    // The chain is walked from the last jump, each stored link read as four little-endian bytes
    // before compilerJumpHere overwrites it with the end.
    while (ends >= 0 && !compiler->outOfMemory) {
        const unsigned char* at = (const unsigned char*)bufferGetstart(compiler->code) + ends;
        int32_t previous = (int32_t)((uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24);
        compilerJumpHere(compiler, ends);
        ends = previous;
    }
    return result;
}

// ---------------------------------------------------------------------------
// call f [a0 ... an-1] and call f t

Type* compilerParsecall(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    // The function value comes first, at depth. With '[', n arguments follow at depth + 1 + n and
    // OP_CALLR_B/OP_CALLR gets their count; otherwise one expression gives the arguments and
    // OP_CALL is used. OP_EXEC then runs the call.
    Type* function = compilerParseexpression(compiler, depth);
    if (!function) return nullptr;
    char* token = parserNext(parser);
    Type* arguments;
    if (compilerIs(token, "[")) {
        int32_t n = 0;
        for (;;) {
            token = parserNext(parser);
            if (!token) {
                compilerPrintf(compiler, "Compiler : ']' expected (found EOF)\n");
                return nullptr;
            }
            if (!strcmp(token, "]")) break;
            parserGiveback(parser);
            Type* type = compilerParseexpression(compiler, depth + 1 + n);
            if (!type || compilerStackPush(compiler, type)) return nullptr;
            n++;
        }
        arguments = compilerCreateTypeTuple(compiler, n);
        compilerOpByteOrInt(compiler, n, OP_CALLR_B, OP_CALLR);
    } else {
        parserGiveback(parser);
        arguments = compilerParseexpression(compiler, depth + 1);
        compilerOp(compiler, OP_CALL);
    }
    if (!arguments) return nullptr;
    compilerOp(compiler, OP_EXEC);
    // The result type is typeCall applied to the function's and the arguments' types.
    return compilerApply2(compiler, compiler->typeCall, function, arguments);
}

// ---------------------------------------------------------------------------
// update e with [a0 a1 ...]

Type* compilerParseupdatevals(Compiler* compiler, int32_t depth)
{
    // Runs with the value being updated on top of the stack and consumes the rest of '[ ... ]',
    // the n-th entry standing for slot n. Any failure breaks out so that compilerLeave always
    // runs, and the result stays null unless ']' is reached.
    if (compilerEnter(compiler)) return nullptr;
    Parser* parser = compiler->parser;
    int32_t n = 0;
    Type* result = nullptr;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : ']' expected (found EOF)\n");
            break;
        }
        if (!strcmp(token, "]")) {
            result = compilerCreateTypeTuple(compiler, n);
            break;
        }
        Type* type;
        if (!strcmp(token, "_")) {
            // '_' keeps slot n as it is and only adds a fresh type.
            type = compilerNewVar(compiler);
        } else if (!strcmp(token, "[")) {
            // '[' updates the value in slot n: it is fetched from a duplicate, updated by the
            // recursive call, then dropped, leaving the outer value on top.
            compilerOp(compiler, OP_DUP);
            compilerOpByteOrInt(compiler, n, OP_FETCH_B, OP_FETCH);
            type = compilerParseupdatevals(compiler, depth + 1);
            compilerOp(compiler, OP_DROP);
        } else {
            parserGiveback(parser);
            // Otherwise the expression's value is written into slot n with OP_UPDT_B/OP_UPDT.
            type = compilerParseexpression(compiler, depth);
            compilerOpByteOrInt(compiler, n, OP_UPDT_B, OP_UPDT);
        }
        if (!type || compilerStackPush(compiler, type)) break;
        n++;
    }
    compilerLeave(compiler);
    return result;
}

Type* compilerParseupdate(Compiler* compiler, int32_t depth)
{
    Parser* parser = compiler->parser;
    Type* value = compilerParseexpression(compiler, depth);
    if (!value || parserParsekeyword(parser, "with") || parserParsekeyword(parser, "[")) return nullptr;
    Type* slots = compilerParseupdatevals(compiler, depth + 1);
    // The slot tuple must unify with the value's type, so the listed slots are checked against it;
    // the result is the value's type.
    if (!slots || compilerUnif(compiler, slots, value)) return nullptr;
    return value;
}

// ---------------------------------------------------------------------------
// return e and break e

Type* compilerParsereturn(Compiler* compiler, int32_t depth)
{
    Type* value = compilerParseexpression(compiler, depth);
    if (!value) return nullptr;
    Type* function = compilerActualType(compiler->currentFunction->type);
    // The value must fit the result part, children[1], of the current function's type.
    if (function->kind != TYPE_FUN || compilerUnif(compiler, value, function->children[1])) return nullptr;
    // Below the value sit depth other stack entries, which OP_SKIP_B/OP_SKIP gets as its operand
    // before OP_RET.
    if (depth != 0) compilerOpByteOrInt(compiler, depth, OP_SKIP_B, OP_SKIP);
    compilerOp(compiler, OP_RET);
    // A fresh type variable is returned because OP_RET leaves the function, so 'return' fits any
    // typed position.
    return compilerNewVar(compiler);
}

Type* compilerParsebreak(Compiler* compiler, int32_t depth)
{
    if (!compiler->loopType) {
        compilerPrintf(compiler, "Compiler : 'break' unexpected (not in a loop)\n");
        return nullptr;
    }
    Type* value = compilerParseexpression(compiler, depth);
    if (!value || compilerUnif(compiler, value, compiler->loopType)) return nullptr;
    // Only the entries above the loop body's depth are skipped, their count being depth -
    // loopDepth.
    if (depth != compiler->loopDepth) compilerOpByteOrInt(compiler, depth - compiler->loopDepth, OP_SKIP_B, OP_SKIP);
    // The 0 makes the loop's OP_ELSE at loopExit jump to the loop's end, leaving the break value
    // as the loop's result.
    compilerOpInt(compiler, 0);
    compilerJumpTo(compiler, OP_GOTO, compiler->loopExit);
    return compilerNewVar(compiler);
}

// ---------------------------------------------------------------------------
// Function value '#f'.

Type* compilerParsepntfun(Compiler* compiler)
{
    char* token = parserNext(compiler->parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : function name expected (found EOF)\n");
        return nullptr;
    }
    Ref* ref = compilerSearchRef(compiler, token);
    // Only refs with a code of 0 or more are functions, the code being their argument count as
    // compilerParseref reads it.
    if (!ref || ref->code < 0) {
        compilerPrintf(compiler, "Compiler : function name expected (found '%s')\n", token);
        return nullptr;
    }
    if (ref->state == REF_NATIVE) {
        if (compilerAddLink(compiler, ref)) compilerOutOfMemory(compiler);
        // A native function is linked and encoded as ~index, which is negative for every index
        // from 0: index 0 gives -1, index 3 gives -4.
        compilerOpWord(compiler, OP_INT, ~ref->index);
    } else {
        compilerOpInt(compiler, ref->index);
    }
    // The current function's own type is used as it is, so a reference to it inside its body
    // shares its type; other functions get a copy.
    return ref == compiler->currentFunction ? ref->type : compilerCopyType(compiler, ref->type);
}

// ---------------------------------------------------------------------------
// References.

Type* compilerParsegetpoint(Compiler* compiler, int32_t depth, Type* type)
{
    Parser* parser = compiler->parser;
    for (;;) {
        char* token = parserNext(parser);
        // The path ends at the first token that is not '.', end of input included.
        if (!compilerIs(token, ".")) {
            parserGiveback(parser);
            return type;
        }
        token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : expression or field name expected (found EOF)\n");
            return nullptr;
        }
        Ref* field = compilerSearchCode(compiler, token, REF_FIELD);
        if (field) {
            // A field is fetched with its index as operand and typed by applying the field's
            // accessor type.
            compilerOpByteOrInt(compiler, field->index, OP_FETCH_B, OP_FETCH);
            type = compilerApply1(compiler, field->type, type);
        } else {
            parserGiveback(parser);
            // Otherwise a term is the index, run at depth, which the caller has already raised
            // above the value; OP_FETCH takes it from the stack.
            Type* index = compilerParseterm(compiler, depth);
            if (!index) return nullptr;
            compilerOp(compiler, OP_FETCH);
            type = compilerApply2(compiler, compiler->typeIndex, type, index);
        }
        if (!type) return nullptr;
    }
}

// A function call: n arguments, the i-th at depth + i, then the call.
static Type* compilerParseApplication(Compiler* compiler, int32_t depth, Ref* ref)
{
    // A function ref's code is its argument count, and the arguments follow its name without
    // brackets: for a two-argument f, 'f a b' parses a at depth and b at depth + 1. Any failed
    // argument reports the expected count.
    int32_t n = ref->code;
    for (int32_t i = 0; i < n; i++) {
        Type* type = compilerParseexpression(compiler, depth + i);
        if (!type || compilerStackPush(compiler, type)) {
            compilerPrintf(compiler, "Compiler : function requires %d arguments\n", n);
            return nullptr;
        }
    }
    Type* arguments = compilerCreateTypeTuple(compiler, n);
    if (!arguments) return nullptr;
    // Native functions are linked and called with OP_EXECN; others push their index and use
    // OP_EXEC.
    if (ref->state == REF_NATIVE) {
        if (compilerAddLink(compiler, ref)) compilerOutOfMemory(compiler);
        compilerOpWord(compiler, OP_EXECN, ref->index);
    } else {
        compilerOpInt(compiler, ref->index);
        compilerOp(compiler, OP_EXEC);
    }
    Type* function = ref == compiler->currentFunction ? ref->type : compilerCopyType(compiler, ref->type);
    return function ? compilerUnifArgFun(compiler, arguments, function) : nullptr;
}

Type* compilerParseref(Compiler* compiler, int32_t depth, const char* name)
{
    // Locals are searched before refs, so they hide globals; a local is read with
    // OP_RLOC_B/OP_RLOC and may be followed by an access path at depth + 1.
    Label* label = compilerScopeSearch(compiler, name);
    if (label) {
        compilerOpByteOrInt(compiler, label->index, OP_RLOC_B, OP_RLOC);
        return compilerParsegetpoint(compiler, depth + 1, label->type);
    }
    Ref* ref = compilerSearchRef(compiler, name);
    if (!ref) {
        compilerPrintf(compiler, "Compiler : unknown label '%s'\n", name);
        return nullptr;
    }
    if (ref->code >= 0) return compilerParseApplication(compiler, depth, ref);
    switch (ref->code) {
    // A plain constructor builds a one-slot table holding its index, one with an argument a
    // two-slot table of index and argument; compilerParsematch relies on this layout, reading slot
    // 0 as the tag and slot 1 as the argument.
    case REF_CONS:
        compilerOpInt(compiler, ref->index);
        compilerOpByteOrInt(compiler, 1, OP_DFTAB_B, OP_DFTAB);
        return compilerCopyType(compiler, ref->type);
    case REF_CONS_ARG: {
        compilerOpInt(compiler, ref->index);
        Type* argument = compilerParseexpression(compiler, depth + 1);
        if (!argument) return nullptr;
        compilerOpByteOrInt(compiler, 2, OP_DFTAB_B, OP_DFTAB);
        return compilerApply1(compiler, ref->type, argument);
    }
    case REF_GLOBAL:
        // A native global is inlined as a constant, nil or an integer, instead of being read from
        // a global slot.
        if (ref->state == REF_NATIVE) {
            if ((Value)ref->value == NIL) compilerOp(compiler, OP_NIL);
            else compilerOpInt(compiler, valToInt((Value)ref->value));
        } else {
            compilerOpByteOrInt(compiler, ref->index, OP_RGLOB_B, OP_RGLOB);
        }
        return compilerParsegetpoint(compiler, depth + 1, ref->type);
    default:
        compilerPrintf(compiler, "Compiler : impossible ref '%s'\n", name);
        return nullptr;
    }
}
