/*
 * Tests how installer operations reported in one process move a progress bar in another. A record
 * of operation id and state goes into a named mailbox, and OperationSequence turns it into bar
 * positions, either through direct process() calls or through its loop on a second thread. Bar
 * logs those calls under a lock, because the timer and the loop report while the test thread
 * reads. A separate peer program reads and writes the mailbox, so the record layout is checked
 * across processes.
 */
#include "progress/operation_sequence_win.h"

#include "foundation/win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/shared_memory_unsafe.h"
#include "ipc/thread.h"
#include "platform/scoped_handle_win.h"
#include "platform/sys_info.h"
#include "support/eventually_win.h"
#include "support/processes_win.h"

namespace progress {
namespace {

using testsupport::eventually;
using testsupport::kBoundMs;

// The bar: positions from any thread; complete() is recorded as -1.
class Bar : public ProgressUpdater {
  public:
    explicit Bar(int max) : max(max) {}
    int getValue() override {
        std::lock_guard<std::mutex> guard(lock);
        return value;
    }
    // Needs no lock: max is const and set before another thread can see the bar.
    int getMaxValue() override { return max; }
    void setValue(int position) override {
        std::lock_guard<std::mutex> guard(lock);
        value = position;
        calls.push_back(position);
    }
    // Leaves value alone, so getValue() still gives the last position after completion; only the
    // call log shows the -1.
    void complete() override {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(-1);
    }
    // Returns a copy made under the lock, so a test can walk it while the timer goes on appending.
    std::vector<int> snapshot() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    // Must not take the lock itself: snapshot() takes it, and std::mutex is not recursive.
    bool reported(int position) {
        const std::vector<int> all = snapshot();
        return std::find(all.begin(), all.end(), position) != all.end();
    }

    const int max;

