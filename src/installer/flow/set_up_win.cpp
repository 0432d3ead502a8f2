/*
 * Collects what the run needs before its options are read, from the registry where a value exists.
 * A missing value or a failure gives a default or a log record and does not stop the run.
 */
#include "installer/flow/set_up_win.h"

#include "foundation/win.h"

#include <commctrl.h>

#include "foundation/logit.h"
#include "foundation/logger.h"
#include "installer/common/install_paths_win.h"
#include "metrics/install_metrics_win.h"
#include "platform/reg_key_win.h"
#include "product/product_settings.h"

namespace {

const DWORD kCommonControlClasses = 0x80FF;
const DWORD kAutoUpdateVersionSize = 128;
const DWORD kDescriptionUrlSize = 1024;

}  // namespace

void InitializeCommonControls() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = 8;  // the structure's size, as old comctl32 versions expect it
    controls.dwICC = kCommonControlClasses;
    if (!InitCommonControlsEx(&controls)) {
        LOG_ERROR("Could not initialize common controls!");
    }
}

void FindOlderVersions(PriorInstallation& before) {
    if (!GetLatestTreKey(before.oldRuntimeVersion)) {
        // Empty text stands for "no older runtime".
        before.oldRuntimeVersion.clear();
        logit("No Old TRE Version found\n");
    }
    RegKey key;
    // One byte longer than the size given to the query and filled with zeros, because registry
    // text may lack its terminator: 128 bytes without one still end at version[128]. Longer data
    // makes the query fail and gives "XX", as does an empty value or one that is not text.
    char version[kAutoUpdateVersionSize + 1] = {};
    DWORD size = kAutoUpdateVersionSize;
    DWORD type = 0;
    if (RegKey::open(RegKey::localMachine32(), "SOFTWARE\\TekoSoft\\Auto Update",
                     RegKey::OpenForRead, key) == ERROR_SUCCESS &&
        RegQueryValueExA(key.handle(), "AUVersion", nullptr, &type,
                         reinterpret_cast<BYTE*>(version), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && version[0] != '\0') {
        before.oldAutoUpdateVersion = version;
    } else {
        before.oldAutoUpdateVersion = "XX";
        logit("No Old AU Version found\n");
    }
}

std::string DescriptionUrl() {
    char url[kDescriptionUrlSize] = {};
    if (ReadTekoSoftValue("InstallerXmlURL", url, sizeof url)) {
        return url;
    }
    return product::kDefaultDescriptionUrl;
}
