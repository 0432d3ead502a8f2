#include "installer/flow/test_hooks_applied_win.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "installer/common/test_hooks.h"
#include "installer/flow/removal_stage_win.h"
#include "installer/wizard/dialog_win.h"
#include "platform/admin_only_win.h"
#include "platform/executor_win.h"
#include "scrub/inventory_win.h"
#include "scrub/scripted_page_host_win.h"

void ApplyTestHooks() {
    // Wine keeps no owners on disk: every file there is the Wine user's.
    if (const char* owner = testhooks::trustedOwner()) trustAlsoForTesting(owner);
    if (const char* prefix = testhooks::childVariablePrefix()) {
        Executor::passVariablesForTesting(prefix);
    }
    // Browsers open through a double of the desktop shell.
    if (const char* shell = testhooks::desktopShell()) Executor::setDesktopShellForTesting(shell);
    if (const char* dialogs = testhooks::failedDialogs())
        wizard::setFailingDialogsForTesting(dialogs);
    if (const char* url = testhooks::latestVersionsUrl())
        tscrub::setLatestVersionsUrlForTesting(url);
    // A script of page notifications stands in for the removal pages: there is
    // no HTML engine under Wine.
    if (const char* script = testhooks::removalPagesScript()) {
        const std::string path = script;
        SetRemovalPageHostForTesting([path] {
            std::ifstream file(path, std::ios::binary);
            const std::string steps((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            return std::unique_ptr<tscrub::PageHost>(
                new tscrub::ScriptedPageHost(tscrub::ScriptedPageHost::parse(steps)));
        });
    }
}
