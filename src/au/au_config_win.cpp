/*
 * Turns the stored numbers into a schedule and a notification choice, and back, through the one
 * RegData object that each Config owns. The getters treat a failed read as a cue to repair: they
 * log it, choose a default and store it through the matching setter, so that the next read finds
 * valid data. The setters pass errors on to the caller, and the getters catch them.
 */
#include "au/au_config_win.h"

#include <cstdlib>
#include <stdexcept>

#include "foundation/logger.h"

namespace au {
namespace {

// Picks one day bit from 0 to 6 in each of the two low bytes. Draws of 3 and 5 give 0x08 | 0x2000
// = 0x2008.
Schedule randomWeeklySchedule() {
    Schedule schedule = {0, 0, 0};
    schedule.frequency |= 1u << (std::rand() % 7);         // the day of the check
    schedule.frequency |= (1u << (std::rand() % 7)) << 8;  // byte 1
    schedule.hour = static_cast<std::uint32_t>(std::rand() % 24);
    schedule.minute = static_cast<std::uint32_t>(std::rand() % 60);
    return schedule;
}

}  // namespace

Config::Config(int storeMode) : mode(storeMode), data(storeMode) {}

Config::~Config() = default;

Schedule Config::getSchedule(bool* found) {
    if (found != nullptr) {
        *found = true;
    }
    // One try covers all three reads, so a single unreadable value discards the others, even if
    // they were fine.
    try {
        Schedule schedule;
        schedule.frequency = data.getValue(kFrequency);
        schedule.hour = data.getValue(kUpdateSchedule);
        schedule.minute = data.getValue(kUpdateMin);
        return schedule;
    } catch (const std::exception& e) {
        LOG_ERROR("getSchedule failed: " << e.what() << ", rescheduling");
    }
    const Schedule schedule = randomWeeklySchedule();
    try {
        // Stored so that later calls return this same draw and not a new one.
        setSchedule(schedule);
    } catch (const std::exception&) {
        if (found != nullptr) {
            *found = false;
        }
    }
    return schedule;
}

void Config::setSchedule(const Schedule& schedule) {
    data.setValue(kFrequency, schedule.frequency);
    data.setValue(kUpdateSchedule, schedule.hour);
    data.setValue(kUpdateMin, schedule.minute);
}

NotifyType Config::getNotifyType() {
    try {
        const std::uint32_t notifyDownload = data.getValue(kNotifyDownload);
        const std::uint32_t notifyInstall = data.getValue(kNotifyInstall);
        // Exactly one of the two must be non-zero. 0 and 5 pass and give 1, while 0 and 0, or 1
        // and 1, throw into the handler below and share its reset.
        if ((notifyDownload == 0) == (notifyInstall == 0)) {
            throw std::runtime_error("inconsistent data");
        }
        return notifyInstall != 0 ? 1 : 0;
    } catch (const std::exception& e) {
        LOG_ERROR("getNotifyType failed: " << e.what() << ", reset to default");
    }
    try {
        setNotifyType(0);
    } catch (const std::exception&) {
        // Already logged by setValue; the default stands.
    }
    return 0;
}

void Config::setNotifyType(NotifyType type) {
    std::uint32_t notifyDownload = 0;
    std::uint32_t notifyInstall = 0;
    if (type == 0) {
        notifyDownload = 1;
    } else if (type == 1) {
        notifyInstall = 1;
    } else {
        LOG_ERROR("setNotifyType: unknown value: " << type);
        throw std::runtime_error("unknown notifyType");
    }
    // Reached only with a known type, so an unknown one leaves both values as they were.
    data.setValue(kNotifyDownload, notifyDownload);
    data.setValue(kNotifyInstall, notifyInstall);
}

}  // namespace au
