// Types: the type-expression parser and its permissions, the printer,
// instantiation, weakening, unification with its undo and reports, and the
// "bigger" check of a definition against its prototype.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/parser.h"
#include "util/filesystem.h"
#include "util/term.h"

#include "machine_fixture.h"

namespace {

struct Types : CompilerStateFixture {
    void SetUp() override
    {
        CompilerStateFixture::SetUp();
        ASSERT_EQ(take(), "");
    }
    void TearDown() override
    {
        CompilerStateFixture::TearDown();
        EXPECT_EQ(context.compiler, nullptr);
    }
    std::string show(Type* t)
    {
        take();
        compilerPrintType(c, t);
        return take();
    }
    Type* parse(const char* text, int noPoly = 0)
    {
        Type* t = compilerParseType(c, text, noPoly);
        EXPECT_NE(t, nullptr) << text << ": " << take();
        return t;
    }
    Type* var(int kind) { return compilerTypealloc(c, kind, 0); }
    Type* listOf(Type* element)
    {
        Type* t = compilerCreateType(c, TYPE_LIST);
        t->children[0] = element;
        return t;
    }
    Type* fun(std::vector<Type*> arguments, Type* result)
    {
        for (Type* a : arguments) compilerStackPush(c, a);
        Type* t = compilerCreateType(c, TYPE_FUN);
        t->children[0] = compilerCreateTypeTuple(c, (int)arguments.size());
        t->children[1] = result;
        return t;
    }
    Type* arg(Type* function, int i) { return compilerActualType(compilerActualType(function)->children[0])->children[i]; }
    Type* result(Type* function) { return compilerActualType(function)->children[1]; }
    // Binding links from t to its representative.
    int chain(Type* t)
    {
        int n = 0;
        for (; t->binding; t = t->binding) n++;
        return n;
    }
    Type* tuple(std::vector<Type*> children)
    {
        for (Type* child : children) compilerStackPush(c, child);
        return compilerCreateTypeTuple(c, (int)children.size());
    }
    // Every copy link reachable from t is clear.
    bool clean(Type* t, int depth = 0)
    {
        t = compilerActualType(t);
        if (t->copy) return false;
        if (depth > 20) return true;
        for (int i = 0; i < t->childCount; i++)
            if (!clean(t->children[i], depth + 1)) return false;
        return true;
    }
};

}  // namespace

TEST_F(Types, FixedTypesInTheirOrder)
{
    // Declarations I, S, F in that order: the list is newest first.
    ASSERT_NE(c->namedTypes, nullptr);
    EXPECT_STREQ(c->namedTypes->name, "F");
    EXPECT_STREQ(c->namedTypes->nextNamed->name, "S");
    EXPECT_STREQ(c->namedTypes->nextNamed->nextNamed->name, "I");
    EXPECT_EQ(c->typeI, compilerSearchType(c, "I"));
    EXPECT_EQ(c->typeS, compilerSearchType(c, "S"));
    EXPECT_EQ(c->typeF, compilerSearchType(c, "F"));
    EXPECT_EQ(c->typeI->definition, c->typeI);
    EXPECT_EQ(show(c->typeCons), "fun [u0 list u0] list u0");
    EXPECT_EQ(show(c->typeIndex), "fun [tab u0 I] u0");
    EXPECT_EQ(show(c->typeCall), "fun [fun u0 u1 u0] u1");
    EXPECT_EQ(show(c->typeMainArgs), "fun [list S] I");
    EXPECT_EQ(show(c->typeMain), "fun [] I");
    // The variable of :: is one node in all three places.
    Type* u = arg(c->typeCons, 0);
    EXPECT_EQ(compilerActualType(arg(c->typeCons, 1))->children[0], u);
    EXPECT_EQ(compilerActualType(result(c->typeCons))->children[0], u);
}

