// Top-level items of a source (fun, type, proto, var, ifdef/ifndef), the
// source and list entry points, and the build of the program: init function,
// payload, compiled program file and hand-over to the loader.
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/parser.h"
#include "core/interpreter.h"
#include "core/opcodes.h"
#include "core/yrb.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/term.h"
#include "util/util.h"

// A prototype by count names at most this many arguments.
static const int32_t PROTO_MAX_ARGUMENTS = 65535;

// Command-line errors are shown even before a source opened the channels.
static void compilerOpenChannels(Compiler* compiler)
{
    // Without a context or a terminal nothing changes; the mask -1 has every bit set, so no
    // channel stays closed.
    if (compiler->context && compiler->context->term) termSetmask(compiler->context->term, -1);
}

// Ends a type report with a newline; callers first print the "Compiler : name : " prefix, so each
// report is one line.
static void compilerPrintTypeLine(Compiler* compiler, Type* type)
{
    compilerPrintType(compiler, type);
    compilerPrintf(compiler, "\n");
}

// ---------------------------------------------------------------------------
// fun f a1 ... an = program ;;

int compilerParsefun(Compiler* compiler, const char* name)
{
    // Compiles one function once its name has been read. Arguments become locals 0 to n-1, and the
    // body goes to the code area behind an 8-byte header. The name gets a slot in the function
    // index, either a fresh one or the one a proto reserved. Returns 0 or YRL_ERR_SYNTAX; memory
    // failures only set the compiler's flag, which the caller checks.
    Parser* parser = compiler->parser;
    ByteBuffer* code = compiler->codeArea;
    Type* function = compilerCreateType(compiler, TYPE_FUN);
    if (!function) return YRL_ERR_SYNTAX;
    // Two placeholder ints at the function's start are filled at the end with the argument count
    // and the locals count. The same offset is what the function index records.
    int32_t offset = bufferGetsize(code);
    if (bufferAddint(code, 0) || bufferAddint(code, 0)) compilerOutOfMemory(compiler);

    // Arguments start a fresh scope, so names of earlier items' locals are not visible here.
    compilerScopeDrop(compiler, 0);
    int32_t n = 0;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : argument or '=' expected (found EOF)\n");
            return YRL_ERR_SYNTAX;
        }
        if (!strcmp(token, "=")) break;
        if (!islabel(token)) {
            compilerPrintf(compiler, "Compiler : argument or '=' expected (found '%s')\n", token);
            return YRL_ERR_SYNTAX;
        }
        // Each argument gets its own type variable, a scope entry with local index n, and a stack
        // entry. For 'fun f a b =', a is local 0, b is local 1 and n ends at 2.
        Type* type = compilerNewVar(compiler);
        Label* label = type ? compilerScopePush(compiler, token, n, type) : nullptr;
        if (!label || compilerStackPush(compiler, type)) return YRL_ERR_SYNTAX;
        n++;
    }
    // The argument tuple is built from the n types pushed in the loop. The result starts as a free
    // variable, into which the body's type is unified below.
    function->children[0] = compilerCreateTypeTuple(compiler, n);
    function->children[1] = compilerNewVar(compiler);
    if (!function->children[0] || !function->children[1]) return YRL_ERR_SYNTAX;

    // A name already declared by proto (code 0 or more, state REF_PROTO) keeps its function
    // number. Its ref->value is the byte position of the placeholder the proto put in the function
    // index, and that slot now receives this function's code offset. In any other case a new ref
    // is made, with the argument count as code and the next function number as index, and the
    // offset is appended to the index.
    Ref* ref = compilerSearchRef(compiler, name);
    Type* prototype = nullptr;
    if (ref && ref->code >= 0 && ref->state == REF_PROTO) {
        prototype = ref->type;
        bufferSetint(compiler->functionIndex, (int32_t)ref->value, offset);
    } else {
        ref = compilerCreateRef(compiler, name, n, compiler->functionCount, 0, function);
        if (!ref) return YRL_ERR_SYNTAX;
        compiler->functionCount++;
        if (bufferAddint(compiler->functionIndex, offset)) compilerOutOfMemory(compiler);
        compilerAddRef(compiler, ref);
    }
    // The ref takes the new type before the body is read, so a recursive call in the body is typed
    // against this definition. The prototype's type is kept aside and checked after the body.
    ref->type = function;
    compiler->currentFunction = ref;
    compiler->loopType = nullptr;
    // The arguments occupy the first n locals; compiling the body raises this count for each
    // further local it needs.
    compiler->locals = n;

    Type* body = compilerParseprogram(compiler, 0);
    if (!body || parserParsekeyword(parser, ";;")) return YRL_ERR_SYNTAX;
    if (compilerUnif(compiler, function->children[1], body)) return YRL_ERR_SYNTAX;
    // The state now holds the total number of locals the body used.
    ref->state = compiler->locals;
    compiler->currentFunction = nullptr;
    // Every function body is closed by an OP_RET appended here, after the code of its last
    // expression.
    if (bufferAddchar(code, OP_RET)) compilerOutOfMemory(compiler);
    // After a memory failure the code area may not hold the reserved header, so it is filled only
    // when memory held. Example: 'fun f a b = ...' whose body needs one more local writes 2 at
    // offset and 3 at offset + 4.
    if (!compiler->outOfMemory) {
        bufferSetint(code, offset, n);
        bufferSetint(code, offset + 4, compiler->locals);
    }
    // Unification with the prototype runs only after the body, so the check covers the type the
    // body produced.
    if (prototype && compilerUnifBigger(compiler, function, prototype)) {
        compilerPrintf(compiler, "Compiler : cannot unify with prototype declaration\n");
        return YRL_ERR_SYNTAX;
    }
    compilerPrintf(compiler, "Compiler : %s : ", name);
    compilerPrintTypeLine(compiler, function);
    return 0;
}

