// Mutex is a recursive lock between the threads of one process, taken and
// released only through the scoped guards Lock and Unlock. The guards check
// their own use: a guard is ended on the thread that made it, and an Unlock
// refers to the lock that currently holds the mutex. The mutex may be destroyed
// while a Lock holds it; that Lock then releases and closes it when it ends.
#pragma once

namespace ipc {

class Mutex {
  public:
    class Lock;
    class Unlock;

    // Creates the mutex (CreateMutexA: unnamed, not owned); a failure throws
    // TdsError<ipc::PlatformError>.
    Mutex();
    // Closes the mutex, or hands it to the Lock that holds it. Never throws.
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

  private:
    static void* create();
    static void acquire(void* handle);
    static void release(void* handle);
    static void destroy(void* handle);

    void* handle;
    // The state word of the Lock that holds the mutex; null when none does.
    unsigned* state = nullptr;
};

// Holds the mutex for its lifetime.
class Mutex::Lock {
  public:
    explicit Lock(Mutex& m);
    // Releases the mutex; must end on the thread that made it. Never throws.
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    friend class Unlock;

    static constexpr unsigned kValid = 0x87654321u;
    static constexpr unsigned kMutexDestroyed = 0x12345678u;

    Mutex& m;
    void* handle;
    unsigned state = 0;
    unsigned* previous = nullptr;  // the holder before this lock (recursive use)
    unsigned tid = 0;

    friend class Mutex;
};

// Releases a held Lock's mutex for its lifetime and takes it again at its end.
// Made and ended on the lock's thread, while that lock is the holder.
class Mutex::Unlock {
  public:
    explicit Unlock(Lock& l);
    // Takes the mutex again. Never throws.
    ~Unlock();
    Unlock(const Unlock&) = delete;
    Unlock& operator=(const Unlock&) = delete;

  private:
    Lock& l;
};

}  // namespace ipc
