#include "installer/flow/reachability_win.h"

#include "foundation/win.h"

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/flow/install_flag_win.h"
#include "installer/flow/messages_win.h"
#include "installer/wizard/error_help_dialog_win.h"
#include "installer/flow/wrapper_state.h"
#include "net/net_utils_win.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

bool IsPackageUrl(const std::string& url) {
    return url.size() > 4 && tstrings::toLower(url.substr(url.size() - 4)) == ".msi";
}

namespace {

const int kAskAgain = 1;

// One check; kAskAgain when the user chose Retry in the connection-help dialog.
int CheckDescriptionOnce(WrapperState& state) {
    switch (NetUtils::isResourceReachable(state.descriptionUrl)) {
        case NetUtils::kReachable:
            return 0;
        case NetUtils::kProxyAuthRequired:
            state.sponsorsEnabled = 0;
            return 0;
        case NetUtils::kNotFound:
            if (IsPackageUrl(state.descriptionUrl)) {
                if (!state.silent) {
                    const std::wstring page = AnsiToWide(product::kDownloadPageUrl);
                    ShowMessage(FormatResourceText(IDS_FILES_UNAVAILABLE, page.c_str()),
                                IDS_ERROR_CAPTION, MB_OK);
                }
                ReleaseInstallFlag();
                return kExitPackageNotFound;
            }
            if (!state.silent) {
                const std::wstring url = AnsiToWide(state.descriptionUrl);
                ShowMessage(FormatResourceText(IDS_UNABLE_TO_DOWNLOAD, url.c_str()),
                            IDS_ERROR_CAPTION, MB_OK);
            }
            ReleaseInstallFlag();
            return kExitDescriptionUnreachable;
        default:
            if (!state.silent) {
                CErrorHelpDialog dialog;
                dialog.messageId = IDS_CONNECTION_SETTINGS;
                const INT_PTR answer = dialog.DoModal(nullptr);
                if (answer == IDOK) return kAskAgain;  // Retry
                if (answer != IDCANCEL) {
                    // Without the dialog nobody can ask for a retry.
                    LOG_ERROR("The connection-help dialog could not be shown (result " << answer
                                                                                       << ")");
                }
            }
            ReleaseInstallFlag();
            return kExitDescriptionUnreachable;
    }
}

}  // namespace

int CheckDescriptionReachable(WrapperState& state) {
    for (;;) {
        const int answer = CheckDescriptionOnce(state);
        if (answer != kAskAgain) return answer;
    }
}
