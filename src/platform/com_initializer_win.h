// Initialises COM for the calling thread for the object's lifetime. A failure is
// logged at WARNING and the program goes on without COM.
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
