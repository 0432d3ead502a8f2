/*
 * Keeps the guards of a recursive mutex in a chain: m.state points at the state word of the newest
 * Lock, and that Lock's previous points at the word of the one before it. Lock and Unlock change
 * the chain only while their thread owns the Windows mutex, so it needs no protection of its own.
 * ~Mutex follows m.state to tell the newest Lock that closing the handle is now its task.
 */
#include "ipc/mutex.h"

#include "foundation/log_exception.h"
#include "foundation/tds_error.h"
#include "foundation/win.h"
#include "ipc/check.h"
#include "ipc/close_handle.h"
#include "ipc/ipc_error.h"
#include "ipc/thread.h"
#include "ipc/wait.h"

namespace ipc {

Mutex::Mutex() : handle(create()) {}

Mutex::~Mutex() {
    guarded(TDS_CATCH_SITE, [&] {
        if (state != nullptr) {
            // A Lock holds the mutex: it releases and closes the handle when it ends.
            *state = Lock::kMutexDestroyed;
        } else {
            destroy(handle);
        }
    });
}

void* Mutex::create() {
    const HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    if (h == nullptr) {
        TDS_THROW(PlatformError());
    }
    return h;
}

void Mutex::acquire(void* h) { waitForSingleObject(h, INFINITE); }

void Mutex::release(void* h) {
    if (!ReleaseMutex(h)) {
        TDS_THROW(PlatformError());
    }
}

void Mutex::destroy(void* h) {
    UniqueHandle owned(h);
    closeOrThrow(owned);
}

Mutex::Lock::Lock(Mutex& mutex) : m(mutex), handle(mutex.handle) {
    // An assignment, not a comparison: it records the id that ~Lock and Unlock compare with.
    IPC_CHECK(tid = Thread::getCurrent().getId());
    acquire(handle);
    // Read only after acquire, as another thread's Lock may change m.state until then. With outer
    // and inner locks on one thread, inner.previous is &outer.state.
    previous = m.state;
    m.state = &state;
    state = kValid;
}

Mutex::Lock::~Lock() {
    IPC_CHECK(Thread::getCurrent().getId() == tid);
    guarded(TDS_CATCH_SITE, [&] {
        if (state == kValid) {
            IPC_CHECK(&state == m.state);
            // Unlinked before the release, because the next owner may set m.state at once.
            m.state = previous;
            release(handle);
        } else if (state == kMutexDestroyed) {
            // m refers to a destroyed object here, so only the copied handle is used.
            UniqueHandle owned(handle);  // closed even when the release fails
            release(handle);
            closeOrThrow(owned);
        } else {
            IPC_CHECK(state == kValid || state == kMutexDestroyed);
        }
    });
}

Mutex::Unlock::Unlock(Lock& lock) : l(lock) {
    IPC_CHECK(Thread::getCurrent().getId() == l.tid);
    IPC_CHECK(&l.state == l.m.state);
    l.m.state = l.previous;
    try {
        release(l.handle);
    } catch (...) {
        l.m.state = &l.state;  // still held
        throw;
    }
}

Mutex::Unlock::~Unlock() {
    IPC_CHECK(Thread::getCurrent().getId() == l.tid);
    guarded(TDS_CATCH_SITE, [&] {
        acquire(l.handle);
        // Read afresh: the chain may have changed while the mutex was free.
        l.previous = l.m.state;
        l.m.state = &l.state;
    });
}

}  // namespace ipc
