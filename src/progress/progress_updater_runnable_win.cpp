#include "progress/progress_updater_runnable_win.h"

#include "foundation/win.h"

namespace progress {
namespace {

long long counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

ProgressUpdaterRunnable::ProgressUpdaterRunnable(ChunkedProgress& chunked, int id)
    : progress(chunked), chunkId(id), start(counterNow()) {
    LARGE_INTEGER ticksPerSecond;
    QueryPerformanceFrequency(&ticksPerSecond);
    frequency = static_cast<double>(ticksPerSecond.QuadPart);
}

void ProgressUpdaterRunnable::run(ipc::Timer::State& timer) {
    const int current = progress.getCurrentChunkId();
    if (current != 0 && current == chunkId) {
        const double elapsedMs = static_cast<double>(counterNow() - start) * 1000.0 / frequency;
        progress.setValue(static_cast<int>(elapsedMs));
    } else {
        timer.stopRequested = true;
    }
}

}  // namespace progress
