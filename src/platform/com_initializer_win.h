// Initialise COM (ComInitializer) or OLE (OleInitializer) for the calling thread
// for the object's lifetime. A failure, such as a thread already initialised for
// another apartment model, is logged at WARNING and the program goes on; only a
// successful initialisation is undone by the destructor.
#pragma once

class ComInitializer {
  public:
    ComInitializer();
    ~ComInitializer();
    ComInitializer(const ComInitializer&) = delete;
    ComInitializer& operator=(const ComInitializer&) = delete;

    bool initialized() const { return initialized_; }

  private:
    bool initialized_;
};

class OleInitializer {
  public:
    OleInitializer();
    ~OleInitializer();
    OleInitializer(const OleInitializer&) = delete;
    OleInitializer& operator=(const OleInitializer&) = delete;

    bool initialized() const { return initialized_; }

  private:
    bool initialized_;
};
