// The inventory behind the removal of out-of-date runtimes: the runtimes
// registered in both registry views, the maker's latest-version document, which
// installed runtimes it calls out of date, and whether the machine is managed
// by a deployment rule set (then nothing is removed).
#pragma once

#include <string>
#include <vector>

#include "scrub/latest_versions.h"
#include "scrub/runtime_entry.h"

namespace tscrub {

// The registered runtimes of both views, as TekoEnvironment::detect gives them, flags 1.
std::vector<RuntimeEntry> installedRuntimes();

// The runtime this installer installs as detection will find it: its full
// version in the view of the installer's process, flags 1.
RuntimeEntry currentRuntime();

// Downloads the latest-version document from `url` (the product's address
// unless a test names another) and reads it. Download errors and malformed
// version texts throw; a document that does not parse gives no family.
void fetchLatestVersions(FamilyMap& families, const std::string& url);
void fetchLatestVersions(FamilyMap& families);

// The installed runtimes that the latest-version document calls out of date,
// sorted by version, without the release `ownVersion` and currentRuntime().
// Throws as fetchLatestVersions.
void findOutOfDateVersions(std::vector<RuntimeEntry>& outOfDate, const std::string& ownVersion);

// Where a deployment rule set would be: under the Windows folder.
std::string deploymentRuleSetPath();
// The deployment rule set file exists.
bool isDeploymentRuleSetPresent();

// The release `version` is registered in the view of `bits` (32 or 64); any error is false.
bool isRuntimeRegistered(const std::string& version, int bits);

// Test builds: the latest-version document comes from `url` instead of the
// product's address; empty restores the product's.
void setLatestVersionsUrlForTesting(const std::string& url);

}  // namespace tscrub
