// The operation mailbox and the operation sequence. The operations of a
// runtime installation, some of them in other processes, publish the last
// operation they reached in one named 8-byte shared record; the setup dialog's
// worker polls it and turns each report into movement of the bar: every
// operation owns one chunk of the progress model, weighted with its expected
// duration, which a timer animates while the operation runs.
//
// There is no lock between processes: the record is written and read whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ipc/conditional.h"
#include "ipc/shared_memory.h"
#include "ipc/timer.h"
#include "progress/chunked_progress.h"
#include "progress/progress_updater_runnable_win.h"

namespace progress {

extern const char kOperationSequenceSharedMemory[];  // "TdsOperationSequenceSharedMemory"

// The mailbox record: id (0 only in an empty mailbox) and state, both signed
// 32-bit little-endian.
struct Operation {
    enum State : std::int32_t { Invalid = 0, Started = 1, Finished = 2, AllDone = 3 };

    std::int32_t id;
    std::int32_t state;

    int getId() const { return id; }
    int getState() const { return state; }
};
static_assert(sizeof(Operation) == 8, "the mailbox record is 8 bytes");

typedef ipc::SharedMemory<Operation> OperationMailbox;

// The chunks of the installation's operations (id 1 to 7), weights in milliseconds.
ChunkList operationChunks();

// The operation id that an action-start message of Windows Installer stands
// for ("Action 12:00:00: CostInitialize. Computing space requirements" gives
// 1), or 0 for any other action.
int operationForActionStart(const std::string& text);

// The writer side: opens the mailbox (creating it when nobody has yet) and
// reports operations. Failures throw TdsError<ipc::PlatformError>.
class ClientOperation {
  public:
    explicit ClientOperation(const char* name);
    // Writes (id, Started); id is not 0.
    void report(int id);

  private:
    OperationMailbox opened;
};

// Reports the operation of an action-start message (message type 0x08000000)
// into the mailbox `name`; other messages and actions are ignored. Returns the
// id reported, or 0.
int reportActionStart(unsigned messageType, const std::string& text,
                      const char* name = kOperationSequenceSharedMemory);

class OperationSequence;

// Told when a sequence's run loop starts and when it has ended; the run loop
// does not touch the sequence after sequenceEnded.
class SequenceObserver {
  public:
    virtual ~SequenceObserver() = default;
    virtual void sequenceStarted(OperationSequence& sequence) = 0;
    virtual void sequenceEnded(OperationSequence& sequence) = 0;
};

// The reader side, for one phase of the setup dialog. run() is the loop of the
// dialog's worker thread: it polls the mailbox every poll interval and
// processes every valid record (repeated records change nothing) until the
// whole sequence is done, an AllDone record arrives, or requestStop is called.
class OperationSequence : public ipc::Runnable {
  public:
    // `mailbox`, `target` and `observer` (may be null) are not owned and must
    // outlive the sequence.
    OperationSequence(const ChunkList& chunks, unsigned timerPeriod, unsigned pollInterval,
                      OperationMailbox& mailbox, ProgressUpdater& target,
                      SequenceObserver* observer = nullptr);
    ~OperationSequence() override;
    OperationSequence(const OperationSequence&) = delete;
    OperationSequence& operator=(const OperationSequence&) = delete;

    void run() override;
    // One record; state is not Invalid and id not 0. Only for the thread that
    // runs the loop (or for a caller that runs no loop).
    void process(const Operation& op);
    // Ends the loop after its current poll; from any thread.
    void requestStop() { done = true; }
    bool isDone() const { return done; }
    // The id of the operation whose chunk a timer animates; 0 when none.
    int getAnimatedId() const { return animatedId; }
    // Only while no timer runs (for example after the loop has ended).
    int getCurrentChunkId() const { return progress.getCurrentChunkId(); }

  private:
    void stopTimer();
    void finishCurrentChunk();
    bool isBehindOrUnknown(int id) const;

    const unsigned timerPeriod;
    const unsigned pollInterval;
    OperationMailbox& mailbox;
    SequenceObserver* observer;
    std::vector<int> order;  // the chunk ids as built; fixed
    ChunkedProgress progress;
    std::unique_ptr<ProgressUpdaterRunnable> currentRunnable;
    std::unique_ptr<ipc::Timer> currentTimer;
    int animatedId = 0;
    std::atomic<bool> done{false};
};

// The dialog's knowledge of its running sequence, guarded by its condition.
class SequenceMonitor : public SequenceObserver {
  public:
    void sequenceStarted(OperationSequence& sequence) override;
    void sequenceEnded(OperationSequence& sequence) override;
    bool isRunning();
    // Ends a running sequence and waits until its loop has ended, then empties
    // the mailbox so that the next phase does not see old reports.
    void stop(OperationMailbox& mailbox);

  private:
    ipc::Conditional condition;
    OperationSequence* running = nullptr;
};

}  // namespace progress
