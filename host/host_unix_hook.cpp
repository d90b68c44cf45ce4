// The descriptor and timer tables of the event loop, and one turn.
#include "host/host.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <time.h>

#include "util/term.h"

static int32_t unixhookMonotonicMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps modulo 2^32: only differences of two times are ever compared.
    uint32_t ms = (uint32_t)now.tv_sec * 1000u + (uint32_t)(now.tv_nsec / 1000000);
    return (int32_t)ms;
}

// a - b as a signed 32-bit difference, without signed overflow.
static inline int32_t timeDiff(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a - (uint32_t)b);
}
static inline int32_t timeAdd(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

int unixhookStart(VmContext* context)
{
    HostState* host = context->host;
    host->fds = (FdHook*)malloc(sizeof(FdHook) * HOST_FD_START);
    host->pollSet = (struct pollfd*)malloc(sizeof(struct pollfd) * HOST_FD_START);
    host->pollIndex = (int*)malloc(sizeof(int) * HOST_FD_START);
    host->timers = (TimerHook*)malloc(sizeof(TimerHook) * HOST_TIMER_CAPACITY);
    if (!host->fds || !host->pollSet || !host->pollIndex || !host->timers) {
        unixhookStop(context);
        return YRL_ERR_MEMORY;
    }
    host->fdCount = 0;
    host->fdCapacity = HOST_FD_START;
    host->timerCount = 0;
    host->timerCapacity = HOST_TIMER_CAPACITY;
    if (!host->clock) host->clock = unixhookMonotonicMs;
    return 0;
}

void unixhookStop(VmContext* context)
{
    HostState* host = context->host;
    free(host->fds);
    free(host->pollSet);
    free(host->pollIndex);
    free(host->timers);
    host->fds = nullptr;
    host->pollSet = nullptr;
    host->pollIndex = nullptr;
    host->timers = nullptr;
    host->fdCount = host->timerCount = 0;
    host->fdCapacity = host->timerCapacity = 0;
}

int32_t unixhookTimeMs(VmContext* context)
{
    HostState* host = context->host;
    return host && host->clock ? host->clock() : unixhookMonotonicMs();
}

// ---------------------------------------------------------------------------
// Timers: the id is the slot index.

int unixhookTimer_newid(VmContext* context)
{
    HostState* host = context->host;
    for (int i = 0; i < host->timerCount; i++)
        if (host->timers[i].period == 0) return i;
    if (host->timerCount >= host->timerCapacity) return -1;
    host->timers[host->timerCount].period = 0;
    return host->timerCount++;
}

int unixhookTimer_create(VmContext* context, int period, void* userData, TimerHandler handler)
{
    HostState* host = context->host;
    if (!host || !host->timers || period <= 0 || !handler) return -1;
    if (period < 10) period = 10;
    int id = unixhookTimer_newid(context);
    if (id < 0) return -1;
    TimerHook* t = &host->timers[id];
    t->period = period;
    t->userData = userData;
    t->handler = handler;
    t->deadline = timeAdd(unixhookTimeMs(context), period);
    return id;
}

int unixhookTimer_delete(VmContext* context, int id)
{
    HostState* host = context->host;
    if (!host || !host->timers || id < 0 || id >= host->timerCapacity) return -1;
    host->timers[id].period = 0;
    while (host->timerCount > 0 && host->timers[host->timerCount - 1].period == 0) host->timerCount--;
    return 0;
}

int unixhookTimer_nexttime(VmContext* context)
{
    HostState* host = context->host;
    int found = -1;
    int32_t earliest = 0;
    for (int i = 0; i < host->timerCount; i++) {
        TimerHook* t = &host->timers[i];
        if (t->period == 0) continue;
        if (found < 0 || timeDiff(t->deadline, earliest) < 0) {
            earliest = t->deadline;
            found = i;
        }
    }
    if (found < 0) return -1;
    host->rememberedDeadline = earliest;
    int32_t wait = timeDiff(earliest, unixhookTimeMs(context));
    return wait < 10 ? 10 : wait;
}

void unixhookTimer_doevents(VmContext* context)
{
    HostState* host = context->host;
    int32_t now = unixhookTimeMs(context);
    // A wait that ended one millisecond before the deadline counts as due.
    if (timeDiff(host->rememberedDeadline, 1) == now) now = host->rememberedDeadline;
    // A handler that ended the program ends the round.
    for (int i = 0; host->timers && i < host->timerCount && !context->exitState; i++) {
        TimerHook* t = &host->timers[i];
        if (t->period == 0 || timeDiff(now, t->deadline) < 0) continue;
        t->handler(i, t->userData);
        if (!host->timers) return;
        t = &host->timers[i];
        // Missed periods are skipped: no burst of expiries, same phase.
        while (t->period != 0 && timeDiff(now, t->deadline) >= 0) t->deadline = timeAdd(t->deadline, t->period);
    }
}

// ---------------------------------------------------------------------------
// Descriptors. A free slot holds -1.

// Doubles the descriptor table and the turn's arrays beside it. A turn may
// be under way: it reaches them only through the host record, by index.
static int unixhookFd_grow(HostState* host)
{
    size_t widest = sizeof(FdHook) > sizeof(struct pollfd) ? sizeof(FdHook) : sizeof(struct pollfd);
    if (host->fdCapacity > INT_MAX / 2 || (size_t)host->fdCapacity * 2 > SIZE_MAX / widest) return -1;
    int capacity = host->fdCapacity * 2;
    FdHook* fds = (FdHook*)realloc(host->fds, sizeof(FdHook) * (size_t)capacity);
    if (!fds) return -1;
    host->fds = fds;
    struct pollfd* pollSet = (struct pollfd*)realloc(host->pollSet, sizeof(struct pollfd) * (size_t)capacity);
    if (!pollSet) return -1;
    host->pollSet = pollSet;
    int* pollIndex = (int*)realloc(host->pollIndex, sizeof(int) * (size_t)capacity);
    if (!pollIndex) return -1;
    host->pollIndex = pollIndex;
    host->fdCapacity = capacity;
    return 0;
}

int unixhookFd_newid(VmContext* context)
{
    HostState* host = context->host;
    for (int i = 0; i < host->fdCount; i++)
        if (host->fds[i].fd < 0) return i;
    if (host->fdCount >= host->fdCapacity && unixhookFd_grow(host) < 0) return -1;
    host->fds[host->fdCount].fd = -1;
    return host->fdCount++;
}

int unixhookFd_byfd(VmContext* context, int fd)
{
    HostState* host = context->host;
    if (!host || !host->fds || fd < 0) return -1;
    for (int i = 0; i < host->fdCount; i++)
        if (host->fds[i].fd == fd) return i;
    return -1;
}

int unixhookFd_create(VmContext* context, int fd, void* userData, FdHandler handler, int watch)
{
    HostState* host = context->host;
    if (!host || !host->fds || fd < 0) return -1;
    int slot = unixhookFd_newid(context);
    if (slot < 0) return -1;
    FdHook* h = &host->fds[slot];
    h->fd = fd;
    h->watch = watch;
    h->userData = userData;
    h->handler = handler;
    h->snapshot = -1;
    return 0;
}

int unixhookFd_delete(VmContext* context, int fd)
{
    HostState* host = context->host;
    int slot = unixhookFd_byfd(context, fd);
    if (slot < 0) return -1;
    host->fds[slot].fd = -1;
    host->fds[slot].snapshot = -1;
    while (host->fdCount > 0 && host->fds[host->fdCount - 1].fd < 0) host->fdCount--;
    return 0;
}

int unixhookFd_update(VmContext* context, int fd, int watch)
{
    int slot = unixhookFd_byfd(context, fd);
    if (slot < 0) return -1;
    context->host->fds[slot].watch = watch;
    return 0;
}

// ---------------------------------------------------------------------------
// One turn: wait for the earliest timer or a ready descriptor, run the ready
// descriptors' handlers in table order (write before read), then the timers.

void unixhookNextevents(VmContext* context)
{
    HostState* host = context->host;
    if (!host || !host->fds) return;
    int n = host->fdCount;
    // Events a library already read into its queue wake no wait on the
    // descriptor; when their callbacks end the program, nothing may wake the wait.
    for (int i = 0; i < host->beforeWaitCount; i++) host->beforeWait[i].function(host->beforeWait[i].userData);
    if (context->exitState) return;
    int count = 0;
    for (int i = 0; i < n; i++) {
        FdHook* h = &host->fds[i];
        host->pollIndex[i] = -1;
        if (h->fd < 0) {
            h->snapshot = -1;
            continue;
        }
        h->snapshot = h->fd;
        short events = 0;
        if (h->watch & HOOK_READ) events |= POLLIN;
        if (h->watch & HOOK_WRITE) events |= POLLOUT;
        if (!events) continue;   // poll() would still report hang-ups on it
        host->pollSet[count].fd = h->fd;
        host->pollSet[count].events = events;
        host->pollSet[count].revents = 0;
        host->pollIndex[i] = count++;
    }
    int wait = unixhookTimer_nexttime(context);
    // Callbacks that run few instructions give the collector few steps: the
    // garbage they make is owed its collection before the loop sleeps.
    memoryBeforeWait(context);
    // Output stays buffered on a pipe or a file: show it before waiting
    // (a server's "listening" must not wait for the end of the run).
    termFlush(context->term);
    if (wait < 0 && count == 0) {
        // Nothing can wake this machine but the end of the program; don't spin.
        poll(nullptr, 0, 100);
        return;
    }
    int ready = poll(host->pollSet, (nfds_t)count, wait);
    if (ready < 0) ready = 0;   // interrupted: nothing is ready
    if (ready > 0) {
        for (int i = 0; i < n && i < host->fdCount; i++) {
            if (context->exitState) return;
            int index = host->pollIndex[i];
            if (index < 0) continue;
            short revents = host->pollSet[index].revents;
            FdHook* h = &host->fds[i];
            // Errors and hang-ups wake both directions, as select() reports them.
            if (h->snapshot >= 0 && (h->watch & HOOK_WRITE) && (host->pollSet[index].events & POLLOUT) &&
                (revents & (POLLOUT | POLLERR | POLLHUP)))
                h->handler(h->snapshot, h->userData, HOOK_WRITE);
            if (context->exitState) return;
            if (!host->fds) return;
            h = &host->fds[i];
            if (h->snapshot >= 0 && (h->watch & HOOK_READ) && (host->pollSet[index].events & POLLIN) &&
                (revents & (POLLIN | POLLERR | POLLHUP)))
                h->handler(h->snapshot, h->userData, HOOK_READ);
        }
    }
    if (context->exitState) return;
    unixhookTimer_doevents(context);
}
