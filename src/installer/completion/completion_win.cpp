/*
 * Runs the last dialogs of an installation and acts on what the user chose in them. The deployment
 * library is loaded once to find out which panes are needed and is unloaded before they open; it
 * is loaded a second time only if the security prompts pane was shown. The panes are built on two
 * state objects that are read again after they close, so those objects must outlive the panes. A
 * library that fails to load costs only the optional panes.
 */
#include "installer/completion/completion_win.h"

#include <memory>

#include "foundation/logit.h"
#include "foundation/logger.h"
#include "foundation/scope_trace.h"
#include "installer/completion/browser_restart_win.h"
#include "installer/completion/deploy_lib_loader_win.h"
#include "installer/completion/plugin_dialog_win.h"
#include "installer/completion/restore_security_dialog_win.h"
#include "installer/completion/setup_complete_win.h"
#include "net/net_utils_win.h"
#include "platform/browsers_win.h"
#include "platform/executor_win.h"
#include "platform/sys_info.h"
#include "platform/teko_environment.h"
#include "product/product_settings.h"

namespace {

const char kFlagKey[] = "SOFTWARE\\TekoSoft";

class MachineFacts : public completion::CompletionFacts {
  public:
    bool restartFlagSet(const char* name) override {
        // No buffer is passed, so only the presence of a string value counts, not its content. A
        // DWORD of the same name reads as not set.
        return GetRegValueOfStringType(name, nullptr, kFlagKey, nullptr);
    }
    bool use32BitView() override { return SysInfo::use32BitView(); }
    bool isConnected() override { return NetUtils::isConnected(); }
};

void logLoaderError(const DeployLibLoader::DeployLibLoaderError& error) {
    LOG_ERROR(std::string("DeployLibLoaderError in DeployLibLoader constructor ") + error.what());
}

}  // namespace

std::string GetDefaultTREInstallLocation() {
    char home[260] = {};
    unsigned long size = sizeof(home);
    if (FindTekoHome(home, &size)) return home;
    // The empty result makes the DeployLibLoader constructor throw, so the caller goes on with the
    // Setup Complete pane alone.
    LOG_ERROR("Cannot determine TekoHome");
    return std::string();
}

void InitSetupCompleteData(completion::SetupCompleteData& data, bool showBack, bool showVerifyPage,
                           bool showMedToHigh, int sponsorOfferResult) {
    MachineFacts facts;
    completion::InitSetupCompleteData(data, showBack, showVerifyPage, showMedToHigh,
                                      sponsorOfferResult, facts);
}

void ShowDialogs(const std::vector<wizard::Dialog*>& panes) {
    // Back can lead to an index a second time, so DoModal of one pane may run more than once.
    completion::runPaneSequence(panes.size(), [&panes](size_t index) {
        return static_cast<int>(panes[index]->DoModal(nullptr));
    });
}

void ProcessRestoreSecurityData(const std::string& home,
                                const completion::RestoreSecurityState& state) {
    TDS_SCOPE_TRACE("ProcessRestoreSecurityData");
    try {
        DeployLibLoader loader(home);
        // Both calls report failure by returning false, which is dropped here; only an exception
        // from the loader reaches the log below.
        if (state.restorePrompts) {
            logit(
                "Checkbox for restoreSecurityPrompts is selected. Calling deploy to "
                "doClearUserPreviousDecisions...");
            loader.doClearUserPreviousDecisions();
        } else {
            logit(
                "Checkbox for restoreSecurityPrompts is NOT selected. Calling deploy to "
                "doResetUserPreviousDecisions...");
            loader.doResetUserPreviousDecisions();
        }
        loader.unload();
    } catch (const DeployLibLoader::DeployLibLoaderError& error) {
        logLoaderError(error);
    }
}

void ProcessSetupCompleteData(const completion::SetupCompleteData& data,
                              const std::string& method) {
    TDS_SCOPE_TRACE("ProcessSetupCompleteData");
    // A tick counts only if the box was shown. With ieRestart set and the box unticked, only
    // IERESTART is deleted and no browser is touched.
    if (data.restartShown && data.restartChecked) {
        logit("The installer will restart browser");
        BrowserRestart();
    } else {
        if (data.ieRestart) DeleteRestartFlag("IERESTART");
        if (data.firefoxRestart) DeleteRestartFlag("FIREFOXRESTART");
    }
    if (!data.showVerifyText) return;
    bool opened = false;
    // The comparison ignores case, so "TXPI" selects Firefox too.
    if (lstrcmpiA(method.c_str(), "tchrome") == 0) {
        opened = LaunchChrome();
    } else if (lstrcmpiA(method.c_str(), "txpi") == 0) {
        opened = LaunchFirefox();
    } else if (lstrcmpiA(method.c_str(), "tcab") == 0) {
        opened = LaunchIE();
    }
    // The pane promised the page: without the method's browser it opens in the default one.
    if (!opened) browsers::launchDefault(product::kVerifyPageUrl);
}

void FinishUIInstallationWithSecurityPrompts(const std::string& installDir, bool showVerifyPage,
                                             bool showMedToHigh, const std::string& method,
                                             int sponsorOfferResult) {
    TDS_SCOPE_TRACE("FinishUIInstallationWithSecurityPrompts");
    std::string home = installDir;
    if (home.empty()) home = GetDefaultTREInstallLocation();

    // Both stay false if the loader throws, which leaves one pane.
    bool pluginDisabled = false;
    bool decisionsExist = false;
    try {
        DeployLibLoader loader(home);
        pluginDisabled = loader.isTekoPluginDisabled();
        decisionsExist = loader.isPreviousSecurityDecisionsExist();
        loader.unload();
    } catch (const DeployLibLoader::DeployLibLoaderError& error) {
        logLoaderError(error);
    }

    completion::RestoreSecurityState restoreState;
    restoreState.showBack = pluginDisabled;
    completion::SetupCompleteData data;
    // Setup Complete gets Back when a pane comes before it. A disabled plug-in turns the verify
    // page off even if the caller asked for it.
    InitSetupCompleteData(data, pluginDisabled || decisionsExist,
                          pluginDisabled ? false : showVerifyPage, showMedToHigh,
                          sponsorOfferResult);

    CTekoPluginDialog pluginPane;
    CRestoreSecurityDialog restorePane(restoreState);
    CSetupComplete completePane(data);
    // Holds plain pointers to the locals above, which own the panes.
    std::vector<wizard::Dialog*> panes;
    if (pluginDisabled) {
        logit("Adding TekoPlugin pane. It will be shown.");
        panes.push_back(&pluginPane);
    }
    if (decisionsExist) {
        logit("Adding  RestoreSecurity pane. It will be shown.");
        panes.push_back(&restorePane);
    }
    panes.push_back(&completePane);

    logit("The installer will display the Setup Complete dialog");
    ShowDialogs(panes);
    logit("The Setup Complete dialog is closed");

    // Without its pane the user made no choice, so the state's initial value must not be applied.
    if (decisionsExist) ProcessRestoreSecurityData(home, restoreState);
    ProcessSetupCompleteData(data, method);
}
