// Timer calls a callback periodically on a thread of its own: at once after
// start, then after every period, until it is stopped or the callback asks it
// to stop. Parts of the installer's progress animation run on timers.
#pragma once

#include <atomic>
#include <memory>

#include "ipc/conditional.h"
#include "ipc/runnable.h"
#include "platform/scoped_handle_win.h"

namespace ipc {

class Timer {
  public:
    // What the timer and its worker thread share; lives from start to stop.
    struct State {
        Conditional condition;
        bool finished = false;  // set by the worker under the condition's mutex
        std::atomic<bool> stopRequested{false};
        unsigned period = 0;     // milliseconds
        UniqueHandle stopEvent;  // manual-reset; set by stop() to cut the period short
    };

    // The callback. It may set timer.stopRequested to end the timer after this call.
    class Runnable {
      public:
        virtual ~Runnable() = default;
        virtual void run(State& timer) = 0;
    };

    // The body of the timer's thread: calls the runnable and waits a period
    // (ended early by a stop) until a stop is requested, then sets finished
    // and wakes the stopper.
    // Deletes the runnable when it ends only if it owns it.
    class Worker : public ipc::Runnable {
      public:
        Worker(State& state, Timer::Runnable* runnable, bool ownsRunnable);
        ~Worker() override;
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;
        void run() override;

      private:
        void finish();

        State& state;
        Timer::Runnable* runnable;
        bool ownsRunnable;
    };

    Timer() = default;
    // Stops a running timer. Never throws.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts calling runnable->run every `period` milliseconds on a new thread.
    // The runnable stays the caller's and must outlive the timer's run. The
    // timer must not be running. Failures throw TdsError<ipc::PlatformError>.
    void start(Runnable* runnable, unsigned period);
    // Requests the stop and waits until the worker has finished (a callback in
    // progress completes; the period's wait ends at once); nothing when the
    // timer is not running. Not to be called from the runnable.
    void stop();
    bool isRunning() const { return state != nullptr; }

  private:
    std::unique_ptr<State> state;
};

}  // namespace ipc
