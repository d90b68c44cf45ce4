// The loader: the interpreter record, its native links, the program
// arguments, and the compiled program read (core/yrb.h), checked and linked.
#include "core/interpreter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/opcodes.h"
#include "core/yrb.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/pool.h"
#include "util/term.h"

// Limits of a file's header counts: far above anything the compiler makes,
// far below what would exhaust memory at load time.
enum { LOADER_MAX_GLOBALS = 1 << 24, LOADER_MAX_LOCALS = 1 << 20 };

Interpreter* interpreterCreate(VmContext* context)
{
    // calloc leaves every bucket, count, table pointer and the globals handle zero or null.
    // loaderUnload and interpreterLoad rely on this when nothing has been loaded yet.
    Interpreter* interpreter = (Interpreter*)calloc(1, sizeof(Interpreter));
    if (!interpreter) return nullptr;
    interpreter->pool = allocCreate();
    if (!interpreter->pool) {
        free(interpreter);
        return nullptr;
    }
    interpreter->context = context;
    return interpreter;
}

// Frees the tables owned by a loaded program and zeroes their counts. code and the string pointers
// point into program, so they are only cleared, not freed. The globals root and argc are left to
// the caller.
static void loaderUnload(Interpreter* interpreter)
{
    free(interpreter->program);
    free(interpreter->links);
    free(interpreter->strings);
    free(interpreter->functionIndex);
    free(interpreter->functions);
    interpreter->program = nullptr;
    interpreter->links = nullptr;
    interpreter->strings = nullptr;
    interpreter->functionIndex = nullptr;
    interpreter->functions = nullptr;
    interpreter->code = nullptr;
    interpreter->programSize = interpreter->linkCount = interpreter->stringCount = 0;
    interpreter->functionCount = interpreter->codeSize = interpreter->globalCount = 0;
}

void interpreterDelete(Interpreter* interpreter)
{
    if (!interpreter) return;
    // The native links live in the pool, so deleting the pool frees all of them at once.
    loaderUnload(interpreter);
    allocDelete(interpreter->pool);
    free(interpreter);
}

void interpreterPrintf(Interpreter* interpreter, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    termPrintfv(interpreter->context->term, LOG_SYS, format, args);
    va_end(args);
}

// Maps a YRL_ERR_* status to a message; any other value, including 0, gives "Unknown error".
const char* errorName(int status)
{
    switch (status) {
    case YRL_ERR_MEMORY: return "Out of memory";
    case YRL_ERR_OPERAND: return "Unknown Operand";
    case YRL_ERR_DIVISION: return "Division by zero";
    case YRL_ERR_RETURN: return "Bad implementation on 'return'";
    case YRL_ERR_SYNTAX: return "Syntax error";
    case YRL_ERR_TYPE: return "Typechecking error";
    case YRL_ERR_FILE: return "File not found";
    case YRL_ERR_LINK: return "Link error";
    default: return "Unknown error";
    }
}

// ---------------------------------------------------------------------------
// Native links.

void interpreterAddRef(Interpreter* interpreter, NativeLink* link)
{
    // Puts the link at the head of its bucket's chain, so when two links share a name,
    // interpreterSearchLink finds the later one first.
    int bucket = nativeHash(link->name);
    link->next = interpreter->buckets[bucket];
    interpreter->buckets[bucket] = link;
}

// Each usable row becomes a pool-allocated link whose arity is the row's code. Returns 0 or
// YRL_ERR_MEMORY; on failure the rows before it stay registered.
int interpreterAddNative(Interpreter* interpreter, const NativeRow* rows, int count, void* userData)
{
    for (int i = 0; i < count; i++) {
        const NativeRow& row = rows[i];
        // Rows with a negative code or no name are skipped without error.
        if (row.code < 0 || !row.name) continue;
        NativeLink* link = (NativeLink*)allocMalloc(interpreter->pool, sizeof(NativeLink));
        if (!link) return YRL_ERR_MEMORY;
        link->arity = row.code;
        link->name = row.name;
        link->function = (NativeFunction)row.value;
        link->userData = userData;
        link->magic = row.magic;
        interpreterAddRef(interpreter, link);
    }
    return 0;
}

