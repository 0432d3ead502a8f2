// ChunkedProgress splits one job into weighted chunks (one per operation, the
// weight being its expected duration in milliseconds) and drives a target
// updater with the share of the whole job that is done. Seen from outside it is
// the progress of its current chunk; chunks only move forward.
//
// The model has no lock: its owner makes sure that one thread at a time
// changes it (the operation sequence joins a chunk's timer before it moves on).
#pragma once

#include <utility>
#include <vector>

#include "progress/progress.h"

namespace progress {

// Ordered (chunk id, weight) pairs; ids are never 0, weights not 0.
typedef std::vector<std::pair<int, int>> ChunkList;

// Gives chunk `id` (not 0) the weight `weight`: an existing chunk is updated,
// or removed when the weight is 0; a missing one is appended unless the weight
// is 0.
void setChunkWeight(ChunkList& chunks, int id, int weight);

class ChunkedProgress : public ProgressUpdater {
  public:
    // Copies the list; `target` (not owned) must outlive this object. Reports nothing.
    ChunkedProgress(const ChunkList& chunks, ProgressUpdater& target);

    int getValue() override { return chunkValue; }
    int getMaxValue() override { return chunkSize; }
    // Moves inside the current chunk; a value at or past its end completes it.
    void setValue(int position) override;
    // Finishes the current chunk; nothing when all are done.
    void complete() override;

    // The current chunk's id; 0 when every chunk is done.
    int getCurrentChunkId() const;
    // Completes the chunks before chunk `id` so that it becomes current (0:
    // completes all). False, with nothing changed, when `id` is not among the
    // remaining chunks.
    bool skipTo(int id);

  private:
    void report();

    ChunkList chunks;
    ChunkList::size_type current = 0;
    ProgressUpdater& target;
    int targetMax;
    long long totalWeight = 0;
    long long doneWeight = 0;
    int chunkSize = 0;
    int chunkValue = 0;
};

}  // namespace progress
