// The compiler record: global names, labels, the type stack, the buffers of
// the compiled program, and the entry of native tables.
#include "compiler/compiler.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "compiler/parser.h"
#include "core/interpreter.h"
#include "core/opcodes.h"
#include "util/buffer.h"
#include "util/pool.h"
#include "util/term.h"

static const char* const COMPILER_BANNER = "yrl 2.0.0 - Yarlo compiler\n";

// ---------------------------------------------------------------------------
// Creation.

Compiler* compilerCreate(VmContext* context)
{
    // calloc zeroes every list, name table and buffer pointer. The name tables start with no
    // buckets, and compilerInitState creates the buffers while they are still null.
    Compiler* compiler = (Compiler*)calloc(1, sizeof(Compiler));
    if (!compiler) return nullptr;
    compiler->pool = allocCreate();
    if (!compiler->pool) {
        free(compiler);
        return nullptr;
    }
    compiler->context = context;
    // While nosource is set, compilerInit builds no compile state and compilerAddNative drops
    // every row.
    compiler->nosource = 1;
    // -1 marks an empty type stack; compilerStackPull returns null there.
    compiler->typeStackTop = -1;
    return compiler;
}

void compilerDelete(Compiler* compiler)
{
    if (!compiler) return;
    // Deleting the pool frees every Ref, Type, Label, name entry and copied name at once. The six
    // buffers live outside the pool and are freed one by one.
    allocDelete(compiler->pool);
    bufferDelete(compiler->payload);
    bufferDelete(compiler->linkNames);
    bufferDelete(compiler->strings);
    bufferDelete(compiler->initCode);
    bufferDelete(compiler->functionIndex);
    bufferDelete(compiler->codeArea);
    // The machine's pointer is cleared only while it still names this compiler.
    if (compiler->context && compiler->context->compiler == compiler) compiler->context->compiler = nullptr;
    free(compiler);
}

void compilerPrintf(Compiler* compiler, const char* format, ...)
{
    // Silent once memory ran out, so that failure is reported once, through its status. Also
    // silent when there is no terminal.
    if (compiler->outOfMemory || !compiler->context || !compiler->context->term) return;
    va_list args;
    va_start(args, format);
    termPrintfv(compiler->context->term, LOG_COMPILER, format, args);
    va_end(args);
}

void compilerOutOfMemory(Compiler* compiler) { compiler->outOfMemory = 1; }

void* compilerAlloc(Compiler* compiler, size_t size)
{
    void* chunk = allocMalloc(compiler->pool, size);
    // Each pool failure marks the compiler, so callers can return null and let outOfMemory carry
    // the error.
    if (!chunk) compilerOutOfMemory(compiler);
    return chunk;
}

// Buffers, counters, type stack, init function header and fixed types.
int compilerInitState(Compiler* compiler)
{
    // On a later build the existing buffers are reset, not made again. In either case a null
    // buffer means out of memory.
    ByteBuffer** buffers[] = {&compiler->payload,  &compiler->linkNames,     &compiler->strings,
                              &compiler->initCode, &compiler->functionIndex, &compiler->codeArea};
    for (ByteBuffer** buffer : buffers) {
        if (!*buffer) *buffer = bufferCreate();
        else bufferReinit(*buffer);
        if (!*buffer) {
            compilerOutOfMemory(compiler);
            return YRL_ERR_MEMORY;
        }
    }
    // Code goes to the code area unless a global's initial value is being compiled.
    compiler->code = compiler->codeArea;
    compiler->linkCount = 0;
    compiler->stringCount = 0;
    compiler->globalCount = 0;
    compiler->functionCount = 0;
    compiler->initLocals = 0;
    compiler->typeStackCapacity = 128;
    compiler->typeStackTop = -1;
    // 128 slots to start, matching the capacity set just above; compilerStackPush doubles them in
    // the pool.
    compiler->typeStack = (Type**)compilerAlloc(compiler, 128 * sizeof(Type*));
    if (!compiler->typeStack) return YRL_ERR_MEMORY;
    // The init function takes one argument (the argument list); its local
    // count is set when the program is built.
    if (bufferAddint(compiler->initCode, 1) || bufferAddint(compiler->initCode, 0)) {
        compilerOutOfMemory(compiler);
        return YRL_ERR_MEMORY;
    }
    // The fixed types come last, once the pool and the buffers are ready.
    return compilerInitTypes(compiler);
}