// ---------------------------------------------------------------------------
// type T ... : opaque, struct or sum.

int compilerParsestruct(Compiler* compiler, Type* type, Label* parameters)
{
    Parser* parser = compiler->parser;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : field name or ']' expected (found EOF)\n");
            return YRL_ERR_SYNTAX;
        }
        if (!strcmp(token, "]")) break;
        if (!islabel(token)) {
            compilerPrintf(compiler, "Compiler : field name or ']' expected (found '%s')\n", token);
            return YRL_ERR_SYNTAX;
        }
        // The name is copied before the next token is read, since the ref must keep it after the
        // parser moves on.
        char* name = compilerStringCopy(compiler, token);
        if (!name) return YRL_ERR_SYNTAX;
        Type* fieldType;
        token = parserNext(parser);
        // An explicit ': type' may refer to the declaration's parameters. Without it, the token is
        // given back so it is read again as the next field name, and the field gets a weak type.
        if (compilerIs(token, ":")) {
            fieldType = compilerParseTypeDef(compiler, parser, 1, parameters);
        } else {
            parserGiveback(parser);
            fieldType = compilerNewWeak(compiler);
        }
        // fun[T]X: the owner's declaration itself is the argument.
        if (!fieldType || compilerStackPush(compiler, type)) return YRL_ERR_SYNTAX;
        // The accessor's type is a function of one argument, the owner type pushed just above,
        // returning the field type.
        Type* function = compilerCreateType(compiler, TYPE_FUN);
        Type* arguments = compilerCreateTypeTuple(compiler, 1);
        if (!function || !arguments) return YRL_ERR_SYNTAX;
        function->children[0] = arguments;
        function->children[1] = fieldType;
        // REF_FIELD as code marks the ref as a field, and type->members, read before the
        // increment, is its index.
        Ref* ref = compilerCreateRef(compiler, name, REF_FIELD, type->members, 0, function);
        if (!ref) return YRL_ERR_SYNTAX;
        ref->owner = type;
        compilerAddRef(compiler, ref);
        type->members++;
        compilerPrintf(compiler, "Compiler : %s : ", name);
        compilerPrintTypeLine(compiler, function);
    }
    // Unlike a sum, a struct still needs its ';;' after ']'.
    if (parserParsekeyword(parser, ";;")) return YRL_ERR_SYNTAX;
    compilerPrintf(compiler, "Compiler : ");
    compilerPrintType(compiler, type);
    compilerPrintf(compiler, " : struct (%d)\n", type->members);
    return 0;
}