// Walks only the chain of the name's bucket and compares whole names, returning the most recently
// added match or nullptr.
NativeLink* interpreterSearchLink(Interpreter* interpreter, const char* name)
{
    for (NativeLink* link = interpreter->buckets[nativeHash(name)]; link; link = link->next)
        if (!strcmp(link->name, name)) return link;
    return nullptr;
}

// Each argument string is pushed on the main thread's stack and counted. interpreterLoad later
// folds the argc pushed strings into one list, so arguments are given before loading. Nothing here
// resets argc.
int interpreterArgv(Interpreter* interpreter, const char* word)
{
    VmThread* thread = interpreter->context->mainThread;
    // A NIL result and a refused stack both count as running out of memory.
    if (stackPushstring(thread, word) == NIL || thread->refused) return YRL_ERR_MEMORY;
    interpreter->argc++;
    return 0;
}

// ---------------------------------------------------------------------------
// The loaded program.

int32_t functionNargs(Interpreter* interpreter, int32_t f)
{
    // A function header starts at its offset with a 4-byte argument count followed by a 4-byte
    // local count. f must be below functionCount, as nothing here checks it.
    return getInt(interpreter->code + interpreter->functionIndex[f]);
}

int32_t functionNlocals(Interpreter* interpreter, int32_t f)
{
    return getInt(interpreter->code + interpreter->functionIndex[f] + 4);
}

// ---------------------------------------------------------------------------
// Checks of a program read from a file: every static operand and every jump
// of every function, so that the interpreter never leaves a function's code.

// One function's code from start to end: its instructions begin where
// boundary (a byte per byte of the code area) is set once it has run.
static bool loaderCheckFunction(const Interpreter* in, const unsigned char* code, int32_t start, int32_t end,
                                 int32_t nlocals, unsigned char* boundary)
{
    // An empty range is rejected, as when the next header starts right after this one.
    if (start >= end) return false;
    int32_t pos = start;
    int last = -1;
    while (pos < end) {
        // The first pass marks every instruction start, so the second pass can also test forward
        // jumps.
        boundary[pos] = 1;
        int op = code[pos];
        int length = opcodeOperandLength(op);
        // With length 0 the illegal byte still counts as one instruction, and the scan goes on at
        // the next byte.
        if (length < 0) length = 0;   // illegal: stops the run when reached
        // Keeps every operand inside the function: at pos 10 with a 4-byte operand, end 15 passes
        // (10+1+4=15), while end 14 fails.
        if ((int64_t)pos + 1 + length > end) return false;
        const unsigned char* operand = code + pos + 1;
        switch (op) {
        case OP_RLOC_B:
        case OP_SLOC_B:
            // Single-byte operands index locals, globals and strings, so each must be below the
            // matching count.
            if (operand[0] >= nlocals) return false;
            break;
        case OP_RGLOB_B:
        case OP_SGLOB_B:
            if (operand[0] >= in->globalCount) return false;
            break;
        case OP_STRING_B:
            if (operand[0] >= in->stringCount) return false;
            break;
        case OP_EXECN:
            // The unsigned comparison also rejects negative link indexes: -1 becomes 0xFFFFFFFF,
            // above any linkCount.
            if ((uint32_t)getInt(operand) >= (uint32_t)in->linkCount) return false;
            break;
        default:
            break;
        }
        last = op;
        pos += 1 + length;
    }
    // The last instruction never falls through into the next function.
    if (last != OP_RET && last != OP_GOTO && opcodeOperandLength(last) >= 0) return false;
    // Every jump lands on an instruction of its own function.
    for (pos = start; pos < end; pos += 1 + std::max(opcodeOperandLength(code[pos]), 0)) {
        // This pass steps by the same lengths as the first, so it visits only instruction starts.
        // ELSE and GOTO carry a 4-byte relative offset.
        if (code[pos] != OP_ELSE && code[pos] != OP_GOTO) continue;
        // The offset counts from the byte after the opcode. A GOTO at 20 with offset -5 targets
        // 16, which must be a marked instruction start of this function.
        int64_t target = (int64_t)pos + 1 + getInt(code + pos + 1);
        if (target < start || target >= end || !boundary[target]) return false;
    }
    return true;
}

