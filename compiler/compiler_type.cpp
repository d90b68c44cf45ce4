// Types: nodes, the type-expression parser and printer, instantiation,
// weakening and unification (no occurs check, no path compression).
#include <cstdio>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/parser.h"
#include "util/buffer.h"
#include "util/pool.h"

// ---------------------------------------------------------------------------
// Nodes.

Type* compilerTypealloc(Compiler* compiler, int kind, int n)
{
    if (n < 0) return nullptr;
    Type* t = (Type*)allocMalloc(compiler->pool, sizeof(Type) + (size_t)n * sizeof(Type*));
    if (!t) return nullptr;
    t->kind = kind;
    t->childCount = n;
    t->children = (Type**)(t + 1);
    return t;
}

Type* compilerCreateType(Compiler* compiler, int kind)
{
    int n = 0;
    if (kind == TYPE_FUN) n = 2;
    else if (kind == TYPE_LIST || kind == TYPE_TAB) n = 1;
    return compilerTypealloc(compiler, kind, n);
}

Type* compilerCreateTypeTuple(Compiler* compiler, int n)
{
    Type* t = compilerTypealloc(compiler, TYPE_TUPLE, n);
    if (!t) return nullptr;
    for (int i = n - 1; i >= 0; i--) t->children[i] = compilerStackPull(compiler);
    return t;
}

Type* compilerCreateCoreType(Compiler* compiler, const char* name, int n, Type* definition)
{
    Type* t = compilerTypealloc(compiler, TYPE_NAMED, n);
    if (!t) return nullptr;
    t->name = name;
    t->definition = definition ? definition : t;
    return t;
}

Type* compilerCreateBasicType(Compiler* compiler, const char* name, int n)
{
    Type* t = compilerCreateCoreType(compiler, name, n, nullptr);
    if (!t) return nullptr;
    t->nextNamed = compiler->namedTypes;
    compiler->namedTypes = t;
    return t;
}

Type* compilerCreateBasicTypePull(Compiler* compiler, const char* name, int n)
{
    Type* t = compilerCreateBasicType(compiler, name, n);
    if (!t) return nullptr;
    for (int i = n - 1; i >= 0; i--) t->children[i] = compilerStackPull(compiler);
    return t;
}

void compilerRemoveBasicType(Compiler* compiler)
{
    if (compiler->namedTypes) compiler->namedTypes = compiler->namedTypes->nextNamed;
}

Type* compilerActualType(Type* type)
{
    while (type->binding) type = type->binding;
    return type;
}

// ---------------------------------------------------------------------------
// Type expressions.

static int _compilerIsVariable(const char* token, char letter)
{
    return token[0] == letter && isdecimal(token + 1);
}

