// Conditional is a condition variable: threads wait on it with its mutex
// locked and are woken by notifyOne (the oldest waiter) or notifyAll (every
// current waiter, oldest first). A notification with no waiter is lost, and a
// wake-up can come early, so a waiter tests its own predicate in a loop:
//
//   ipc::Mutex::Lock lock(condition.getMutex());
//   while (!ready) condition.wait(lock);
//
// Notify while holding the mutex when a woken waiter may destroy the
// Conditional; the notifier then is done with it before the waiter runs on.
#pragma once

#include <memory>

#include "ipc/mutex.h"

namespace ipc {

class Conditional {
  public:
    // Failures to create the mutexes throw TdsError<ipc::PlatformError>.
    Conditional();
    ~Conditional();
    Conditional(const Conditional&) = delete;
    Conditional& operator=(const Conditional&) = delete;

    // The mutex that callers lock around wait.
    Mutex& getMutex() { return mutex; }

    // `lock` holds getMutex(). Releases it, waits for a notification and takes
    // it again. Failures throw TdsError<ipc::PlatformError>; the mutex is held
    // again when the exception leaves.
    void wait(Mutex::Lock& lock);
    void notifyOne();
    void notifyAll();

  private:
    class Impl;

    Mutex mutex;
    std::unique_ptr<Impl> impl;
};

}  // namespace ipc
