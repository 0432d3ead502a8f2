#include "ipc/conditional.h"

#include <gtest/gtest.h>

#include <vector>

#include "ipc/thread.h"
#include "support/ipc.h"

using ipc::Conditional;
using ipc::Mutex;
using ipc::Thread;
using ipc_test::FunctionRunnable;

namespace {

// Waiters that arrive one after the other: waiter i is listed on the
// condition before waiter i + 1 starts. Each waits once and then records
// itself in `woken`.
class Waiters {
  public:
    explicit Waiters(Conditional& condition) : condition(condition) {}

    ~Waiters() {
        condition.notifyAll();  // lets a waiter go that a failed test left behind
        for (const Thread::Id id : ids) {
            Thread::join(id);
        }
    }

    void arrive(int count) {
        for (int i = 0; i < count; ++i) {
            const int index = static_cast<int>(ids.size());
            ids.push_back(Thread::start(new FunctionRunnable([this, index] {
                                            Mutex::Lock lock(condition.getMutex());
                                            ++waiting;
                                            condition.wait(lock);
                                            woken.push_back(index);
                                        }),
                                        true));
            // The waiter counts itself under the mutex and lets go of it only
            // inside wait, once it is listed.
            EXPECT_TRUE(ipc_test::eventually([&] { return waitingNow() == index + 1; }));
        }
    }

    int waitingNow() {
        Mutex::Lock lock(condition.getMutex());
        return waiting;
    }

    std::vector<int> wokenNow() {
        Mutex::Lock lock(condition.getMutex());
        return woken;
    }

  private:
    Conditional& condition;
    std::vector<Thread::Id> ids;
    int waiting = 0;
    std::vector<int> woken;
};

TEST(Conditional, ANotificationWithoutWaiterIsLost) {
    Conditional condition;
    condition.notifyOne();
    condition.notifyAll();
    Waiters waiters(condition);
    waiters.arrive(1);
    Sleep(300);
    EXPECT_TRUE(waiters.wokenNow().empty()) << "an earlier notification was kept";
    condition.notifyOne();
    EXPECT_TRUE(ipc_test::eventually([&] { return waiters.wokenNow().size() == 1; }));
}

TEST(Conditional, NotifyOneWakesOneWaiterOldestFirst) {
    const int kWaiters = 5;
    Conditional condition;
    Waiters waiters(condition);
    waiters.arrive(kWaiters);
    for (int i = 1; i <= kWaiters; ++i) {
        {
            Mutex::Lock lock(condition.getMutex());
            condition.notifyOne();
        }
        EXPECT_TRUE(ipc_test::eventually([&] { return waiters.wokenNow().size() >= size_t(i); }));
        Sleep(50);  // room for a second, wrongly woken waiter to show up
        EXPECT_EQ(size_t(i), waiters.wokenNow().size());
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), waiters.wokenNow());
}

TEST(Conditional, NotifyAllWakesEveryCurrentWaiter) {
    const int kWaiters = 6;
    Conditional condition;
    Waiters waiters(condition);
    waiters.arrive(kWaiters);
    {
        Mutex::Lock lock(condition.getMutex());
        condition.notifyAll();
    }
    EXPECT_TRUE(
        ipc_test::eventually([&] { return waiters.wokenNow().size() == size_t(kWaiters); }));
    // A waiter that comes later waits for a notification of its own.
    waiters.arrive(1);
    Sleep(300);
    EXPECT_EQ(size_t(kWaiters), waiters.wokenNow().size());
    condition.notifyAll();
    EXPECT_TRUE(
        ipc_test::eventually([&] { return waiters.wokenNow().size() == size_t(kWaiters + 1); }));
}

}  // namespace
