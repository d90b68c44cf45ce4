// The compiler record, its global names, locals, types and emission buffers,
// and the entry points that start-up and the command line call.
#ifndef YRL_COMPILER_COMPILER_H
#define YRL_COMPILER_COMPILER_H

#include "core/memory.h"

struct AllocPool;
struct ByteBuffer;
struct Parser;

// ---------------------------------------------------------------------------
// Types.

enum {
    TYPE_POLY = 0,    // polymorphic variable, printed u0, u1 ...
    TYPE_FUN = 1,     // children: argument part, result
    TYPE_LIST = 2,    // child: element
    TYPE_TUPLE = 3,   // one child per position
    TYPE_TAB = 4,     // child: element
    TYPE_WEAK = 5,    // weak variable, printed w0, w1 ...
    TYPE_NAMED = 6,   // named type; children: its type parameters
};

struct Type {
    int32_t kind;
    Type* binding;      // the node this one was unified into; null for a representative
    Type* copy;         // scratch link of the copy, weakening and polymorphism walks
    Type* nextNamed;    // the compiler's list of declared named types
    const char* name;   // of a named type
    Type* definition;   // of a named type: its declaration (a declaration is its own)
    int32_t members;    // of a declaration: -1 uncompleted, else fields or constructors so far
    int32_t childCount;
    Type** children;    // childCount slots, allocated with the node
};

// ---------------------------------------------------------------------------
// Global names.

// Codes of a Ref (>= 0: a function of that many arguments); a native row's
// code becomes its Ref's code.
enum {
    REF_GLOBAL = NATIVE_CONST,       // global variable or native constant
    REF_FIELD = NATIVE_FIELD,        // struct field
    REF_CONS_ARG = NATIVE_CONS_ARG,  // constructor with an argument
    REF_CONS = NATIVE_CONS,          // constructor without argument
};
// States of a Ref besides a defined function's local count and 0.
enum {
    REF_NATIVE = -1,
    REF_PROTO = -2,        // prototype whose function is not yet defined
};

struct Ref {
    int32_t index;      // function, global, field or constructor number; native link (-1 until used)
    const char* name;   // a native's own table string, otherwise a pool copy
    int32_t code;       // >= 0 function arity, or one of REF_*
    intptr_t value;     // native constant: its value word (NIL or an integer);
                        // prototype: position of its slot in the function index
    Type* owner;        // field or constructor: the declaration of its owner type
    int32_t state;      // REF_NATIVE, REF_PROTO, a defined function's locals, else 0
    Type* type;
    Ref* next;          // list of every Ref, newest first
};

// One local name (or type parameter) in scope.
struct Label {
    const char* name;
    int32_t index;
    Type* type;
    Label* next;
    int32_t count;      // labels in the list from this one to its end
};

// Values pushed under names, the newest of a name found by hashing: it
// indexes the global names, the named types, the locals in scope and the
// names of a type expression, whose lists keep their order. Entries live in
// the compiler's pool.
struct NameEntry;
struct NameTable {
    NameEntry** buckets;
    uint32_t mask;      // bucket count - 1; no buckets yet while 0
    int32_t count;      // names entered
};

// A binding link shortened while a unification was under way, and what it was.
struct TrailEntry {
    Type* node;
    Type* binding;
};

// Deepest nesting of a type expression (the parser recurses on it).
enum { COMPILER_MAX_NESTING = 256 };

struct Compiler {
    AllocPool* pool;          // every Ref, Type, Label and copied name
    VmContext* context;
    int32_t nosource;         // 1 until the first source is compiled
    Ref* refs;                // every Ref, newest first
    NameTable refNames;       // the newest Ref of each name
    const char* binaryName;   // compiled program file named on the command line (borrowed)
    int32_t initialised;
    Parser* parser;           // of the source being compiled

    // Fixed types.
    Type* typeI;
    Type* typeF;
    Type* typeS;
    Type* typeCons;           // fun[u0 list u0]list u0, the operator ::
    Type* typeIndex;          // fun[tab u0 I]u0
    Type* typeCall;           // fun[fun u0 u1 u0]u1
    Type* typeMainArgs;       // fun[list S]I
    Type* typeMain;           // fun[]I

