/*
 * Parses a page script and plays it against the real dialogs without a browser. A run takes the
 * next step, checks its page name, fires the dialog's load handler and delivers the events until
 * the dialog has a result. Script calls that the dialog makes come back through exec into the same
 * ordered record.
 */
#include "scrub/scripted_page_host_win.h"

#include <sstream>
#include <stdexcept>

#include "foundation/logger.h"

namespace tscrub {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    // getline yields no empty last part after a closing separator, so "a," would lose its empty
    // argument; this adds it. Empty text gives no parts.
    if (!text.empty() && text.back() == separator) {
        parts.push_back(std::string());
    }
    return parts;
}

}  // namespace

std::vector<ScriptedPageHost::Step> ScriptedPageHost::parse(const std::string& text) {
    std::vector<Step> steps;
    for (std::string line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> parts = split(line, '|');
        Step step{parts[0], {}};
        for (size_t i = 1; i < parts.size(); ++i) {
            std::vector<std::string> words = split(parts[i], ',');
            // In "page||next" the middle part is empty and splits into no words, so words[0] may
            // be read only after the first test.
            if (words.empty() || words[0].empty()) {
                throw std::runtime_error("scripted page step without an event name: " + line);
            }
            step.events.emplace_back(words[0],
                                     std::vector<std::string>(words.begin() + 1, words.end()));
        }
        steps.push_back(step);
    }
    return steps;
}

void ScriptedPageHost::record(const std::string& call) {
    LOG_INFO("Scripted page " << call);
    calls.push_back(call);
}

int ScriptedPageHost::run(RemovalPage& page) {
    const std::string& name = page.getPageName();
    if (next >= steps.size()) {
        throw std::runtime_error("no scripted step for " + name);
    }
    // The step is used up before its name is checked, so a mismatch still lowers remainingSteps.
    const Step& step = steps[next++];
    if (step.page != name) {
        throw std::runtime_error("scripted step for " + step.page + " but " + name + " runs");
    }
    record("run " + name);
    // The same dialog object may run more than once; a result left from an earlier run would end
    // this one at its first event.
    page.resetResult();
    page.onLoadComplete();
    for (const Event& event : step.events) {
        std::string call = name + " <- " + event.first;
        for (const std::string& arg : event.second) {
            call += "," + arg;
        }
        record(call);
        page.onEvent(event.first, event.second);
        int code = 0;
        if (page.hasEnded(code)) {
            // Events after the one that ends the page are not delivered.
            return code;
        }
    }
    throw std::runtime_error("scripted step does not end " + name);
}

void ScriptedPageHost::show(RemovalPage& page) {
    record("show " + page.getPageName());
    page.onLoadComplete();
}

void ScriptedPageHost::hide(RemovalPage& page) { record("hide " + page.getPageName()); }

void ScriptedPageHost::exec(RemovalPage& page, const std::string& script) {
    record(page.getPageName() + ": " + script);
}

}  // namespace tscrub
