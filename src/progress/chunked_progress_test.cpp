/*
 * Checks the chunk model by the exact sequence of calls that reaches a recording target. The tests
 * cover scaling, completion by value, forward skipping and the empty list, then the editing of
 * chunk lists, and at last two phases that share one bar through filters. Expected positions
 * follow from done weight divided by total weight, times the target's maximum, rounded.
 */
#include "progress/chunked_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progress/progress_updater_filter.h"

namespace progress {
namespace {

// Records what reaches the bar: positions as numbers, complete() as -1.
class RecordingTarget : public ProgressUpdater {
  public:
    explicit RecordingTarget(int max) : max(max) {}
    int getValue() override { return value; }
    int getMaxValue() override { return max; }
    void setValue(int position) override {
        value = position;
        calls.push_back(position);
    }
    // Leaves value alone, so a completed job shows up only as -1 in calls.
    void complete() override { calls.push_back(-1); }

    int max;
    int value = 0;
    std::vector<int> calls;
};

// The second setValue(10000) leaves no entry because the position is unchanged. Completing chunk 1
// gives 667, and completing chunk 2 reaches the total weight, which arrives as -1.
TEST(ChunkedProgress, ScalesTheDoneWeightOntoTheTarget) {
    RecordingTarget bar(1000);
    ChunkedProgress progress({{1, 20000}, {2, 10000}}, bar);
    EXPECT_TRUE(bar.calls.empty());
    EXPECT_EQ(1, progress.getCurrentChunkId());
    EXPECT_EQ(20000, progress.getMaxValue());

    progress.setValue(10000);  // 10000 / 30000 of 1000, rounded
    progress.setValue(10000);  // the same position reports once
    progress.complete();       // 20000 / 30000
    EXPECT_EQ(2, progress.getCurrentChunkId());
    EXPECT_EQ(0, progress.getValue());
    EXPECT_EQ(10000, progress.getMaxValue());
    progress.complete();  // the end is complete(), not 1000
    EXPECT_EQ(0, progress.getCurrentChunkId());
    EXPECT_EQ((std::vector<int>{333, 667, -1}), bar.calls);

    // Everything done: further changes are ignored.
    progress.setValue(5);
    progress.complete();
    progress.increment();
    EXPECT_EQ((std::vector<int>{333, 667, -1}), bar.calls);
}

// The total weight is 40 on a bar of 100: one step is 2.5, rounded to 3, and the end of chunk 1 is
// 25. The excess of 45 over the last chunk's 30 is dropped.
TEST(ChunkedProgress, ValueAtTheChunkEndCompletesIt) {
    RecordingTarget bar(100);
    ChunkedProgress progress({{1, 10}, {2, 30}}, bar);
    progress.increment();
    progress.setValue(10);
    EXPECT_EQ(2, progress.getCurrentChunkId());
    progress.setValue(45);  // past the end of the last chunk
    EXPECT_EQ(0, progress.getCurrentChunkId());
    EXPECT_EQ((std::vector<int>{3, 25, -1}), bar.calls);
}

TEST(ChunkedProgress, SkipToMovesOnlyForward) {
    RecordingTarget bar(1000);
    ChunkedProgress progress({{1, 100}, {2, 100}, {3, 100}, {4, 100}}, bar);
    EXPECT_TRUE(progress.skipTo(1));  // the current chunk: nothing changes
    EXPECT_TRUE(bar.calls.empty());
    EXPECT_TRUE(progress.skipTo(3));  // completes 1 and 2
    EXPECT_EQ(3, progress.getCurrentChunkId());
    EXPECT_EQ((std::vector<int>{250, 500}), bar.calls);
    EXPECT_FALSE(progress.skipTo(2));  // already behind
    EXPECT_FALSE(progress.skipTo(9));  // unknown
    EXPECT_EQ(3, progress.getCurrentChunkId());
    // The failed skips reported nothing, so the two entries from skipTo(3) are still the only
    // ones.
    EXPECT_EQ(2u, bar.calls.size());
    EXPECT_TRUE(progress.skipTo(0));  // everything that is left
    EXPECT_EQ(0, progress.getCurrentChunkId());
    EXPECT_EQ((std::vector<int>{250, 500, 750, -1}), bar.calls);
    // Finished chunks are erased, so even the last id is no longer found.
    EXPECT_FALSE(progress.skipTo(4));
}

// A total weight of 0 must never reach the division in report(); the untouched bar shows that no
// call got that far.
TEST(ChunkedProgress, EmptyListIsDoneFromTheStart) {
    RecordingTarget bar(1000);
    ChunkedProgress progress({}, bar);
    EXPECT_EQ(0, progress.getCurrentChunkId());
    progress.setValue(3);
    progress.complete();
    EXPECT_TRUE(progress.skipTo(0));
    EXPECT_TRUE(bar.calls.empty());
}

TEST(SetChunkWeight, UpdatesRemovesAndAppends) {
    struct Case {
        int id;
        int weight;
        ChunkList expected;
    };
    const Case cases[] = {
        {2, 50, {{1, 10}, {2, 50}, {3, 30}}},
        {2, 0, {{1, 10}, {3, 30}}},
        {4, 40, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}},
        {4, 0, {{1, 10}, {2, 20}, {3, 30}}},
    };
    // Each row starts from a fresh list, so the rows do not depend on their order.
    for (const Case& c : cases) {
        ChunkList chunks{{1, 10}, {2, 20}, {3, 30}};
        setChunkWeight(chunks, c.id, c.weight);
        EXPECT_EQ(c.expected, chunks) << "id " << c.id << " weight " << c.weight;
    }
}

TEST(SetChunkWeightDeathTest, IdZeroIsAProgrammingError) {
    ChunkList chunks;
    // The pattern is matched against stderr, where checkFailed prints the text of the failed
    // expression before it aborts.
    EXPECT_DEATH(setChunkWeight(chunks, 0, 10), "id != 0");
}

// Each phase sees a target of 500. In the first, 150 of 1000 gives 75, chunk 1 ends at 150, and
// 300 + 350 gives 325. The filter passes the phase's end on as position 500 instead of completing
// the bar.
TEST(ProgressUpdaterFilter, TwoPhasesShareTheBar) {
    RecordingTarget bar(1000);
    ProgressUpdaterFilter first(bar, 0, bar.getMaxValue() / 2);
    // Taking the maximum less its half, not half again, keeps the two ranges gapless for an odd
    // maximum: 1001 would give 500 and 501.
    ProgressUpdaterFilter second(bar, bar.getMaxValue() / 2,
                                 bar.getMaxValue() - bar.getMaxValue() / 2);
    {
        ChunkedProgress phase({{1, 300}, {2, 700}}, first);
        phase.setValue(150);  // a quarter of the phase: 75 of the first half
        phase.complete();
        phase.setValue(350);
        phase.complete();
    }
    EXPECT_EQ((std::vector<int>{75, 150, 325, 500}), bar.calls);
    EXPECT_EQ(500, first.getValue());
    bar.calls.clear();
    {
        ChunkedProgress phase({{1, 300}, {2, 700}}, second);
        phase.setValue(1);
        phase.skipTo(0);
    }
    // Positions are offset by 500: 1 of 1000 is 0.5, rounded to 1, hence 501; chunk 1 ends at 500
    // + 150, and the phase's end is 1000.
    EXPECT_EQ((std::vector<int>{501, 650, 1000}), bar.calls);
}

}  // namespace
}  // namespace progress
