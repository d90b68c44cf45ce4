// The machine's run state and the registration of native tables, which
// every native family reaches through memoryAddNative.
#include <cstdio>
#include <cstdlib>

#include "core/extroots.h"
#include "core/interpreter.h"
#include "core/memory.h"

int memoryAlive(VmContext* context)
{
    if (context->exitState) return 0;
    if (!extrootsEmpty(context)) return 1;
    context->exitState = 1;
    return 0;
}

void memoryAbort(VmContext* context, int flag) { context->exitState = flag ? 1 : 2; }

// One registered table, kept for memoryDeclareNatives and for its release
// at shutdown.
struct NativeTableLink {
    const NativeTable* table;
    void* userData;
    NativeRelease release;
    NativeTableLink* next;
};

int memoryAddNative(VmContext* context, const NativeTable* table, void* userData, NativeRelease release)
{
    NativeTableLink* link = (NativeTableLink*)malloc(sizeof(NativeTableLink));
    if (!link) {
        if (release) release(userData);
        return YRL_ERR_MEMORY;
    }
    link->table = table;
    link->userData = userData;
    link->release = release;
    link->next = (NativeTableLink*)context->nativeTables;
    context->nativeTables = link;
    const NativeRow* rows = table->rows;
    int count = table->count;
    // The compiler's side, while a compiler exists to declare them to.
    int status = 0;
    if (context->compiler && context->declareNatives) status = context->declareNatives(context->compiler, rows, count);
    if (!status) status = interpreterAddNative(context->interpreter, rows, count, userData);
    if (status) {
        // The table stays listed for the declarations; its record goes now.
        link->release = nullptr;
        if (release) release(userData);
        return status;
    }
    if (context->dump)
        for (int i = 0; i < count; i++)
            printf("%s;%d;%s\n", rows[i].name ? rows[i].name : "", rows[i].code, rows[i].type ? rows[i].type : "");
    return 0;
}

void memoryReleaseNatives(VmContext* context)
{
    for (NativeTableLink* link = (NativeTableLink*)context->nativeTables; link; link = link->next) {
        NativeRelease release = link->release;
        link->release = nullptr;
        if (release) release(link->userData);
    }
}

// The list holds the newest table first.
static int nativeTablesDeclare(VmContext* context, NativeTableLink* table, Compiler* compiler)
{
    if (!table) return 0;
    int status = nativeTablesDeclare(context, table->next, compiler);
    if (status) return status;
    return context->declareNatives(compiler, table->table->rows, table->table->count);
}

int memoryDeclareNatives(VmContext* context, Compiler* compiler)
{
    if (!context->declareNatives) return 0;
    return nativeTablesDeclare(context, (NativeTableLink*)context->nativeTables, compiler);
}

void memoryForgetNatives(VmContext* context)
{
    while (context->nativeTables) {
        NativeTableLink* table = (NativeTableLink*)context->nativeTables;
        context->nativeTables = table->next;
        free(table);
    }
}