// One type. allowNew lets u-variables be introduced (only inside an argument
// part); labels grows with the variables met.
static Type* _compilerParseType(Compiler* compiler, Parser* parser, int noPoly, Label** labels, int allowNew,
                                int depth)
{
    char* token = parserNext(parser);
    if (!token) {
        compilerPrintf(compiler, "Compiler : uncomplete type reaches EOF\n");
        return nullptr;
    }
    if (depth >= COMPILER_MAX_NESTING) {
        compilerPrintf(compiler, "Compiler : type nested too deeply (%s)\n", token);
        return nullptr;
    }
    Label* label = compilerSearchLabelByName(*labels, token);
    if (label) return label->type;

    if (_compilerIsVariable(token, 'w') || !strcmp(token, "_")) {
        Type* t = compilerTypealloc(compiler, TYPE_WEAK, 0);
        if (t && token[0] == 'w') *labels = compilerAddLabel(compiler, *labels, token, 0, t);
        return t;
    }
    if (_compilerIsVariable(token, 'u')) {
        if (noPoly) {
            compilerPrintf(compiler, "Compiler : polymorphism (%s) not accepted here\n", token);
            return nullptr;
        }
        if (!allowNew) {
            compilerPrintf(compiler, "Compiler : cannot accept linked variable %s here\n", token);
            return nullptr;
        }
        Type* t = compilerTypealloc(compiler, TYPE_POLY, 0);
        if (t) *labels = compilerAddLabel(compiler, *labels, token, 0, t);
        return t;
    }
    if (!strcmp(token, "tab") || !strcmp(token, "list")) {
        Type* t = compilerCreateType(compiler, token[0] == 't' ? TYPE_TAB : TYPE_LIST);
        if (!t) return nullptr;
        t->children[0] = _compilerParseType(compiler, parser, noPoly, labels, allowNew, depth + 1);
        return t->children[0] ? t : nullptr;
    }
    if (!strcmp(token, "fun")) {
        Label* before = *labels;
        Type* t = compilerCreateType(compiler, TYPE_FUN);
        if (!t) return nullptr;
        t->children[0] = _compilerParseType(compiler, parser, noPoly, labels, 1, depth + 1);
        if (!t->children[0]) return nullptr;
        t->children[1] = _compilerParseType(compiler, parser, noPoly, labels, allowNew, depth + 1);
        if (!t->children[1]) return nullptr;
        // The variables of the argument part are linked to this function only.
        if (!allowNew) *labels = before;
        return t;
    }
    if (!strcmp(token, "[")) {
        int top = compiler->typeStackTop;
        int n = 0;
        for (;;) {
            token = parserNext(parser);
            if (!token) {
                compilerPrintf(compiler, "Compiler : uncomplete type reaches EOF\n");
                compiler->typeStackTop = top;
                return nullptr;
            }
            if (!strcmp(token, "]")) break;
            parserGiveback(parser);
            Type* child = _compilerParseType(compiler, parser, noPoly, labels, allowNew, depth + 1);
            if (!child || compilerStackPush(compiler, child)) {
                compiler->typeStackTop = top;
                return nullptr;
            }
            n++;
        }
        return compilerCreateTypeTuple(compiler, n);
    }
    Type* declared = compilerSearchType(compiler, token);
    if (declared) {
        int n = declared->childCount;
        if (n == 0) return declared;
        if (parserParsekeyword(parser, "(")) return nullptr;
        Type* t = compilerCreateCoreType(compiler, declared->name, n, declared->definition);
        if (!t) return nullptr;
        for (int i = 0; i < n; i++) {
            t->children[i] = _compilerParseType(compiler, parser, noPoly, labels, allowNew, depth + 1);
            if (!t->children[i]) return nullptr;
        }
        if (parserParsekeyword(parser, ")")) return nullptr;
        return t;
    }
    if (islabel(token)) compilerPrintf(compiler, "Compiler : unknown type %s\n", token);
    else compilerPrintf(compiler, "Compiler : unknown token %s\n", token);
    return nullptr;
}

Type* compilerParseType(Compiler* compiler, const char* text, int noPoly)
{
    Parser* parser = parserFromData(compiler->context ? compiler->context->term : nullptr, text);
    if (!parser) return nullptr;
    Label* labels = nullptr;
    Type* t = _compilerParseType(compiler, parser, noPoly, &labels, 0, 0);
    parserDelete(parser);
    return t;
}

Type* compilerParseTypeDef(Compiler* compiler, Parser* parser, int noPoly, Label* labels)
{
    return _compilerParseType(compiler, parser, noPoly, &labels, 0, 0);
}

// ---------------------------------------------------------------------------
// Printing. Ancestors sit on the type stack, so a cycle prints as r<distance>;
// variables are named in order of appearance, one counter for both kinds.

struct TypePrint {
    Label* names;
    int count;
};

static void _compilerPrintType(Compiler* compiler, ByteBuffer* out, Type* type, TypePrint* print)
{
    type = compilerActualType(type);
    for (int i = compiler->typeStackTop; i >= 0; i--) {
        if (compiler->typeStack[i] == type) {
            bufferPrintf(out, "r%d", compiler->typeStackTop - i);
            return;
        }
    }
    if (type->kind == TYPE_POLY || type->kind == TYPE_WEAK) {
        Label* label = compilerSearchLabelByType(print->names, type);
        if (label) {
            bufferPrintf(out, "%s", label->name);
            return;
        }
        char name[16];
        snprintf(name, sizeof name, "%c%d", type->kind == TYPE_POLY ? 'u' : 'w', print->count++);
        Label* named = compilerAddLabel(compiler, print->names, name, 0, type);
        if (named) print->names = named;
        bufferPrintf(out, "%s", name);
        return;
    }
    if (compilerStackPush(compiler, type)) {
        bufferPrintf(out, "...");
        return;
    }
    switch (type->kind) {
    case TYPE_NAMED:
        bufferPrintf(out, "%s", type->name);
        if (type->childCount > 0) {
            bufferAddchar(out, '(');
            for (int i = 0; i < type->childCount; i++) {
                if (i) bufferAddchar(out, ' ');
                _compilerPrintType(compiler, out, type->children[i], print);
            }
            bufferAddchar(out, ')');
        }
        break;
    case TYPE_FUN:
        bufferPrintf(out, "fun ");
        _compilerPrintType(compiler, out, type->children[0], print);
        bufferAddchar(out, ' ');
        _compilerPrintType(compiler, out, type->children[1], print);
        break;
    case TYPE_LIST:
    case TYPE_TAB:
        bufferPrintf(out, type->kind == TYPE_LIST ? "list " : "tab ");
        _compilerPrintType(compiler, out, type->children[0], print);
        break;
    case TYPE_TUPLE:
        bufferAddchar(out, '[');
        for (int i = 0; i < type->childCount; i++) {
            if (i) bufferAddchar(out, ' ');
            _compilerPrintType(compiler, out, type->children[i], print);
        }
        bufferAddchar(out, ']');
        break;
    }
    compilerStackPull(compiler);
}

