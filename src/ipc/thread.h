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
    // The thread's handle is kept until join(id): while it is open Windows
    // gives the id to no other thread, so join waits for this thread only.
    static Id start(Runnable* runnable, bool own);
    // The same for a thread that nobody joins: nothing is kept for it.
    static void startDetached(Runnable* runnable, bool own);

    // Waits, without a time limit, until thread `id` from start has ended,
    // then closes the handle kept for it. A thread joined already, or an id
    // that start did not give, returns at once. Failures of the Windows calls
    // throw TdsError<ipc::PlatformError>.
    static void join(Id id);

  private:
    explicit Thread(Id id) : id_(id) {}
    Id id_;
};

}  // namespace ipc