TEST_F(Types, ParseAndPrint)
{
    compilerCreateBasicType(c, "Pair", 2);
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"I", "I"},
        {"tab I", "tab I"},
        {"list list S", "list list S"},
        {"[]", "[]"},
        {"[I [S F] tab I]", "[I [S F] tab I]"},
        {"fun[]I", "fun [] I"},
        {"fun[I S]I", "fun [I S] I"},
        {"fun[u0]u0", "fun [u0] u0"},
        {"fun[w0 u0]u0", "fun [w0 u1] u1"},
        {"fun[u5 u2]u2", "fun [u0 u1] u1"},
        {"fun[list u0 fun[u0]u1]list u1", "fun [list u0 fun [u0] u1] list u1"},
        {"fun[fun[u0]u1 u0]u1", "fun [fun [u0] u1 u0] u1"},
        {"fun[_ _]w", "fun [w0 w1] w2"},
        {"fun[w w]w", "fun [w0 w0] w0"},
        {"fun u0 u0", "fun u0 u0"},
        {"Pair(I S)", "Pair(I S)"},
        {"fun[Pair(u0 list u1)]u1", "fun [Pair(u0 list u1)] u1"},
        {"w12", "w0"},
        {"fun[I]I trailing tokens ignored", "fun [I] I"},
    };
    for (const Case& k : cases) {
        Type* t = parse(k.text);
        if (t) {
            EXPECT_EQ(show(t), k.printed) << k.text;
        }
    }
    EXPECT_EQ(c->typeStackTop, -1);
}

// The printed form of the pair of pairs ... of I, `depth` levels deep, built
// from its definition; it stops once it holds more than `limit` bytes.
static void pairsPrinted(int depth, std::string& out, size_t limit)
{
    if (out.size() > limit) return;
    if (depth == 0) {
        out += "I";
        return;
    }
    out += "[";
    pairsPrinted(depth - 1, out, limit);
    out += " ";
    pairsPrinted(depth - 1, out, limit);
    out += "]";
}

TEST_F(Types, LongTypesPrintTheirFirst4096BytesAndAMark)
{
    const size_t limit = 4096;
    // A tuple of n I's prints in 2n + 1 bytes; "list " adds 5.
    struct Case {
        int count;
        bool list;
        size_t printed;   // bytes of the full form
    } cases[] = {
        {2045, true, 4096},    // exactly the limit: unchanged
        {2046, true, 4098},    // past it: cut, with the mark
        {2047, false, 4095},
        {2048, false, 4097},
        {5000, false, 10001},
    };
    for (const Case& k : cases) {
        std::string full = k.list ? "list [" : "[";
        for (int i = 0; i < k.count; i++) full += i ? " I" : "I";
        full += "]";
        ASSERT_EQ(full.size(), k.printed);
        std::vector<Type*> children((size_t)k.count, c->typeI);
        Type* t = tuple(children);
        if (k.list) t = listOf(t);
        std::string want = full.size() > limit ? full.substr(0, limit) + "..." : full;
        EXPECT_EQ(show(t), want) << k.count;
    }
    // A type shared as a graph: 2^60 leaves from 60 nodes, printed at once.
    for (int depth : {11, 12, 60}) {
        Type* t = c->typeI;
        for (int i = 0; i < depth; i++) t = tuple({t, t});
        std::string full;
        pairsPrinted(depth, full, limit);
        std::string want = full.size() > limit ? full.substr(0, limit) + "..." : full;
        EXPECT_EQ(show(t), want) << depth;
    }
    EXPECT_EQ(c->typeStackTop, -1);
    // Short types keep their form, and the stack its entries.
    Type* below = parse("fun[list u0 fun[u0]u1]list u1");
    compilerStackPush(c, below);
    EXPECT_EQ(show(below), "fun [list u0 fun [u0] u1] list u1");
    EXPECT_EQ(compilerStackPull(c), below);
}

