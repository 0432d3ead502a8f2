// The progress model behind the setup dialog's bar: a position and the
// position that means "full", and the updaters that move it.
#pragma once

namespace progress {

class Progress {
  public:
    virtual ~Progress() = default;
    virtual int getValue() = 0;
    virtual int getMaxValue() = 0;
};

class ProgressUpdater : public Progress {
  public:
    virtual void increment() { setValue(getValue() + 1); }
    virtual void setValue(int position) = 0;
    virtual void complete() = 0;
};

}  // namespace progress
