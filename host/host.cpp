// Host registry: the host state, the before-wait hooks and the one way
// back into the program.
#include "host/host.h"

#include <cstdlib>

#include "core/interpreter.h"
#include "util/term.h"

int hostInit(VmContext* context, void* hostArgument)
{
    HostState* host = (HostState*)calloc(1, sizeof(HostState));
    if (!host) return YRL_ERR_MEMORY;
    host->hostArgument = hostArgument;
    context->host = host;
    context->hostArgument = hostArgument;
    return 0;
}

int hostBeforeWait(VmContext* context, HostWaitFunction function, void* userData)
{
    HostState* host = context->host;
    if (!host || !function || host->beforeWaitCount >= HOST_WAIT_CAPACITY) return -1;
    host->beforeWait[host->beforeWaitCount].function = function;
    host->beforeWait[host->beforeWaitCount].userData = userData;
    host->beforeWaitCount++;
    return 0;
}

void hostDelete(VmContext* context)
{
    HostState* host = context->host;
    if (!host) return;
    hostStop(context);
    free(host);
    context->host = nullptr;
}

void* hostGetHWindow(VmContext* context)
{
    return context->host ? context->host->hwindow : nullptr;
}

int hostRunCallback(VmThread* thread, Value callback, int argc, Value* result)
{
    HostState* host = thread->context->host;
    int32_t base = thread->top - argc;
    if (base < -1) base = -1;
    // Once the program has ended no callback starts: not for the other events
    // of the loop's turn, nor for a second callback of one event or native.
    int ended = thread->context->exitState != 0;
    int status = 0;
    if (ended) {
        thread->refused = 0;
    } else {
        stackPush(thread, callback);
        if (thread->refused) {
            // An argument or the callback found no room on the stack.
            thread->refused = 0;
            status = YRL_ERR_MEMORY;
        } else {
            if (host) host->callbackDepth++;
            status = interpreterRun(thread);
            if (host) host->callbackDepth--;
            thread->refused = 0;   // also after a native that failed on its own
        }
    }
    if (result) *result = (!ended && status == 0 && thread->top == base + 1) ? stackGet(thread, 0) : NIL;
    // A failed run may leave its frames behind: the stack goes back to where
    // it was before the arguments, so what the caller keeps below stays put.
    if (thread->top > base) stackDrop(thread, thread->top - base);
    // A run called by the loop itself says why it failed, as main's run does;
    // a run nested in a native hands its status to that native.
    if (status < 0 && host && host->looping && host->callbackDepth == 0)
        termPrintfAlways(thread->context->term, LOG_SYS, "%s (%d)\n", errorName(status), status);
    return status;
}