int compilerParsesum(Compiler* compiler, Type* type, Label* parameters)
{
    // Reads the constructors of a sum type, separated by '|' and ended by ';;'. The token after a
    // name is peeked and given back. '|' or ';;' means a constant constructor (REF_CONS) whose
    // type is the sum type itself. Anything else is read as an argument type and gives a
    // REF_CONS_ARG of type fun[argument]sum. Each constructor takes the next index from
    // type->members.
    Parser* parser = compiler->parser;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : constructor expected (found EOF)\n");
            return YRL_ERR_SYNTAX;
        }
        // At least one constructor is needed: with '= ;;' the caller gives back ';;', which fails
        // this check.
        if (!islabel(token)) {
            compilerPrintf(compiler, "Compiler : constructor expected (found '%s')\n", token);
            return YRL_ERR_SYNTAX;
        }
        char* name = compilerStringCopy(compiler, token);
        if (!name) return YRL_ERR_SYNTAX;
        // The token is only looked at here; afterwards it is consumed either by the type parse or
        // by the separator check below.
        token = parserNext(parser);
        parserGiveback(parser);
        Ref* ref;
        if (compilerIs(token, "|") || compilerIs(token, ";;")) {
            ref = compilerCreateRef(compiler, name, REF_CONS, type->members, 0, type);
        } else {
            Type* argument = compilerParseTypeDef(compiler, parser, 1, parameters);
            if (!argument || compilerStackPush(compiler, argument)) return YRL_ERR_SYNTAX;
            Type* function = compilerCreateType(compiler, TYPE_FUN);
            Type* arguments = compilerCreateTypeTuple(compiler, 1);
            if (!function || !arguments) return YRL_ERR_SYNTAX;
            function->children[0] = arguments;
            function->children[1] = type;
            ref = compilerCreateRef(compiler, name, REF_CONS_ARG, type->members, 0, function);
        }
        if (!ref) return YRL_ERR_SYNTAX;
        ref->owner = type;
        compilerAddRef(compiler, ref);
        type->members++;
        compilerPrintf(compiler, "Compiler : %s : ", name);
        compilerPrintTypeLine(compiler, ref->type);
        token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : '|' or ';;' expected (found EOF)\n");
            return YRL_ERR_SYNTAX;
        }
        // ';;' is consumed here, so unlike a struct nothing has to follow the loop.
        if (!strcmp(token, ";;")) break;
        if (strcmp(token, "|")) {
            compilerPrintf(compiler, "Compiler : '|' or ';;' expected (found '%s')\n", token);
            return YRL_ERR_SYNTAX;
        }
    }
    compilerPrintf(compiler, "Compiler : ");
    compilerPrintType(compiler, type);
    compilerPrintf(compiler, " : constructor (%d)\n", type->members);
    return 0;
}

int compilerParsetype(Compiler* compiler, const char* name)
{
    // Declares or completes a type named name. A type left uncompleted by 'type T ;;' has members
    // -1 and is picked up again here. Optional '(a b ...)' parameters become fresh type variables
    // linked in a label list, which field and constructor types may refer to. Then ';;' leaves the
    // type uncompleted, '=' followed by '[' reads a struct, and '=' followed by anything else
    // reads a sum.
    Parser* parser = compiler->parser;
    compilerScopeDrop(compiler, 0);
    Type* previous = compilerSearchType(compiler, name);
    // Only an uncompleted declaration (members -1, as set below) is carried on; any other earlier
    // type of this name is ignored here.
    if (previous && previous->members != -1) previous = nullptr;

    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : '(' or '=' or ';;' expected (found EOF)\n");
        return YRL_ERR_SYNTAX;
    }
    Label* parameters = nullptr;
    Type* type;
    if (!strcmp(token, "(")) {
        int32_t n = 0;
        for (;;) {
            token = parserNext(parser);
            if (!token) {
                compilerPrintf(compiler, "Compiler : parameter or ')' expected (found EOF)\n");
                return YRL_ERR_SYNTAX;
            }
            if (!strcmp(token, ")")) break;
            if (!islabel(token)) {
                compilerPrintf(compiler, "Compiler : parameter or ')' expected (found '%s')\n", token);
                return YRL_ERR_SYNTAX;
            }
            Type* parameter = compilerNewVar(compiler);
            // Each new label is linked onto the list built so far, with its position n. The
            // variable is also pushed for the type built below from the n parameters.
            Label* label = parameter ? compilerAddLabel(compiler, parameters, token, n, parameter) : nullptr;
            if (!label || compilerStackPush(compiler, parameter)) return YRL_ERR_SYNTAX;
            parameters = label;
            n++;
        }
        type = compilerCreateBasicTypePull(compiler, name, n);
    } else {
        // Without parentheses the token is given back and the type has no parameters.
        parserGiveback(parser);
        type = compilerCreateBasicType(compiler, name, 0);
    }
    if (!type) return YRL_ERR_SYNTAX;

    if (previous) {
        // The earlier declaration is the one completed; the new node unifies
        // the parameters with it.
        compilerRemoveBasicType(compiler);
        // The new node points at the earlier declaration, and unification makes their parameters
        // agree; a mismatch stops the completion with a message.
        type->definition = previous;
        if (compilerUnif(compiler, type, previous)) {
            compilerPrintf(compiler, "Compiler : cannot unify with previous declaration of type\n");
            return YRL_ERR_SYNTAX;
        }
        type = previous;
    }

    token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : '=' or ';;' expected (found EOF)\n");
        return YRL_ERR_SYNTAX;
    }
    if (!strcmp(token, ";;")) {
        // members -1 is the mark by which an uncompleted type is recognised, and which lets a
        // later 'type' of the same name complete it.
        type->members = -1;
        compilerPrintf(compiler, "Compiler : uncompleted type : ");
        compilerPrintTypeLine(compiler, type);
        return 0;
    }
    if (strcmp(token, "=")) {
        compilerPrintf(compiler, "Compiler : '=' or ';;' expected (found '%s')\n", token);
        return YRL_ERR_SYNTAX;
    }
    token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : uncomplete type definition (found EOF)\n");
        return YRL_ERR_SYNTAX;
    }
    // Counting starts at 0; the struct or sum parse adds one per member.
    type->members = 0;
    if (!strcmp(token, "[")) return compilerParsestruct(compiler, type, parameters);
    // The token is given back so the sum parse reads it as its first constructor.
    parserGiveback(parser);
    return compilerParsesum(compiler, type, parameters);
}

