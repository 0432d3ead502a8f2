#include "ipc/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/ipc.h"

using ipc::Timer;

namespace {

class Callback : public Timer::Runnable {
  public:
    explicit Callback(std::function<void(Timer::State&)> onCall = nullptr)
        : onCall(std::move(onCall)) {}
    void run(Timer::State& timer) override {
        ranOn = GetCurrentThreadId();
        ++calls;
        if (onCall) {
            onCall(timer);
        }
    }

    std::atomic<int> calls{0};
    std::atomic<DWORD> ranOn{0};

  private:
    std::function<void(Timer::State&)> onCall;
};

TEST(Timer, ARunnableThatRequestsTheStopOnItsFirstCallRunsOnce) {
    Callback callback([](Timer::State& timer) { timer.stopRequested = true; });
    Timer timer;
    timer.start(&callback, 20);
    EXPECT_TRUE(ipc_test::eventually([&] { return callback.calls >= 1; }));
    Sleep(100);  // several periods
    timer.stop();
    EXPECT_EQ(1, callback.calls.load());
}

// Whether ended by stop() or by the timer's end, the callback runs repeatedly
// on another thread until then and never after.
TEST(Timer, CallsRepeatUntilTheTimerIsStoppedOrDestroyed) {
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "destructor");
        Callback callback;
        {
            Timer timer;
            timer.start(&callback, 10);
            EXPECT_TRUE(timer.isRunning());
            EXPECT_TRUE(ipc_test::eventually([&] { return callback.calls >= 3; }));
            if (byStop) {
                timer.stop();
                EXPECT_FALSE(timer.isRunning());
            }
        }
        const int calls = callback.calls;
        Sleep(100);  // ten periods
        EXPECT_EQ(calls, callback.calls.load());
        EXPECT_NE(GetCurrentThreadId(), callback.ranOn.load());
    }
}

TEST(Timer, StopWaitsForTheCallbackInProgress) {
    ipc_test::Event inCall;
    std::atomic<bool> returned{false};
    Callback callback([&](Timer::State&) {
        inCall.set();
        Sleep(200);
        returned = true;
    });
    Timer timer;
    timer.start(&callback, 10);
    ASSERT_TRUE(inCall.waitFor());
    timer.stop();
    EXPECT_TRUE(returned);
    EXPECT_EQ(1, callback.calls.load());
}

// The stop ends the wait between calls instead of waiting for the period to
// run out: with a period that never does, stop() still returns.
TEST(Timer, StopDoesNotWaitForThePeriodToRunOut) {
    Callback callback;
    auto timer = std::make_unique<Timer>();
    timer->start(&callback, INFINITE);
    ASSERT_TRUE(ipc_test::eventually([&] { return callback.calls.load() == 1; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        timer->stop();
        stopped = true;
    });
    if (!ipc_test::eventually([&] { return stopped.load(); })) {
        stopper.detach();
        timer.release();  // still stopped by the detached thread; the process ends with it
        FAIL() << "stop() waited for the period";
    }
    stopper.join();
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(1, callback.calls.load());
}

TEST(Timer, ACallbackThatThrowsEndsTheTimerAndIsLogged) {
    const std::string record = "ERROR: Exception with message 'timer callback failed 7c2e' caught";
    const int before = ipc_test::logCount(record);
    Callback callback(
        [](Timer::State&) { throw std::runtime_error("timer callback failed 7c2e"); });
    Timer timer;
    timer.start(&callback, 10);
    EXPECT_TRUE(ipc_test::eventually([&] { return ipc_test::logCount(record) > before; }));
    timer.stop();  // returns: the worker has finished
    EXPECT_EQ(1, callback.calls.load());
    EXPECT_EQ(1, ipc_test::logCount(record) - before);
}

}  // namespace