// 0, YRL_ERR_FILE for a bad program, or YRL_ERR_MEMORY.
static int loaderCheckCode(const Interpreter* in)
{
    // Returns 0 only when every function passes loaderCheckFunction and the last function, the
    // init function, takes exactly one argument.
    int32_t n = in->functionCount;
    int32_t* sorted = (int32_t*)malloc(sizeof(int32_t) * (size_t)n);
    // One zeroed marker byte per code byte, plus one spare byte.
    unsigned char* boundary = (unsigned char*)calloc((size_t)in->codeSize + 1, 1);
    int status = sorted && boundary ? 0 : YRL_ERR_MEMORY;
    if (!status) {
        // A function's code runs up to the next function header (in offset order).
        memcpy(sorted, in->functionIndex, sizeof(int32_t) * (size_t)n);
        std::sort(sorted, sorted + n);
        for (int32_t f = 0; f < n && !status; f++) {
            int32_t offset = in->functionIndex[f];
            // upper_bound finds the first offset strictly greater than this one. With offsets 0,
            // 40 and 90 in a 120-byte area, the function at 40 ends at 90 and the one at 90 ends
            // at 120.
            const int32_t* next = std::upper_bound(sorted, sorted + n, offset);
            int32_t end = next == sorted + n ? in->codeSize : *next;
            // The checked range begins after the function's header, where its entry points.
            if (!loaderCheckFunction(in, in->code, offset + YRB_FUNCTION_HEADER_SIZE, end, in->functions[f].nlocals,
                                     boundary))
                status = YRL_ERR_FILE;
        }
        // The init function takes the argument list.
        if (!status && in->functions[n - 1].nargs != 1) status = YRL_ERR_FILE;
    }
    free(sorted);
    free(boundary);
    return status;
}