void compilerPrintType(Compiler* compiler, Type* type)
{
    ByteBuffer* out = bufferCreate();
    if (!out) return;
    TypePrint print = {nullptr, 0};
    _compilerPrintType(compiler, out, type, &print);
    if (bufferAddchar(out, 0) == 0) compilerPrintf(compiler, "%s", bufferGetstart(out));
    bufferDelete(out);
}

// ---------------------------------------------------------------------------
// Instantiation and weakening. Copy links mark the visited representatives
// and are always cleared by a reset walk afterwards.

static int compilerReccheckpoly(Type* type)
{
    type = compilerActualType(type);
    if (type->copy) return 0;
    type->copy = type;
    if (type->kind == TYPE_POLY) return 1;
    for (int i = 0; i < type->childCount; i++)
        if (compilerReccheckpoly(type->children[i])) return 1;
    return 0;
}

static void compilerRecresetcopy(Type* type)
{
    type = compilerActualType(type);
    if (!type->copy) return;
    type->copy = nullptr;
    for (int i = 0; i < type->childCount; i++) compilerRecresetcopy(type->children[i]);
}

static Type* compilerReccopytype(Compiler* compiler, Type* type)
{
    type = compilerActualType(type);
    if (type->copy) return type->copy;
    if (type->kind == TYPE_WEAK || (type->kind == TYPE_NAMED && type->childCount == 0)) {
        type->copy = type;
        return type;
    }
    Type* t = compilerTypealloc(compiler, type->kind, type->childCount);
    if (!t) return nullptr;
    type->copy = t;
    t->name = type->name;
    t->definition = type->definition;
    t->members = type->members;
    for (int i = 0; i < type->childCount; i++) {
        t->children[i] = compilerReccopytype(compiler, type->children[i]);
        if (!t->children[i]) return nullptr;
    }
    return t;
}

Type* compilerCopyType(Compiler* compiler, Type* type)
{
    int poly = compilerReccheckpoly(type);
    compilerRecresetcopy(type);
    if (!poly) return type;
    Type* t = compilerReccopytype(compiler, type);
    compilerRecresetcopy(type);
    return t;
}

static void _compilerGoWeak(Type* type)
{
    type = compilerActualType(type);
    if (type->copy || type->kind == TYPE_WEAK) return;
    type->copy = type;
    if (type->kind == TYPE_POLY) type->kind = TYPE_WEAK;
    for (int i = 0; i < type->childCount; i++) _compilerGoWeak(type->children[i]);
}

void compilerGoWeak(Type* type)
{
    _compilerGoWeak(type);
    compilerRecresetcopy(type);
}

// ---------------------------------------------------------------------------
// Unification.

static int _compilerIsVar(Type* t) { return t->kind == TYPE_POLY || t->kind == TYPE_WEAK; }

// Step 2 of both unifications: incompatible nodes, with the inner report.
static int _compilerClash(Compiler* compiler, Type* x, Type* y)
{
    int clash = (!_compilerIsVar(x) && !_compilerIsVar(y) && x->kind != y->kind) ||
                (x->kind == TYPE_NAMED && y->kind == TYPE_NAMED && x->definition != y->definition) ||
                (x->kind == y->kind && x->childCount != y->childCount);
    if (!clash) return 0;
    compilerPrintf(compiler, "Compiler : ");
    compilerPrintType(compiler, x);
    compilerPrintf(compiler, " cannot be unified with ");
    compilerPrintType(compiler, y);
    compilerPrintf(compiler, "\n");
    return YRL_ERR_TYPE;
}

// Binds one representative to the other, weakening what a weak variable gets.
static void _compilerBind(Type* x, Type* y)
{
    if (x->kind == TYPE_POLY || (x->kind == TYPE_WEAK && y->kind != TYPE_POLY)) {
        x->binding = y;
        if (x->kind == TYPE_WEAK) compilerGoWeak(y);
    } else {
        y->binding = x;
        if (y->kind == TYPE_WEAK) compilerGoWeak(x);
    }
}

