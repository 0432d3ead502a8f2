#include "installer/flow/removal_stage_win.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "installer/common/test_hooks.h"
#include "scrub/inventory_win.h"
#include "scrub/scripted_page_host_win.h"
#include "scrub/sequence_win.h"

namespace {

// The host that runs the removal pages: the browser, or in the test build a
// script of page notifications named by TDS_TEST_REMOVAL_PAGES (end-to-end
// tests run where no HTML engine exists).
std::unique_ptr<tscrub::PageHost> MakePageHost() {
    if (const char* url = testhooks::latestVersionsUrl()) {
        tscrub::setLatestVersionsUrlForTesting(url);
    }
    if (const char* path = testhooks::removalPagesScript()) {
        std::ifstream file(path, std::ios::binary);
        const std::string steps((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        return std::unique_ptr<tscrub::PageHost>(
            new tscrub::ScriptedPageHost(tscrub::ScriptedPageHost::parse(steps)));
    }
    return std::unique_ptr<tscrub::PageHost>(new tscrub::BrowserPageHost());
}

}  // namespace

std::string RunOutOfDateRemoval() {
    return guarded(TDS_CATCH_SITE, std::string(), [&] {
        const std::unique_ptr<tscrub::PageHost> host = MakePageHost();
        return tscrub::runSequence(*host).createUninstallPing();
    });
}