// Reads the sections of the payload into the interpreter's tables. Bounds are
// always checked; the operand checks only for files. 0, YRL_ERR_FILE for a
// bad program, or YRL_ERR_MEMORY.
static int loaderParse(Interpreter* in, bool checkCode, YrbSections* sections)
{
    // yrbSections splits program into its sections; any failure is reported as a bad file.
    if (yrbSections(in->program, in->programSize, sections)) return YRL_ERR_FILE;
    // Comparing as unsigned also rejects a negative global count.
    if ((uint32_t)sections->globalCount > (uint32_t)LOADER_MAX_GLOBALS) return YRL_ERR_FILE;
    in->globalCount = sections->globalCount;

    int32_t links = sections->linkCount;
    // The extra slot keeps the allocation non-empty when the count is 0. The slots stay null until
    // interpreterLoad resolves each link by name.
    in->links = (NativeLink**)calloc((size_t)links + 1, sizeof(NativeLink*));
    if (!in->links) return YRL_ERR_MEMORY;
    in->linkCount = links;

    int32_t strings = sections->stringCount;
    in->strings = (const char**)calloc((size_t)strings + 1, sizeof(const char*));
    if (!in->strings) return YRL_ERR_MEMORY;
    in->stringCount = strings;
    const char* p = sections->strings;
    for (int32_t i = 0; i < strings; i++) {
        // The string pointers point into program, so they stay valid only until loaderUnload frees
        // it.
        in->strings[i] = p;
        p = yrbNextString(p);
    }

    int32_t functions = sections->functionCount;
    // At least one function is required, because the last one is taken as the init function.
    if (functions < 1) return YRL_ERR_FILE;
    in->functionIndex = (int32_t*)calloc((size_t)functions, sizeof(int32_t));
    in->functions = (FunctionInfo*)calloc((size_t)functions, sizeof(FunctionInfo));
    if (!in->functionIndex || !in->functions) return YRL_ERR_MEMORY;
    in->functionCount = functions;
    // The index section holds one 4-byte code offset per function.
    for (int32_t i = 0; i < functions; i++) in->functionIndex[i] = getInt(sections->index + 4 * i);

    in->code = sections->code;
    in->codeSize = sections->codeSize;
    for (int32_t f = 0; f < functions; f++) {
        int32_t offset = in->functionIndex[f];
        // The 64-bit sum cannot overflow, so an offset near INT32_MAX is still rejected when its
        // header would pass codeSize.
        if ((int64_t)offset + YRB_FUNCTION_HEADER_SIZE > in->codeSize) return YRL_ERR_FILE;
        int32_t nargs = getInt(in->code + offset);
        int32_t nlocals = getInt(in->code + offset + 4);
        // An accepted header keeps 0 <= nargs <= nlocals <= LOADER_MAX_LOCALS, for example nargs 2
        // with nlocals 5.
        if (nargs < 0 || nlocals < nargs || nlocals > LOADER_MAX_LOCALS) return YRL_ERR_FILE;
        in->functions[f].entry = in->code + offset + YRB_FUNCTION_HEADER_SIZE;
        in->functions[f].nargs = nargs;
        in->functions[f].nlocals = nlocals;
    }
    // Programs given from memory skip the operand and jump checks. Tables left half-filled by any
    // failure are freed by the caller.
    return checkCode ? loaderCheckCode(in) : 0;
}

// Frees whatever was loaded, prints the path and returns YRL_ERR_FILE, so a bad program always
// ends with nothing loaded.
static int loaderBadFormat(Interpreter* interpreter, const char* path)
{
    loaderUnload(interpreter);
    termSetmask(interpreter->context->term, -1);
    interpreterPrintf(interpreter, "Interpreter : bad binary format '%s'\n", path);
    return YRL_ERR_FILE;
}

// Reads, unpacks and checks a compiled program file into the program copy.
// Memory running out is no fault of the file: it says nothing here.
static int loaderReadFile(Interpreter* interpreter, const char* path)
{
    VmContext* context = interpreter->context;
    int64_t length = 0;
    int outOfMemory = 0;
    // A null result with outOfMemory set is a memory failure. Any other null result means the file
    // could not be read.
    char* content = fileLoadcontent(context->filesystem, path, &length, &outOfMemory);
    if (!content && outOfMemory) return YRL_ERR_MEMORY;
    // A file shorter than 8 bytes is treated the same as a missing file.
    if (!content || length < 8) {
        free(content);
        termSetmask(context->term, -1);
        interpreterPrintf(interpreter, "Interpreter : cannot open binary file '%s'\n", path);
        return YRL_ERR_FILE;
    }
    ByteBuffer* payload = bufferCreate();
    // yrbRead unpacks the file into payload and returns the payload size, YRB_OUT_OF_MEMORY, or
    // another negative code for a bad format. A failed bufferCreate takes the memory path.
    int32_t size = payload ? yrbRead(content, length, payload) : YRB_OUT_OF_MEMORY;
    if (size >= 0) {
        // The copy is needed because payload is deleted below.
        interpreter->program = (char*)malloc((size_t)size + 1);
        if (interpreter->program) {
            memcpy(interpreter->program, bufferGetstart(payload), (size_t)size);
            interpreter->programSize = size;
        } else {
            size = YRB_OUT_OF_MEMORY;
        }
    }
    bufferDelete(payload);
    free(content);
    // Memory failures return quietly; any other negative size prints the bad-format message.
    if (size == YRB_OUT_OF_MEMORY) return YRL_ERR_MEMORY;
    if (size < 0) return loaderBadFormat(interpreter, path);
    return 0;
}

