/*
 * Runs the held runnable under a local owner of this, so unwinding frees both.
 */
#include "ipc/runnable.h"

#include "ipc/check.h"

namespace ipc {

RunnableOwner::RunnableOwner(Runnable* runnable) : runnable_(runnable) { IPC_CHECK(runnable); }

void RunnableOwner::run() {
    const std::unique_ptr<RunnableOwner> self(this);
    runnable_->run();
}

}  // namespace ipc
