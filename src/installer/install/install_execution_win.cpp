/*
 * Runs the runtime package through the Windows Installer API inside this process, and the
 * auto-update component through msiexec.exe as a separate process. During the runtime
 * installation, InstallCallback turns action starts into progress and keeps the window alive. The
 * auto-update path is a strict sequence: compare versions, save settings, remove the old
 * component, install the new one, restore settings, register the runtime. Failures come back as
 * integer codes, so callers must tell msiexec results from the kAutoUpdate constants.
 */
#include "installer/install/install_execution_win.h"

#include "foundation/win.h"

#include <memory>

#include "au/au_config_win.h"
#include "foundation/logit.h"
#include "foundation/file_path.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "foundation/version.h"
#include "platform/executor_win.h"
#include "platform/file_utils_win.h"
#include "platform/msiexec_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"
#include "progress/operation_sequence_win.h"

namespace {

const unsigned kActionStartMessage = 0x08000000;  // INSTALLMESSAGE_ACTIONSTART
const int kInstallUiLevelNone = 2;                // INSTALLUILEVEL_NONE
const int kInstallFailure = 1603;                 // ERROR_INSTALL_FAILURE
const size_t kMaxOptions = 2047;

// Windows Installer's product code of the auto-update component.
const char kAutoUpdateProductCode[] = "{9C1E4B7A-30D2-4F6B-8A15-6E0D7C3B2A49}";
// The first auto-update component of family 8.
const char kAutoUpdateFamily8Version[] = "2.8.0.0";
const char kAutoUpdateKey[] = "SOFTWARE\\TekoSoft\\Auto Update";
// The update tool, under the common program files folder for 32-bit programs.
const char kUpdateToolPath[] = "Teko\\Teko Update\\taureg.exe";

// Two blanks in a row yield an empty field and an empty text yields one empty field, so positions
// stay fixed: in "Action 12:00:00: CostInitialize. Computing" the action is at index 2.
std::vector<std::string> splitAtSingleBlanks(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t blank = text.find(' ', start);
        // With no blank left, npos - start is still at least as long as the rest of the text, so
        // substr takes everything up to the end.
        fields.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos) return fields;
        start = blank + 1;
    }
}

