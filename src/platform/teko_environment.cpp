/*
 * Picks one entry out of a list of registered runtimes in a single pass, with no registry access,
 * so both lookups work on a hand-made list.
 */
#include "platform/teko_environment.h"

std::optional<InstalledRuntime> latestInstalled(const std::vector<InstalledRuntime>& list) {
    std::optional<InstalledRuntime> latest;
    for (const InstalledRuntime& entry : list) {
        // When version and width both tie, the earlier entry stays.
        if (!latest || entry.version > latest->version ||
            (entry.version == latest->version && entry.arch < latest->arch)) {
            latest = entry;
        }
    }
    return latest;
}

std::optional<InstalledRuntime> findInstalled(const std::vector<InstalledRuntime>& list,
                                              const std::string& versionText) {
    const TekoVersion wanted = TekoVersion(versionText).truncated(4);
    for (const InstalledRuntime& entry : list) {
        // Both sides are cut to four parts, so a listed 1.8.0_40-b26 answers to 1.8.0_40 and to
        // 1.8.0_40-b99.
        if (entry.version.truncated(4) == wanted) {
            return entry;
        }
    }
    return std::nullopt;
}
