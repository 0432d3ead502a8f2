/*
 * Turns positions inside weighted chunks into positions of one target updater. setChunkWeight
 * builds the list; a ChunkedProgress then consumes its own copy from the front, and setValue,
 * complete and skipTo all reach the target through report(). Finished chunks are erased, so the
 * list holds what is left, while doneWeight remembers what was finished.
 */
#include "progress/chunked_progress.h"

#include <algorithm>

#include "progress/check.h"

namespace progress {

void setChunkWeight(ChunkList& chunks, int id, int weight) {
    PROGRESS_CHECK(id != 0);
    auto found = std::find_if(chunks.begin(), chunks.end(),
                              [id](const std::pair<int, int>& chunk) { return chunk.first == id; });
    if (found != chunks.end()) {
        if (weight == 0) {
            chunks.erase(found);
        } else {
            found->second = weight;
        }
    } else if (weight != 0) {
        chunks.emplace_back(id, weight);
    }
}

ChunkedProgress::ChunkedProgress(const ChunkList& chunkList, ProgressUpdater& progressTarget)
    : chunks(chunkList), target(progressTarget), targetMax(progressTarget.getMaxValue()) {
    for (const auto& chunk : chunks) {
        totalWeight += chunk.second;
    }
    // With an empty list chunkSize stays 0, and setValue and complete return before they reach
    // report(), which would divide by a total weight of 0.
    if (!chunks.empty()) {
        chunkSize = chunks.front().second;
    }
}

int ChunkedProgress::getCurrentChunkId() const {
    return current < chunks.size() ? chunks[current].first : 0;
}

void ChunkedProgress::setValue(int position) {
    if (current >= chunks.size()) {
        return;
    }
    if (position < chunkSize) {
        if (position != chunkValue) {
            chunkValue = position;
            report();
        }
    } else {
        complete();
    }
}

void ChunkedProgress::complete() {
    if (current >= chunks.size()) {
        return;
    }
    // Erasing moves the next chunk into the same index, so current never advances. The finished
    // chunk's weight is still in chunkSize for the lines below.
    chunks.erase(chunks.begin() + static_cast<ChunkList::difference_type>(current));
    // Show the end of the finished chunk before moving on.
    chunkValue = chunkSize;
    report();
    doneWeight += chunkSize;
    chunkValue = 0;
    if (current < chunks.size()) {
        chunkSize = chunks[current].second;
    }
}

bool ChunkedProgress::skipTo(int id) {
    if (id == 0) {
        while (current < chunks.size()) {
            complete();
        }
        return true;
    }
    auto begin = chunks.begin() + static_cast<ChunkList::difference_type>(current);
    auto found = std::find_if(begin, chunks.end(),
                              [id](const std::pair<int, int>& chunk) { return chunk.first == id; });
    if (found == chunks.end()) {
        return false;
    }
    // The distance is taken once, before the loop, because each complete() erases an element and
    // invalidates both iterators.
    for (auto before = found - begin; before > 0; --before) {
        complete();
    }
    return true;
}

void ChunkedProgress::report() {
    const long long done = doneWeight + chunkValue;
    // The end of the job reaches the target as complete(), not as a position equal to its maximum.
    if (done == totalWeight) {
        target.complete();
        return;
    }
    const double share = static_cast<double>(done) / static_cast<double>(totalWeight);
    // Adding 0.5 rounds to nearest: 20000 of 30000 on a target of 1000 is 666.67 and gives 667.
    target.setValue(static_cast<int>(share * targetMax + 0.5));
}

}  // namespace progress
