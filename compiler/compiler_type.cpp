// Types: nodes, the type-expression parser and printer, instantiation,
// weakening and unification (no occurs check).
#include <cstdio>
#include <cstdlib>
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
    Type* t = (Type*)compilerAlloc(compiler, sizeof(Type) + (size_t)n * sizeof(Type*));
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
    if (!t || compilerNamePush(compiler, &compiler->typeNames, name, t)) return nullptr;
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
    if (!compiler->namedTypes) return;
    compilerNamePop(compiler, &compiler->typeNames, compiler->namedTypes->name);
    compiler->namedTypes = compiler->namedTypes->nextNamed;
}

Type* compilerActualType(Type* type)
{
    while (type->binding) type = type->binding;
    return type;
}

// Room for one more trail entry; 0, or -1. The array doubles; the old one
// stays in the pool.
static int compilerTrailRoom(Compiler* compiler)
{
    if (compiler->trailSize < compiler->trailCapacity) return 0;
    int32_t capacity = compiler->trailCapacity ? 2 * compiler->trailCapacity : 256;
    if (capacity > (1 << 26)) return -1;
    TrailEntry* trail = (TrailEntry*)allocMalloc(compiler->pool, (size_t)capacity * sizeof(TrailEntry));
    if (!trail) return -1;
    if (compiler->trailSize) memcpy(trail, compiler->trail, (size_t)compiler->trailSize * sizeof(TrailEntry));
    compiler->trail = trail;
    compiler->trailCapacity = capacity;
    return 0;
}

// The representative, with every node met on the way pointed straight at it,
// so that a chain that many unifications made long is walked once. While a
// unification is under way its bindings may still be undone, and with them
// any shortcut taken through them: those are logged for the undo (and not
// taken when the log cannot grow).
static Type* compilerFind(Compiler* compiler, Type* type)
{
    Type* root = type;
    while (root->binding) root = root->binding;
    while (type->binding && type->binding != root) {
        Type* next = type->binding;
        if (compiler->unifying) {
            if (compilerTrailRoom(compiler)) return root;
            compiler->trail[compiler->trailSize++] = {type, next};
        }
        type->binding = root;
        type = next;
    }
    return root;
}

// Puts back the shortcuts taken since the trail had `mark` entries.
static void compilerUndoTrail(Compiler* compiler, int32_t mark)
{
    while (compiler->trailSize > mark) {
        TrailEntry& e = compiler->trail[--compiler->trailSize];
        e.node->binding = e.binding;
    }
}

// ---------------------------------------------------------------------------
// Type expressions.

static int compilerIsVariable(const char* token, char letter)
{
    return token[0] == letter && isdecimal(token + 1);
}

// Type expressions find their names in compiler->typeLabels: the labels they
// start from (entered once for as long as the same list comes back, as for
// every field of one type) and, above them, the variables met since.
static void compilerTypeLabelsLeave(Compiler* compiler)
{
    if (!compiler->typeLabelsEntered) return;
    // Each name was entered once, for its newest label.
    for (Label* l = compiler->typeLabelsStart; l; l = l->next)
        if (l->name && compilerNameTop(compiler, &compiler->typeLabels, l->name) == l)
            compilerNamePop(compiler, &compiler->typeLabels, l->name);
    compiler->typeLabelsEntered = 0;
}

static int compilerTypeLabelsEnter(Compiler* compiler, Label* start)
{
    if (compiler->typeLabelsEntered && compiler->typeLabelsStart == start) return 0;
    compilerTypeLabelsLeave(compiler);
    compiler->typeLabelsStart = start;
    compiler->typeLabelsEntered = 1;
    for (Label* l = start; l; l = l->next) {
        if (!l->name || compilerNameTop(compiler, &compiler->typeLabels, l->name)) continue;
        if (compilerNamePush(compiler, &compiler->typeLabels, l->name, l)) {
            compilerTypeLabelsLeave(compiler);
            return -1;
        }
    }
    return 0;
}

// A variable met in a type expression, at the front of *labels; 0 or -1.
static int compilerTypeLabelAdd(Compiler* compiler, Label** labels, const char* name, Type* type)
{
    Label* label = compilerAddLabel(compiler, *labels, name, 0, type);
    if (!label || compilerNamePush(compiler, &compiler->typeLabels, label->name, label)) return -1;
    *labels = label;
    return 0;
}