  private:
    std::mutex lock;
    int value = 0;
    std::vector<int> calls;
};

// A new GUID for each call keeps a test away from mailboxes of other tests or parallel runs.
std::string freshName() { return "progress_test_" + ipc::SharedMemoryUnsafe::createGuid(); }

// shm_peer.exe reads or writes the 8-byte mailbox as one 64-bit number (id in
// the low half, state in the high half).
DWORD runPeer(const std::string& arguments) {
    return testsupport::runFixture("shm_peer.exe", arguments);
}

std::string record(int id, int state) {
    // The state is widened before the shift, since shifting a 32-bit value by 32 is undefined. The
    // id goes through unsigned so that a negative one could not spread into the state half.
    // Example: id 2 with state 7 gives 0x700000002.
    const unsigned long long value =
        (static_cast<unsigned long long>(state) << 32) | static_cast<unsigned>(id);
    return "0x" + [value] {
        char text[32];
        snprintf(text, sizeof text, "%llx", value);
        return std::string(text);
    }();
}

// The maximum equals the total weight, so positions are milliseconds of the table.
const int kTotal = 135000;

TEST(OperationTable, ChunksAndReportedActions) {
    const ChunkList chunks = operationChunks();
    // The weights add up to kTotal, and their running sums are the positions expected further
    // down: 20000, 30000, 60000, 100000, 120000, 130000, 135000.
    EXPECT_EQ(
        (ChunkList{
            {1, 20000}, {2, 10000}, {3, 30000}, {4, 40000}, {5, 20000}, {6, 10000}, {7, 5000}}),
        chunks);
    struct Case {
        const char* text;
        int id;
    };
    // Id 0 stands for an action start that belongs to no operation, whether the action is not in
    // the table or the text is malformed.
    const Case cases[] = {
        {"Action 12:00:00: CostInitialize. Computing space requirements", 1},
        {"Action 12:00:01: InstallInitialize. ", 2},
        {"Action 12:00:02: CreateFolders. Creating folders", 3},
        {"Action 12:00:02: CreateFolders.", 3},
        {"Action 12:00:03: InstallFiles. Copying new files", 0},
        {"Action 12:00:00: CostInitialize", 0},    // without its full stop
        {"Action  12:00:00: CostInitialize.", 0},  // fields are split at single blanks
        {"Action 12:00:00:", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, operationForActionStart(c.text)) << c.text;
    }
}

TEST(ClientOperation, CreatesTheMailboxAndAnotherProcessReadsTheReport) {
    const std::string name = freshName();
    ClientOperation client(name.c_str());  // nobody has created it yet
    // A new mailbox reads as 0, so id and state are both zero before the first report.
    EXPECT_EQ(0u, runPeer("expect " + name + " 0"));
    client.report(3);
    EXPECT_EQ(0u, runPeer("expect " + name + " " + record(3, Operation::Started)));

    // Both calls must return 0 and leave record 3 in place: the first names an action without an
    // operation, the second names a known action but passes a different first argument.
    EXPECT_EQ(0, reportActionStart(0x08000000, "Action 1:2:3: InstallFiles. x", name.c_str()));
    EXPECT_EQ(0, reportActionStart(0x04000000, "Action 1:2:3: CostInitialize. x", name.c_str()));
    EXPECT_EQ(0u, runPeer("expect " + name + " " + record(3, Operation::Started)));
    // The lower id 1 replaces 3: the mailbox keeps just the latest record, and order is judged by
    // the sequence that reads it.
    EXPECT_EQ(1, reportActionStart(0x08000000, "Action 1:2:3: CostInitialize. x", name.c_str()));
    EXPECT_EQ(0u, runPeer("expect " + name + " " + record(1, Operation::Started)));
}

class Sequence : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so each starts with its own mailbox, which
    // outlives the sequence local to the test body.
    OperationMailbox mailbox = OperationMailbox::create();
};

TEST_F(Sequence, StartsCompleteTheOperationsBeforeThem) {
    Bar bar(kTotal);
    OperationSequence sequence(operationChunks(), 100, 100, mailbox, bar);
    sequence.process({1, Operation::Started});
    EXPECT_EQ(1, sequence.getAnimatedId());
    ASSERT_TRUE(eventually([&] { return bar.getValue() > 0; })) << "the timer does not animate";
    sequence.process({1, Operation::Started});  // repeated: nothing
    sequence.process({2, Operation::Started});
    EXPECT_TRUE(bar.reported(20000));
    sequence.process({3, Operation::Started});
    EXPECT_TRUE(bar.reported(30000));
    // Operation 5 while 3 runs: chunks 3 and 4 complete at once.
    sequence.process({5, Operation::Started});
    // Chunk 3 ends at 30000 + 30000 and chunk 4 at 60000 + 40000. Both positions must appear,
    // although operation 4 was never reported.
    EXPECT_TRUE(bar.reported(60000));
    EXPECT_TRUE(bar.reported(100000));
    EXPECT_EQ(5, sequence.getAnimatedId());
    // The bar only moved forward.
    const std::vector<int> calls = bar.snapshot();
    // Has to use calls logged before completion, because the -1 of complete() would break the
    // ascending order.
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
    // Operations that are behind, unknown ones and repeated finishes change nothing.
    sequence.process({2, Operation::Finished});
    sequence.process({9, Operation::Started});
    EXPECT_EQ(5, sequence.getAnimatedId());
    // Finished for the running operation completes its chunk at once.
    sequence.process({5, Operation::Finished});
    // Nothing is animated between operations: chunk 6 is already current, but no start for it has
    // arrived.
    EXPECT_EQ(0, sequence.getAnimatedId());
    EXPECT_EQ(6, sequence.getCurrentChunkId());
    EXPECT_TRUE(bar.reported(120000));
    EXPECT_FALSE(sequence.isDone());
    // Chunk 6 is still current here, so finishing 7 also passes over an operation that was never
    // reported.
    sequence.process({7, Operation::Finished});  // the last chunk
    EXPECT_TRUE(bar.reported(-1));
    EXPECT_TRUE(sequence.isDone());
}

TEST_F(Sequence, ZeroedMailboxAndUnknownRecordsAreIgnoredUntilTheDialogStopsTheLoop) {
    Bar bar(kTotal);
    SequenceMonitor monitor;
    OperationSequence sequence(operationChunks(), 100, 20, mailbox, bar, &monitor);
    const ipc::Thread::Id loop = ipc::Thread::start(&sequence, false);
    // Waits for the loop to be up, so that the empty log checked below comes from ignored records
    // and not from a loop that has yet to start.
    ASSERT_TRUE(eventually([&] { return monitor.isRunning(); }));
    Sleep(100);
    EXPECT_EQ(0u, runPeer("write " + mailbox.getName() + " " + record(9, Operation::Started)));
    EXPECT_EQ(0u, runPeer("write " + mailbox.getName() + " " + record(0, Operation::Started)));
    EXPECT_EQ(0u, runPeer("write " + mailbox.getName() + " " + record(2, 7)));  // unknown state
    Sleep(100);
    EXPECT_TRUE(bar.snapshot().empty());
    EXPECT_EQ(0u, runPeer("write " + mailbox.getName() + " " + record(2, Operation::Started)));
    // Completing chunk 1 alone gives exactly 20000, so a greater value proves that chunk 2 is
    // being animated.
    ASSERT_TRUE(eventually([&] { return bar.getValue() > 20000; }));
    monitor.stop(mailbox);
    EXPECT_FALSE(monitor.isRunning());
    // The loop uses sequence and bar, both locals of this test, so its thread must end before they
    // are destroyed.
    ipc::Thread::join(loop);
    EXPECT_EQ(0, sequence.getAnimatedId());
    EXPECT_EQ(0u, runPeer("expect " + mailbox.getName() + " 0"));  // emptied for the next phase
}

TEST_F(Sequence, ReportsFromAnotherProcessDriveTheLoopAndTheClockEndsALongOperation) {
    // Short chunks so that operation 2 outlives its expected duration.
    Bar bar(1250);
    OperationSequence sequence({{1, 50}, {2, 200}, {3, 1000}}, 10, 20, mailbox, bar);
    const ipc::Thread::Id loop = ipc::Thread::start(&sequence, false);
    // Does not wait for the loop to run: a record already in the mailbox when the loop starts has
    // to be handled as well.
    EXPECT_EQ(0u, runPeer("write " + mailbox.getName() + " " + record(2, Operation::Started)));
    // Chunk 2 ends by the clock at 50 + 200 of 1250 and stays there.
    ASSERT_TRUE(eventually([&] { return bar.reported(250); }));
    // The pause is as long as the whole of chunk 2, long enough to show a bar that wrongly runs on
    // into chunk 3.
    Sleep(200);
    std::vector<int> calls = bar.snapshot();
    EXPECT_EQ(250, calls.back());
    EXPECT_EQ(50, calls.front());  // chunk 1 completed when 2 started
    EXPECT_FALSE(sequence.isDone());
    EXPECT_EQ(0u, runPeer("write " + mailbox.getName() + " " + record(3, Operation::AllDone)));
    ASSERT_TRUE(eventually([&] { return sequence.isDone(); }));
    ipc::Thread::join(loop);
    EXPECT_EQ(3, sequence.getCurrentChunkId());  // AllDone ends the loop; the bar stays
    // A completed bar would have logged -1 last; 250 shows that AllDone neither completes it nor
    // fills chunk 3.
    EXPECT_EQ(250, bar.snapshot().back());
}

}  // namespace
}  // namespace progress