// A negative size means source is a file path, which is read, unpacked and fully checked.
// Otherwise source holds size bytes of program, copied and checked only for bounds. On success the
// main thread holds the argument list and the init function's index.
int interpreterLoad(Interpreter* interpreter, const char* source, int size)
{
    VmContext* context = interpreter->context;
    // The old globals block is unrooted before reloading, and loading then starts from empty
    // tables.
    if (interpreter->globals) {
        memoryRemoveroot(context, interpreter->globals);
        interpreter->globals = nullptr;
    }
    loaderUnload(interpreter);
    bool fromFile = size < 0;
    if (fromFile) {
        int status = loaderReadFile(interpreter, source);
        if (status) return status;
    } else {
        interpreter->program = (char*)malloc((size_t)size + 1);
        if (!interpreter->program) return YRL_ERR_MEMORY;
        memcpy(interpreter->program, source, (size_t)size);
        interpreter->programSize = size;
    }
    YrbSections sections;
    int status = loaderParse(interpreter, fromFile, &sections);
    if (status == YRL_ERR_MEMORY) {
        loaderUnload(interpreter);
        return YRL_ERR_MEMORY;
    }
    // A program given from memory has no path, so the message shows an empty name.
    if (status) return loaderBadFormat(interpreter, fromFile ? source : "");

    // One table slot per global, added as a root. If rooting fails, the program is unloaded and
    // YRL_ERR_MEMORY returned.
    HeapBlock* globals = memoryMalloc(context, interpreter->globalCount, BLOCK_TAB);
    if (!globals || memoryAddroot(context, globals)) {
        loaderUnload(interpreter);
        return YRL_ERR_MEMORY;
    }
    interpreter->globals = globals;

    // The link names follow each other in the links section, in the order of the indexes EXECN
    // uses; yrbNextLink steps to the next name.
    const char* name = sections.links;
    for (int32_t i = 0; i < interpreter->linkCount; i++) {
        interpreterPrintf(interpreter, "link %s (%x)\n", name, (unsigned)i);
        NativeLink* link = interpreterSearchLink(interpreter, name);
        if (!link) {
            termPrintfAlways(context->term, LOG_SYS, "Interpreter : cannot link with '%s'\n", name);
            interpreter->linkCount = i;   // nothing may call the unresolved links
            return YRL_ERR_LINK;
        }
        interpreter->links[i] = link;
        name = yrbNextLink(name);
    }
    interpreterPrintf(interpreter, "load %d globals\n", interpreter->globalCount);
    interpreterPrintf(interpreter, "load %d links\n", interpreter->linkCount);
    interpreterPrintf(interpreter, "load %d strings\n", interpreter->stringCount);
    interpreterPrintf(interpreter, "load %d functionss\n", interpreter->functionCount);
    interpreterPrintf(interpreter, "argc=%d\n", interpreter->argc);

    // The pushed argument strings become the list [a1, [a2, ... [an, nil]]].
    VmThread* thread = context->mainThread;
    // With a1 and a2 pushed, the stack a1, a2, nil becomes a1, [a2, nil] and then [a1, [a2, nil]],
    // one stackDeftab(thread, 2) per argument.
    stackPush(thread, NIL);
    for (int32_t i = 0; i < interpreter->argc; i++)
        if (stackDeftab(thread, 2) == NIL) return YRL_ERR_MEMORY;
    // Pushes the index of the last function, the init function, above the argument list.
    stackPush(thread, valInt(interpreter->functionCount - 1));
    // The thread's refused flag reports a push that ran out of memory.
    return thread->refused ? YRL_ERR_MEMORY : 0;
}
