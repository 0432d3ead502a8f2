#include "ipc/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ipc/thread.h"
#include "support/ipc.h"

using ipc::Mutex;
using ipc::Thread;
using ipc_test::Event;
using ipc_test::FunctionRunnable;

namespace {

// Starts a thread that takes `m` and then sets `got`.
Thread::Id startTaker(Mutex& m, Event& got) {
    return Thread::start(new FunctionRunnable([&m, &got] {
                             Mutex::Lock lock(m);
                             got.set();
                         }),
                         true);
}

TEST(Mutex, LockKeepsOtherThreadsOutOfTheSection) {
    const int kThreads = 4;
    const int kRounds = 200;
    Mutex m;
    int counter = 0;
    std::vector<Thread::Id> ids;
    for (int t = 0; t < kThreads; ++t) {
        ids.push_back(Thread::start(new FunctionRunnable([&] {
                                        for (int i = 0; i < kRounds; ++i) {
                                            Mutex::Lock lock(m);
                                            const int seen = counter;
                                            Sleep(0);  // invite another thread in
                                            counter = seen + 1;
                                        }
                                    }),
                                    true));
    }
    for (const Thread::Id id : ids) {
        Thread::join(id);
    }
    EXPECT_EQ(kThreads * kRounds, counter);
}

TEST(Mutex, AThreadMayLockAgainAndTheMutexIsFreeOnceBothLocksEnded) {
    Mutex m;
    {
        Mutex::Lock outer(m);
        Mutex::Lock inner(m);
    }
    Event got;
    const Thread::Id taker = startTaker(m, got);
    EXPECT_TRUE(got.waitFor());
    Thread::join(taker);
}

TEST(Mutex, UnlockLetsOthersInForItsLifetimeAndTakesTheMutexBack) {
    Mutex m;
    Mutex::Lock lock(m);
    {
        Mutex::Unlock unlock(lock);
        Event got;
        const Thread::Id taker = startTaker(m, got);
        EXPECT_TRUE(got.waitFor());
        Thread::join(taker);
    }
    Event got;
    const Thread::Id taker = startTaker(m, got);
    EXPECT_FALSE(got.waitFor(300)) << "the mutex was not taken back";
    {
        Mutex::Unlock unlock(lock);
        EXPECT_TRUE(got.waitFor());
        Thread::join(taker);
    }
}

// The lock that still holds a destroyed mutex releases and closes it without
// a consistency failure; a failed release or close would leave an ERROR record.
TEST(Mutex, DestroyedWhileALockHoldsItTheLockReleasesAndClosesIt) {
    const int errorsBefore = ipc_test::logCount("\tERROR: ");
    {
        Mutex* m = new Mutex;
        Mutex::Lock lock(*m);
        delete m;
    }
    {
        Mutex* m = new Mutex;
        Mutex::Lock outer(*m);
        { Mutex::Lock inner(*m); }
        delete m;
    }
    EXPECT_EQ(errorsBefore, ipc_test::logCount("\tERROR: ")) << ipc_test::processLog();
}

// A guard used against its rules is a programming error: the check reports the
// expression and ends the process, in every build.
TEST(MutexDeathTest, GuardsUsedAgainstTheirRulesFailTheConsistencyCheck) {
    EXPECT_DEATH(
        {
            Mutex m;
            Mutex::Lock lock(m);
            Thread::join(
                Thread::start(new FunctionRunnable([&] { Mutex::Unlock unlock(lock); }), true));
        },
        "Thread::getCurrent\\(\\)\\.getId\\(\\) == l\\.tid");
    EXPECT_DEATH(
        {
            Mutex m;
            Mutex::Lock* first = new Mutex::Lock(m);
            new Mutex::Lock(m);
            delete first;  // the second lock is the holder
        },
        "&state == m\\.state");
}

}  // namespace