    Type* namedTypes;         // declared named types, newest first
    Type** typeStack;
    int32_t typeStackTop;     // -1 when empty
    int32_t typeStackCapacity;

    Label* labels;            // locals in scope, innermost first
    NameTable localNames;     // the innermost label of each name in labels
    NameTable typeNames;      // the newest of each name in namedTypes
    NameTable typeLabels;     // names of the type expression being read
    Label* typeLabelsStart;   // the labels it started from, entered in typeLabels
    int32_t typeLabelsEntered;

    // Unifications under way, and the shortcuts they took, undone with them.
    int32_t unifying;
    TrailEntry* trail;
    int32_t trailSize;
    int32_t trailCapacity;

    // The six buffers of the compiled program.
    ByteBuffer* payload;
    ByteBuffer* linkNames;
    ByteBuffer* strings;
    ByteBuffer* initCode;
    ByteBuffer* functionIndex;
    ByteBuffer* codeArea;
    ByteBuffer* code;         // where code is emitted: codeArea, or initCode
                              // while a global's initial value is compiled

    int32_t linkCount;
    int32_t stringCount;
    int32_t globalCount;
    int32_t functionCount;

    Ref* currentFunction;     // null while a global's value is compiled
    Type* loopType;           // result type of the innermost loop; null outside loops
    int32_t loopDepth;
    int32_t loopExit;
    int32_t locals;           // locals needed so far by the function being compiled
    int32_t initLocals;       // most locals needed by any global's initial value

    // declarations, expressions and terms
    char* literalInit;            // string.b/sglob.b pairs of the literals of function
    int32_t literalInitSize;      // bodies: the init function runs them before any
    int32_t literalInitCapacity;  // global's initial value (pool memory)
    int32_t nesting;              // terms being read, one inside the other
    int32_t outOfMemory;          // an allocation failed: the source stops with
                                  // YRL_ERR_MEMORY and the compiler says no more
};

// ---------------------------------------------------------------------------
// Compiler state, names and native declarations.

