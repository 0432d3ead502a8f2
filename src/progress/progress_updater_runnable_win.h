// ProgressUpdaterRunnable moves the current chunk of a ChunkedProgress with the
// clock: chunk weights are milliseconds, so on every timer tick the position
// inside the chunk becomes the time since the runnable was made. When the chunk
// is no longer current (finished by the clock or by its operation), it stops
// its timer.
#pragma once

#include "ipc/timer.h"
#include "progress/chunked_progress.h"

namespace progress {

class ProgressUpdaterRunnable : public ipc::Timer::Runnable {
  public:
    // Starts the clock now. `progress` (not owned) must outlive the timer.
    ProgressUpdaterRunnable(ChunkedProgress& progress, int chunkId);
    void run(ipc::Timer::State& timer) override;

  private:
    ChunkedProgress& progress;
    int chunkId;
    long long start;
    double frequency;
};

}  // namespace progress
