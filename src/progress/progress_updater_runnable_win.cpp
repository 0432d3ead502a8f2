/*
 * Turns the time since construction into a position inside one chunk, tick by tick, while that
 * chunk is current.
 */
#include "progress/progress_updater_runnable_win.h"

#include "ipc/wait.h"

namespace progress {

ProgressUpdaterRunnable::ProgressUpdaterRunnable(ChunkedProgress& chunked, int id)
    : progress(chunked),
      chunkId(id),
      start(ipc::queryPerformanceCounter()),
      frequency(static_cast<double>(ipc::queryPerformanceFrequency())) {}

void ProgressUpdaterRunnable::run(ipc::Timer::State& timer) {
    const int current = progress.getCurrentChunkId();
    if (current != 0 && current == chunkId) {
        const double elapsedMs =
            static_cast<double>(ipc::queryPerformanceCounter() - start) * 1000.0 / frequency;
        // The cast drops fractions: 25000 counts at 10000000 per second are 2.5 ms, giving
        // position 2.
        progress.setValue(static_cast<int>(elapsedMs));
    } else {
        timer.stopRequested = true;
    }
}

}  // namespace progress