TEST_F(Types, ParsedVariablesAreShared)
{
    Type* t = parse("fun[w0 w0]w0");
    EXPECT_EQ(arg(t, 0), arg(t, 1));
    EXPECT_EQ(arg(t, 0), result(t));
    EXPECT_EQ(arg(t, 0)->kind, TYPE_WEAK);
    t = parse("fun[_ _]I");
    EXPECT_NE(arg(t, 0), arg(t, 1));
    t = parse("fun[u0 fun[u0]u1]u1");
    EXPECT_EQ(arg(t, 0), arg(arg(t, 1), 0));
    EXPECT_EQ(arg(t, 0)->kind, TYPE_POLY);
}

TEST_F(Types, ParseFailures)
{
    compilerCreateBasicType(c, "Pair", 2);
    struct Case {
        const char* text;
        int noPoly;
        const char* message;
    } cases[] = {
        {"fun[]u0", 0, "Compiler : cannot accept linked variable u0 here\n"},
        {"list u0", 0, "Compiler : cannot accept linked variable u0 here\n"},
        {"u1", 0, "Compiler : cannot accept linked variable u1 here\n"},
        {"fun[I]list u0", 0, "Compiler : cannot accept linked variable u0 here\n"},
        {"u0", 1, "Compiler : polymorphism (u0) not accepted here\n"},
        {"fun[u0]u0", 1, "Compiler : polymorphism (u0) not accepted here\n"},
        {"Foo", 0, "Compiler : unknown type Foo\n"},
        {"fun[I Foo]I", 0, "Compiler : unknown type Foo\n"},
        {"%", 0, "Compiler : unknown token %\n"},
        {"]", 0, "Compiler : unknown token ]\n"},
        {"", 0, "Compiler : uncomplete type reaches EOF\n"},
        {"fun[I", 0, "Compiler : uncomplete type reaches EOF\n"},
        {"fun[I]", 0, "Compiler : uncomplete type reaches EOF\n"},
        {"Pair", 0, "Parser : '(' expected (found EOF)\n"},
        {"Pair I S", 0, "Parser : '(' expected (found 'I')\n"},
        {"Pair(I S", 0, "Parser : ')' expected (found EOF)\n"},
        {"Pair(I S F)", 0, "Parser : ')' expected (found 'F')\n"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(compilerParseType(c, k.text, k.noPoly), nullptr) << k.text;
        EXPECT_EQ(take(), k.message) << k.text;
        EXPECT_EQ(c->typeStackTop, -1) << k.text;
    }
}

TEST_F(Types, TypeParametersHideOtherMeanings)
{
    // A type being declared names its parameters; they hide even "tab" or "I".
    Type* p = var(TYPE_POLY);
    Label* labels = compilerAddLabel(c, nullptr, "I", 0, p);
    Parser* parser = parserFromData(out.term, "list I");
    Type* t = compilerParseTypeDef(c, parser, 1, labels);
    parserDelete(parser);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, TYPE_LIST);
    EXPECT_EQ(t->children[0], p);
    // Labels added while parsing are not passed back.
    EXPECT_EQ(compilerNblabels(labels), 1);
}

TEST_F(Types, DeepNestingIsRefused)
{
    std::string deep;
    for (int i = 0; i < 100; i++) deep += "list ";
    deep += "I";
    EXPECT_NE(compilerParseType(c, deep.c_str(), 0), nullptr);
    std::string deeper;
    for (int i = 0; i < 100000; i++) deeper += "[";
    EXPECT_EQ(compilerParseType(c, deeper.c_str(), 0), nullptr);
    EXPECT_NE(take().find("nested too deeply"), std::string::npos);
    EXPECT_EQ(c->typeStackTop, -1);
}

