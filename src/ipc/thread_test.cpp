#include "ipc/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ipc/wait.h"
#include "support/ipc.h"

using ipc::Thread;
using ipc_test::Event;
using ipc_test::eventually;
using ipc_test::FunctionRunnable;

namespace {

TEST(Thread, StartRunsTheRunnableOnTheThreadWhoseIdItReturns) {
    std::atomic<Thread::Id> ranOn{0};
    FunctionRunnable runnable([&] { ranOn = Thread::getCurrent().getId(); });
    const Thread::Id id = Thread::start(&runnable, false);
    Thread::join(id);
    EXPECT_EQ(id, ranOn.load());
    EXPECT_NE(GetCurrentThreadId(), id);
    EXPECT_EQ(GetCurrentThreadId(), Thread::getCurrent().getId());
}

class Counted : public ipc::Runnable {
  public:
    Counted(int& runs, bool& deleted) : runs(runs), deleted(deleted) {}
    ~Counted() override { deleted = true; }
    void run() override { ++runs; }

  private:
    int& runs;
    bool& deleted;
};

TEST(Thread, AnOwnedRunnableIsDeletedAfterItRanAnotherIsLeftToTheCaller) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "owned" : "not owned");
        int runs = 0;
        bool deleted = false;
        Counted* runnable = new Counted(runs, deleted);
        Thread::join(Thread::start(runnable, own));
        EXPECT_EQ(1, runs);
        EXPECT_EQ(own, deleted);
        if (!own) {
            delete runnable;
        }
    }
}

TEST(Thread, NullRunnableStartsNothing) {
    EXPECT_EQ(0xFFFFFFFFu, Thread::kNoThread);
    EXPECT_EQ(Thread::kNoThread, Thread::start(nullptr, false));
    EXPECT_EQ(Thread::kNoThread, Thread::start(nullptr, true));
}

// Overwrites the stack below the caller, where the start record of the last
// Thread::start lived.
__attribute__((noinline)) void scribbleStack() {
    volatile unsigned char junk[8192];
    for (size_t i = 0; i < sizeof junk; ++i) {
        junk[i] = 0xA5;
    }
}

__attribute__((noinline)) Thread::Id startFromOwnFrame(ipc::Runnable* runnable) {
    return Thread::start(runnable, true);
}

// Thread::start returns once the thread has copied its start data, not once
// the runnable has run: the caller's frame can go at once.
TEST(Thread, StartReturnsWhenTheThreadHasItsStartDataNotWhenTheRunnableEnds) {
    const int kThreads = 40;
    Event release;
    std::atomic<int> ran{0};
    std::vector<Thread::Id> ids;
    for (int i = 0; i < kThreads; ++i) {
        ids.push_back(startFromOwnFrame(new FunctionRunnable([&] {
            release.waitFor();
            ++ran;
        })));
        scribbleStack();
    }
    EXPECT_EQ(0, ran.load()) << "a start waited for its runnable";
    release.set();
    for (const Thread::Id id : ids) {
        Thread::join(id);
    }
    EXPECT_EQ(kThreads, ran.load());
}

TEST(Thread, JoinWaitsUntilTheThreadHasEnded) {
    std::atomic<bool> done{false};
    FunctionRunnable runnable([&] {
        Sleep(300);  // several of join's 100 ms polls
        done = true;
    });
    Thread::join(Thread::start(&runnable, false));
    EXPECT_TRUE(done);
}

TEST(Thread, JoinOfAThreadThatIsGoneReturnsAtOnce) {
    FunctionRunnable nothing([] {});
    const Thread::Id ended = Thread::start(&nothing, false);
    Thread::join(ended);
    for (const Thread::Id id : {ended, Thread::Id(0xFFFFFFF0u), Thread::kNoThread}) {
        SCOPED_TRACE(id);
        EXPECT_NO_THROW(Thread::join(id));
    }
}