Compiler* compilerCreate(VmContext* context);   // null when the allocator fails
void compilerDelete(Compiler* compiler);        // null is ignored
// Nothing is written once memory ran out: the failure is reported once, by
// its status.
void compilerPrintf(Compiler* compiler, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Every allocation failure of the compiler lands here (sets outOfMemory).
void compilerOutOfMemory(Compiler* compiler);
// A zero-filled chunk of the compiler's pool, or null (out of memory).
void* compilerAlloc(Compiler* compiler, size_t size);
// Once: the compile state when a source is compiled, then every native
// family (the machine's registerNatives); 0 or the first failing status.
int compilerInit(Compiler* compiler);
// The compile state that compilerInit builds once when a source is compiled:
// buffers, counters, type stack, init function header and fixed types.
int compilerInitState(Compiler* compiler);
int compilerBinary(Compiler* compiler, const char* path);
int compilerAddNative(Compiler* compiler, const NativeRow* rows, int count);
void compilerDump(Compiler* compiler);

int compilerHash(const char* name);
// 0, or -1 (out of memory) when the name index cannot grow.
int compilerAddRef(Compiler* compiler, Ref* ref);
// A zero-filled Ref with these fields (not yet added); null on allocation failure.
Ref* compilerCreateRef(Compiler* compiler, const char* name, int32_t code, int32_t index,
                       int32_t state, Type* type);
Ref* compilerSearchRef(Compiler* compiler, const char* name);
Type* compilerSearchType(Compiler* compiler, const char* name);
Ref* compilerEmptyProto(Compiler* compiler);
char* compilerStringCopy(Compiler* compiler, const char* text);   // null stays null

Label* compilerAddLabel(Compiler* compiler, Label* list, const char* name, int32_t index, Type* type);
Label* compilerSearchLabelByName(Label* list, const char* name);
Label* compilerSearchLabelByType(Label* list, Type* type);
int compilerNblabels(Label* list);
Label* compilerRemovelabels(Label* list, int n);

// The locals in scope (compiler->labels) change only through these, which
// keep their name index: a new local at the front (the label, or null), the
// list cut back to its last `keep` labels, and the innermost local of a name.
Label* compilerScopePush(Compiler* compiler, const char* name, int32_t index, Type* type);
void compilerScopeDrop(Compiler* compiler, int keep);
Label* compilerScopeSearch(Compiler* compiler, const char* name);

// Name tables: 0, or -1 when the pool fails; the newest value of a name, or null.
int compilerNamePush(Compiler* compiler, NameTable* table, const char* name, void* value);
void compilerNamePop(Compiler* compiler, NameTable* table, const char* name);
void* compilerNameTop(Compiler* compiler, NameTable* table, const char* name);

// 0, or -1 when the stack cannot grow.
int compilerStackPush(Compiler* compiler, Type* type);
Type* compilerStackPull(Compiler* compiler);

// Emission: the byte form with its operand for 0 to 255, else `int` with the
// 4-byte value and the stack form. bc_* write into the code buffer, var_*
// into the init code. 0, or -1 when a buffer cannot grow.
int bc_byte_or_int(Compiler* compiler, int32_t value, int byteOpcode, int stackOpcode);
int bcint_byte_or_int(Compiler* compiler, int32_t value);
int var_byte_or_int(Compiler* compiler, int32_t value, int byteOpcode, int stackOpcode);
int varint_byte_or_int(Compiler* compiler, int32_t value);

// The new global's number (its sglob written into the init code), or -1.
int compilerAddGlobalRef(Compiler* compiler);
// The new string constant's number (its string.b written into the init code), or -1.
int compilerAddGlobalString(Compiler* compiler, const char* bytes, int32_t length);
// Gives a native function its link number on first use; 0 or -1.
int compilerAddLink(Compiler* compiler, Ref* ref);

// ---------------------------------------------------------------------------
// Types and unification.

Type* compilerTypealloc(Compiler* compiler, int kind, int n);
Type* compilerCreateType(Compiler* compiler, int kind);
Type* compilerCreateTypeTuple(Compiler* compiler, int n);   // children popped from the type stack
Type* compilerCreateCoreType(Compiler* compiler, const char* name, int n, Type* definition);
Type* compilerCreateBasicType(Compiler* compiler, const char* name, int n);
Type* compilerCreateBasicTypePull(Compiler* compiler, const char* name, int n);
void compilerRemoveBasicType(Compiler* compiler);
Type* compilerActualType(Type* type);

// The parsed type, or null after a message.
Type* compilerParseType(Compiler* compiler, const char* text, int noPoly);
Type* compilerParseTypeDef(Compiler* compiler, Parser* parser, int noPoly, Label* labels);
void compilerPrintType(Compiler* compiler, Type* type);   // channel 8

Type* compilerCopyType(Compiler* compiler, Type* type);
void compilerGoWeak(Compiler* compiler, Type* type);
// 0, or -6 after the mismatch report.
int compilerUnif(Compiler* compiler, Type* a, Type* b);
// The function's result part, or null after the report.
Type* compilerUnifArgFun(Compiler* compiler, Type* arguments, Type* function);
int compilerUnifBigger(Compiler* compiler, Type* definition, Type* prototype);
int compilerInitTypes(Compiler* compiler);

// ---------------------------------------------------------------------------
// declarations, expressions and terms

// Deepest nesting of terms, patterns and unary operators in a source: the
// parser recurses on it.
enum { COMPILER_MAX_TERM_NESTING = 1000 };

int compilerLoad(Compiler* compiler, const char* path);
int compilerLoadList(Compiler* compiler, const char* path);
int compilerFinalize(Compiler* compiler);
// Compiles a source held in memory, like compilerLoad does a file.
int compilerLoadText(Compiler* compiler, const char* text);
int compilerBuild(Compiler* compiler);
int compilerParsefile(Compiler* compiler, int block);
int compilerParsefun(Compiler* compiler, const char* name);
int compilerParsetype(Compiler* compiler, const char* name);
int compilerParsestruct(Compiler* compiler, Type* type, Label* parameters);
int compilerParsesum(Compiler* compiler, Type* type, Label* parameters);
int compilerParseproto(Compiler* compiler, const char* name);
int compilerParsevar(Compiler* compiler, const char* name);
int compilerParseifdef(Compiler* compiler, int ifdef);
int compilerSkipifdef(Compiler* compiler);

// Each returns the type of what it read, or null after the failure was reported.
Type* compilerParseprogram(Compiler* compiler, int32_t depth);
Type* compilerParseexpression(Compiler* compiler, int32_t depth);
Type* compilerParsearithm(Compiler* compiler, int32_t depth);
Type* compilerParsea1(Compiler* compiler, int32_t depth);
Type* compilerParsea2(Compiler* compiler, int32_t depth);
Type* compilerParsea3(Compiler* compiler, int32_t depth);
Type* compilerParsea4(Compiler* compiler, int32_t depth);
Type* compilerParsea5(Compiler* compiler, int32_t depth);
Type* compilerParsea6(Compiler* compiler, int32_t depth);
Type* compilerParseterm(Compiler* compiler, int32_t depth);
Type* compilerParseif(Compiler* compiler, int32_t depth);
Type* compilerParselet(Compiler* compiler, int32_t depth);
Type* compilerParseset(Compiler* compiler, int32_t depth);
Type* compilerParsesetpoint(Compiler* compiler, int32_t depth, Type* type);
Type* compilerParsewhile(Compiler* compiler, int32_t depth);
Type* compilerParsefor(Compiler* compiler, int32_t depth);
Type* compilerParsematch(Compiler* compiler, int32_t depth);
Type* compilerParsematchcons(Compiler* compiler, int32_t depth, Ref* constructor, Type* value, Type* result);
Type* compilerParsecall(Compiler* compiler, int32_t depth);
Type* compilerParseupdate(Compiler* compiler, int32_t depth);
Type* compilerParseupdatevals(Compiler* compiler, int32_t depth);
Type* compilerParsereturn(Compiler* compiler, int32_t depth);
Type* compilerParsebreak(Compiler* compiler, int32_t depth);
Type* compilerParseref(Compiler* compiler, int32_t depth, const char* name);
Type* compilerParsegetpoint(Compiler* compiler, int32_t depth, Type* type);
Type* compilerParsepntfun(Compiler* compiler);
Type* compilerParsefields(Compiler* compiler, int32_t depth);
Type* compilerParselocals(Compiler* compiler);

// Emission helpers shared by the declaration, expression and term readers;
// a buffer that cannot grow sets outOfMemory.
void compilerOp(Compiler* compiler, int opcode);
void compilerOpWord(Compiler* compiler, int opcode, int32_t operand);
void compilerOpByteOrInt(Compiler* compiler, int32_t value, int byteOpcode, int stackOpcode);
void compilerOpInt(Compiler* compiler, int32_t value);
// A jump whose target is not known yet: the position of its operand.
int32_t compilerJumpForward(Compiler* compiler, int opcode);
void compilerJumpHere(Compiler* compiler, int32_t operand);
void compilerJumpTo(Compiler* compiler, int opcode, int32_t target);
int32_t compilerHere(Compiler* compiler);
Type* compilerNewVar(Compiler* compiler);
Type* compilerNewWeak(Compiler* compiler);
// The result of applying an instance of a function type to one or two argument types.
Type* compilerApply1(Compiler* compiler, Type* function, Type* a);
Type* compilerApply2(Compiler* compiler, Type* function, Type* a, Type* b);
// 0 while the nesting stays within COMPILER_MAX_TERM_NESTING, else -5 after a message.
int compilerEnter(Compiler* compiler);
void compilerLeave(Compiler* compiler);
// True when the token is present and equals the word.
int compilerIs(const char* token, const char* word);
// Name of the hidden locals (the init function's argument, the rest of a
// `for ... in` list): no source can write it, "#" being a token of its own.
static const char* const COMPILER_HIDDEN_LOCAL = "#";

#endif
