/*
 * Connects a dialog's page to the host that runs it and evaluates its scripts. BrowserPageHost
 * hands these calls back to the page and its browser window.
 */
#include "scrub/removal_page_win.h"

#include "foundation/log_exception.h"
#include "htmlui/page_config.h"

namespace tscrub {

RemovalPage::RemovalPage(const std::string& pageName, PageHost& host)
    : ::ui::Dialog(pageName, ::ui::defaultPageConfig()), pageName(pageName), host(host) {}

void RemovalPage::exec(const std::string& script) { host.exec(*this, script); }

void RemovalPage::completeLoad(const std::function<void()>& fill) {
    // guarded returns its fallback false when fill throws. Dialog::onLoadComplete comes last, so
    // the load is not reported before the page's script calls have succeeded.
    if (!guarded(TDS_CATCH_SITE, false, [&] {
            fill();
            return true;
        })) {
        failPage();
        return;
    }
    ::ui::Dialog::onLoadComplete();
}

int BrowserPageHost::run(RemovalPage& page) { return page.run(); }

void BrowserPageHost::show(RemovalPage& page) { page.showPage(); }

void BrowserPageHost::hide(RemovalPage& page) { page.hidePage(); }

void BrowserPageHost::exec(RemovalPage& page, const std::string& script) {
    page.getWindow().execJScript(script);
}

}  // namespace tscrub
