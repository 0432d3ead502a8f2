// ScriptedPageHost plays the part of the removal pages where no browser can
// show them (tests, and the test build's installer under a system without an
// HTML engine): for each run of a page it delivers the notifications that the
// page would send (as window.external.notify does) from a script of steps, and it
// records the script calls the dialogs make of their pages, also as INFO records.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scrub/removal_page_win.h"

namespace tscrub {

class ScriptedPageHost : public PageHost {
  public:
    // One notification: the event name and its arguments.
    using Event = std::pair<std::string, std::vector<std::string>>;
    // What happens in one run of the page `page`.
    struct Step {
        std::string page;
        std::vector<Event> events;
    };

    explicit ScriptedPageHost(std::vector<Step> steps) : steps(std::move(steps)) {}

    // Steps from text, one a line: the page name, then each event after a "|",
    // its arguments after commas ("tekoscrub.html|a,manageListLink"). Blank
    // lines and lines starting with "#" are skipped.
    static std::vector<Step> parse(const std::string& text);

    // The next step must name `page`, else std::runtime_error; so must there be
    // one. The page loads (its onLoadComplete), then gets the step's events until
    // one ends it; a step that does not end the page throws std::runtime_error.
    int run(RemovalPage& page) override;
    // The page loads; no step is used.
    void show(RemovalPage& page) override;
    void hide(RemovalPage& page) override;
    // Records "<page>: <script>".
    void exec(RemovalPage& page, const std::string& script) override;

    // Everything that happened, in order: "run <page>", "show <page>",
    // "hide <page>", "<page>: <script>", "<page> <- <event>".
    const std::vector<std::string>& getCalls() const { return calls; }
    // Steps not used yet.
    size_t remainingSteps() const { return steps.size() - next; }

  private:
    void record(const std::string& call);

    std::vector<Step> steps;
    size_t next = 0;
    std::vector<std::string> calls;
};

}  // namespace tscrub