int compilerInit(Compiler* compiler)
{
    // Runs once per compiler: a second call returns 0 and registers no family again.
    if (compiler->initialised) return 0;
    VmContext* context = compiler->context;
    // With a source, every terminal channel is opened so the compiler's messages show.
    if (!compiler->nosource) termSetmask(context->term, -1);
    termPrintf(context->term, LOG_SYS, "%s", COMPILER_BANNER);
    compiler->initialised = 1;
    if (!compiler->nosource) {
        int r = compilerInitState(compiler);
        if (r) return r;
    }
    // Every native family, in the order the program's top gives.
    return context->registerNatives ? context->registerNatives(context) : 0;
}

int compilerBinary(Compiler* compiler, const char* path)
{
    // Only one compiled program may be named. The path is kept, not copied, so it must outlive the
    // compiler.
    if (compiler->binaryName) {
        // Shown even when no source opened the channels.
        termSetmask(compiler->context->term, -1);
        compilerPrintf(compiler, "Compiler : error : too many binary files in the command line\n");
        return YRL_ERR_SYNTAX;
    }
    compiler->binaryName = path;
    return 0;
}

void compilerDump(Compiler* compiler)
{
    // Both lists are newest first, so the dump runs from the last declaration back.
    for (Type* t = compiler->namedTypes; t; t = t->nextNamed) compilerPrintf(compiler, "Type : %s\n", t->name);
    for (Ref* r = compiler->refs; r; r = r->next) compilerPrintf(compiler, "Ref : %s [%d]\n", r->name, r->code);
}

// ---------------------------------------------------------------------------
// Native tables.

// The declaration of the named type that a type stands for, or null.
static Type* compilerOwner(Type* type)
{
    // Null in gives null out; bindings are followed to the representative before the kind is read.
    type = type ? compilerActualType(type) : nullptr;
    if (!type || type->kind != TYPE_NAMED) return nullptr;
    return type->definition;
}

// The argument part's first type and the result of a function type.
static Type* compilerFirstArgument(Type* type)
{
    // A function type's first child is its argument tuple, and the first of that tuple is
    // returned. A non-function, or an empty tuple, gives null.
    type = compilerActualType(type);
    if (type->kind != TYPE_FUN) return nullptr;
    Type* arguments = compilerActualType(type->children[0]);
    if (arguments->kind != TYPE_TUPLE || arguments->childCount < 1) return nullptr;
    return arguments->children[0];
}

static Type* compilerResult(Type* type)
{
    type = compilerActualType(type);
    // A function type's second child is its result; any other kind gives null.
    return type->kind == TYPE_FUN ? type->children[1] : nullptr;
}

