#include "ipc/thread.h"

#include <process.h>

#include <cstdint>
#include <memory>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/win.h"
#include "ipc/check.h"
#include "ipc/conditional.h"
#include "ipc/ipc_error.h"
#include "ipc/runnable.h"
#include "platform/unique_handle_win.h"
#include "ipc/wait.h"

namespace ipc {

namespace {

// How long join waits on the thread before it looks at the exit code again.
const DWORD kJoinPollMilliseconds = 100;

// Lives on the stack of Thread::start until the new thread has copied it.
struct StartRecord {
    Conditional condition;
    Runnable* runnable = nullptr;
    HANDLE handle = nullptr;  // set by the creator, taken (and nulled) by the new thread
};

// Copies the start data and lets the creator go on. From here on the record is
// not touched again.
Runnable* takeStartData(StartRecord& record, UniqueHandle& self) {
    Mutex::Lock lock(record.condition.getMutex());
    while (record.handle == nullptr) {
        record.condition.wait(lock);
    }
    Runnable* runnable = record.runnable;
    self = UniqueHandle(record.handle);
    record.handle = nullptr;
    record.condition.notifyOne();
    return runnable;
}

unsigned __stdcall ThreadFunction(void* argument) {
    unsigned result = 0;
    {
        UniqueHandle self;  // the thread's own handle, closed before it ends
        try {
            takeStartData(*static_cast<StartRecord*>(argument), self)->run();
        } catch (const std::exception& e) {
            logException(e, TDS_HERE);
            result = 1;
        } catch (...) {
            logUnknownException(TDS_HERE);
            result = 1;
        }
    }
    _endthreadex(result);
    return result;
}

}  // namespace

Thread Thread::getCurrent() { return Thread(GetCurrentThreadId()); }

Thread::Id Thread::start(Runnable* runnable, bool own) {
    if (runnable == nullptr) {
        return kNoThread;
    }
    std::unique_ptr<Runnable> owner;  // until the new thread has it
    if (own) {
        owner.reset(new RunnableOwner(runnable));
        runnable = owner.get();
    }

    StartRecord record;
    record.runnable = runnable;
    unsigned id = 0;
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadFunction, &record, 0, &id);
    if (handle == 0) {
        TDS_THROW(PlatformError());
    }
    owner.release();

    Mutex::Lock lock(record.condition.getMutex());
    record.handle = reinterpret_cast<HANDLE>(handle);
    record.condition.notifyOne();
    while (record.handle != nullptr) {
        record.condition.wait(lock);
    }
    return id;
}

void Thread::join(Id id) {
    IPC_CHECK(id != Thread::getCurrent().getId());
    const UniqueHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id));
    if (!thread) {
        if (GetLastError() == ERROR_INVALID_PARAMETER) {
            return;  // the thread has ended (or never was)
        }
        TDS_THROW(PlatformError());
    }
    const std::int64_t frequency = queryPerformanceFrequency();
    const std::int64_t started = queryPerformanceCounter();
    bool waited = false;
    for (;;) {
        DWORD code = 0;
        if (!GetExitCodeThread(thread.get(), &code)) {
            TDS_THROW(PlatformError());
        }
        if (code != STILL_ACTIVE) {
            break;
        }
        waited = true;
        try {
            waitForSingleObject(thread.get(), kJoinPollMilliseconds);
            break;
        } catch (const TimeoutExpiredError&) {
        }
    }
    if (waited) {
        LOG_TRACE("Thread " << id << " joined after "
                            << (queryPerformanceCounter() - started) * 1000 / frequency << " ms");
    }
}

}  // namespace ipc
