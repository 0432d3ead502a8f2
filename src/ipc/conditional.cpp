#include "ipc/conditional.h"

#include "foundation/tds_error.h"
#include "foundation/win.h"
#include "ipc/check.h"
#include "ipc/close_handle.h"
#include "ipc/ipc_error.h"
#include "ipc/wait.h"

namespace ipc {

// The waiters, oldest first, each with an event of its own that a notification
// sets. The list has its own mutex, so that notifiers need not hold the
// caller's one.
class Conditional::Impl {
  public:
    ~Impl() { IPC_CHECK(first == nullptr); }

    void wait(Mutex::Lock& lock);
    void notify(bool all);

  private:
    struct Waiter {
        Waiter* previous = nullptr;
        Waiter* next = nullptr;
        bool linked = false;
        UniqueHandle event;  // manual reset, created not signalled
    };

    void append(Waiter& w);
    void unlink(Waiter& w);
    // Takes `w` out of the list if it is still there and closes its event.
    void leave(Waiter& w);

    Waiter* first = nullptr;
    Waiter* last = nullptr;
    Mutex mutex;
};

void Conditional::Impl::wait(Mutex::Lock& lock) {
    Waiter w;
    w.event = UniqueHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!w.event) {
        TDS_THROW(PlatformError());
    }
    {
        Mutex::Lock guard(mutex);
        append(w);
    }
    // Listed before the caller's mutex is released: a notification that comes
    // in between finds the waiter and sets its event.
    try {
        Mutex::Unlock unlock(lock);
        try {
            waitForSingleObject(w.event.get(), INFINITE);
        } catch (...) {
            leave(w);
            throw;
        }
        leave(w);
    } catch (...) {
        leave(w);  // the release of the caller's mutex failed before the wait
        throw;
    }
}

void Conditional::Impl::notify(bool all) {
    for (;;) {
        {
            Mutex::Lock guard(mutex);
            Waiter* w = first;
            if (w == nullptr) {
                return;
            }
            IPC_CHECK(w->event);
            if (!SetEvent(w->event.get())) {
                TDS_THROW(PlatformError());
            }
            unlink(*w);
        }
        Sleep(0);  // let the woken thread run
        if (!all) {
            return;
        }
    }
}

void Conditional::Impl::append(Waiter& w) {
    w.previous = last;
    w.next = nullptr;
    (last != nullptr ? last->next : first) = &w;
    last = &w;
    w.linked = true;
}

void Conditional::Impl::unlink(Waiter& w) {
    (w.previous != nullptr ? w.previous->next : first) = w.next;
    (w.next != nullptr ? w.next->previous : last) = w.previous;
    w.previous = w.next = nullptr;
    w.linked = false;
}

void Conditional::Impl::leave(Waiter& w) {
    Mutex::Lock guard(mutex);
    if (w.linked) {
        unlink(w);
    }
    closeOrThrow(w.event);
}

Conditional::Conditional() : impl(new Impl) {}

Conditional::~Conditional() = default;

void Conditional::wait(Mutex::Lock& lock) { impl->wait(lock); }

void Conditional::notifyOne() { impl->notify(false); }

void Conditional::notifyAll() { impl->notify(true); }

}  // namespace ipc