// ---------------------------------------------------------------------------
// proto f = T ;;  and  proto f n ;;

// The decimal argument count of a prototype, or -1 (not a number, or more
// arguments than a function can take).
static int32_t compilerArgumentCount(const char* token)
{
    // Digits are summed in 64 bits and the loop stops once past the limit, so a long digit string
    // cannot overflow. Example: '70000' reaches 70000 > 65535 and gives -1, while '007' gives 7.
    if (!isdecimal(token)) return -1;
    int64_t n = 0;
    for (const char* p = token; *p; p++) {
        n = n * 10 + (*p - '0');
        if (n > PROTO_MAX_ARGUMENTS) return -1;
    }
    return (int32_t)n;
}

int compilerParseproto(Compiler* compiler, const char* name)
{
    // Declares a function ahead of its definition, so uses before the definition find its ref. It
    // takes either a full type after '=' or only an argument count, in which case argument and
    // result types are weak. It reserves a function number and a zero placeholder in the function
    // index. Parsefun later writes its code offset there and checks its type against this one; a
    // proto never defined is rejected at build time.
    Parser* parser = compiler->parser;
    compilerScopeDrop(compiler, 0);
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : integer or '=' expected (found EOF)\n");
        return YRL_ERR_SYNTAX;
    }
    Type* type;
    int32_t n;
    if (!strcmp(token, "=")) {
        // The type may not use parameters. Resolved by compilerActualType, it must be a function
        // whose arguments form a tuple, and the tuple's size becomes the argument count.
        type = compilerParseTypeDef(compiler, parser, 0, nullptr);
        if (!type) return YRL_ERR_SYNTAX;
        Type* function = compilerActualType(type);
        Type* arguments = function->kind == TYPE_FUN ? compilerActualType(function->children[0]) : nullptr;
        if (!arguments || arguments->kind != TYPE_TUPLE) {
            compilerPrintf(compiler, "Compiler : function type expected\n");
            return YRL_ERR_SYNTAX;
        }
        n = arguments->childCount;
    } else if ((n = compilerArgumentCount(token)) >= 0) {
        // For 'proto f 2 ;;' two weak argument types are pushed, and the tuple of size 2 is built
        // from them.
        for (int32_t i = 0; i < n; i++) {
            Type* argument = compilerNewWeak(compiler);
            if (!argument || compilerStackPush(compiler, argument)) return YRL_ERR_SYNTAX;
        }
        type = compilerCreateType(compiler, TYPE_FUN);
        if (!type) return YRL_ERR_SYNTAX;
        type->children[0] = compilerCreateTypeTuple(compiler, n);
        type->children[1] = compilerNewWeak(compiler);
        if (!type->children[0] || !type->children[1]) return YRL_ERR_SYNTAX;
    } else {
        compilerPrintf(compiler, "Compiler : integer or '=' expected (found '%s')\n", token);
        return YRL_ERR_SYNTAX;
    }
    if (parserParsekeyword(parser, ";;")) return YRL_ERR_SYNTAX;
    // Code n is the argument count, as for a defined function, and state REF_PROTO marks the ref
    // as still awaiting its body.
    Ref* ref = compilerCreateRef(compiler, name, n, compiler->functionCount, REF_PROTO, type);
    if (!ref) return YRL_ERR_SYNTAX;
    compiler->functionCount++;
    // value is the byte position of the placeholder appended next. For an index already holding 3
    // ints it is 12, and parsefun later writes the code offset at 12.
    ref->value = bufferGetsize(compiler->functionIndex);
    if (bufferAddint(compiler->functionIndex, 0)) compilerOutOfMemory(compiler);
    compilerAddRef(compiler, ref);
    compilerPrintf(compiler, "Compiler : proto %s :", name);
    compilerPrintTypeLine(compiler, type);
    return 0;
}

// ---------------------------------------------------------------------------
// var g ;;  and  var g = program ;;

