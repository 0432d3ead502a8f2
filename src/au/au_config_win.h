// Config reads and writes the auto-update component's check schedule and its
// notification choice, so that replacing the component keeps the user's
// settings. Keys are opened on first use and closed with the object.
#pragma once

#include <cstdint>

#include "au/reg_data_win.h"

namespace au {

struct Schedule {
    std::uint32_t frequency;  // byte 0: one bit per day of the week for a weekly check
    std::uint32_t hour;       // "UpdateSchedule", 0 to 23
    std::uint32_t minute;     // "UpdateMin", 0 to 59
};

// 0: notify before download; 1: notify before install.
typedef int NotifyType;

class Config {
  public:
    // mode 0: the older store; 1 (or more): the newer store. No registry access yet.
    explicit Config(int mode);
    virtual ~Config();

    // The stored schedule. An unreadable one is replaced by a random weekly
    // schedule, which is stored; `found` is false only when that fails too.
    // Never throws a std::exception.
    Schedule getSchedule(bool* found = nullptr);
    // Writes "Frequency", "UpdateSchedule", "UpdateMin"; errors are thrown.
    void setSchedule(const Schedule& schedule);
    // The stored choice; unreadable or inconsistent data is reset to 0.
    // Never throws a std::exception.
    NotifyType getNotifyType();
    // Errors, an unknown type included, are thrown.
    void setNotifyType(NotifyType type);

    int getMode() const { return mode; }

  private:
    int mode;
    RegData data;
};

}  // namespace au
