// The event loop's timer and descriptor tables, driven by a fake clock.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "host/host.h"

namespace {

int32_t fakeNow;
int32_t fakeClock() { return fakeNow; }

struct HookFixture : ::testing::Test {
    VmContext context{};
    void SetUp() override
    {
        ASSERT_EQ(hostInit(&context, nullptr), 0);
        context.host->clock = fakeClock;
        fakeNow = 1000;
        ASSERT_EQ(unixhookStart(&context), 0);
        context.host->started = 1;
    }
    void TearDown() override { hostDelete(&context); }
};

struct Fired {
    std::vector<std::pair<int, int32_t>> calls;   // id, time
};

int recordTick(int id, void* userData)
{
    ((Fired*)userData)->calls.push_back({id, fakeNow});
    return 0;
}

TEST_F(HookFixture, TimerPeriodsAndRefusals)
{
    struct Case { int period; int expectId; int expectPeriod; };
    const Case cases[] = {
        {1, 0, 10}, {9, 1, 10}, {10, 2, 10}, {250, 3, 250}, {0, -1, 0}, {-1, -1, 0},
    };
    Fired fired;
    for (const Case& c : cases) {
        int id = unixhookTimer_create(&context, c.period, &fired, recordTick);
        EXPECT_EQ(id, c.expectId) << "period " << c.period;
        if (id >= 0) {
            EXPECT_EQ(context.host->timers[id].period, c.expectPeriod);
        }
    }
    EXPECT_EQ(unixhookTimer_create(&context, 10, &fired, nullptr), -1);
}

TEST_F(HookFixture, TableFullAt128)
{
    Fired fired;
    for (int i = 0; i < 128; i++) ASSERT_EQ(unixhookTimer_create(&context, 100, &fired, recordTick), i);
    EXPECT_EQ(unixhookTimer_create(&context, 100, &fired, recordTick), -1);
    EXPECT_EQ(unixhookTimer_delete(&context, 128), -1);
    EXPECT_EQ(unixhookTimer_delete(&context, -1), -1);
    EXPECT_EQ(unixhookTimer_delete(&context, 5), 0);
    EXPECT_EQ(unixhookTimer_create(&context, 100, &fired, recordTick), 5);
}

TEST_F(HookFixture, CatchUpRunsOnceAndKeepsPhase)
{
    Fired fired;
    int id = unixhookTimer_create(&context, 100, &fired, recordTick);   // deadline 1100
    fakeNow = 1100 + 350;
    unixhookTimer_doevents(&context);
    ASSERT_EQ(fired.calls.size(), 1u);
    EXPECT_EQ(context.host->timers[id].deadline, 1500);   // 400 after the missed 1100
    unixhookTimer_doevents(&context);
    EXPECT_EQ(fired.calls.size(), 1u);
}

TEST_F(HookFixture, OneMillisecondEarlyCountsAsDue)
{
    Fired fired;
    unixhookTimer_create(&context, 50, &fired, recordTick);   // deadline 1050
    EXPECT_EQ(unixhookTimer_nexttime(&context), 50);
    fakeNow = 1049;
    unixhookTimer_doevents(&context);
    EXPECT_EQ(fired.calls.size(), 1u);
    fakeNow = 1098;   // remembered deadline is still 1050: no second early run
    unixhookTimer_doevents(&context);
    EXPECT_EQ(fired.calls.size(), 1u);
}

TEST_F(HookFixture, NexttimeAtLeastTenAndNoneIsMinusOne)
{
    Fired fired;
    EXPECT_EQ(unixhookTimer_nexttime(&context), -1);
    unixhookTimer_create(&context, 30, &fired, recordTick);
    unixhookTimer_create(&context, 20, &fired, recordTick);
    EXPECT_EQ(unixhookTimer_nexttime(&context), 20);
    EXPECT_EQ(context.host->rememberedDeadline, 1020);
    fakeNow = 1019;
    EXPECT_EQ(unixhookTimer_nexttime(&context), 10);
}

TEST_F(HookFixture, ClockWrapComparesByDifference)
{
    Fired fired;
    fakeNow = 2147483600;
    int id = unixhookTimer_create(&context, 100, &fired, recordTick);
    EXPECT_LT(context.host->timers[id].deadline, 0);   // wrapped past 2^31
    fakeNow = 2147483647;
    unixhookTimer_doevents(&context);
    EXPECT_EQ(fired.calls.size(), 0u);
    fakeNow = (int32_t)(2147483600u + 100u);
    unixhookTimer_doevents(&context);
    EXPECT_EQ(fired.calls.size(), 1u);
}

// Handlers that create or delete timers while the table is being walked.
struct Churn {
    VmContext* context;
    int created = -1;
    int runs = 0;
};

int deleteSelf(int id, void* userData)
{
    Churn* churn = (Churn*)userData;
    churn->runs++;
    unixhookTimer_delete(churn->context, id);
    return 0;
}

int createAnother(int, void* userData)
{
    Churn* churn = (Churn*)userData;
    churn->runs++;
    if (churn->created < 0) churn->created = unixhookTimer_create(churn->context, 10, churn, createAnother);
    return 0;
}

TEST_F(HookFixture, TimerDeletedInsideItsHandler)
{
    Churn churn{&context};
    int id = unixhookTimer_create(&context, 10, &churn, deleteSelf);
    fakeNow += 10;
    unixhookTimer_doevents(&context);
    EXPECT_EQ(churn.runs, 1);
    EXPECT_EQ(context.host->timers[id].period, 0);
    EXPECT_EQ(context.host->timerCount, 0);
}

TEST_F(HookFixture, TimerCreatedInsideAHandlerIsNotDueYet)
{
    Churn churn{&context};
    unixhookTimer_create(&context, 10, &churn, createAnother);
    fakeNow += 10;
    unixhookTimer_doevents(&context);
    EXPECT_EQ(churn.runs, 1);   // the new timer's deadline lies one period ahead
    EXPECT_EQ(churn.created, 1);
    fakeNow += 10;
    unixhookTimer_doevents(&context);
    EXPECT_EQ(churn.runs, 3);
}

// A handler that ends the program ends the round: the due timers after it
// in the table do not run.
struct Ending {
    VmContext* context;
    std::vector<int> ran;
};

int endAtSecond(int id, void* userData)
{
    Ending* ending = (Ending*)userData;
    ending->ran.push_back(id);
    if (id == 1) memoryAbort(ending->context, 1);
    return 0;
}

TEST_F(HookFixture, AnExitEndsTheTimerRound)
{
    Ending ending{&context, {}};
    for (int i = 0; i < 4; i++) ASSERT_EQ(unixhookTimer_create(&context, 10, &ending, endAtSecond), i);
    fakeNow += 10;
    unixhookTimer_doevents(&context);
    EXPECT_EQ(ending.ran, (std::vector<int>{0, 1}));
}

TEST_F(HookFixture, DescriptorTableTrimsAndFindsFirstSlot)
{
    auto handler = [](int, void*, int) { return 0; };
    EXPECT_EQ(unixhookFd_create(&context, 0, nullptr, handler, HOOK_READ), 0);   // descriptor 0 is usable
    EXPECT_EQ(unixhookFd_create(&context, 7, nullptr, handler, HOOK_READ), 0);
    EXPECT_EQ(unixhookFd_create(&context, 9, nullptr, handler, HOOK_READ), 0);
    EXPECT_EQ(unixhookFd_byfd(&context, 0), 0);
    EXPECT_EQ(unixhookFd_byfd(&context, 9), 2);
    EXPECT_EQ(unixhookFd_delete(&context, 7), 0);
    EXPECT_EQ(context.host->fdCount, 3);
    EXPECT_EQ(unixhookFd_delete(&context, 9), 0);
    EXPECT_EQ(context.host->fdCount, 1);   // trimmed past the free slot 1
    EXPECT_EQ(unixhookFd_delete(&context, 9), -1);
    EXPECT_EQ(unixhookFd_update(&context, 9, HOOK_WRITE), -1);
}

// A pipe whose both ends are ready: the write handler deletes the hook, so
// the read handler of that slot must not run in the same turn.
struct PipeState {
    VmContext* context;
    std::vector<int> kinds;
    bool deleteOnWrite;
};

int pipeHandler(int fd, void* userData, int kind)
{
    PipeState* state = (PipeState*)userData;
    state->kinds.push_back(kind);
    if (kind == HOOK_WRITE && state->deleteOnWrite) unixhookFd_delete(state->context, fd);
    return 0;
}

TEST_F(HookFixture, WriteRunsBeforeReadAndDeletionStopsTheRead)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    // Hook the read end for both directions; a pipe's read end is never
    // writable, so use a socketpair-like trick: hook the write end too.
    PipeState state{&context, {}, false};
    unixhookFd_create(&context, p[0], &state, pipeHandler, HOOK_READ);
    unixhookFd_create(&context, p[1], &state, pipeHandler, HOOK_WRITE);
    unixhookNextevents(&context);
    EXPECT_EQ(state.kinds, (std::vector<int>{HOOK_READ, HOOK_WRITE}));   // table order

    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    ASSERT_EQ(write(s[1], "y", 1), 1);
    PipeState both{&context, {}, false};
    unixhookFd_create(&context, s[0], &both, pipeHandler, HOOK_READ | HOOK_WRITE);
    unixhookFd_delete(&context, p[0]);
    unixhookFd_delete(&context, p[1]);
    unixhookNextevents(&context);
    EXPECT_EQ(both.kinds, (std::vector<int>{HOOK_WRITE, HOOK_READ}));

