// TekoScrubPingData records what the removal of out-of-date runtimes found and
// did (the installed runtimes, the ones the user kept, each removal attempt with
// its exit code, a deployment rule set, a declined offer) and turns it into the
// compact text that the installation's final ping carries as "list1".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scrub/runtime_entry.h"

namespace tscrub {

class TekoScrubPingData {
  public:
    // Every entry of `installed` but `current` (the runtime being installed)
    // becomes available.
    TekoScrubPingData(const std::vector<RuntimeEntry>& installed, const RuntimeEntry& current);

    // An out-of-date runtime that stays installed.
    void addKeptVersion(const RuntimeEntry& entry);
    // An installed runtime other than the one being installed.
    void addAvailableVersion(const RuntimeEntry& entry);
    // A removal attempt and the exit code it reported (0 when msiexec never ran).
    void addUninstalledVersion(const RuntimeEntry& entry, int exitCode);
    // The removal was skipped because a deployment rule set is present.
    void setIsDRS();
    // The user declined the offer.
    void setIsIgnoredByUser();

    // The available entries that were neither removed nor kept, in order.
    void calculateSecureVersions(std::vector<RuntimeEntry>& secure) const;
    // "untre~<code>~<release>:<bits>;" tokens and the "uninstaller~<status>~XX"
    // token; empty when nothing but the runtime being installed is there.
    std::string createUninstallPing() const;

    const std::vector<RuntimeEntry>& getKeptVersions() const { return keptVersions; }
    const std::vector<RuntimeEntry>& getAvailableVersions() const { return availableVersions; }
    const std::vector<std::pair<RuntimeEntry, int>>& getUninstalledVersions() const {
        return uninstalledVersions;
    }
    bool getIsDrs() const { return isDrs; }
    bool getIsIgnoredByUser() const { return isIgnoredByUser; }

  private:
    std::vector<RuntimeEntry> keptVersions;
    std::vector<RuntimeEntry> availableVersions;
    std::vector<std::pair<RuntimeEntry, int>> uninstalledVersions;
    bool isDrs = false;
    bool isIgnoredByUser = false;
};

}  // namespace tscrub