TEST_F(Types, NamedInstance)
{
    Type* pair = compilerCreateBasicType(c, "Pair", 2);
    Type* t = parse("Pair(I S)");
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, pair);
    EXPECT_EQ(t->kind, TYPE_NAMED);
    EXPECT_EQ(t->definition, pair);
    ASSERT_EQ(t->childCount, 2);
    EXPECT_EQ(t->children[0], c->typeI);
    EXPECT_EQ(t->children[1], c->typeS);
    // A later declaration of the same name wins; removing it brings back the first.
    Type* other = compilerCreateBasicType(c, "Pair", 0);
    EXPECT_EQ(parse("Pair"), other);
    compilerRemoveBasicType(c);
    EXPECT_EQ(compilerSearchType(c, "Pair"), pair);
}

TEST_F(Types, BasicTypePullTakesParametersInPushOrder)
{
    Type* a = var(TYPE_POLY);
    Type* b = var(TYPE_POLY);
    compilerStackPush(c, a);
    compilerStackPush(c, b);
    Type* t = compilerCreateBasicTypePull(c, "Two", 2);
    EXPECT_EQ(t->children[0], a);
    EXPECT_EQ(t->children[1], b);
    EXPECT_EQ(t->definition, t);
    EXPECT_EQ(t->members, 0);
    EXPECT_EQ(c->namedTypes, t);
    EXPECT_EQ(c->typeStackTop, -1);
}

TEST_F(Types, UnifyBindsVariableToList)
{
    Type* u0 = var(TYPE_POLY);
    Type* l = listOf(u0);
    EXPECT_EQ(compilerUnif(c, l, listOf(c->typeI)), 0);
    EXPECT_EQ(compilerActualType(u0), c->typeI);
    EXPECT_EQ(show(l), "list I");
    EXPECT_EQ(take(), "");
}

TEST_F(Types, UnifyTuplesOfDifferentLengths)
{
    Type* a = parse("[I S]");
    Type* b = parse("[I]");
    EXPECT_EQ(compilerUnif(c, a, b), YRL_ERR_TYPE);
    EXPECT_EQ(take(),
              "Compiler : [I S] cannot be unified with [I]\n"
              "Compiler :\n [I S]\ndoes not match with\n [I]\n");
}

TEST_F(Types, UnifyUndoesOnlyTheFailingLevel)
{
    // [u I] with [v S]: the tuples are unbound again, u stays bound to v.
    Type* u = var(TYPE_POLY);
    Type* v = var(TYPE_POLY);
    compilerStackPush(c, u);
    compilerStackPush(c, c->typeI);
    Type* x = compilerCreateTypeTuple(c, 2);
    compilerStackPush(c, v);
    compilerStackPush(c, c->typeS);
    Type* y = compilerCreateTypeTuple(c, 2);
    EXPECT_EQ(compilerUnif(c, x, y), YRL_ERR_TYPE);
    EXPECT_EQ(x->binding, nullptr);
    EXPECT_EQ(y->binding, nullptr);
    EXPECT_EQ(u->binding, v);
    EXPECT_EQ(take(),
              "Compiler : I cannot be unified with S\n"
              "Compiler :\n [u0 I]\ndoes not match with\n [u0 S]\n");
}

TEST_F(Types, UseShortensTheLinksItFollows)
{
    // A function type used as it stands (no variable, or the function being
    // compiled): each call binds its argument part to the call's tuple, and
    // the links from the declaration grow one per call unless shortened.
    Type* declared = fun({c->typeI}, c->typeI);
    Type* element = var(TYPE_POLY);
    Type* self = fun({element}, var(TYPE_POLY));
    for (int k = 0; k < 1000; k++) {
        Type* instance = compilerCopyType(c, declared);
        ASSERT_EQ(instance, declared);
        EXPECT_EQ(compilerUnifArgFun(c, tuple({c->typeI}), instance), c->typeI);
        // A tuple argument: the element's links grow as the argument part's do.
        EXPECT_NE(compilerUnifArgFun(c, tuple({tuple({c->typeI, c->typeS})}), self), nullptr);
    }
    // What the next use walks: the argument part, then its representative's children.
    EXPECT_LE(chain(declared->children[0]), 2);
    EXPECT_LE(chain(self->children[0]), 2);
    EXPECT_LE(chain(compilerActualType(self->children[0])->children[0]), 2);
    EXPECT_EQ(compilerActualType(element)->kind, TYPE_TUPLE);
    EXPECT_EQ(show(self), "fun [[I S]] u0");
    EXPECT_EQ(take(), "");
}

