// The five pages of the removal of out-of-date runtimes, each a dialog that
// fills its page with the runtimes' names when the page has loaded and turns
// the page's own links into result codes: the offer (tekoscrub.html), the list
// to choose from, the progress and completion view, the summary, and the
// information page of a machine managed by a deployment rule set.
#pragma once

#include <string>
#include <vector>

#include "scrub/removal_page_win.h"
#include "scrub/runtime_entry.h"

namespace tscrub {

// One runtime of the list and whether it is ticked for removal.
struct SelectionItem {
    bool selected;
    RuntimeEntry entry;
};

namespace ui {

// The offer: Uninstall ("next"), Remind Me Later ("cancel"), or the link to the list (kLink).
class TekoScrubDialog : public RemovalPage {
  public:
    explicit TekoScrubDialog(PageHost& host) : RemovalPage("tekoscrub.html", host) {}
    void onEvent(const std::string& name, const std::vector<std::string>& args) override;
};

// The list with a box per runtime; the page reports the boxes as one text of "1" and "0".
class TekoScrubVersionsDialog : public RemovalPage {
  public:
    explicit TekoScrubVersionsDialog(PageHost& host)
        : RemovalPage("tekoscrub_versions.html", host) {}
    void onLoadComplete() override;
    void onEvent(const std::string& name, const std::vector<std::string>& args) override;

    std::vector<SelectionItem> items;
};

// The removals in progress (complete false), then done with a link to the summary (kLink).
class TekoScrubProgressDialog : public RemovalPage {
  public:
    explicit TekoScrubProgressDialog(PageHost& host)
        : RemovalPage("tekoscrub_progress.html", host) {}
    void onLoadComplete() override;
    void onEvent(const std::string& name, const std::vector<std::string>& args) override;

    bool complete = false;
};

// The summary: what was removed and what remains.
class TekoScrubCompleteDialog : public RemovalPage {
  public:
    explicit TekoScrubCompleteDialog(PageHost& host)
        : RemovalPage("tekoscrub_complete.html", host) {}
    void onLoadComplete() override;

    std::vector<RuntimeEntry> removed;
    std::vector<RuntimeEntry> remaining;
};

// The out-of-date runtimes that stay because the machine is managed.
class TekoScrubDRSDialog : public RemovalPage {
  public:
    explicit TekoScrubDRSDialog(PageHost& host) : RemovalPage("tekoscrub_drs.html", host) {}
    void onLoadComplete() override;

    std::vector<RuntimeEntry> versions;
};

}  // namespace ui

}  // namespace tscrub
