// Host registry, before-wait hooks, the descriptor and timer tables of the event
// loop, and the loop itself.
#ifndef YRL_HOST_HOST_H
#define YRL_HOST_HOST_H

#include "core/memory.h"

struct pollfd;

typedef int (*FdHandler)(int fd, void* userData, int kind);        // kind 1 readable, 2 writable
typedef int (*TimerHandler)(int id, void* userData);
typedef int32_t (*HostClock)(void);
// Runs at the start of every turn, before the loop builds its wait.
typedef void (*HostWaitFunction)(void* userData);

enum { HOOK_READ = 1, HOOK_WRITE = 2 };
// The descriptor table starts at HOST_FD_START slots and doubles when full:
// only the process's descriptor limit bounds it.
enum { HOST_FD_START = 64, HOST_TIMER_CAPACITY = 128, HOST_WAIT_CAPACITY = 4 };

struct FdHook {
    int fd;             // -1: free slot (descriptor 0 is a valid descriptor)
    int watch;          // HOOK_READ | HOOK_WRITE
    void* userData;
    FdHandler handler;
    int snapshot;       // fd as it stood when this turn built its wait set, else -1
};

struct TimerHook {
    int period;         // ms, at least 10; 0: free slot
    int32_t deadline;   // on the host clock; compared by the sign of differences only
    void* userData;
    TimerHandler handler;
};

struct HostWaitHook {
    HostWaitFunction function;
    void* userData;
};

struct HostState {
    int started;
    FdHook* fds;
    int fdCount;
    int fdCapacity;
    TimerHook* timers;
    int timerCount;
    int timerCapacity;
    int32_t rememberedDeadline;
    void* hwindow;              // window-system record
    void* hostArgument;
    HostClock clock;            // milliseconds; replaceable by tests
    struct pollfd* pollSet;     // one entry per descriptor slot, reused by every turn
    int* pollIndex;             // slot -> index in pollSet, or -1
    HostWaitHook beforeWait[HOST_WAIT_CAPACITY];   // in registration order
    int beforeWaitCount;
    int looping;                // hostLoop is running
    int callbackDepth;          // runs of hostRunCallback under way
};

// Registry and start.
int hostInit(VmContext* context, void* hostArgument);
// Adds a hook that every turn runs first, in the order of registration:
// for events a family's library already holds, which no wait would report.
// 0, or -1 when the hooks are full.
int hostBeforeWait(VmContext* context, HostWaitFunction function, void* userData);
int hostStart(VmContext* context);
void hostDelete(VmContext* context);
int hostStop(VmContext* context);
void* hostGetHWindow(VmContext* context);
int hostLoop(VmContext* context);

// Hook tables and one turn.
int unixhookStart(VmContext* context);
void unixhookStop(VmContext* context);
int32_t unixhookTimeMs(VmContext* context);
int unixhookTimer_newid(VmContext* context);
int unixhookTimer_create(VmContext* context, int period, void* userData, TimerHandler handler);
int unixhookTimer_delete(VmContext* context, int id);
int unixhookTimer_nexttime(VmContext* context);
void unixhookTimer_doevents(VmContext* context);
int unixhookFd_newid(VmContext* context);
int unixhookFd_byfd(VmContext* context, int fd);
int unixhookFd_create(VmContext* context, int fd, void* userData, FdHandler handler, int watch);
int unixhookFd_delete(VmContext* context, int fd);
int unixhookFd_update(VmContext* context, int fd, int watch);
void unixhookNextevents(VmContext* context);

// The one way into the program from the host: runs the callback over its
// argc arguments, pushed last on the thread, and takes the arguments and the
// result off again whether the run failed or not. The result goes to *result
// when asked (nil after a failed run); it is no longer on the stack, so it
// holds only until the next allocation. Returns the run's status; a run
// called by the event loop (not nested in a native) that fails also writes
// the status line that a failed main writes. Once an exit is requested the
// callback does not run: the arguments go, the result is nil, the status 0.
int hostRunCallback(VmThread* thread, Value callback, int argc, Value* result);

// The host's own native families: timers and sockets.
int timerInit(VmContext* context);
int socketInit(VmContext* context);

#endif
