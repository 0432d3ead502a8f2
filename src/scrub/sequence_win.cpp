/*
 * Runs the removal of out-of-date runtimes from inventory to ping data. runSequence takes the
 * inventory and, if anything is out of date, passes it to offerRemoval, which shows either the
 * rule-set page or the showSequence flow. All of them write into one TekoScrubPingData, created
 * before the guarded part so that its contents outlive a failing page. Within showSequence a
 * working list of SelectionItem carries the user's choice from page to page and later the outcome
 * of each removal.
 */
#include "scrub/sequence_win.h"

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "product/product_settings.h"
#include "scrub/inventory_win.h"
#include "scrub/removal_dialogs_win.h"
#include "scrub/teko_scrub_win.h"

namespace tscrub {

namespace {

// The tick a runtime starts with comes from its kInRemovalRange flag; entries without it are still
// listed, but unticked.
std::vector<SelectionItem> selectionOf(const std::vector<RuntimeEntry>& outOfDate) {
    std::vector<SelectionItem> items;
    for (const RuntimeEntry& entry : outOfDate) {
        items.push_back(SelectionItem{(entry.flags & RuntimeEntry::kInRemovalRange) != 0, entry});
    }
    return items;
}

// Every entry of `outOfDate` that `pingData` holds neither as removed nor as kept becomes kept.
void keepUnsettled(const std::vector<RuntimeEntry>& outOfDate, TekoScrubPingData& pingData) {
    // Attempted removals count as settled even if they failed, since showSequence records these
    // too. If A was attempted, C was deselected and a page fails before B is recorded, only B is
    // added here.
    for (const RuntimeEntry& entry : outOfDate) {
        bool settled = false;
        for (const auto& removed : pingData.getUninstalledVersions()) {
            settled = settled || removed.first == entry;
        }
        for (const RuntimeEntry& kept : pingData.getKeptVersions()) {
            settled = settled || kept == entry;
        }
        if (!settled) {
            pingData.addKeptVersion(entry);
        }
    }
}

}  // namespace

void showSequence(PageHost& host, const std::vector<RuntimeEntry>& outOfDate,
                  TekoScrubPingData& pingData) {
    const std::vector<SelectionItem> initial = selectionOf(outOfDate);
    std::vector<SelectionItem> work = initial;
    ui::TekoScrubDialog offer(host);
    ui::TekoScrubVersionsDialog versions(host);
    int r = 0;
    for (;;) {
        r = host.run(offer);
        if (r != ::ui::Dialog::kLink) {
            break;
        }
        // The dialog object is reused on each pass, so its list is reloaded to discard edits made
        // before going back.
        versions.items = work;
        if (host.run(versions) == ::ui::Dialog::kNext) {
            work = versions.items;
            // r still holds kLink from the offer; without this the accepted list would be taken
            // for a refusal below.
            r = ::ui::Dialog::kNext;
            break;
        }
        work = initial;  // Back (or the window closed) drops the changes
    }
    if (r != ::ui::Dialog::kNext) {
        // Declining keeps every runtime, ticked or not.
        for (const SelectionItem& item : work) {
            pingData.addKeptVersion(item.entry);
        }
        pingData.setIsIgnoredByUser();
        return;
    }

    // The total must be known before the first removal, because each status call shows it.
    int count = 0;
    for (const SelectionItem& item : work) {
        if (item.selected) {
            ++count;
        } else {
            pingData.addKeptVersion(item.entry);
        }
    }
    // Everything was deselected: all entries are already recorded as kept, and the user is not
    // marked as having ignored the offer.
    if (count == 0) {
        return;
    }

    ui::TekoScrubProgressDialog progress(host);
    progress.complete = false;
    host.show(progress);
    int number = 1;
    for (SelectionItem& item : work) {
        if (!item.selected) {
            continue;
        }
        // Numbering skips deselected entries: with three runtimes and the second deselected, the
        // page gets 1 of 2, then 2 of 2.
        progress.exec(tstrings::format("setStatus('%s','%d','%d')", item.entry.name().c_str(),
                                       number, count));
        ++number;
        const std::string text = item.entry.releaseText();
        int exitCode = 0;
        if (TekoScrub::uninstallTREVersion(text, item.entry.arch == 64, exitCode)) {
            LOG_INFO("Out-of-date Teko uninstall success: " << text);
        } else {
            // From here on, selected means removed, which is how the summary sorts the entries.
            item.selected = false;
            LOG_ERROR("Out-of-date Teko uninstall error: " << text);
        }
        // Failures are recorded as well, with the exit code telling them apart from entries the
        // user kept.
        pingData.addUninstalledVersion(item.entry, exitCode);
    }
    host.hide(progress);
    progress.complete = true;
    // The same dialog runs again, now modal and in its completed state; only its link leads to the
    // summary.
    if (host.run(progress) == ::ui::Dialog::kLink) {
        ui::TekoScrubCompleteDialog summary(host);
        for (const SelectionItem& item : work) {
            const std::string text = item.entry.releaseText();
            if (item.selected) {
                LOG_INFO("Out-of-date Teko removed: " << text);
                summary.removed.push_back(item.entry);
            } else {
                LOG_INFO("Out-of-date Teko remaining: " << text);
                // Remaining covers both deselected runtimes and those whose removal failed.
                summary.remaining.push_back(item.entry);
            }
        }
        host.run(summary);
    }
}

void offerRemoval(PageHost& host, const std::vector<RuntimeEntry>& outOfDate,
                  TekoScrubPingData& pingData) {
    try {
        if (isDeploymentRuleSetPresent()) {
            // Marked before the page: the machine is managed whatever the page does.
            pingData.setIsDRS();
            ui::TekoScrubDRSDialog information(host);
            information.versions = outOfDate;
            host.run(information);
            LOG_INFO("DRS detected, skipping out-of-date Teko uninstall");
            return;
        }
        showSequence(host, outOfDate, pingData);
    } catch (...) {
        // A page failed: what was neither removed nor kept yet stays installed,
        // and the ping must say so rather than count it as secure.
        if (!pingData.getIsDrs()) {
            // On a rule-set machine no removal was offered, so the mark alone describes the
            // result.
            keepUnsettled(outOfDate, pingData);
        }
        // The guarded block in runSequence receives this and logs it.
        throw;
    }
}

TekoScrubPingData runSequence(PageHost& host) {
    const std::vector<RuntimeEntry> installed = installedRuntimes();
    TekoScrubPingData pingData(installed, currentRuntime());
    // What a failing page leaves in the ping data (kept, removed, the rule-set
    // mark) is what the ping must report.
    guarded(TDS_CATCH_SITE, [&] {
        std::vector<RuntimeEntry> outOfDate;
        // A failure here leaves the ping data with just the inventory it was built from.
        findOutOfDateVersions(outOfDate, product::kRuntimeVersion);
        LOG_INFO("Out-of-date Teko versions detected: " << outOfDate.size());
        if (!outOfDate.empty()) {
            offerRemoval(host, outOfDate, pingData);
        }
    });
    return pingData;
}

TekoScrubPingData runSequence() {
    BrowserPageHost host;
    return runSequence(host);
}

}  // namespace tscrub
