// The maker's latest-version document and what it says about the installed
// runtimes: per family the latest release, the security baseline below which a
// release is out of date, and the range of releases recommended for removal.
// Portable: the download lives in inventory_win.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/teko_version.h"
#include "scrub/runtime_entry.h"

namespace tscrub {

// One family of the document, every text already parsed.
struct FamilyInfo {
    std::string family;  // the id attribute as written, such as "1.8.0"
    TekoVersion latestVersion;
    TekoVersion baselineVersion;  // the oldest release that is not out of date
    TekoVersion minVersion;       // the removal range, both bounds inclusive
    TekoVersion maxVersion;
};

// Families by their id text.
using FamilyMap = std::map<std::string, FamilyInfo>;

// Reads the NUL-terminated document: the families under the first top-level
// treVersions, from its first "family" child on. A document without them gives
// an empty map; a version text that does not parse throws its parse error.
FamilyMap parseLatestVersions(const char* document);

// The entries of `installed` that `families` call out of date, sorted by
// version: below their family's baseline, except the runtime being installed:
// the release `ownVersion` itself (all five components) and `current`, the
// installed runtime as the ping data excludes it (its full version, with its
// build, in the installer's view). An out-of-date entry inside its family's
// removal range gets RuntimeEntry::kInRemovalRange.
std::vector<RuntimeEntry> selectOutOfDate(const std::vector<RuntimeEntry>& installed,
                                          const FamilyMap& families, const std::string& ownVersion,
                                          const RuntimeEntry& current);

}  // namespace tscrub
