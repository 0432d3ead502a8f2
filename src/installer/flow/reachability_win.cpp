#include "installer/flow/reachability_win.h"

#include "foundation/win.h"

#include "foundation/tstrings.h"
#include "installer/flow/install_flag_win.h"
#include "installer/flow/messages_win.h"
#include "installer/product_settings.h"
#include "installer/flow/wrapper_state.h"
#include "net/net_utils_win.h"
#include "resources/resource_ids.h"

bool IsPackageUrl(const std::string& url) {
    return url.size() > 4 && tstrings::toLower(url.substr(url.size() - 4)) == ".msi";
}

int CheckDescriptionReachable(WrapperState& state) {
    switch (NetUtils::isResourceReachable(state.descriptionUrl)) {
        case NetUtils::kReachable:
            return 0;
        case NetUtils::kProxyAuthRequired:
            state.sponsorsEnabled = 0;
            return 0;
        case NetUtils::kNotFound:
            if (IsPackageUrl(state.descriptionUrl)) {
                if (!state.silent) {
                    ShowMessage(tstrings::format(LoadResourceString(IDS_FILES_UNAVAILABLE).c_str(),
                                                 product::kDownloadPageUrl),
                                IDS_ERROR_CAPTION, MB_OK);
                }
                ReleaseInstallFlag();
                return kExitPackageNotFound;
            }
            if (!state.silent) {
                ShowMessage(tstrings::format(LoadResourceString(IDS_UNABLE_TO_DOWNLOAD).c_str(),
                                             state.descriptionUrl.c_str()),
                            IDS_ERROR_CAPTION, MB_OK);
            }
            ReleaseInstallFlag();
            return kExitDescriptionUnreachable;
        default:
            // Interactive runs will offer the connection-help dialog (109) and ask
            // again; until the wizard's dialogs exist they end as silent runs do.
            ReleaseInstallFlag();
            return kExitDescriptionUnreachable;
    }
}
