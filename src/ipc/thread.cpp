#include "ipc/thread.h"

#include <process.h>

#include <cstdint>
#include <map>
#include <memory>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/win.h"
#include "ipc/check.h"
#include "ipc/conditional.h"
#include "ipc/ipc_error.h"
#include "ipc/runnable.h"
#include "platform/scoped_handle_win.h"
#include "ipc/wait.h"

namespace ipc {

namespace {

// How long join waits on the thread before it looks at the exit code again.
const DWORD kJoinPollMilliseconds = 100;

// Lives on the stack of Thread::start until the new thread has copied it.
struct StartRecord {
    Conditional condition;
    Runnable* runnable = nullptr;
    bool taken = false;  // set by the new thread once it has the runnable
};

// Copies the start data and lets the creator go on. From here on the record is
// not touched again.
Runnable* takeStartData(StartRecord& record) {
    Mutex::Lock lock(record.condition.getMutex());
    Runnable* runnable = record.runnable;
    record.taken = true;
    record.condition.notifyOne();
    return runnable;
}

unsigned __stdcall ThreadFunction(void* argument) {
    const unsigned result = guarded(TDS_CATCH_SITE, 1u, [&] {
        takeStartData(*static_cast<StartRecord*>(argument))->run();
        return 0u;
    });
    _endthreadex(result);
    return result;
}

// The handles of started threads that have not been joined, by thread id.
// Shared, so that two joins of one thread both wait on it.
struct KeptHandles {
    Mutex mutex;
    std::map<Thread::Id, std::shared_ptr<UniqueHandle>> byId;
};

// Never destroyed: a thread may still be joined while statics are destroyed.
KeptHandles& keptHandles() {
    static KeptHandles* const kept = new KeptHandles;
    return *kept;
}

// Starts the thread and returns its id and handle once it has its start data.
Thread::Id startThread(Runnable* runnable, bool own, UniqueHandle& handle) {
    std::unique_ptr<Runnable> owner;  // until the new thread has it
    if (own) {
        owner.reset(new RunnableOwner(runnable));
        runnable = owner.get();
    }

    StartRecord record;
    record.runnable = runnable;
    unsigned id = 0;
    const std::uintptr_t started = _beginthreadex(nullptr, 0, &ThreadFunction, &record, 0, &id);
    if (started == 0) {
        TDS_THROW(PlatformError());
    }
    owner.release();
    handle = UniqueHandle(reinterpret_cast<HANDLE>(started));

    Mutex::Lock lock(record.condition.getMutex());
    while (!record.taken) {
        record.condition.wait(lock);
    }
    return id;
}

}  // namespace

Thread Thread::getCurrent() { return Thread(GetCurrentThreadId()); }

Thread::Id Thread::start(Runnable* runnable, bool own) {
    if (runnable == nullptr) {
        return kNoThread;
    }
    UniqueHandle handle;
    const Id id = startThread(runnable, own, handle);
    KeptHandles& kept = keptHandles();
    Mutex::Lock lock(kept.mutex);
    kept.byId[id] = std::make_shared<UniqueHandle>(std::move(handle));
    return id;
}

void Thread::startDetached(Runnable* runnable, bool own) {
    if (runnable != nullptr) {
        UniqueHandle handle;
        startThread(runnable, own, handle);
    }
}

void Thread::join(Id id) {
    IPC_CHECK(id != Thread::getCurrent().getId());
    KeptHandles& kept = keptHandles();
    std::shared_ptr<UniqueHandle> thread;
    {
        Mutex::Lock lock(kept.mutex);
        const auto found = kept.byId.find(id);
        if (found == kept.byId.end()) {
            return;  // joined already, or never started here
        }
        thread = found->second;
    }
    const std::int64_t frequency = queryPerformanceFrequency();
    const std::int64_t started = queryPerformanceCounter();
    bool waited = false;
    for (;;) {
        DWORD code = 0;
        if (!GetExitCodeThread(thread->get(), &code)) {
            TDS_THROW(PlatformError());
        }
        if (code != STILL_ACTIVE) {
            break;
        }
        waited = true;
        try {
            waitForSingleObject(thread->get(), kJoinPollMilliseconds);
            break;
        } catch (const TimeoutExpiredError&) {
        }
    }
    if (waited) {
        LOG_TRACE("Thread " << id << " joined after "
                            << (queryPerformanceCounter() - started) * 1000 / frequency << " ms");
    }
    Mutex::Lock lock(kept.mutex);
    const auto found = kept.byId.find(id);
    if (found != kept.byId.end() && found->second == thread) {
        kept.byId.erase(found);
    }
}

}  // namespace ipc