int compilerAddNative(Compiler* compiler, const NativeRow* rows, int count)
{
    // Without a source there is no compile state to enter rows into, so every row is accepted and
    // dropped.
    if (compiler->nosource) return 0;
    for (int i = 0; i < count; i++) {
        int code = rows[i].code;
        const char* signature = rows[i].type;
        intptr_t value = rows[i].value;
        const char* name = rows[i].name;
        // A type row declares a basic named type of that name, and the row's value becomes its
        // member count.
        if (code == NATIVE_TYPE) {
            Type* t = compilerCreateBasicType(compiler, compilerStringCopy(compiler, signature), 0);
            if (!t) return YRL_ERR_MEMORY;
            t->members = (int32_t)value;
            continue;
        }
        Type* type = compilerParseType(compiler, signature, 0);
        // Memory is checked before the null result, so a pool failure is reported as
        // YRL_ERR_MEMORY rather than as a bad signature.
        if (compiler->outOfMemory) return YRL_ERR_MEMORY;
        Type* owner = nullptr;
        if (type) {
            // A field's owner is the type of its first argument, a constructor with an argument
            // owns its result, and a bare constructor's own type is the owner. With no owner
            // found, the row becomes a syntax error below.
            if (code == REF_FIELD) owner = compilerOwner(compilerFirstArgument(type));
            else if (code == REF_CONS_ARG) owner = compilerOwner(compilerResult(type));
            else if (code == REF_CONS) owner = compilerOwner(type);
            if ((code == REF_FIELD || code == REF_CONS_ARG || code == REF_CONS) && !owner) type = nullptr;
        }
        if (!type) {
            compilerPrintf(compiler, "Compiler : error in compiling type '%s' of native '%s'\n", signature,
                           name);
            return YRL_ERR_SYNTAX;
        }
        // Each native Ref starts with link -1; compilerAddLink numbers it on first use.
        Ref* ref = compilerCreateRef(compiler, name, code, -1, REF_NATIVE, type);
        if (!ref) return YRL_ERR_MEMORY;
        if (code == REF_GLOBAL) {
            // Constants of type I hold plain integers in the tables, others nil.
            if (!strcmp(signature, "I")) {
                ref->value = (intptr_t)valInt((int32_t)value);
            } else if ((Value)value != NIL) {
                compilerPrintf(compiler, "Compiler : native constant %s should not be of type '%s'\n", name,
                               signature);
                return YRL_ERR_SYNTAX;
            } else {
                ref->value = (intptr_t)NIL;
            }
        } else if (code == REF_FIELD || code == REF_CONS_ARG || code == REF_CONS) {
            // For fields and constructors, the row's value becomes their number within the owner.
            ref->index = (int32_t)value;
            ref->owner = owner;
        }
        if (compilerAddRef(compiler, ref)) return YRL_ERR_MEMORY;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Names.

// The 8-bit hash of the interpreter's links.
int compilerHash(const char* name) { return nativeHash(name); }

int compilerAddRef(Compiler* compiler, Ref* ref)
{
    // The name index is updated first; if that fails, the Ref stays out of the list too, so the
    // two stay in step. A later Ref of the same name hides the earlier one in lookups.
    if (compilerNamePush(compiler, &compiler->refNames, ref->name, ref)) return -1;
    ref->next = compiler->refs;
    compiler->refs = ref;
    return 0;
}

Ref* compilerCreateRef(Compiler* compiler, const char* name, int32_t code, int32_t index, int32_t state,
                       Type* type)
{
    Ref* ref = (Ref*)compilerAlloc(compiler, sizeof(Ref));
    if (!ref) return nullptr;
    ref->name = name;
    ref->code = code;
    ref->index = index;
    ref->state = state;
    ref->type = type;
    return ref;
}

Ref* compilerSearchRef(Compiler* compiler, const char* name)
{
    return (Ref*)compilerNameTop(compiler, &compiler->refNames, name);
}

Type* compilerSearchType(Compiler* compiler, const char* name)
{
    return (Type*)compilerNameTop(compiler, &compiler->typeNames, name);
}

Ref* compilerEmptyProto(Compiler* compiler)
{
    // The newest prototype still waiting for its function, found by walking the list from the
    // newest Ref; null when none is waiting.
    for (Ref* r = compiler->refs; r; r = r->next)
        if (r->state == REF_PROTO) return r;
    return nullptr;
}

char* compilerStringCopy(Compiler* compiler, const char* text)
{
    if (!text) return nullptr;
    // The terminating zero is copied too.
    size_t n = strlen(text) + 1;
    char* copy = (char*)compilerAlloc(compiler, n);
    if (copy) memcpy(copy, text, n);
    return copy;
}

// ---------------------------------------------------------------------------
// Name tables: chained buckets, doubled when they hold two names each on
// average (the old array stays in the pool). Each name keeps a stack of values.

struct NameValue {
    void* value;
    // The value this one hid; popping the name restores it.
    NameValue* older;
};

struct NameEntry {
    // Kept as given, not copied, so the string must live as long as the table.
    const char* name;
    // The full hash is kept so growth can rebucket without rehashing, and lookups compare it
    // before the strings.
    uint32_t hash;
    NameValue* values;   // newest first
    NameEntry* next;
};

static uint32_t compilerNameHash(const char* name)
{
    // 32-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the FNV prime.
    uint32_t h = 2166136261u;
    for (const unsigned char* p = (const unsigned char*)name; *p; p++) h = (h ^ *p) * 16777619u;
    return h;
}

static int compilerNameGrow(Compiler* compiler, NameTable* table)
{
    // 64 buckets first, then doubling: 64, 128, 256. The size stays a power of two, so the mask
    // picks a bucket.
    uint32_t size = table->mask ? 2 * (table->mask + 1) : 64;
    // A size past 2^28 buckets counts as out of memory.
    if (size > (1u << 28)) {
        compilerOutOfMemory(compiler);
        return -1;
    }
    NameEntry** buckets = (NameEntry**)compilerAlloc(compiler, size * sizeof(NameEntry*));
    if (!buckets) return -1;
    // The old array is walked only when there is one. Entries move into the new buckets by their
    // kept hash, and the old array stays in the pool.
    for (uint32_t i = 0; table->mask && i <= table->mask; i++) {
        for (NameEntry* e = table->buckets[i]; e;) {
            NameEntry* next = e->next;
            e->next = buckets[e->hash & (size - 1)];
            buckets[e->hash & (size - 1)] = e;
            e = next;
        }
    }
    table->buckets = buckets;
    table->mask = size - 1;
    return 0;
}

// The entry of a name; with create, a new one when it has none (null when the pool fails).
static NameEntry* compilerNameEntry(Compiler* compiler, NameTable* table, const char* name, int create)
{
    if (!name) return nullptr;
    uint32_t hash = compilerNameHash(name);
    if (table->mask) {
        for (NameEntry* e = table->buckets[hash & table->mask]; e; e = e->next)
            if (e->hash == hash && !strcmp(e->name, name)) return e;
    }
    if (!create) return nullptr;
    // Grows before inserting when there are no buckets yet, or when the names reach twice the
    // bucket count. With 64 buckets and 128 names in, the next new name doubles the table to 128
    // buckets.
    if ((!table->mask || (uint32_t)table->count >= 2 * (table->mask + 1)) && compilerNameGrow(compiler, table))
        return nullptr;
    NameEntry* e = (NameEntry*)compilerAlloc(compiler, sizeof(NameEntry));
    if (!e) return nullptr;
    e->name = name;
    e->hash = hash;
    // The bucket is chosen after any growth, since the mask may have changed.
    e->next = table->buckets[hash & table->mask];
    table->buckets[hash & table->mask] = e;
    table->count++;
    return e;
}

int compilerNamePush(Compiler* compiler, NameTable* table, const char* name, void* value)
{
    NameEntry* e = compilerNameEntry(compiler, table, name, 1);
    // Null when the name is null or the pool fails; a new entry that got no value keeps an empty
    // stack.
    NameValue* v = e ? (NameValue*)compilerAlloc(compiler, sizeof(NameValue)) : nullptr;
    if (!v) return -1;
    v->value = value;
    v->older = e->values;
    e->values = v;
    return 0;
}

void compilerNamePop(Compiler* compiler, NameTable* table, const char* name)
{
    NameEntry* e = compilerNameEntry(compiler, table, name, 0);
    // Only the newest value goes. The entry stays, and with no values left its name reads as
    // absent.
    if (e && e->values) e->values = e->values->older;
}

void* compilerNameTop(Compiler* compiler, NameTable* table, const char* name)
{
    NameEntry* e = compilerNameEntry(compiler, table, name, 0);
    return e && e->values ? e->values->value : nullptr;
}

// ---------------------------------------------------------------------------
// Labels.

Label* compilerAddLabel(Compiler* compiler, Label* list, const char* name, int32_t index, Type* type)
{
    Label* label = (Label*)compilerAlloc(compiler, sizeof(Label));
    if (!label) return nullptr;
    // The name is copied into the pool; a null name stays null and is not a failure.
    label->name = compilerStringCopy(compiler, name);
    if (name && !label->name) return nullptr;
    label->index = index;
    label->type = type;
    label->next = list;
    // count is the list length from this label down, so the new head counts one more than its
    // tail, which is shared, not copied.
    label->count = (list ? list->count : 0) + 1;
    return label;
}

Label* compilerScopePush(Compiler* compiler, const char* name, int32_t index, Type* type)
{
    Label* label = compilerAddLabel(compiler, compiler->labels, name, index, type);
    // The index uses the label's pooled copy of the name. The list head moves only after both
    // steps succeed.
    if (!label || compilerNamePush(compiler, &compiler->localNames, label->name, label)) return nullptr;
    compiler->labels = label;
    return label;
}

void compilerScopeDrop(Compiler* compiler, int keep)
{
    // keep counts from the tail end, so each label pushed since the list held `keep` labels is
    // dropped. Popping each name lets the earlier local of that name be found again.
    while (compiler->labels && compiler->labels->count > keep) {
        compilerNamePop(compiler, &compiler->localNames, compiler->labels->name);
        compiler->labels = compiler->labels->next;
    }
}

Label* compilerScopeSearch(Compiler* compiler, const char* name)
{
    return (Label*)compilerNameTop(compiler, &compiler->localNames, name);
}

Label* compilerSearchLabelByName(Label* list, const char* name)
{
    // A linear walk, innermost first, that skips unnamed labels and works on any list, not only
    // the scope.
    for (; list; list = list->next)
        if (list->name && !strcmp(list->name, name)) return list;
    return nullptr;
}

Label* compilerSearchLabelByType(Label* list, Type* type)
{
    for (; list; list = list->next)
        if (list->type == type) return list;
    return nullptr;
}

int compilerNblabels(Label* list)
{
    return list ? list->count : 0;
}

Label* compilerRemovelabels(Label* list, int n)
{
    // Drops the first n labels; a shorter list ends at null.
    for (; list && n > 0; n--) list = list->next;
    return list;
}

// ---------------------------------------------------------------------------
// Type stack: doubles when full; the old array stays in the pool.

int compilerStackPush(Compiler* compiler, Type* type)
{
    // The array grows right after it fills, so this test fails only when that growth failed.
    if (compiler->typeStackTop + 1 >= compiler->typeStackCapacity) return -1;
    compiler->typeStack[++compiler->typeStackTop] = type;
    // Doubles as soon as the last slot is used, so the next push has room. The 128th push (top
    // 127) moves all 128 entries into 256 slots.
    if (compiler->typeStackTop >= compiler->typeStackCapacity - 1) {
        // Past 2^28 slots the stack counts as out of memory.
        if (compiler->typeStackCapacity > (1 << 28)) {
            compilerOutOfMemory(compiler);
            return -1;
        }
        int32_t capacity = compiler->typeStackCapacity * 2;
        Type** stack = (Type**)compilerAlloc(compiler, (size_t)capacity * sizeof(Type*));
        if (!stack) return -1;
        memcpy(stack, compiler->typeStack, (size_t)(compiler->typeStackTop + 1) * sizeof(Type*));
        compiler->typeStack = stack;
        compiler->typeStackCapacity = capacity;
    }
    return 0;
}

Type* compilerStackPull(Compiler* compiler)
{
    if (compiler->typeStackTop < 0) return nullptr;
    return compiler->typeStack[compiler->typeStackTop--];
}

// ---------------------------------------------------------------------------
// Emission.

static int compilerByteOrInt(ByteBuffer* buffer, int32_t value, int byteOpcode, int stackOpcode)
{
    // Values 0 to 255 take the byte form, two bytes in all. Values such as 300 or -1 take OP_INT
    // with four bytes, then the stack form when one is given.
    if (value >= 0 && value <= 255) {
        if (bufferAddchar(buffer, byteOpcode) || bufferAddchar(buffer, value)) return -1;
        return 0;
    }
    if (bufferAddchar(buffer, OP_INT) || bufferAddint(buffer, value)) return -1;
    if (stackOpcode >= 0 && bufferAddchar(buffer, stackOpcode)) return -1;
    return 0;
}

static int compilerEmit(Compiler* compiler, ByteBuffer* buffer, int32_t value, int byteOpcode, int stackOpcode)
{
    if (!compilerByteOrInt(buffer, value, byteOpcode, stackOpcode)) return 0;
    // Any buffer failure is recorded as out of memory, then -1 is returned.
    compilerOutOfMemory(compiler);
    return -1;
}

int bc_byte_or_int(Compiler* compiler, int32_t value, int byteOpcode, int stackOpcode)
{
    return compilerEmit(compiler, compiler->code, value, byteOpcode, stackOpcode);
}

int bcint_byte_or_int(Compiler* compiler, int32_t value)
{
    // An integer constant: OP_INT_B with its byte, or OP_INT alone with no stack opcode after it.
    return compilerEmit(compiler, compiler->code, value, OP_INT_B, -1);
}

int var_byte_or_int(Compiler* compiler, int32_t value, int byteOpcode, int stackOpcode)
{
    // Always the init code, whatever buffer `code` names at the time.
    return compilerEmit(compiler, compiler->initCode, value, byteOpcode, stackOpcode);
}

int varint_byte_or_int(Compiler* compiler, int32_t value)
{
    return compilerEmit(compiler, compiler->initCode, value, OP_INT_B, -1);
}

// ---------------------------------------------------------------------------
// Globals, strings and links.

int compilerAddGlobalRef(Compiler* compiler)
{
    // Takes the next number, then emits into the init code the store that gives the global its
    // value at start-up.
    int32_t n = compiler->globalCount++;
    if (var_byte_or_int(compiler, n, OP_SGLOB_B, OP_SGLOB)) return -1;
    return n;
}

int compilerAddGlobalString(Compiler* compiler, const char* bytes, int32_t length)
{
    int32_t n = compiler->stringCount;
    // Each string is its length followed by its bytes. The count grows only once the bytes and the
    // init code's string op are both written.
    if (bufferAddint(compiler->strings, length) || bufferAddstr(compiler->strings, bytes, length)) {
        compilerOutOfMemory(compiler);
        return -1;
    }
    if (var_byte_or_int(compiler, n, OP_STRING_B, OP_STRING)) return -1;
    compiler->stringCount++;
    return n;
}

int compilerAddLink(Compiler* compiler, Ref* ref)
{
    // A Ref that already has a link is not entered again, so each native name appears once in
    // linkNames.
    if (ref->index >= 0) return 0;
    // The name goes in with its terminating zero, so the names are zero-separated; its link number
    // is its order of first use.
    if (bufferAddstr(compiler->linkNames, ref->name, (int32_t)strlen(ref->name) + 1)) {
        compilerOutOfMemory(compiler);
        return -1;
    }
    ref->index = compiler->linkCount++;
    return 0;
}
