/*
 * Checks the wait and counter wrappers against real kernel objects and the real clock. Each wait
 * outcome is set up on purpose, by a set event, an unset one, an abandoned mutex and a null
 * handle. Error texts are compared too.
 */
#include "ipc/wait.h"

#include <gtest/gtest.h>

#include <regex>

#include "ipc/ipc_error.h"
#include "ipc/thread.h"
#include "support/ipc.h"

namespace {

TEST(WaitForSingleObject, TurnsTheWaitResultIntoAResultOrAnError) {
    ipc_test::Event unset;
    ipc_test::Event set;
    set.set();
    // A mutex whose owner thread ended without releasing it.
    const UniqueHandle abandoned(CreateMutexA(nullptr, FALSE, nullptr));
    ipc_test::FunctionRunnable takeAndLeave(
        [&] { WaitForSingleObject(abandoned.get(), INFINITE); });
    // The join makes sure the owner has ended, since a mutex counts as abandoned only then.
    ipc::Thread::join(ipc::Thread::start(&takeAndLeave, false));

    EXPECT_EQ(DWORD(WAIT_OBJECT_0), ipc::waitForSingleObject(set.get(), 0));
    EXPECT_EQ(DWORD(WAIT_ABANDONED), ipc::waitForSingleObject(abandoned.get(), 0));
    EXPECT_THROW(ipc::waitForSingleObject(unset.get(), 0), ipc::TimeoutExpiredError);
    EXPECT_THROW(ipc::waitForSingleObject(unset.get(), 50), ipc::TimeoutExpiredError);
    EXPECT_THROW(ipc::waitForSingleObject(nullptr, 0), ipc::PlatformError);
}

TEST(WaitForSingleObject, ErrorsNameTheWaitAndReadIpcError) {
    ipc_test::Event unset;
    try {
        ipc::waitForSingleObject(unset.get(), 0);
        FAIL() << "no timeout";
    } catch (const ipc::Error& e) {
        // The line number is matched as any digits, so edits to wait.cpp do not break this.
        EXPECT_TRUE(std::regex_match(
            e.what(), std::regex(R"(wait\.cpp\(\d+\) at ipc::waitForSingleObject\(\): ipc error)")))
            << e.what();
    }
    EXPECT_STREQ("ipc error", ipc::Error().what());
    EXPECT_STREQ("ipc error", ipc::PlatformError().what());
    EXPECT_STREQ("ipc error", ipc::TimeoutExpiredError().what());
}

TEST(QueryPerformanceCounter, CountsForward) {
    EXPECT_GT(ipc::queryPerformanceFrequency(), 0);
    const std::int64_t first = ipc::queryPerformanceCounter();
    // Without a pause two readings could be equal, and the comparison is strict.
    Sleep(20);
    EXPECT_GT(ipc::queryPerformanceCounter(), first);
}

}  // namespace