static int compilerRecunif(Compiler* compiler, Type* x, Type* y)
{
    x = compilerActualType(x);
    y = compilerActualType(y);
    if (x == y) return 0;
    int r = _compilerClash(compiler, x, y);
    if (r) return r;
    Type* bx = x->binding;
    Type* by = y->binding;
    _compilerBind(x, y);
    if (x->kind == y->kind) {
        for (int i = 0; i < x->childCount; i++) {
            r = compilerRecunif(compiler, x->children[i], y->children[i]);
            if (r) {
                x->binding = bx;
                y->binding = by;
                return r;
            }
        }
    }
    return 0;
}

int compilerUnif(Compiler* compiler, Type* a, Type* b)
{
    int r = compilerRecunif(compiler, a, b);
    if (!r) return 0;
    compilerPrintf(compiler, "Compiler :\n ");
    compilerPrintType(compiler, a);
    compilerPrintf(compiler, "\ndoes not match with\n ");
    compilerPrintType(compiler, b);
    compilerPrintf(compiler, "\n");
    return YRL_ERR_TYPE;
}

Type* compilerUnifArgFun(Compiler* compiler, Type* arguments, Type* function)
{
    Type* f = compilerActualType(function);
    if (f->kind != TYPE_FUN) {
        // Not yet known to be a function: make it one of these arguments.
        Type* g = compilerCreateType(compiler, TYPE_FUN);
        if (!g) return nullptr;
        g->children[0] = arguments;
        g->children[1] = compilerTypealloc(compiler, TYPE_POLY, 0);
        if (!g->children[1] || compilerUnif(compiler, g, function)) return nullptr;
        return g->children[1];
    }
    if (compilerUnif(compiler, arguments, f->children[0])) return nullptr;
    return f->children[1];
}

// x0 from the definition's type, y0 from the prototype's, as stored, so that
// a definition variable already bound elsewhere is caught.
static int compilerRecunifBigger(Compiler* compiler, Type* x0, Type* y0)
{
    Type* x = compilerActualType(x0);
    Type* y = compilerActualType(y0);
    if (x == y) return 0;
    int r = _compilerClash(compiler, x, y);
    if (r) return r;
    if (y->kind == TYPE_POLY && x->kind != TYPE_POLY) {
        compilerPrintf(compiler, "Compiler : ");
        compilerPrintType(compiler, x);
        compilerPrintf(compiler, " is smaller than ");
        compilerPrintType(compiler, y);
        compilerPrintf(compiler, "\n");
        return YRL_ERR_TYPE;
    }
    if (x->kind == TYPE_POLY && x0 != x) {
        compilerPrintf(compiler, "Compiler : u* already unified\n");
        return YRL_ERR_TYPE;
    }
    Type* bx = x->binding;
    Type* by = y->binding;
    _compilerBind(x, y);
    if (x->kind == y->kind) {
        for (int i = 0; i < x->childCount; i++) {
            r = compilerRecunifBigger(compiler, x->children[i], y->children[i]);
            if (r) {
                x->binding = bx;
                y->binding = by;
                return r;
            }
        }
    }
    return 0;
}

int compilerUnifBigger(Compiler* compiler, Type* definition, Type* prototype)
{
    int r = compilerRecunifBigger(compiler, definition, prototype);
    if (!r) return 0;
    compilerPrintf(compiler, "Compiler :\n ");
    compilerPrintType(compiler, definition);
    compilerPrintf(compiler, "\ndoes not match with or is smaller than\n ");
    compilerPrintType(compiler, prototype);
    compilerPrintf(compiler, "\n");
    return YRL_ERR_TYPE;
}

// ---------------------------------------------------------------------------
// Fixed types.

int compilerInitTypes(Compiler* compiler)
{
    if (!compilerCreateBasicType(compiler, "I", 0) || !compilerCreateBasicType(compiler, "S", 0) ||
        !compilerCreateBasicType(compiler, "F", 0))
        return YRL_ERR_MEMORY;
    struct {
        Type** slot;
        const char* text;
    } fixed[] = {
        {&compiler->typeI, "I"},
        {&compiler->typeF, "F"},
        {&compiler->typeS, "S"},
        {&compiler->typeCons, "fun[u0 list u0]list u0"},
        {&compiler->typeIndex, "fun[tab u0 I]u0"},
        {&compiler->typeCall, "fun[fun u0 u1 u0]u1"},
        {&compiler->typeMainArgs, "fun[list S]I"},
        {&compiler->typeMain, "fun[]I"},
    };
    for (auto& f : fixed) {
        *f.slot = compilerParseType(compiler, f.text, 0);
        if (!*f.slot) return YRL_ERR_SYNTAX;
    }
    return 0;
}