int compilerParsevar(Compiler* compiler, const char* name)
{
    // Declares a global. With '= program', the value is compiled into the init function's code
    // rather than the code area. It gets its own fresh scope, whose hidden local 0 is the init
    // function's argument, and the global's index comes from compilerAddGlobalRef. Without a
    // value, the global takes the next number from globalCount and a weak type.
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : ';;' expected (found EOF)\n");
        return YRL_ERR_SYNTAX;
    }
    Type* type;
    int32_t global;
    if (!strcmp(token, "=")) {
        // The value is code of the init function, whose local 0 is its argument.
        Type* argument = compilerNewVar(compiler);
        compilerScopeDrop(compiler, 0);
        if (!argument || !compilerScopePush(compiler, COMPILER_HIDDEN_LOCAL, 0, argument)) return YRL_ERR_SYNTAX;
        // compiler->code decides where code is emitted. It points at the init code only while the
        // value is parsed, and is set back before any failure return, so later items go to the
        // code area.
        compiler->code = compiler->initCode;
        compiler->currentFunction = nullptr;
        compiler->loopType = nullptr;
        // Local 0 is taken by the hidden argument, so the value's own locals start at 1.
        compiler->locals = 1;
        type = compilerParseprogram(compiler, 0);
        compiler->code = compiler->codeArea;
        compilerScopeDrop(compiler, 0);
        if (!type) return YRL_ERR_SYNTAX;
        // The init function runs every initial value in one frame, so its locals count is the
        // largest any value needed.
        if (compiler->locals > compiler->initLocals) compiler->initLocals = compiler->locals;
        global = compilerAddGlobalRef(compiler);
        if (global < 0) return YRL_ERR_SYNTAX;
        // A global holds one value of one type: a polymorphic value such as
        // nil gets its type from its first use, as a global without value.
        compilerGoWeak(compiler, type);
    } else {
        // The token is given back so the ';;' check below reads it.
        parserGiveback(parser);
        type = compilerNewWeak(compiler);
        if (!type) return YRL_ERR_SYNTAX;
        global = compiler->globalCount++;
    }
    if (parserParsekeyword(parser, ";;")) return YRL_ERR_SYNTAX;
    Ref* ref = compilerCreateRef(compiler, name, REF_GLOBAL, global, 0, type);
    if (!ref) return YRL_ERR_SYNTAX;
    compilerAddRef(compiler, ref);
    compilerPrintf(compiler, "Compiler : var %s :", name);
    compilerPrintTypeLine(compiler, type);
    return 0;
}

// ---------------------------------------------------------------------------
// ifdef N { items } else { items }  and  ifndef ...

int compilerSkipifdef(Compiler* compiler)
{
    // Skips tokens after an opening '{' up to its matching '}', counting nested braces. Example:
    // for '{ a { b } }' with the first '{' already read, depth goes to 2 at the inner '{', back to
    // 1, then 0 at the last '}', which is consumed.
    int depth = 1;
    for (;;) {
        char* token = parserNext(compiler->parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : '}' expected (found EOF)\n");
            return YRL_ERR_SYNTAX;
        }
        if (!strcmp(token, "{")) depth++;
        else if (!strcmp(token, "}") && --depth == 0) return 0;
    }
}

// A block after its "{": compiled up to its "}", or skipped.
static int compilerIfdefBlock(Compiler* compiler, int compile)
{
    // A compiled block is read as items in block mode, which stops at the '}' and gives it back,
    // so the '}' is consumed here.
    if (!compile) return compilerSkipifdef(compiler);
    int r = compilerParsefile(compiler, 1);
    if (r) return r;
    return parserParsekeyword(compiler->parser, "}") ? YRL_ERR_SYNTAX : 0;
}

int compilerParseifdef(Compiler* compiler, int ifdef)
{
    Parser* parser = compiler->parser;
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : label expected (found EOF)\n");
        return YRL_ERR_SYNTAX;
    }
    if (!islabel(token)) {
        compilerPrintf(compiler, "Compiler : label expected (found '%s')\n", token);
        return YRL_ERR_SYNTAX;
    }
    // Only types and refs declared before this point count, since the tables are searched as they
    // stand now.
    int defined = compilerSearchType(compiler, token) || compilerSearchRef(compiler, token);
    // ifndef reverses the test, and the optional else block gets the opposite choice.
    int compile = ifdef ? defined : !defined;
    if (parserParsekeyword(parser, "{")) return YRL_ERR_SYNTAX;
    int r = compilerIfdefBlock(compiler, compile);
    if (r) return r;
    token = parserNext(parser);
    // Without else, the token just read is given back for the next item.
    if (!compilerIs(token, "else")) {
        parserGiveback(parser);
        return 0;
    }
    if (parserParsekeyword(parser, "{")) return YRL_ERR_SYNTAX;
    return compilerIfdefBlock(compiler, !compile);
}