TEST_F(Types, UndoPutsBackTheShortcutsTakenThroughIt)
{
    // z was bound to y before. Unifying [z I] with [q S] binds y to x, then
    // meets z (whose way to its representative now goes through y) and binds
    // q; the failure on I and S unbinds y: z leads to y again, q stays bound.
    Type* q = var(TYPE_POLY);
    Type* y = tuple({q, c->typeS});
    Type* z = tuple({var(TYPE_POLY), c->typeS});
    z->binding = y;
    Type* x = tuple({z, c->typeI});
    EXPECT_EQ(compilerUnif(c, x, y), YRL_ERR_TYPE);
    EXPECT_EQ(y->binding, nullptr);
    EXPECT_EQ(compilerActualType(z), y);
    EXPECT_EQ(compilerActualType(q), x);
    EXPECT_EQ(take(),
              "Compiler : I cannot be unified with S\n"
              "Compiler :\n [[r1 S] I]\ndoes not match with\n [[r1 I] S]\n");
}

TEST_F(Types, ManyVariablesKeepTheirNames)
{
    // 200 variables, every third one weak, then the same again: named in
    // order of first appearance, one counter for both kinds.
    std::vector<Type*> vars, twice;
    for (int i = 0; i < 200; i++) vars.push_back(var(i % 3 ? TYPE_POLY : TYPE_WEAK));
    twice = vars;
    twice.insert(twice.end(), vars.begin(), vars.end());
    std::string names;
    for (int i = 0; i < 200; i++) names += (i ? " " : "") + std::string(i % 3 ? "u" : "w") + std::to_string(i);
    EXPECT_EQ(show(tuple(twice)), "[" + names + " " + names + "]");
}

TEST_F(Types, ExpressionVariablesEndWithTheirScope)
{
    // The variables of a whole expression, and of an argument part, are gone
    // once it is read: a later expression cannot link to them.
    std::string text = "fun[";
    for (int i = 0; i < 300; i++) text += "u" + std::to_string(i) + " ";
    text += "u7]u299";
    Type* f = parse(text.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(arg(f, 7), compilerActualType(f->children[0])->children[300]);
    EXPECT_EQ(result(f), arg(f, 299));
    EXPECT_EQ(compilerParseType(c, "list u7", 0), nullptr);
    EXPECT_EQ(take(), "Compiler : cannot accept linked variable u7 here\n");
    EXPECT_NE(parse("fun[fun[u0]u1 u1]u0"), nullptr);
    EXPECT_EQ(compilerParseType(c, "list u1", 0), nullptr);
    EXPECT_EQ(take(), "Compiler : cannot accept linked variable u1 here\n");
    // Parameters met again by a second expression; the newest of two of a name wins.
    Type* older = var(TYPE_POLY);
    Type* newer = var(TYPE_POLY);
    Label* parameters = compilerAddLabel(c, compilerAddLabel(c, nullptr, "a", 0, older), "a", 1, newer);
    for (int round = 0; round < 2; round++) {
        Parser* parser = parserFromData(out.term, "list a w1 w1");
        ASSERT_NE(parser, nullptr);
        Type* t = compilerParseTypeDef(c, parser, 1, parameters);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->children[0], newer);
        Type* w = compilerParseTypeDef(c, parser, 1, parameters);
        EXPECT_EQ(w->kind, TYPE_WEAK);
        // A weak variable of one expression is not the next one's.
        EXPECT_NE(compilerParseTypeDef(c, parser, 1, parameters), w);
        parserDelete(parser);
        EXPECT_EQ(compilerParseType(c, "a", 0), nullptr);
        EXPECT_EQ(take(), "Compiler : unknown type a\n");
    }
}