// Windows gives the id of a thread that has ended to a later thread once no
// handle holds the old one (Wine does so after a few hundred threads). A join
// made after that must still be about the thread it was given.
TEST(Thread, AnEndedThreadKeepsItsIdUntilItIsJoined) {
    const int kLaterThreads = 600;  // Wine reuses an id after about 460-470 threads
    FunctionRunnable nothing([] {});
    const Thread::Id ended = Thread::start(&nothing, false);
    ASSERT_TRUE(eventually([&] {
        const UniqueHandle thread(OpenThread(SYNCHRONIZE, FALSE, ended));
        return !thread || WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
    }));

    Event hold;
    FunctionRunnable holdIfTheSameId([&] {
        if (Thread::getCurrent().getId() == ended) {
            hold.waitFor();
        }
    });
    int reusedAfter = -1;
    for (int i = 0; i < kLaterThreads && reusedAfter < 0; ++i) {
        const Thread::Id later = Thread::start(&holdIfTheSameId, false);
        if (later == ended) {
            reusedAfter = i;
        } else {
            Thread::join(later);
        }
    }
    EXPECT_EQ(-1, reusedAfter) << "the id of a thread not yet joined went to a later thread";

    // The join is about the ended thread, not about one holding its id now.
    const std::int64_t frequency = ipc::queryPerformanceFrequency();
    const std::int64_t before = ipc::queryPerformanceCounter();
    Thread::join(ended);
    const std::int64_t joinMs = (ipc::queryPerformanceCounter() - before) * 1000 / frequency;
    hold.set();
    if (reusedAfter >= 0) {
        Thread::join(ended);
    }
    EXPECT_LT(joinMs, 1000) << "join waited for another thread";
}

// Once no handle is open, the thread object of an ended thread is gone and its
// id no longer opens.
bool nothingHolds(Thread::Id id) {
    return eventually([id] {
        const UniqueHandle thread(OpenThread(SYNCHRONIZE, FALSE, id));
        return !thread && GetLastError() == ERROR_INVALID_PARAMETER;
    });
}

TEST(Thread, AJoinedOrDetachedThreadLeavesNoHandleBehind) {
    std::atomic<Thread::Id> ranOn{Thread::kNoThread};
    FunctionRunnable recordId([&] { ranOn = Thread::getCurrent().getId(); });

    const Thread::Id joined = Thread::start(&recordId, false);
    Thread::join(joined);
    EXPECT_TRUE(nothingHolds(joined));

    ranOn = Thread::kNoThread;
    Thread::startDetached(&recordId, false);
    ASSERT_TRUE(eventually([&] { return ranOn.load() != Thread::kNoThread; }));
    EXPECT_TRUE(nothingHolds(ranOn.load()));
}

// A runnable's exception ends its thread with exit code 1 and one ERROR record
// written at the thread body.
TEST(Thread, AnExceptionFromTheRunnableIsLoggedOnceAndEndsTheThreadWithCode1) {
    struct Case {
        const char* name;
        std::function<void()> body;
        DWORD exitCode;
        const char* message;  // the ERROR record's text, or null for none
    };
    const Case cases[] = {
        {"returns", [] {}, 0, nullptr},
        {"std::exception", [] { throw std::runtime_error("runnable failed 1f3a"); }, 1,
         "ERROR: Exception with message 'runnable failed 1f3a' caught"},
        {"anything else", [] { throw 42; }, 1, "ERROR: Unknown exception caught"},
    };
    const std::string at = "(ipc::`anonymous-namespace'::ThreadFunction)]\r\n\t";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int errorsBefore = ipc_test::logCount("\tERROR: ");
        const int recordsBefore = c.message ? ipc_test::logCount(at + c.message) : 0;
        Event go;
        FunctionRunnable runnable([&] {
            go.waitFor();
            c.body();
        });
        const Thread::Id id = Thread::start(&runnable, false);
        // Opened while the thread waits, so its exit code stays readable.
        const UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id));
        ASSERT_TRUE(thread.valid()) << GetLastError();
        go.set();
        Thread::join(id);
        DWORD code = STILL_ACTIVE;
        ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
        EXPECT_EQ(c.exitCode, code);
        EXPECT_EQ(c.message ? 1 : 0, ipc_test::logCount("\tERROR: ") - errorsBefore);
        if (c.message) {
            EXPECT_EQ(1, ipc_test::logCount(at + c.message) - recordsBefore)
                << ipc_test::processLog();
        }
    }
}

}  // namespace
