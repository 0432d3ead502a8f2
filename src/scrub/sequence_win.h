// The removal of out-of-date runtimes as the installer sees it: one call after
// a successful interactive installation that finds the runtimes the maker calls
// out of date, offers their removal on the removal pages, removes the chosen
// ones and returns what happened for the installation's final ping.
#pragma once

#include <vector>

#include "scrub/ping_data.h"
#include "scrub/removal_page_win.h"
#include "scrub/runtime_entry.h"

namespace tscrub {

// The whole feature with the product's pages. Never throws once the ping data
// exists: a failure (no latest-version document, a page that fails) is logged
// and the data gathered so far is returned.
TekoScrubPingData runSequence();
// The same with the pages run by `host`.
TekoScrubPingData runSequence(PageHost& host);

// The page flow over `outOfDate` (not empty): the offer, the list as often as
// the user goes back, the removals with their progress, the summary on request.
// Records what was kept and removed in `pingData`.
void showSequence(PageHost& host, const std::vector<RuntimeEntry>& outOfDate,
                  TekoScrubPingData& pingData);

// What follows the inventory when `outOfDate` is not empty: on a machine with a
// deployment rule set, the information page only (the ping data marked first);
// otherwise showSequence. When a page fails, the out-of-date runtimes not yet
// removed or kept are recorded as kept, and the failure is rethrown.
void offerRemoval(PageHost& host, const std::vector<RuntimeEntry>& outOfDate,
                  TekoScrubPingData& pingData);

}  // namespace tscrub
