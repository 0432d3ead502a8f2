/*
 * Reads the registered runtimes and kits from the machine's registry views, finds the home of the
 * release this installer carries, and writes a properties file into that home. detect calls
 * detectTeko for each requested view and kind and joins the groups, and a registration that throws
 * is dropped on its own. disableDynamicBaselining starts from FindTekoHome and then goes through a
 * checked folder before it creates the file. FindTekoHome reports a failed lookup as false with an
 * INFO record, whereas an unknown width given to installedTre throws.
 */
#include "foundation/win.h"

#include "platform/teko_environment.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/admin_only_win.h"
#include "platform/reg_key_win.h"
#include "platform/scoped_handle_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"

namespace {

const char kTekoSoftKey[] = "SOFTWARE\\TekoSoft";
const char kRuntimeProduct[] = "Teko Runtime Environment";
const char kKitProduct[] = "Teko Development Kit";
const char kTreKind[] = "tre";
const char kTdkKind[] = "tdk";
// This is the key detectTeko builds from kTekoSoftKey and kRuntimeProduct. The spellings must stay
// equal, or FindTekoHome and detect would look at different installations.
const char kTreMainKey[] = "SOFTWARE\\TekoSoft\\Teko Runtime Environment";
// Family keys such as "1.8" sit beside the release keys and are not installations.
const size_t kShortestReleaseName = 4;
const char kDeploymentProperties[] = "\\lib\\deployment.properties";
const char kDeploymentFolder[] = "\\lib";
const char kDeploymentFile[] = "deployment.properties";
const char kNoBaseline[] = "deployment.baseline.url=\n";
const size_t kPathBufferSize = MAX_PATH;

// The key, or null when it cannot be opened.
std::unique_ptr<RegKey> tryOpen(const RegKey& parent, const std::string& subkey,
                                RegKey::Mode mode = RegKey::OpenForRead) {
    // The RegKey constructor throws std::runtime_error when it fails. Turning that into null lets
    // callers treat an absent key as an ordinary result; other exception types pass through.
    try {
        return std::unique_ptr<RegKey>(new RegKey(parent, subkey, mode));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// The record carries the name FindTekoHome, but the line number is that of this helper, so the
// text is what tells the failing steps apart.
void findTekoHomeNote(const char* text) {
    const Logger& logger = Logger::instance();
    if (logger.isEnabled(LogLevel::INFO)) {
        logger.write(LogLevel::INFO, text, __FILE__, __LINE__, "FindTekoHome");
    }
}

// Lists the registrations of one kind in one view. A wrong kind or width throws before the
// registry is read; after that, a product key that cannot be opened gives an empty list.
std::vector<InstalledRuntime> detectTeko(const std::string& kind, int arch) {
    const bool isTre = kind == kTreKind;
    if (!isTre && kind != kTdkKind) {
        TDS_THROW(std::runtime_error("unexpected type" + std::string(": ") + kind));
    }
    if (arch != 32 && arch != 64) {
        TDS_THROW(
            std::runtime_error("unexpected arch" + std::string(": ") + tstrings::toString(arch)));
    }
    const std::string keyPath =
        std::string(kTekoSoftKey) + "\\" + (isTre ? kRuntimeProduct : kKitProduct);
    const RegKey& root = arch == 32 ? RegKey::localMachine32() : RegKey::localMachine64();

    std::vector<InstalledRuntime> found;
    const std::unique_ptr<RegKey> product = tryOpen(root, keyPath);
    if (!product) {
        return found;  // nothing of this kind is installed in this view
    }
    for (const std::string& name : product->enumSubkeys()) {
        // "1.8" has 3 characters and is passed over. "junk" has 4, gets through, and is dropped
        // later when it fails to parse as a version.
        if (name.size() < kShortestReleaseName) {
            continue;
        }
        // Each release runs in its own guarded call, so a missing home or an unparsable version
        // costs that release alone and the loop goes on. The push_back comes last, so a failed
        // release leaves nothing half added.
        guarded(TDS_CATCH_SITE, [&] {
            const RegKey release(*product, name);
            // No default is passed here, so a missing value throws. FullVersion and MODE below
            // have one and are optional.
            const std::string home = release.queryString("TekoHome");
            bool isStatic = !isTre;
            // The key name is the fallback: a FullVersion of 1.8.0_40-b26 adds the build to key
            // 1.8.0_40, while an empty or absent one leaves the name in place.
            std::string versionText = name;
            if (RegKey::exists(release, "MSI")) {
                const RegKey msi(release, "MSI");
                const std::string fullVersion = msi.queryString("FullVersion", "");
                if (!fullVersion.empty()) {
                    versionText = fullVersion;
                }
                if (tstrings::toLower(msi.queryString("MODE", "")) == "s") {
                    isStatic = true;
                }
            }
            // InstalledRuntime stores kind as a bare pointer, so it gets one of the constants and
            // not the text of the parameter, which dies with the caller's string.
            found.push_back(InstalledRuntime{isTre, arch, isTre ? kTreKind : kTdkKind,
                                             TekoVersion(versionText), home, isStatic});
        });
    }
    return found;
}

}  // namespace

namespace TekoEnvironment {

std::vector<InstalledRuntime> detect(int flags) {
    std::vector<InstalledRuntime> all;
    const auto add = [&all](std::vector<InstalledRuntime> group) {
        all.insert(all.end(), group.begin(), group.end());
    };
    // This nesting sets the group order: the 32-bit view before the 64-bit one, and runtimes
    // before kits within a view.
    for (int arch : {32, 64}) {
        if ((flags & (arch == 32 ? Detect32BitView : Detect64BitView)) == 0) {
            continue;
        }
        // 32-bit Windows has no 64-bit view to search.
        if (arch == 64 && !SysInfo::is64BitOs()) {
            continue;
        }
        if (flags & DetectTre) {
            add(detectTeko(kTreKind, arch));
        }
        if (flags & DetectTdk) {
            add(detectTeko(kTdkKind, arch));
        }
    }
    return all;
}

// Asking for 64 on 32-bit Windows is valid and gives an empty list; a width other than 32 or 64
// throws.
std::vector<InstalledRuntime> installedTre(int arch) {
    if (arch == 32) {
        return detect(DetectTre | Detect32BitView);
    }
    if (arch == 64) {
        return detect(DetectTre | Detect64BitView);
    }
    TDS_THROW(std::runtime_error("unexpected arch: " + tstrings::toString(arch)));
}

}  // namespace TekoEnvironment

bool FindTekoHome(char* buffer, unsigned long* size) {
    // The registry view of the process: the 32-bit one for the installer.
    const RegKey& root =
        SysInfo::isNative64BitProcess() ? RegKey::localMachine64() : RegKey::localMachine32();
    const std::unique_ptr<RegKey> main = tryOpen(root, kTreMainKey);
    if (!main) {
        findTekoHomeNote("ERROR: FindTekoHome Open(TREMAINKEY) failed.");
        return false;
    }
    // The release is found by its key name, which must equal kRuntimeVersion; the MSI FullVersion
    // is not consulted here.
    const std::unique_ptr<RegKey> release = tryOpen(*main, product::kRuntimeVersion);
    if (!release) {
        findTekoHomeNote("ERROR: FindTekoHome Open(version) failed.");
        return false;
    }
    std::string home;
    bool read = true;
    try {
        home = release->queryString("TekoHome");
    } catch (const std::runtime_error&) {
        read = false;
    }
    // A missing value, one of another type, or one the buffer cannot hold.
    if (!read || buffer == nullptr || size == nullptr || home.size() + 1 > *size) {
        findTekoHomeNote("ERROR: FindTekoHome QueryStringValue(TekoHome) failed.");
        return false;
    }
    const bool trailingBackslash = !home.empty() && home.back() == '\\';
    if (trailingBackslash) {
        home.pop_back();
    }
    memcpy(buffer, home.c_str(), home.size() + 1);
    *size = static_cast<unsigned long>(home.size() + 1);
    // The caller's buffer is already filled, so a failed correction of the registry leaves the
    // result true and adds just an INFO record. Once the value is corrected, the next call skips
    // this block.
    if (trailingBackslash) {
        const std::unique_ptr<RegKey> writable =
            tryOpen(*main, product::kRuntimeVersion, RegKey::CreateForWrite);
        try {
            // A key that cannot be opened joins a failed setString in the same catch, so both give
            // one record.
            if (!writable) {
                throw std::runtime_error("not writable");
            }
            writable->setString("TekoHome", home);
        } catch (const std::runtime_error&) {
            findTekoHomeNote("ERROR: FindTekoHome SetStringValue(TekoHome) failed.");
        }
    }
    return true;
}

bool disableDynamicBaselining() {
    char home[kPathBufferSize];
    unsigned long size = sizeof home;
    if (!FindTekoHome(home, &size)) {
        logit("Cannot determine TekoHome.\n");
        return false;
    }
    const std::string path = std::string(home) + kDeploymentProperties;
    // A path cut to fit would name another file: refuse it rather than write there.
    if (path.size() >= kPathBufferSize) {
        logit("Unable to create deployment configuration file.\n");
        return false;
    }
    // The runtime's folder may be one that every user can write (a new
    // folder on a second drive): the file is written only into a lib folder
    // that, with every folder up to the drive's root, is administrators' alone.
    std::unique_ptr<HeldPath> lib;
    std::string why;
    const HeldPath::Step folders =
        enterAdminOnlyFolder(std::string(home) + kDeploymentFolder, lib, why);
    if (folders == HeldPath::Refused) {
        LOG_WARNING("Dynamic baselines are left as they are: " << why);
    }
    UniqueHandle file;
    // Starts as ERROR_SUCCESS so that a Missing from the folder step, where no file was opened, is
    // not taken for ERROR_FILE_EXISTS below.
    DWORD error = ERROR_SUCCESS;
    // The file is opened through the held folder and not by its full path. CREATE_NEW checks and
    // creates in one step, so a file that appears meanwhile is not overwritten. If the folder was
    // not entered, its result carries on and lib is not dereferenced.
    const HeldPath::Step made = folders == HeldPath::Entered
                                    ? lib->open(tstrings::fromAnsi(kDeploymentFile), GENERIC_WRITE,
                                                0, CREATE_NEW, false, file, why, error)
                                    : folders;
    if (made == HeldPath::Missing && error == ERROR_FILE_EXISTS) {
        logit("Deployment configuration files already exists.\n");
        return false;
    }
    if (made != HeldPath::Entered) {
        // A refused folder has been logged above, so a reason is added here just for a refusal
        // that came from opening the file.
        if (made == HeldPath::Refused && folders == HeldPath::Entered) LOG_WARNING(why);
        logit("Unable to create deployment configuration file.\n");
        return false;
    }
    const DWORD length = static_cast<DWORD>(strlen(kNoBaseline));
    DWORD written = 0;
    // WriteFile can succeed with fewer bytes than asked, so the count is compared as well.
    if (!WriteFile(file.get(), kNoBaseline, length, &written, nullptr) || written != length) {
        logit("Unable to write to deployment configuration file.\n");
        return false;
    }
    logit("Successfully disabled dynamic baselining.\n");
    return true;
}
