// ProgressUpdaterFilter maps a progress of `size` steps onto the range that
// starts at `offset` of another updater: the setup dialog gives each phase of
// a two-phase installation its own half of the bar.
#pragma once

#include "progress/progress.h"

namespace progress {

class ProgressUpdaterFilter : public ProgressUpdater {
  public:
    // `target` (not owned) must outlive the filter.
    ProgressUpdaterFilter(ProgressUpdater& target, int offset, int size)
        : target(target), offset(offset), size(size) {}

    int getValue() override { return value; }
    int getMaxValue() override { return size; }
    void setValue(int position) override {
        value = position;
        target.setValue(position + offset);
    }
    // A finished phase fills its whole range: the chunked model reports its
    // last step as complete() rather than as a position.
    void complete() override { setValue(size); }

  private:
    ProgressUpdater& target;
    int offset;
    int size;
    int value = 0;
};

}  // namespace progress
