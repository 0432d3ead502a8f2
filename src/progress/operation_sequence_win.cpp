/*
 * Carries operation reports from a shared mailbox to the progress bar. Writers turn installer
 * messages into (id, Started) records; OperationSequence::run polls the mailbox and hands valid
 * records to process(), which skips the model forward and lets a timer animate the chunk of a
 * started operation. The model has no lock, so the timer is stopped before the loop's thread
 * touches it. SequenceMonitor tracks the running sequence under its mutex, so that stop() can wait
 * for the loop to end.
 */
#include "progress/operation_sequence_win.h"

#include "foundation/win.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "ipc/ipc_error.h"
#include "progress/check.h"

namespace progress {
namespace {

const unsigned kActionStartMessage = 0x08000000;

// Operation id and expected duration in seconds, in the order they run.
const std::pair<int, int> kOperationTable[] = {{1, 20}, {2, 10}, {3, 30}, {4, 40},
                                               {5, 20}, {6, 10}, {7, 5}};

// The Windows Installer actions that the installer reports itself.
const std::pair<const char*, int> kReportedActions[] = {
    {"CostInitialize.", 1}, {"InstallInitialize.", 2}, {"CreateFolders.", 3}};

// Records that another process may write: anything else is ignored, never
// taken for a programming error of ours.
bool isValidRecord(const Operation& op) {
    // The record (0, Invalid) that SequenceMonitor::stop writes fails here, so an emptied mailbox
    // is simply polled again.
    return op.getId() != 0 &&
           (op.getState() == Operation::Started || op.getState() == Operation::Finished ||
            op.getState() == Operation::AllDone);
}

}  // namespace

const char kOperationSequenceSharedMemory[] = "TdsOperationSequenceSharedMemory";

ChunkList operationChunks() {
    ChunkList chunks;
    for (const auto& operation : kOperationTable) {
        // Seconds become milliseconds: operation 1 weighs 20 * 1000 = 20000.
        setChunkWeight(chunks, operation.first, operation.second * 1000);
    }
    return chunks;
}

int operationForActionStart(const std::string& text) {
    std::vector<std::string> fields;
    // "Action 12:00:00: CostInitialize. Computing space requirements" has the action as its third
    // field, with the full stop attached, which is why the table's names end in one.
    tstrings::split(text, " ", fields);
    if (fields.size() <= 2) {
        return 0;
    }
    for (const auto& action : kReportedActions) {
        if (fields[2] == action.first) {
            return action.second;
        }
    }
    return 0;
}

// Creating opens the block when it exists already, and leaves its content.
ClientOperation::ClientOperation(const char* name) : opened(OperationMailbox::create(name)) {
    PROGRESS_CHECK(name != nullptr);
}

void ClientOperation::report(int id) {
    PROGRESS_CHECK(id != 0);
    opened.write(Operation{id, Operation::Started});
}

int reportActionStart(unsigned messageType, const std::string& text, const char* name) {
    if (messageType != kActionStartMessage) {
        return 0;
    }
    const int id = operationForActionStart(text);
    // report() ends the process on id 0, so unlisted actions must be held back here.
    if (id != 0) {
        ClientOperation(name).report(id);
    }
    return id;
}

OperationSequence::OperationSequence(const ChunkList& chunks, unsigned timer, unsigned poll,
                                     OperationMailbox& operationMailbox, ProgressUpdater& target,
                                     SequenceObserver* sequenceObserver)
    : timerPeriod(timer),
      pollInterval(poll),
      mailbox(operationMailbox),
      observer(sequenceObserver),
      progress(chunks, target) {
    // The model erases chunks as they finish; this separate list keeps the full order for
    // isBehindOrUnknown.
    for (const auto& chunk : chunks) {
        order.push_back(chunk.first);
    }
}

// A caller that uses process() without run() may leave a timer animating, and it must stop before
// the model goes away.
OperationSequence::~OperationSequence() { stopTimer(); }

void OperationSequence::run() {
    if (observer != nullptr) {
        observer->sequenceStarted(*this);
    }
    while (!done) {
        const Operation op = mailbox.read();
        if (isValidRecord(op)) {
            process(op);
        }
        if (!done) {
            Sleep(pollInterval);
        }
    }
    // requestStop can end the loop while a timer still runs. The timer goes first because it holds
    // a plain pointer to the runnable.
    stopTimer();
    currentRunnable.reset();
    if (observer != nullptr) {
        // Must stay the last step: once told, SequenceMonitor releases a waiting stop(), whose
        // caller may then destroy the sequence.
        observer->sequenceEnded(*this);
    }
}

void OperationSequence::process(const Operation& op) {
    PROGRESS_CHECK(op.getState() != Operation::Invalid);
    PROGRESS_CHECK(op.getId());
    // The mailbox keeps its last record, so the same Started is read on poll after poll; it must
    // not restart the animation.
    if (op.getId() == animatedId) {
        if (op.getState() == Operation::Finished || op.getState() == Operation::AllDone) {
            stopTimer();
            if (op.getState() == Operation::AllDone) {
                // The timer may have completed this chunk already, and a second completion would
                // use up the next operation's chunk.
                done = true;
            } else if (progress.getCurrentChunkId() == op.getId()) {
                finishCurrentChunk();
            }
        }
        return;
    }
    // A record that is behind the animated operation, or unknown, must not stop
    // its animation. The timer only ever completes the animated chunk, so
    // everything after it in the list is still ahead.
    if (animatedId != 0 && isBehindOrUnknown(op.getId())) {
        return;
    }
    stopTimer();
    // Completes whatever is left before this operation: if 3 was animated and 5 reports, the rest
    // of 3 and all of 4 are finished. A repeated Finished ends here, as its chunk is gone.
    if (!progress.skipTo(op.getId())) {
        return;
    }
    switch (op.getState()) {
        case Operation::Finished:
            finishCurrentChunk();
            break;
        case Operation::AllDone:
            done = true;
            break;
        case Operation::Started:
            PROGRESS_CHECK(progress.getCurrentChunkId());
            animatedId = op.getId();
            // The old runnable can be replaced because stopTimer has already destroyed the timer
            // that used it.
            currentRunnable.reset(new ProgressUpdaterRunnable(progress, animatedId));
            currentTimer.reset(new ipc::Timer());
            currentTimer->start(currentRunnable.get(), timerPeriod);
            break;
        default:
            break;
    }
}

// Compares positions in the fixed order list and not in the model, which the timer may be changing
// at this moment. With 3 animated, 2 is behind and 5 is not.
bool OperationSequence::isBehindOrUnknown(int id) const {
    const auto found = std::find(order.begin(), order.end(), id);
    return found == order.end() || found < std::find(order.begin(), order.end(), animatedId);
}

void OperationSequence::stopTimer() {
    if (currentTimer) {
        currentTimer->stop();
        currentTimer.reset();
    }
    animatedId = 0;
}

// Call stopTimer first: the model must not be changed while a timer may move it. Finishing the
// last chunk also ends the run loop.
void OperationSequence::finishCurrentChunk() {
    PROGRESS_CHECK(!currentTimer.get());
    progress.complete();
    if (progress.getCurrentChunkId() == 0) {
        done = true;
    }
}

void SequenceMonitor::sequenceStarted(OperationSequence& sequence) {
    ipc::Mutex::Lock lock(condition.getMutex());
    running = &sequence;
    condition.notifyAll();
}

void SequenceMonitor::sequenceEnded(OperationSequence& sequence) {
    ipc::Mutex::Lock lock(condition.getMutex());
    // Only the registered sequence clears the pointer; the end of another one leaves it in place.
    if (running == &sequence) {
        running = nullptr;
    }
    condition.notifyAll();
}

bool SequenceMonitor::isRunning() {
    ipc::Mutex::Lock lock(condition.getMutex());
    return running != nullptr;
}

void SequenceMonitor::stop(OperationMailbox& mailbox) {
    {
        // sequenceEnded needs this mutex to clear the pointer, so the sequence cannot leave its
        // run loop between the test and requestStop.
        ipc::Mutex::Lock lock(condition.getMutex());
        if (running != nullptr) {
            running->requestStop();
            // Tested again after each wake-up, because a starting sequence notifies the same
            // condition.
            while (running != nullptr) {
                condition.wait(lock);
            }
        }
    }
    // Written after the loop has ended, and also when no sequence was running.
    mailbox.write(Operation{0, Operation::Invalid});
}

}  // namespace progress