// Drops the variables met since *labels was `to`.
static void compilerTypeLabelsBack(Compiler* compiler, Label** labels, Label* to)
{
    for (; *labels && *labels != to; *labels = (*labels)->next)
        compilerNamePop(compiler, &compiler->typeLabels, (*labels)->name);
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
    Label* label = (Label*)compilerNameTop(compiler, &compiler->typeLabels, token);
    if (label) return label->type;

    if (compilerIsVariable(token, 'w') || !strcmp(token, "_")) {
        Type* t = compilerTypealloc(compiler, TYPE_WEAK, 0);
        if (t && token[0] == 'w' && compilerTypeLabelAdd(compiler, labels, token, t)) return nullptr;
        return t;
    }
    if (compilerIsVariable(token, 'u')) {
        if (noPoly) {
            compilerPrintf(compiler, "Compiler : polymorphism (%s) not accepted here\n", token);
            return nullptr;
        }
        if (!allowNew) {
            compilerPrintf(compiler, "Compiler : cannot accept linked variable %s here\n", token);
            return nullptr;
        }
        Type* t = compilerTypealloc(compiler, TYPE_POLY, 0);
        if (t && compilerTypeLabelAdd(compiler, labels, token, t)) return nullptr;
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
        if (!allowNew) compilerTypeLabelsBack(compiler, labels, before);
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
    if (!parser) {
        compilerOutOfMemory(compiler);
        return nullptr;
    }
    Type* t = compilerParseTypeDef(compiler, parser, noPoly, nullptr);
    parserDelete(parser);
    return t;
}

Type* compilerParseTypeDef(Compiler* compiler, Parser* parser, int noPoly, Label* labels)
{
    if (compilerTypeLabelsEnter(compiler, labels)) return nullptr;
    Label* met = labels;
    Type* t = _compilerParseType(compiler, parser, noPoly, &met, 0, 0);
    compilerTypeLabelsBack(compiler, &met, labels);
    return t;
}

// ---------------------------------------------------------------------------
// Printing. Ancestors sit on the type stack above the caller's entries, so a
// cycle prints as r<distance>; variables are named in order of appearance,
// one counter for both kinds.
//
// A printed type keeps its first COMPILER_PRINT_LIMIT bytes and ends with
// "..." when it is longer. A type is a shared graph that prints as a tree,
// so a few nodes can stand for an exponentially long text (x -> [x x]
// applied forty times): the walk stops once the limit is reached, so that
// printing costs no more than the bytes that are kept.
enum { COMPILER_PRINT_LIMIT = 4096 };

// The variables named so far in one print, by node (open addressing).
struct PrintSlot {
    Type* node;   // null: free
    int32_t number;
};

struct TypePrint {
    ByteBuffer* out;
    int32_t base;      // the first stack entry of this print: those below are the caller's
    PrintSlot* slots;
    uint32_t mask;     // slot count - 1; no slots yet while 0
    int32_t count;     // variables named, the next one's number
    int failed;        // an allocation failed: the text is not the type's
};

static PrintSlot* compilerPrintSlot(TypePrint* print, Type* node)
{
    uint32_t i = (uint32_t)(((uintptr_t)node >> 3) * 2654435761u) & print->mask;
    while (print->slots[i].node && print->slots[i].node != node) i = (i + 1) & print->mask;
    return &print->slots[i];
}

// Room for one more name; 0, or -1 when the table cannot grow.
static int compilerPrintRoom(TypePrint* print)
{
    if (print->mask && (uint32_t)print->count < (print->mask + 1) / 2) return 0;
    uint32_t size = print->mask ? 2 * (print->mask + 1) : 16;
    if (size > (1u << 28)) return -1;
    PrintSlot* slots = (PrintSlot*)calloc(size, sizeof(PrintSlot));
    if (!slots) return -1;
    TypePrint bigger = *print;
    bigger.slots = slots;
    bigger.mask = size - 1;
    for (uint32_t i = 0; print->mask && i <= print->mask; i++)
        if (print->slots[i].node) *compilerPrintSlot(&bigger, print->slots[i].node) = print->slots[i];
    free(print->slots);
    *print = bigger;
    return 0;
}

static void compilerPrintText(TypePrint* print, const char* text)
{
    if (bufferAddstr(print->out, text, (int32_t)strlen(text))) print->failed = 1;
}

static void compilerPrintName(TypePrint* print, char letter, int32_t number)
{
    if (bufferPrintf(print->out, "%c%d", letter, number)) print->failed = 1;
}

// 0, or 1 once the text has reached the limit (the walk then stops).
static int _compilerPrintType(Compiler* compiler, Type* type, TypePrint* print)
{
    if (print->failed || bufferGetsize(print->out) >= COMPILER_PRINT_LIMIT) return 1;
    type = compilerFind(compiler, type);
    for (int i = compiler->typeStackTop; i >= print->base; i--) {
        if (compiler->typeStack[i] == type) {
            if (bufferPrintf(print->out, "r%d", compiler->typeStackTop - i)) print->failed = 1;
            return 0;
        }
    }
    if (type->kind == TYPE_POLY || type->kind == TYPE_WEAK) {
        char letter = type->kind == TYPE_POLY ? 'u' : 'w';
        PrintSlot* slot = print->mask ? compilerPrintSlot(print, type) : nullptr;
        if (slot && slot->node) {
            compilerPrintName(print, letter, slot->number);
            return 0;
        }
        if (compilerPrintRoom(print)) {
            print->failed = 1;
            return 1;
        }
        *compilerPrintSlot(print, type) = {type, print->count};
        compilerPrintName(print, letter, print->count++);
        return 0;
    }
    if (compilerStackPush(compiler, type)) {
        print->failed = 1;
        return 1;
    }
    // The caller puts the stack back when the walk stops inside.
    const char* open = "";
    const char* close = "";
    switch (type->kind) {
    case TYPE_NAMED:
        compilerPrintText(print, type->name);
        if (type->childCount > 0) {
            open = "(";
            close = ")";
        }
        break;
    case TYPE_FUN:
        open = "fun ";
        break;
    case TYPE_LIST:
        open = "list ";
        break;
    case TYPE_TAB:
        open = "tab ";
        break;
    case TYPE_TUPLE:
        open = "[";
        close = "]";
        break;
    }
    compilerPrintText(print, open);
    for (int i = 0; i < type->childCount; i++) {
        if (i) compilerPrintText(print, " ");
        if (_compilerPrintType(compiler, type->children[i], print)) return 1;
    }
    compilerPrintText(print, close);
    compilerStackPull(compiler);
    return 0;
}

void compilerPrintType(Compiler* compiler, Type* type)
{
    int32_t top = compiler->typeStackTop;
    TypePrint print = {bufferCreate(), top + 1, nullptr, 0, 0, 0};
    if (!print.out) {
        compilerOutOfMemory(compiler);
        return;
    }
    int cut = _compilerPrintType(compiler, type, &print);
    compiler->typeStackTop = top;
    if (cut || bufferGetsize(print.out) > COMPILER_PRINT_LIMIT) {
        bufferCut(print.out, COMPILER_PRINT_LIMIT);
        compilerPrintText(&print, "...");
    }
    if (bufferAddchar(print.out, 0)) print.failed = 1;
    if (print.failed) compilerOutOfMemory(compiler);
    else compilerPrintf(compiler, "%s", bufferGetstart(print.out));
    free(print.slots);
    bufferDelete(print.out);
}

// ---------------------------------------------------------------------------
// Instantiation and weakening. Copy links mark the visited representatives
// and are always cleared by a reset walk afterwards.

static int compilerReccheckpoly(Compiler* compiler, Type* type)
{
    type = compilerFind(compiler, type);
    if (type->copy) return 0;
    type->copy = type;
    if (type->kind == TYPE_POLY) return 1;
    for (int i = 0; i < type->childCount; i++)
        if (compilerReccheckpoly(compiler, type->children[i])) return 1;
    return 0;
}

static void compilerRecresetcopy(Compiler* compiler, Type* type)
{
    type = compilerFind(compiler, type);
    if (!type->copy) return;
    type->copy = nullptr;
    for (int i = 0; i < type->childCount; i++) compilerRecresetcopy(compiler, type->children[i]);
}

static Type* compilerReccopytype(Compiler* compiler, Type* type)
{
    type = compilerFind(compiler, type);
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
    int poly = compilerReccheckpoly(compiler, type);
    compilerRecresetcopy(compiler, type);
    if (!poly) return type;
    Type* t = compilerReccopytype(compiler, type);
    compilerRecresetcopy(compiler, type);
    return t;
}

static void compilerGoWeakOne(Compiler* compiler, Type* type)
{
    type = compilerFind(compiler, type);
    if (type->copy || type->kind == TYPE_WEAK) return;
    type->copy = type;
    if (type->kind == TYPE_POLY) type->kind = TYPE_WEAK;
    for (int i = 0; i < type->childCount; i++) compilerGoWeakOne(compiler, type->children[i]);
}

void compilerGoWeak(Compiler* compiler, Type* type)
{
    compilerGoWeakOne(compiler, type);
    compilerRecresetcopy(compiler, type);
}

// ---------------------------------------------------------------------------
// Unification.

static int compilerIsVar(Type* t) { return t->kind == TYPE_POLY || t->kind == TYPE_WEAK; }

// Step 2 of both unifications: incompatible nodes, with the inner report.
static int compilerClash(Compiler* compiler, Type* x, Type* y)
{
    int clash = (!compilerIsVar(x) && !compilerIsVar(y) && x->kind != y->kind) ||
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
static void compilerBind(Compiler* compiler, Type* x, Type* y)
{
    if (x->kind == TYPE_POLY || (x->kind == TYPE_WEAK && y->kind != TYPE_POLY)) {
        x->binding = y;
        if (x->kind == TYPE_WEAK) compilerGoWeak(compiler, y);
    } else {
        y->binding = x;
        if (y->kind == TYPE_WEAK) compilerGoWeak(compiler, x);
    }
}

// Binds x and y (two representatives) and unifies their children with
// `children`; when one fails, both links are restored, with the shortcuts
// taken through them since, and its error returned.
static int compilerBindChildren(Compiler* compiler, Type* x, Type* y,
                                 int (*children)(Compiler*, Type*, Type*))
{
    int32_t mark = compiler->trailSize;
    Type* bx = x->binding;
    Type* by = y->binding;
    compilerBind(compiler, x, y);
    if (x->kind != y->kind) return 0;
    for (int i = 0; i < x->childCount; i++) {
        int r = children(compiler, x->children[i], y->children[i]);
        if (r) {
            compilerUndoTrail(compiler, mark);
            x->binding = bx;
            y->binding = by;
            return r;
        }
    }
    return 0;
}

static int compilerRecunif(Compiler* compiler, Type* x, Type* y)
{
    x = compilerFind(compiler, x);
    y = compilerFind(compiler, y);
    if (x == y) return 0;
    int r = compilerClash(compiler, x, y);
    if (r) return r;
    return compilerBindChildren(compiler, x, y, compilerRecunif);
}

// A top-level unification: shortcuts are logged while it runs, and the log
// is dropped once nothing can be undone any more.
static int compilerUnifyTop(Compiler* compiler, Type* a, Type* b, int (*unify)(Compiler*, Type*, Type*))
{
    compiler->unifying++;
    int r = unify(compiler, a, b);
    if (--compiler->unifying == 0) compiler->trailSize = 0;
    return r;
}

int compilerUnif(Compiler* compiler, Type* a, Type* b)
{
    int r = compilerUnifyTop(compiler, a, b, compilerRecunif);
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
    Type* f = compilerFind(compiler, function);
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
    Type* x = compilerFind(compiler, x0);
    Type* y = compilerFind(compiler, y0);
    if (x == y) return 0;
    int r = compilerClash(compiler, x, y);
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
    return compilerBindChildren(compiler, x, y, compilerRecunifBigger);
}

int compilerUnifBigger(Compiler* compiler, Type* definition, Type* prototype)
{
    int r = compilerUnifyTop(compiler, definition, prototype, compilerRecunifBigger);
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
        if (!*f.slot) return compiler->outOfMemory ? YRL_ERR_MEMORY : YRL_ERR_SYNTAX;
    }
    return 0;
}