// ---------------------------------------------------------------------------
// Top level.

struct CompilerItem {
    // One kind of top-level item: the keyword, the function that parses the rest after the name,
    // and the words filled into the two messages shown in the field comments.
    const char* word;
    int (*parse)(Compiler* compiler, const char* name);
    const char* missing;   // "Compiler : name of %s expected"
    const char* failed;    // "Compiler : error compiling %s '%s'"
};

// The keywords are distinct, so at most one entry matches a token.
static const CompilerItem ITEMS[] = {
    {"fun", compilerParsefun, "function", "function"},
    {"type", compilerParsetype, "type", "type"},
    {"var", compilerParsevar, "reference", "var"},
    {"proto", compilerParseproto, "function", "proto"},
};

// Reads top-level items until EOF, or in block mode until a '}' that it gives back to the caller.
// Each item word must be followed by a name, which is copied before the item's parse function
// runs. ifdef and ifndef are handled between compilerEnter and compilerLeave. The out-of-memory
// flag takes precedence over a syntax error in the result.
int compilerParsefile(Compiler* compiler, int block)
{
    Parser* parser = compiler->parser;
    for (;;) {
        char* token = parserNext(parser);
        if (!token) return 0;
        if (block && !strcmp(token, "}")) {
            parserGiveback(parser);
            return 0;
        }
        if (!strcmp(token, "ifdef") || !strcmp(token, "ifndef")) {
            int ifdef = !strcmp(token, "ifdef");
            if (compilerEnter(compiler)) return YRL_ERR_SYNTAX;
            int r = compilerParseifdef(compiler, ifdef);
            compilerLeave(compiler);
            // compilerLeave runs before any result is returned, so an entered ifdef is always
            // left.
            if (compiler->outOfMemory) return YRL_ERR_MEMORY;
            if (r) return YRL_ERR_SYNTAX;
            continue;
        }
        const CompilerItem* item = nullptr;
        for (const CompilerItem& candidate : ITEMS)
            if (!strcmp(token, candidate.word)) item = &candidate;
        if (!item) {
            compilerPrintf(compiler, "Compiler : unknown token %s\n", token);
            return YRL_ERR_SYNTAX;
        }
        token = parserNext(parser);
        if (!token) {
            compilerPrintf(compiler, "Compiler : name of %s expected (found EOF)\n", item->missing);
            return YRL_ERR_SYNTAX;
        }
        if (!islabel(token)) {
            compilerPrintf(compiler, "Compiler : name of %s expected (found '%s')\n", item->missing, token);
            return YRL_ERR_SYNTAX;
        }
        char* name = compilerStringCopy(compiler, token);
        if (!name) return YRL_ERR_MEMORY;
        int r = item->parse(compiler, name);
        // Whatever the item did or wherever it failed, emission goes back to the code area, and no
        // function or loop stays current for the next item.
        compiler->code = compiler->codeArea;
        compiler->currentFunction = nullptr;
        compiler->loopType = nullptr;
        if (compiler->outOfMemory) return YRL_ERR_MEMORY;
        if (r) {
            compilerPrintf(compiler, "Compiler : error compiling %s '%s'\n", item->failed, name);
            return YRL_ERR_SYNTAX;
        }
    }
}

// ---------------------------------------------------------------------------
// Sources and lists.

static int compilerLoadParser(Compiler* compiler, Parser* parser)
{
    // The compiler holds the parser only while the source is read; on every outcome the parser is
    // deleted and the pointer cleared.
    compiler->parser = parser;
    int r = compilerParsefile(compiler, 0);
    // Running out of memory says nothing about the source.
    if (r && r != YRL_ERR_MEMORY) parserEchoposition(parser);
    compiler->parser = nullptr;
    parserDelete(parser);
    return r;
}

// Clears the no-source flag and starts the compiler; 0 or its failure.
static int compilerStartSource(Compiler* compiler)
{
    // A source named after a binary file on the command line is refused.
    if (compiler->binaryName) {
        compilerOpenChannels(compiler);
        compilerPrintf(compiler, "Compiler : error : source file after a binary file in the command line\n");
        return YRL_ERR_SYNTAX;
    }
    // nosource 0 tells compilerFinalize to build from sources instead of loading a compiled
    // program.
    compiler->nosource = 0;
    return compilerInit(compiler);
}

int compilerLoad(Compiler* compiler, const char* path)
{
    int r = compilerStartSource(compiler);
    if (r) return r;
    int status = 0;
    // A failed open gives its status. Only a memory failure also sets the compiler's flag; other
    // statuses are returned as they are.
    Parser* parser = parserFromFile(compiler->context->term, compiler->context->filesystem, path, &status);
    if (!parser) {
        if (status == YRL_ERR_MEMORY) compilerOutOfMemory(compiler);
        return status;
    }
    return compilerLoadParser(compiler, parser);
}

