/*
 * Checks that the description's address answers and turns the result into going on, asking again
 * or an exit code. One function makes a single check and shows the dialogs; the public one repeats
 * it for as long as Retry is chosen. A silent run never asks again.
 */
#include "installer/flow/reachability_win.h"

#include "foundation/win.h"

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/wizard/error_help_dialog_win.h"
#include "net/net_utils_win.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

bool IsPackageUrl(const std::string& url) {
    // The length test comes first because size() - 4 would wrap around for shorter text and substr
    // would throw. "a.msi" passes, a bare ".msi" does not.
    return url.size() > 4 && tstrings::toLower(url.substr(url.size() - 4)) == ".msi";
}

namespace {

// The answer of one check: 0 go on, kAskAgain when the user chose Retry in the
// connection-help dialog, otherwise the exit code.
const int kAskAgain = 1;

// Exit codes share the int with the two special answers, so an exit code returned here must be
// neither 0 nor kAskAgain.
int CheckDescriptionOnce(const RunOptions& options, SponsorOffer& sponsor) {
    switch (NetUtils::isResourceReachable(options.descriptionUrl)) {
        case NetUtils::kReachable:
            return 0;
        case NetUtils::kProxyAuthRequired:
            // Changes the caller's run state, so the offer stays off after this check.
            sponsor.enabled = false;
            return 0;
        case NetUtils::kNotFound:
            // A missing package has its own exit code, and its message names the download page
            // instead of the address that failed.
            if (IsPackageUrl(options.descriptionUrl)) {
                if (!options.silent) {
                    const std::wstring page = tstrings::fromAnsi(product::kDownloadPageUrl);
                    ShowMessage(FormatResourceText(IDS_FILES_UNAVAILABLE, page.c_str()),
                                IDS_ERROR_CAPTION, MB_OK);
                }
                return kExitPackageNotFound;
            }
            if (!options.silent) {
                const std::wstring url = tstrings::fromAnsi(options.descriptionUrl);
                ShowMessage(FormatResourceText(IDS_UNABLE_TO_DOWNLOAD, url.c_str()),
                            IDS_ERROR_CAPTION, MB_OK);
            }
            return kExitDescriptionUnreachable;
        default:
            if (!options.silent) {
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
            return kExitDescriptionUnreachable;
    }
}

}  // namespace

StageResult CheckDescriptionReachable(const RunOptions& options, SponsorOffer& sponsor) {
    // Retries have no limit; the user ends them with another answer.
    for (;;) {
        const int answer = CheckDescriptionOnce(options, sponsor);
        if (answer == 0) return StageResult::goOn();
        if (answer != kAskAgain) return StageResult::exitWith(answer);
    }
}