// AUVersion of the installed component (32-bit view); false when there is none.
bool ReadAutoUpdateVersion(std::string& version) {
    // A missing key or value arrives as an exception and means that no component is installed; an
    // empty AUVersion is treated the same way.
    try {
        const RegKey key(RegKey::localMachine32(), kAutoUpdateKey);
        version = key.queryString("AUVersion");
        return !version.empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Whether `installed` is lower than `reference`. A text that is not four
// dotted numbers throws.
bool IsLower(const std::string& installed, const char* reference) {
    return DottedVersion(installed) < DottedVersion(reference);
}

// The schedule and notification choice of the component about to be replaced.
struct KeptSettings {
    bool scheduleFound = false;
    au::Schedule schedule = {};
    au::NotifyType notifyType = 0;
};

// Must run before the old component is removed, because both the settings and the version that
// selects the Config argument belong to the installed component. Whatever isn't read keeps its
// default: no schedule found, notification type 0.
KeptSettings ReadKeptSettings() {
    KeptSettings kept;
    guarded(TDS_CATCH_SITE, [&] {
        au::Config config(IsAUOlderThanTdk8() ? 0 : 1);
        kept.schedule = config.getSchedule(&kept.scheduleFound);
        if (!kept.scheduleFound) {
            LOG_WARNING("Failed to get existing AU schedule setting.");
        }
        kept.notifyType = config.getNotifyType();
    });
    return kept;
}

// Runs after the new component is installed, hence the fixed argument 1, the one ReadKeptSettings
// uses for components that are not older than 2.8.0.0. A schedule is written only if one was
// found, so that the zeroed default never replaces the new component's own.
void WriteKeptSettings(const KeptSettings& kept) {
    guarded(TDS_CATCH_SITE, [&] {
        au::Config config(1);
        if (kept.scheduleFound) {
            config.setSchedule(kept.schedule);
        }
        config.setNotifyType(kept.notifyType);
    });
}

// Registers the runtime with the update tool: kAutoUpdateInstalled, kAutoUpdateToolFailed or
// kAutoUpdateToolException.
int RegisterWithUpdateTool() {
    try {
        const std::string tool = joinPath(SysInfo::getProgramFilesCommonX86Dir(), kUpdateToolPath);
        const std::string arguments = tstrings::format(" -r tre %s", product::kFullVersion);
        // The tool's own exit code goes only to the log; the caller sees kAutoUpdateToolFailed for
        // any non-zero value, and kAutoUpdateToolException when the attempt itself threw.
        const unsigned code = Executor::ExecProcessWaitForFinish(tool, arguments, true);
        if (code == 0) return kAutoUpdateInstalled;
        LOG_ERROR("Registration with " << tool << " failed: " << code);
        return kAutoUpdateToolFailed;
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        return kAutoUpdateToolException;
    }
}

}  // namespace

// Only the pointer is kept, so the string passed as name must outlive the callback.
InstallCallback::InstallCallback(const char* name)
    : mailboxName(name != nullptr ? name : progress::kOperationSequenceSharedMemory) {}

void InstallCallback::handle(unsigned type, unsigned /*flags*/, const std::string& text) {
    // Windows Installer calls back on the installing thread, which also owns
    // the progress window: let that window paint and take its bar's positions.
    MSG message;
    // Pumped for every message type, before the filter below, so that the window also stays
    // responsive during long stretches without an action start.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Returning before the split leaves lastFields() at the previous action start.
    if (type != kActionStartMessage) return;
    fields = splitAtSingleBlanks(text);
    // Opens the sequence, sets the current operation (for the three mapped
    // actions) and closes it again.
    progress::reportActionStart(type, text, mailboxName);
}

int ExecuteInstallation(const InstallConfigData* /*configuration: no MSI log in this program*/,
                        const std::string& packagePath, const std::string& options) {
    try {
        // callback and data are declared before state and so are destroyed after it: the previous
        // handler is restored while the objects it replaces still exist.
        InstallCallback callback;
        msi::ActionData data;
        data.package = packagePath;
        data.commandLine = options;
        data.uiLevel = kInstallUiLevelNone;
        data.callback = &callback;
        // Restores the user interface level and the handler when it goes,
        // also when the action threw.
        const std::unique_ptr<msi::ActionData::State> state = msi::makeState(data);
        msi::action<msi::install>::execute(msi::commandLine(data), data);
        // The action reports failure by throwing, so reaching this line means success.
        return 0;
    } catch (const msi::Error& e) {
        logException(e, TDS_HERE);
        return static_cast<int>(e.getCode());
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        return kInstallFailure;
    }
}

void AppendInstallDir(const char* folder, std::string& options) {
    if (folder == nullptr) return;
    const std::string text(folder);
    // The size check keeps a lone double quote from counting as both the opening and the closing
    // one.
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    std::string piece =
        tstrings::format(quoted ? " INSTALLDIR=%s " : " INSTALLDIR=\"%s\" ", folder);
    // Cut twice: first the piece, then the whole. With 2040 characters already in options, only
    // the first 7 of the piece, " INSTAL", survive.
    if (piece.size() > kMaxOptions) piece.resize(kMaxOptions);
    options += piece;
    if (options.size() > kMaxOptions) options.resize(kMaxOptions);
}

int InstallAutoUpdate(const std::string& packagePath, bool enabled) {
    // Checked first, so that a missing msiexec.exe ends the call before the installed component is
    // touched.
    const std::string msiexec = MsiexecPath();
    if (!fileExists(msiexec)) {
        LOG_ERROR("Error: InstallAutoUpdate(), couldn't find WIPath");
        return kAutoUpdateToolFailed;
    }

    std::string installed;
    const bool hasInstalled = ReadAutoUpdateVersion(installed);
    bool olderInstalled = false;
    if (hasInstalled) {
        try {
            // An installed "2.8.x" makes IsLower throw. With no component at all this block is
            // skipped and olderInstalled stays false, which leads to a plain installation without
            // removal or kept settings.
            olderInstalled = IsLower(installed, product::kAutoUpdateVersion);
        } catch (const std::exception& e) {
            // A component whose version cannot be read is left as it is.
            logException(e, TDS_HERE);
            LOG_ERROR("AU is not upgradable - the installed version \"" << installed
                                                                        << "\" is not a version.");
            return kAutoUpdateNotUpgradable;
        }
        if (!olderInstalled) {
            logit("AU is not upgradable - Installed version >= the bundled version.\n");
            return kAutoUpdateNotUpgradable;
        }
    }

    KeptSettings kept;
    if (olderInstalled) {
        kept = ReadKeptSettings();
        const std::string removal =
            tstrings::format("\"%s\" /x %s /qn", msiexec.c_str(), kAutoUpdateProductCode);
        // A failed removal is only logged, and the installation below is still attempted.
        const unsigned removed = Executor::ExecProcessWithAtlMessageLoop(msiexec, removal);
        if (removed != 0) {
            LOG_WARNING("Removal of the installed auto-update component "
                        << installed << " returned " << removed);
        }
    }

    std::string install;
    if (enabled) {
        logit("Auto Update is enabled");
        install = tstrings::format("\"%s\" /i \"%s\" ALLUSERS=1 /qn", msiexec.c_str(),
                                   packagePath.c_str());
    } else {
        logit("Auto Update is disabled via configuration settings");
        install = tstrings::format("\"%s\" /i \"%s\"DISABLE=1 ALLUSERS=1 /qn", msiexec.c_str(),
                                   packagePath.c_str());
    }
    const int code = static_cast<int>(Executor::ExecProcessWithAtlMessageLoop(msiexec, install));
    // Any non-zero code returns here, before the kept settings are written and before the runtime
    // is registered.
    if (code != 0) {
        LOG_ERROR("Auto Update install failed");
        return code;
    }

    if (olderInstalled) {
        WriteKeptSettings(kept);
    }
    return RegisterWithUpdateTool();
}

bool IsAUOlderThanTdk8() {
    std::string installed;
    if (!ReadAutoUpdateVersion(installed)) {
        LOG_INFO("Failed to determine AU version. Most probably there is no AU installed");
        return false;
    }
    try {
        return IsLower(installed, kAutoUpdateFamily8Version);
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        return false;
    }
}
