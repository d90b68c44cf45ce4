// The machine's run state and the registration of native tables, which
// every native family reaches through memoryAddNative.
#include <cstdio>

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

int memoryAddNative(VmContext* context, const NativeRow* rows, int count, void* userData)
{
    // The compiler's side, while a compiler exists to declare them to.
    int status = 0;
    if (context->compiler && context->declareNatives) status = context->declareNatives(context->compiler, rows, count);
    if (status) return status;
    status = interpreterAddNative(context->interpreter, rows, count, userData);
    if (status) return status;
    if (context->dump)
        for (int i = 0; i < count; i++)
            printf("%s;%d;%s\n", rows[i].name ? rows[i].name : "", rows[i].code, rows[i].type ? rows[i].type : "");
    return 0;
}
