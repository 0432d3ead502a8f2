/*
 * Runs the removal sequence on a page host, the browser unless a test has set a maker, and returns
 * its ping text.
 */
#include "installer/flow/removal_stage_win.h"

#include <memory>
#include <utility>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "scrub/sequence_win.h"

namespace {

// The host that runs the removal pages: the browser, unless a test gave another.
RemovalPageHostMaker& pageHostMaker() {
    static RemovalPageHostMaker maker;
    return maker;
}

std::unique_ptr<tscrub::PageHost> MakePageHost() {
    if (pageHostMaker()) return pageHostMaker()();
    return std::unique_ptr<tscrub::PageHost>(new tscrub::BrowserPageHost());
}

}  // namespace

void SetRemovalPageHostForTesting(RemovalPageHostMaker maker) {
    pageHostMaker() = std::move(maker);
}

std::string RunOutOfDateRemoval() {
    // An exception gives the same empty text as a run that found nothing to remove, so it cannot
    // undo the installation's success.
    return guarded(TDS_CATCH_SITE, std::string(), [&] {
        const std::unique_ptr<tscrub::PageHost> host = MakePageHost();
        return tscrub::runSequence(*host).createUninstallPing();
    });
}
