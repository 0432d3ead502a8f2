/*
 * Fills the removal pages by calling their scripts once they have loaded, and turns page
 * notifications into dialog results or ticks. The load handlers read the dialogs' public lists and
 * flags, so the caller sets these before the page loads. Events that do not end a dialog here go
 * on to RemovalPage::onEvent.
 */
#include "scrub/removal_dialogs_win.h"

#include "foundation/tstrings.h"

namespace tscrub {
namespace ui {

void TekoScrubDialog::onEvent(const std::string& name, const std::vector<std::string>& args) {
    if (name == "a" && !args.empty() && args[0] == "manageListLink") {
        endDialog(kLink);
        return;
    }
    RemovalPage::onEvent(name, args);
}

void TekoScrubVersionsDialog::onLoadComplete() {
    completeLoad([this] {
        // The status text gets one character per row, in row order: a list of two with the second
        // runtime ticked gives "01". The rows are added first because the ticks refer to them.
        std::string status;
        for (size_t i = 0; i < items.size(); ++i) {
            exec(tstrings::format("addListItem('%d','%s');", static_cast<int>(i),
                                  items[i].entry.name().c_str()));
            status += items[i].selected ? "1" : "0";
        }
        if (!status.empty()) {
            exec(tstrings::format("updateListItems('%s');", status.c_str()));
        }
    });
}

void TekoScrubVersionsDialog::onEvent(const std::string& name,
                                      const std::vector<std::string>& args) {
    if (name == "checkbox_clicked" && !args.empty()) {
        // The shorter of text and list bounds the loop, so rows missing from the text keep their
        // tick. A character other than 1 unticks its row.
        for (size_t i = 0; i < args[0].size() && i < items.size(); ++i) {
            items[i].selected = args[0][i] == '1';
        }
    }
    RemovalPage::onEvent(name, args);
}

void TekoScrubProgressDialog::onLoadComplete() {
    // The page gets 1 while removals are in progress and 0 for the completion view.
    completeLoad([this] { exec(tstrings::format("showProgressView(%d)", complete ? 0 : 1)); });
}

void TekoScrubProgressDialog::onEvent(const std::string& name,
                                      const std::vector<std::string>& args) {
    if (name == "a" && !args.empty() && args[0] == "viewListLink") {
        endDialog(kLink);
        return;
    }
    RemovalPage::onEvent(name, args);
}

void TekoScrubCompleteDialog::onLoadComplete() {
    completeLoad([this] {
        for (const RuntimeEntry& entry : removed) {
            exec(tstrings::format("addListItem('%s', '%s');", "uninstalledList",
                                  entry.name().c_str()));
        }
        for (const RuntimeEntry& entry : remaining) {
            exec(tstrings::format("addListItem('%s', '%s');", "remainingList",
                                  entry.name().c_str()));
        }
    });
}

void TekoScrubDRSDialog::onLoadComplete() {
    completeLoad([this] {
        for (const RuntimeEntry& entry : versions) {
            exec(tstrings::format("addListItem('%s');", entry.name().c_str()));
        }
    });
}

}  // namespace ui
}  // namespace tscrub