int compilerLoadText(Compiler* compiler, const char* text)
{
    int r = compilerStartSource(compiler);
    if (r) return r;
    Parser* parser = parserFromData(compiler->context->term, text);
    // A null parser is treated as a memory failure.
    if (!parser) {
        compilerOutOfMemory(compiler);
        return YRL_ERR_MEMORY;
    }
    return compilerLoadParser(compiler, parser);
}

static int compilerIsSourceName(const char* entry, size_t length)
{
    // Entries of 3 bytes or fewer, or starting with ';', '#' or '/', are not sources. The last
    // four bytes must be '.yrl', with OR 0x20 folding upper case, so 'a.YRL' is accepted: 'Y' is
    // 0x59, and 0x59 | 0x20 is 0x79, 'y'. A bare '.yrl' of length 4 passes.
    if (length <= 3 || entry[0] == ';' || entry[0] == '#' || entry[0] == '/') return 0;
    const char* end = entry + length - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'y' && (end[2] | 0x20) == 'r' && (end[3] | 0x20) == 'l';
}

int compilerLoadList(Compiler* compiler, const char* path)
{
    // Loads each source file named in a list file, in order. The text is split at every byte below
    // 32, so newline, carriage return and tab all end an entry, while spaces stay part of the
    // name. Entries that do not look like source names are skipped. Loading stops at the first
    // failing source, and a list with no source at all is an error.
    int64_t length = 0;
    int status = 0;
    char* text = parserReadFile(compiler->context->filesystem, path, &length, &status);
    if (status == YRL_ERR_MEMORY) {
        compilerOutOfMemory(compiler);
        return status;
    }
    if (!text) {
        compilerOpenChannels(compiler);
        compilerPrintf(compiler, "Compiler : cannot open file %s\n", path);
        return YRL_ERR_FILE;
    }
    int sources = 0;
    int r = 0;
    int64_t start = 0;
    for (int64_t i = 0; i <= length && !r; i++) {
        // The cast keeps bytes of 128 and above inside entries. Example: 'a.yrl\r\nb.yrl' gives
        // 'a.yrl', then an empty entry between \r and \n that is skipped, then 'b.yrl', ending at
        // i == length.
        if (i < length && (unsigned char)text[i] >= 32) continue;
        text[i] = 0;   // the entry ends at the control byte (or the final NUL)
        size_t n = (size_t)(i - start);
        if (compilerIsSourceName(text + start, n)) {
            sources++;
            // The entry is a string inside text, valid until text is released after the loop.
            r = compilerLoad(compiler, text + start);
        }
        start = i + 1;
    }
    stringRelease(text);
    if (r) return r;
    if (!sources) {
        // Loading the default compiled program instead would hide the mistake.
        compilerOpenChannels(compiler);
        compilerPrintf(compiler, "Compiler : no source file in list %s\n", path);
        return YRL_ERR_SYNTAX;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Build.

// Writes the compiled program file of the payload (core/yrb.h); 0, or
// YRL_ERR_MEMORY (a file that cannot be written is only reported).
static int compilerWriteBinary(Compiler* compiler, ByteBuffer* payload)
{
    // The payload is packed into a separate buffer in the compiled file format, which is then
    // saved whole under binaryName. That buffer is deleted on every path.
    ByteBuffer* file = bufferCreate();
    if (!file || yrbPack(file, bufferGetstart(payload), bufferGetsize(payload))) {
        bufferDelete(file);
        compilerOutOfMemory(compiler);
        return YRL_ERR_MEMORY;
    }
    int ok = !fileSavecontent(compiler->context->filesystem, compiler->binaryName, bufferGetstart(file),
                              bufferGetsize(file));
    if (ok) {
        compilerPrintf(compiler, "Compiler : %s written\n", compiler->binaryName);
    } else {
        compilerOpenChannels(compiler);
        compilerPrintf(compiler, "Compiler : cannot write %s\n", compiler->binaryName);
    }
    bufferDelete(file);
    return 0;
}

// Finishes compilation. It checks that every prototype was defined and that main exists with an
// accepted type, then completes the init code with the call of main and closes the tables.
// Everything is joined into one payload, which may first be written as a compiled program file and
// is then loaded into the interpreter. The compiler is deleted only after a successful load, so
// the caller must not use it after a 0 result.
int compilerBuild(Compiler* compiler)
{
    Ref* proto = compilerEmptyProto(compiler);
    if (proto) {
        compilerPrintf(compiler, "Compiler : prototype '%s' not defined\n", proto->name);
        return YRL_ERR_SYNTAX;
    }
    Ref* main = compilerSearchRef(compiler, "main");
    // A code below 0 is not an argument count, so that ref is not a function.
    if (!main || main->code < 0) {
        compilerPrintf(compiler, "Compiler : missing 'main' function\n");
        return YRL_ERR_SYNTAX;
    }
    ByteBuffer* init = compiler->initCode;
    int failed = 0;
    // compilerUnif returns 0 on success. When main takes the argument list, the init function
    // first pushes its own local 0, the argument it was called with. A main of the other accepted
    // type gets no push.
    if (!compilerUnif(compiler, main->type, compiler->typeMainArgs)) {
        failed |= var_byte_or_int(compiler, 0, OP_RLOC_B, OP_RLOC);
    } else if (compilerUnif(compiler, main->type, compiler->typeMain)) {
        compilerPrintf(compiler, "Compiler : 'main' function must have type fun[list S]I\n");
        return YRL_ERR_SYNTAX;
    }
    // main's function number is pushed next, and OP_EXEC calls it; OP_RET ends the init function.
    failed |= varint_byte_or_int(compiler, main->index);
    failed |= bufferAddchar(init, OP_EXEC) | bufferAddchar(init, OP_RET);
    // Bytes 4 to 7 of the init header hold its locals count, as parsefun fills offset + 4 of a
    // function header. At least 1 is stored, since local 0 holds the argument. Example: values
    // needing 3 locals give 3, and no values give 1.
    bufferSetint(init, 4, compiler->initLocals > 1 ? compiler->initLocals : 1);

    // Each table gets its closing entry: the function index gets the end offset of the code area
    // and -1, the link names a zero byte, and the strings -1.
    failed |= bufferAddint(compiler->functionIndex, bufferGetsize(compiler->codeArea));
    failed |= bufferAddint(compiler->functionIndex, -1);
    failed |= bufferAddchar(compiler->linkNames, 0);
    failed |= bufferAddint(compiler->strings, -1);

    // The init function: its header, the literal globals, then the initial
    // values in source order and the call of main.
    ByteBuffer* payload = compiler->payload;
    // Layout: global count, link names, strings, function index and code area, then the 8-byte
    // init header, the literal globals' code and the rest of the init code. Failures of the buffer
    // calls are ORed into failed and checked once.
    bufferReinit(payload);
    failed |= bufferAddint(payload, compiler->globalCount);
    failed |= bufferAddstr(payload, bufferGetstart(compiler->linkNames), bufferGetsize(compiler->linkNames));
    failed |= bufferAddstr(payload, bufferGetstart(compiler->strings), bufferGetsize(compiler->strings));
    failed |= bufferAddstr(payload, bufferGetstart(compiler->functionIndex), bufferGetsize(compiler->functionIndex));
    failed |= bufferAddstr(payload, bufferGetstart(compiler->codeArea), bufferGetsize(compiler->codeArea));
    failed |= bufferAddstr(payload, bufferGetstart(init), 8);
    if (compiler->literalInitSize) failed |= bufferAddstr(payload, compiler->literalInit, compiler->literalInitSize);
    failed |= bufferAddstr(payload, bufferGetstart(init) + 8, bufferGetsize(init) - 8);
    // (a report on the type of main may have run out of memory as well)
    if (failed || compiler->outOfMemory) {
        compilerOutOfMemory(compiler);
        return YRL_ERR_MEMORY;
    }

    if (compiler->binaryName) {
        // The trailer is added to the payload itself before packing, so both the written file and
        // the loaded payload carry it.
        if (yrbAddTrailer(payload)) {
            compilerOutOfMemory(compiler);
            return YRL_ERR_MEMORY;
        }
        int r = compilerWriteBinary(compiler, payload);
        if (r) return r;
    }
    // A failed load returns its status with the compiler still alive.
    int r = interpreterLoad(compiler->context->interpreter, bufferGetstart(payload), bufferGetsize(payload));
    if (r) return r;
    compilerDelete(compiler);
    return 0;
}

int compilerFinalize(Compiler* compiler)
{
    // With at least one source the program is built. Otherwise the compiler is started anyway, and
    // the compiled program file binaryName, or 'out.yrb' by default, is loaded by name, with -1
    // where a build passes the payload size.
    if (!compiler->nosource) return compilerBuild(compiler);
    int r = compilerInit(compiler);
    if (r) return r;
    r = interpreterLoad(compiler->context->interpreter, compiler->binaryName ? compiler->binaryName : "out.yrb", -1);
    if (r) return r;
    // As after a build, the compiler is deleted only after a successful load.
    compilerDelete(compiler);
    return 0;
}