TEST_F(Types, UnifyNamedTypesOfDifferentDefinitions)
{
    compilerCreateBasicType(c, "Box", 1);
    compilerCreateBasicType(c, "Bag", 1);
    EXPECT_EQ(compilerUnif(c, parse("Box(I)"), parse("Bag(I)")), YRL_ERR_TYPE);
    EXPECT_EQ(take(),
              "Compiler : Box(I) cannot be unified with Bag(I)\n"
              "Compiler :\n Box(I)\ndoes not match with\n Bag(I)\n");
    Type* a = parse("Box(I)");
    Type* b = parse("Box(I)");
    EXPECT_EQ(compilerUnif(c, a, b), 0);
    EXPECT_EQ(compilerUnif(c, parse("Box(I)"), parse("Box(S)")), YRL_ERR_TYPE);
    EXPECT_EQ(take(),
              "Compiler : I cannot be unified with S\n"
              "Compiler :\n Box(I)\ndoes not match with\n Box(S)\n");
}

TEST_F(Types, BindingDirection)
{
    struct Case {
        int xKind, yKind;   // -1: the named type I
        bool xBound;        // else y is bound to x
        int weakKindAfter;  // kind of the other node after the binding
    };
    Case cases[] = {
        {TYPE_POLY, TYPE_POLY, true, TYPE_POLY},  {TYPE_POLY, TYPE_WEAK, true, TYPE_WEAK},
        {TYPE_WEAK, TYPE_POLY, false, TYPE_WEAK}, {TYPE_WEAK, TYPE_WEAK, true, TYPE_WEAK},
        {TYPE_WEAK, -1, true, -1},                {-1, TYPE_WEAK, false, -1},
        {TYPE_POLY, -1, true, -1},                {-1, TYPE_POLY, false, -1},
    };
    for (const Case& k : cases) {
        Type* x = k.xKind < 0 ? c->typeI : var(k.xKind);
        Type* y = k.yKind < 0 ? c->typeI : var(k.yKind);
        EXPECT_EQ(compilerUnif(c, x, y), 0);
        if (k.xBound) {
            EXPECT_EQ(x->binding, y) << k.xKind << " " << k.yKind;
            EXPECT_EQ(y->binding, nullptr);
        } else {
            EXPECT_EQ(y->binding, x) << k.xKind << " " << k.yKind;
            EXPECT_EQ(x->binding, nullptr);
        }
    }
    // Two functions: the second is bound to the first.
    Type* f = parse("fun[I]I");
    Type* g = parse("fun[I]I");
    EXPECT_EQ(compilerUnif(c, f, g), 0);
    EXPECT_EQ(g->binding, f);
}

TEST_F(Types, WeakVariableWeakensWhatItIsBoundTo)
{
    Type* w0 = var(TYPE_WEAK);
    Type* u1 = var(TYPE_POLY);
    Type* l = listOf(u1);
    EXPECT_EQ(compilerUnif(c, w0, l), 0);
    EXPECT_EQ(w0->binding, l);
    EXPECT_EQ(u1->kind, TYPE_WEAK);
    EXPECT_EQ(show(w0), "list w0");
    // No polymorphic variable is left: a copy is the type itself.
    EXPECT_EQ(compilerCopyType(c, l), l);
    EXPECT_TRUE(clean(l));
}

TEST_F(Types, WeakeningGoesThroughBindings)
{
    // u0 is bound to list u1; a weak variable unified with u0 weakens u1.
    Type* u0 = var(TYPE_POLY);
    Type* u1 = var(TYPE_POLY);
    EXPECT_EQ(compilerUnif(c, u0, listOf(u1)), 0);
    EXPECT_EQ(u1->kind, TYPE_POLY);
    Type* f = fun({u0}, u1);
    Type* w = var(TYPE_WEAK);
    EXPECT_EQ(compilerUnif(c, w, f), 0);
    EXPECT_EQ(u1->kind, TYPE_WEAK);
    EXPECT_EQ(show(w), "fun [list w0] w0");
    EXPECT_TRUE(clean(f));
    // Weakening stops at cycles and leaves no mark behind.
    Type* u2 = var(TYPE_POLY);
    Type* cyclic = listOf(u2);
    EXPECT_EQ(compilerUnif(c, u2, cyclic), 0);
    compilerGoWeak(c, cyclic);
    EXPECT_TRUE(clean(cyclic));
}

