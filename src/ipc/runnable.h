// Runnable is a piece of work that a thread runs; RunnableOwner hands the
// ownership of one to the thread, which deletes it once it has run.
#pragma once

#include <memory>

namespace ipc {

class Runnable {
  public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

// Owns `runnable` (never null). run() runs it and then deletes this owner, and
// with it the runnable, also when the runnable throws. Create it with new.
class RunnableOwner : public Runnable {
  public:
    explicit RunnableOwner(Runnable* runnable);
    void run() override;

  private:
    std::unique_ptr<Runnable> runnable_;
};

}  // namespace ipc