    PipeState deleting{&context, {}, true};
    context.host->fds[unixhookFd_byfd(&context, s[0])].userData = &deleting;
    unixhookNextevents(&context);
    EXPECT_EQ(deleting.kinds, (std::vector<int>{HOOK_WRITE}));
    close(p[0]);
    close(p[1]);
    close(s[0]);
    close(s[1]);
}

// The table has no fixed size: a handler that hooks thousands of
// descriptors in the middle of a turn makes it grow under the turn, which
// goes on with the slots after it; the new hooks are watched from the next.
struct Growing {
    VmContext* context;
    int grower;               // its handler hooks 5000 more, the last one `late`
    int late;
    std::vector<int> reads;   // descriptors read, in order
};

int growingHandler(int fd, void* userData, int)
{
    Growing* g = (Growing*)userData;
    g->reads.push_back(fd);
    char byte;
    if (read(fd, &byte, 1) != 1) return 0;
    if (fd == g->grower)
        for (int i = 0; i < 5000; i++)
            unixhookFd_create(g->context, i < 4999 ? 1000000 + i : g->late, g, growingHandler, i < 4999 ? 0 : HOOK_READ);
    return 0;
}

TEST_F(HookFixture, DescriptorTableGrowsDuringATurn)
{
    int a[2], b[2], c[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    ASSERT_EQ(pipe(c), 0);
    for (int fd : {a[1], b[1], c[1]}) ASSERT_EQ(write(fd, "x", 1), 1);
    Growing g{&context, a[0], c[0], {}};
    ASSERT_EQ(unixhookFd_create(&context, a[0], &g, growingHandler, HOOK_READ), 0);
    ASSERT_EQ(unixhookFd_create(&context, b[0], &g, growingHandler, HOOK_READ), 0);
    unixhookNextevents(&context);
    EXPECT_EQ(g.reads, (std::vector<int>{a[0], b[0]}));   // c waits for the next turn
    EXPECT_EQ(context.host->fdCount, 5002);
    EXPECT_EQ(unixhookFd_byfd(&context, c[0]), 5001);
    g.reads.clear();
    unixhookNextevents(&context);
    EXPECT_EQ(g.reads, (std::vector<int>{c[0]}));
    for (int fd : {a[0], a[1], b[0], b[1], c[0], c[1]}) close(fd);
}

// Before-wait hooks run first in every turn, in registration order; one that
// requests an exit ends the turn before any descriptor or timer runs.
struct WaitLog {
    VmContext* context;
    std::vector<int> order;
    bool exitAtSecond;
};
WaitLog* waitLog;

void waitFirst(void* userData)
{
    waitLog->order.push_back(*(int*)userData);
}
void waitSecond(void* userData)
{
    waitLog->order.push_back(*(int*)userData);
    if (waitLog->exitAtSecond) memoryAbort(waitLog->context, 1);
}
int waitTick(int id, void*)
{
    waitLog->order.push_back(100 + id);
    return 0;
}

TEST_F(HookFixture, BeforeWaitHooksRunFirstAndAnExitEndsTheTurn)
{
    WaitLog log{&context, {}, false};
    waitLog = &log;
    int one = 1, two = 2;
    ASSERT_EQ(hostBeforeWait(&context, waitFirst, &one), 0);
    ASSERT_EQ(hostBeforeWait(&context, waitSecond, &two), 0);
    int id = unixhookTimer_create(&context, 10, nullptr, waitTick);
    ASSERT_GE(id, 0);
    fakeNow += 10;
    unixhookNextevents(&context);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 100 + id}));

    log.order.clear();
    log.exitAtSecond = true;
    fakeNow += 10;
    unixhookNextevents(&context);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));   // the due timer waits

    EXPECT_EQ(hostBeforeWait(&context, nullptr, nullptr), -1);
    int filled = 2;
    while (hostBeforeWait(&context, waitFirst, &one) == 0) filled++;
    EXPECT_EQ(filled, HOST_WAIT_CAPACITY);
}

}  // namespace
