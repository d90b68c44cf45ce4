// Timer natives: a Timer wraps one hook timer and stays in the external
// roots while it runs, which keeps the program in the event loop.
#include <cstdlib>

#include "core/extroots.h"
#include "host/host.h"

struct TimerRegistry {
    VmContext* context;
    int kind;
};

struct YrlTimer {
    int id;
    TimerRegistry* registry;
    Value callback;
};

static void _ytimerKill(VmContext* context, void* record)
{
    YrlTimer* timer = (YrlTimer*)record;
    unixhookTimer_delete(context, timer->id);
    free(timer);
}

static void _ytimerMark(VmContext* context, void* record)
{
    memoryMark(context, ((YrlTimer*)record)->callback);
}

static const ExternalType timerType = {nullptr, _ytimerKill, _ytimerMark};

static YrlTimer* _ytimerGet(Value value) { return (YrlTimer*)nativeRecord(value, &timerType); }

static int ClockCB(int id, void* userData)
{
    TimerRegistry* registry = (TimerRegistry*)userData;
    VmContext* context = registry->context;
    Value value = extrootsSearch(context, registry->kind, (uint32_t)id);
    YrlTimer* timer = _ytimerGet(value);
    if (!timer || timer->callback == NIL) return 0;
    stackPush(context->mainThread, value);
    return hostRunCallback(context->mainThread, timer->callback, 1, nullptr);
}

// fun[I fun[Timer]I]Timer
static int timerStart(VmThread* thread, void* userData)
{
    TimerRegistry* registry = (TimerRegistry*)userData;
    VmContext* context = thread->context;
    int period = valToInt(stackGet(thread, 1));
    Value callback = stackGet(thread, 0);
    int id = period > 0 ? unixhookTimer_create(context, period, registry, ClockCB) : -1;
    YrlTimer* timer = id >= 0 ? (YrlTimer*)malloc(sizeof(YrlTimer)) : nullptr;
    if (!timer) {
        if (id >= 0) unixhookTimer_delete(context, id);
        stackDrop(thread, 1);
        stackSet(thread, 0, NIL);
        return 0;
    }
    timer->id = id;
    timer->registry = registry;
    timer->callback = callback;   // kept alive through the argument slot until registered
    Value value = stackPushExternal(thread, &timerType, timer);
    if (value == NIL) {
        _ytimerKill(context, timer);
    } else {
        // Born in the cycle under way, the object counts as marked: its mark
        // function would not run before the sweep, and the callback may be
        // held by nothing else once the argument slot is gone.
        _ytimerMark(context, timer);
        extrootsRegister(thread, registry->kind, (uint32_t)id);
    }
    value = stackPull(thread);
    stackDrop(thread, 1);
    stackSet(thread, 0, value);
    return 0;
}

// fun[Timer]Timer
static int timerStop(VmThread* thread, void* userData)
{
    TimerRegistry* registry = (TimerRegistry*)userData;
    Value value = stackGet(thread, 0);
    YrlTimer* timer = _ytimerGet(value);
    if (timer) {
        extrootsRemove(thread->context, registry->kind, (uint32_t)timer->id);
        memoryExternalRelease(thread->context, valToBlock(value));
    }
    return 0;
}

static const NativeRow timerRows[] = {
    NATIVE_ROW_TYPE("Timer", 0),
    NATIVE_ROW_FUN("timerStart", timerStart, 2, "fun[I fun[Timer]I]Timer"),
    NATIVE_ROW_FUN("timerStop", timerStop, 1, "fun[Timer]Timer"),
};

static const NativeTable timerTable = NATIVE_TABLE("timer", timerRows);

int timerInit(VmContext* context)
{
    TimerRegistry* registry = (TimerRegistry*)malloc(sizeof(TimerRegistry));
    if (!registry) return YRL_ERR_MEMORY;
    registry->context = context;
    registry->kind = extrootsGetavailableid(context);
    return memoryAddNative(context, &timerTable, registry, free);
}
