// Thread starts work on a new Windows thread and waits for threads to end.
// A thread is known by its Windows thread id; kNoThread means there is none.
#pragma once

namespace ipc {

class Runnable;

class Thread {
  public:
    typedef unsigned Id;
    static constexpr Id kNoThread = static_cast<Id>(-1);

    // The calling thread.
    static Thread getCurrent();
    // GetCurrentThreadId of the thread this object was made on.
    Id getId() const { return id_; }

    // Starts a thread that runs `runnable` and returns its id. With `own` the
    // thread deletes the runnable after it ran (the caller gives it up even
    // when the start fails). Returns only after the new thread has taken its
    // start data. A null runnable starts nothing and gives kNoThread. A failed
    // start throws TdsError<ipc::PlatformError>. An exception that leaves the
    // runnable is logged and ends the thread with exit code 1 (0 otherwise).
    static Id start(Runnable* runnable, bool own);

    // Waits, without a time limit, until thread `id` has ended. A thread that
    // has ended already, or an unknown id, returns at once. Failures of the
    // Windows calls throw TdsError<ipc::PlatformError>.
    static void join(Id id);

  private:
    explicit Thread(Id id) : id_(id) {}
    Id id_;
};

}  // namespace ipc
