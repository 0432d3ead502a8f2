/*
 * Runs a callback on a detached thread that shares one heap-allocated State with the timer. The
 * timer owns it and the worker only refers to it, so stop() frees it after finished is set. A run
 * the callback ended still needs stop() before the next start().
 */
#include "ipc/timer.h"

#include "foundation/log_exception.h"
#include "foundation/tds_error.h"
#include "foundation/win.h"
#include "ipc/check.h"
#include "ipc/ipc_error.h"
#include "ipc/thread.h"

namespace ipc {

Timer::Worker::Worker(State& state, Timer::Runnable* runnable, bool ownsRunnable)
    : state(state), runnable(runnable), ownsRunnable(ownsRunnable) {
    IPC_CHECK(runnable);
}

Timer::Worker::~Worker() {
    if (ownsRunnable) {
        delete runnable;
    }
}

void Timer::Worker::run() {
    try {
        while (!state.stopRequested) {
            runnable->run(state);
            // When the callback asked for the stop, nothing sets the event, so waiting here would
            // last a whole period.
            if (!state.stopRequested) WaitForSingleObject(state.stopEvent.get(), state.period);
        }
    } catch (...) {
        finish();  // the stopper must not wait for ever; the thread logs the error
        throw;
    }
    finish();
}

void Timer::Worker::finish() {
    Mutex::Lock lock(state.condition.getMutex());
    state.finished = true;
    state.condition.notifyAll();
}

Timer::~Timer() {
    guarded(TDS_CATCH_SITE, [&] { stop(); });
}

void Timer::start(Runnable* runnable, unsigned period) {
    IPC_CHECK(!isRunning());
    IPC_CHECK(runnable);
    std::unique_ptr<State> fresh(new State);
    fresh->period = period;
    fresh->stopEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!fresh->stopEvent.valid()) {
        TDS_THROW(PlatformError());
    }
    // The thread deletes the worker; the worker leaves the runnable alone.
    Thread::startDetached(new Worker(*fresh, runnable, false), true);
    state = std::move(fresh);
}

void Timer::stop() {
    if (!state) {
        return;
    }
    // The flag goes first: a worker woken by the event must find it set, or it would call the
    // runnable again.
    state->stopRequested = true;
    SetEvent(state->stopEvent.get());
    {
        Mutex::Lock lock(state->condition.getMutex());
        while (!state->finished) {
            state->condition.wait(lock);
        }
    }
    state.reset();
}

}  // namespace ipc