TEST_F(Types, NoOccursCheck)
{
    Type* u0 = var(TYPE_POLY);
    Type* l = listOf(u0);
    EXPECT_EQ(compilerUnif(c, u0, l), 0);
    EXPECT_EQ(show(u0), "list r0");
    EXPECT_EQ(show(l), "list r0");
    Type* f = fun({u0}, c->typeI);
    EXPECT_EQ(show(f), "fun [list r0] I");
    // A cyclic type unifies with itself and with another of the same shape.
    Type* v0 = var(TYPE_POLY);
    Type* m = listOf(v0);
    EXPECT_EQ(compilerUnif(c, v0, m), 0);
    EXPECT_EQ(compilerUnif(c, l, m), 0);
    EXPECT_EQ(compilerActualType(l), compilerActualType(m));
    // And copies finitely.
    Type* copy = compilerCopyType(c, fun({u0}, var(TYPE_POLY)));
    EXPECT_EQ(show(copy), "fun [list r0] u0");
}

TEST_F(Types, CycleDistanceCountsAncestors)
{
    // u = fun [u] I: the argument tuple sits between the node and its use.
    Type* u = var(TYPE_POLY);
    Type* f = fun({u}, c->typeI);
    EXPECT_EQ(compilerUnif(c, u, f), 0);
    EXPECT_EQ(show(f), "fun [r1] I");
}

TEST_F(Types, CopyIdentity)
{
    Type* f = parse("fun[u0]u0");
    Type* g = compilerCopyType(c, f);
    ASSERT_NE(g, f);
    EXPECT_EQ(g->kind, TYPE_FUN);
    EXPECT_NE(arg(g, 0), arg(f, 0));
    EXPECT_EQ(arg(g, 0), result(g));
    EXPECT_EQ(arg(g, 0)->kind, TYPE_POLY);
    EXPECT_TRUE(clean(f));
    EXPECT_TRUE(clean(g));

    Type* h = parse("fun[I]I");
    EXPECT_EQ(compilerCopyType(c, h), h);
    EXPECT_TRUE(clean(h));

    // Weak variables and named types without parameters are shared; named
    // instances are copied.
    compilerCreateBasicType(c, "Box", 1);
    Type* k = parse("fun[w0 u0 Box(u0) S]u0");
    Type* k2 = compilerCopyType(c, k);
    EXPECT_EQ(arg(k2, 0), arg(k, 0));
    EXPECT_NE(arg(k2, 1), arg(k, 1));
    EXPECT_NE(arg(k2, 2), arg(k, 2));
    EXPECT_EQ(compilerActualType(arg(k2, 2))->children[0], arg(k2, 1));
    EXPECT_EQ(compilerActualType(arg(k2, 2))->definition, compilerActualType(arg(k, 2))->definition);
    EXPECT_EQ(arg(k2, 3), c->typeS);
    EXPECT_EQ(show(k2), "fun [w0 u1 Box(u1) S] u1");
    EXPECT_TRUE(clean(k));
}

TEST_F(Types, CopyFollowsBindings)
{
    // A copy of a type whose variable was bound copies the representative.
    Type* f = parse("fun[u0 u1]u1");
    EXPECT_EQ(compilerUnif(c, arg(f, 0), arg(f, 1)), 0);
    Type* g = compilerCopyType(c, f);
    EXPECT_EQ(compilerActualType(arg(g, 0)), compilerActualType(arg(g, 1)));
    EXPECT_EQ(show(g), "fun [u0 u0] u0");
}

