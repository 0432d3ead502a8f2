/*
 * Collects what happened to each installed runtime during the removal offer and renders it as one
 * ping text. The constructor records the available runtimes, and the add and set methods then note
 * which were kept or uninstalled and why an offer may have been skipped. createUninstallPing reads
 * all of this without changing it, so it belongs after the last of those calls. The text is a run
 * of version tokens closed by one status token.
 */
#include "scrub/ping_data.h"

#include "foundation/logger.h"
#include "foundation/tstrings.h"

namespace tscrub {

namespace {

// Codes of the version tokens that are not exit codes.
const int kSecureCode = -22;
const int kKeptCode = -20;

// Code -20 for a 32-bit entry gives "untre~-20~", the release text and ":32;". Any arch other than
// 32 is written as 64.
std::string versionToken(const RuntimeEntry& entry, int code) {
    return tstrings::format("untre~%d~%s:%d;", code, entry.releaseText().c_str(),
                            entry.arch == 32 ? 32 : 64);
}

std::string statusToken(const char* status) { return std::string("uninstaller~") + status + "~XX"; }

}  // namespace

TekoScrubPingData::TekoScrubPingData(const std::vector<RuntimeEntry>& installed,
                                     const RuntimeEntry& current) {
    LOG_TRACE("TekoScrubPingData: excluding current version " << current.name());
    for (const RuntimeEntry& entry : installed) {
        // Compares whole entries, so the same version in the other registry view can still count
        // as available.
        if (entry != current) {
            addAvailableVersion(entry);
        }
    }
}

void TekoScrubPingData::addKeptVersion(const RuntimeEntry& entry) {
    LOG_INFO("TekoScrubPingData: Adding kept Version: " << entry.name());
    keptVersions.push_back(entry);
}

void TekoScrubPingData::addAvailableVersion(const RuntimeEntry& entry) {
    LOG_INFO("TekoScrubPingData: Adding available Version: " << entry.name());
    availableVersions.push_back(entry);
}

void TekoScrubPingData::addUninstalledVersion(const RuntimeEntry& entry, int exitCode) {
    LOG_INFO("TekoScrubPingData: Adding Uninstall result for Version: "
             << entry.name() << "; exitCode is " << exitCode);
    uninstalledVersions.emplace_back(entry, exitCode);
}

void TekoScrubPingData::setIsDRS() {
    LOG_INFO("TekoScrubPingData: Setting isDrs to: " << 1);
    isDrs = true;
}

void TekoScrubPingData::setIsIgnoredByUser() {
    LOG_INFO("TekoScrubPingData: Setting isIgnoredByUser to: " << 1);
    isIgnoredByUser = true;
}

// Secure here means available but neither kept nor uninstalled: with four available, one kept and
// one uninstalled, two are left.
void TekoScrubPingData::calculateSecureVersions(std::vector<RuntimeEntry>& secure) const {
    for (const RuntimeEntry& entry : availableVersions) {
        bool touched = false;
        for (const auto& removed : uninstalledVersions) {
            // The exit code plays no part, so a runtime whose removal failed is not reported as
            // secure either.
            touched = touched || removed.first == entry;
        }
        for (const RuntimeEntry& kept : keptVersions) {
            touched = touched || kept == entry;
        }
        if (!touched) {
            LOG_INFO("TekoScrubPingData: Adding secure Version: " << entry.name());
            secure.push_back(entry);
        }
    }
}

std::string TekoScrubPingData::createUninstallPing() const {
    // Checked before the rule set: with no runtime besides the current one there is no ping at
    // all, not even a status.
    if (availableVersions.empty()) {
        return std::string();
    }
    if (isDrs) {
        LOG_INFO("DRS file is found on machine");
        // Under a rule set the status stands alone, without version tokens.
        return statusToken("ua102");
    }
    std::vector<RuntimeEntry> secure;
    calculateSecureVersions(secure);
    LOG_INFO("1: " << secure.size());
    std::string text;
    for (const RuntimeEntry& entry : secure) {
        text += versionToken(entry, kSecureCode);
    }
    for (const RuntimeEntry& entry : keptVersions) {
        text += versionToken(entry, kKeptCode);
    }
    // Counts as cancelled when the user ignored the offer, or when runtimes were kept and no
    // removal was recorded. Secure and kept tokens are still sent, but uninstall results are not.
    if (isIgnoredByUser || (!keptVersions.empty() && uninstalledVersions.empty())) {
        LOG_INFO("User cancelled tre uninstallation");
        return text + statusToken("ua101");
    }
    LOG_INFO("Some TREs were uninstalled");
    bool anyFailed = false;
    for (const auto& removed : uninstalledVersions) {
        text += versionToken(removed.first, removed.second);
        // One non-zero exit code is enough: results 0 and 5 give two version tokens followed by
        // ua500, while 0 and 0 end in ua100.
        anyFailed = anyFailed || removed.second != 0;
    }
    return text + statusToken(anyFailed ? "ua500" : "ua100");
}

}  // namespace tscrub