TEST_F(Types, UnifArgFun)
{
    Type* id = compilerCopyType(c, parse("fun[u0]u0"));
    compilerStackPush(c, c->typeI);
    Type* r = compilerUnifArgFun(c, compilerCreateTypeTuple(c, 1), id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(compilerActualType(r), c->typeI);

    compilerStackPush(c, c->typeS);
    EXPECT_EQ(compilerUnifArgFun(c, compilerCreateTypeTuple(c, 1), parse("fun[I]I")), nullptr);
    EXPECT_EQ(take(), "Compiler : S cannot be unified with I\nCompiler :\n [S]\ndoes not match with\n [I]\n");

    // A variable becomes a function of these arguments.
    Type* v = var(TYPE_POLY);
    compilerStackPush(c, c->typeI);
    r = compilerUnifArgFun(c, compilerCreateTypeTuple(c, 1), v);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(show(v), "fun [I] u0");
}

TEST_F(Types, BiggerThreeOutcomes)
{
    // Less general than its prototype.
    Type* def = parse("fun[I]I");
    Type* proto = parse("fun[u0]u0");
    EXPECT_EQ(compilerUnifBigger(c, def, proto), YRL_ERR_TYPE);
    EXPECT_EQ(take(),
              "Compiler : I is smaller than u0\n"
              "Compiler :\n fun [I] I\ndoes not match with or is smaller than\n fun [u0] u0\n");
    EXPECT_EQ(proto->binding, nullptr);

    // More general: accepted.
    def = parse("fun[u0 u1]u0");
    proto = parse("fun[u0 u0]u0");
    EXPECT_EQ(compilerUnifBigger(c, def, proto), 0);
    EXPECT_EQ(take(), "");

    // The body unified the two arguments: the definition only looks general.
    def = parse("fun[u0 u1]u0");
    EXPECT_EQ(compilerUnif(c, arg(def, 0), arg(def, 1)), 0);
    EXPECT_EQ(show(def), "fun [u0 u0] u0");
    proto = parse("fun[u0 u0]u0");
    EXPECT_EQ(compilerUnifBigger(c, def, proto), YRL_ERR_TYPE);
    EXPECT_EQ(take(),
              "Compiler : u* already unified\n"
              "Compiler :\n fun [u0 u0] u0\ndoes not match with or is smaller than\n fun [u0 u0] u0\n");

    // Plain mismatch.
    EXPECT_EQ(compilerUnifBigger(c, parse("fun[I]I"), parse("fun[S]I")), YRL_ERR_TYPE);
    EXPECT_EQ(take(),
              "Compiler : I cannot be unified with S\n"
              "Compiler :\n fun [I] I\ndoes not match with or is smaller than\n fun [S] I\n");

    // Weak prototype arguments (proto f n) take any definition.
    Type* w = fun({var(TYPE_WEAK)}, var(TYPE_WEAK));
    EXPECT_EQ(compilerUnifBigger(c, parse("fun[I]S"), w), 0);
    EXPECT_EQ(show(w), "fun [I] S");
}

TEST_F(Types, EveryNativeSignatureParses)
{
    // The fixture lists the types that the native tables declare and every
    // signature of those tables, the ones still to be written included.
    std::ifstream in(YRL_SOURCE_DIR "/tests/unit/data/signatures.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int types = 0, signatures = 0;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[0] == '#') continue;
        std::string body = line.substr(2);
        if (line[0] == 'T') {
            compilerCreateBasicType(c, compilerStringCopy(c, body.c_str()), 0);
            types++;
        } else if (line[0] == 'S') {
            EXPECT_NE(compilerParseType(c, body.c_str(), 0), nullptr) << body << "\n" << take();
            signatures++;
        }
    }
    EXPECT_GT(types, 20);
    EXPECT_GT(signatures, 200);
    EXPECT_EQ(c->typeStackTop, -1);
}
