/*
 * Keeps small facts in the machine-wide registry so that they survive from one installer run to
 * the next, and turns some of them into short texts for a ping. The TreMetrics key in the 32-bit
 * view holds the counters, the TekoSoft key the MSI status and InstallStatus, and a Policy key
 * below it the update settings. GetUpdatedTreMetrics is the core: it reads the stored counters,
 * decides from the result code what to write or delete, and formats the outcome. No state is
 * shared in memory; a function opens its own keys unless its caller hands it a handle.
 */
#include "metrics/install_metrics_win.h"

#include <algorithm>
#include <cstring>

#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/teko_version.h"
#include "foundation/tstrings.h"
#include "metrics/ping_values.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "platform/teko_environment.h"
#include "product/product_settings.h"

namespace {

const char kPolicyKey[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy";
// The counters live in the 32-bit registry view whichever program reads them.
const char kMetricsKey[] = "Software\\TreMetrics";
const RegKey& metricsRoot() { return RegKey::localMachine32(); }
const char kTekoSoftKey[] = "SOFTWARE\\TekoSoft";
// Size in bytes of the buffers for stored versions and the old InstallStatus. The version reads
// offer the query one byte less, so the zero-filled last byte still ends the text.
const DWORD kVersionBuffer = 128;

int lastError() { return static_cast<int>(GetLastError()); }

LONG setDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

// The stored size counts the terminator, so "US" takes 3 bytes; readStringValue rejects a text
// stored without it. `text` must not be null, because strlen reads it.
LONG setString(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text) + 1));
}

// Only logs: the caller goes on with its next value, so one failed write does not hold back the
// other counters.
void logFailedWrite(const char* name, LONG result) {
    logit(tstrings::format(
        "GetUpdatedTreMetrics() - RegSetValueEx failed for %s: %d Error Code: %d\n", name,
        static_cast<int>(result), lastError()));
}

// A stored version text parsed; a text that is no version counts as a missing
// value, so one damaged value cannot stop every later ping of the machine.
bool parseStoredVersion(const char* name, const char* text, TekoVersion& version) {
    // When the constructor throws, the assignment is not reached and `version` keeps the value the
    // caller gave it.
    try {
        version = TekoVersion(text);
        return true;
    } catch (const std::exception& e) {
        LOG_WARNING("GetUpdatedTreMetrics() - "
                    << name << " is no version, taken as missing: " << e.what());
        return false;
    }
}

// A stored version text equal to this installer's full version (all five components).
bool isThisVersion(const char* text) {
    // `stored` begins as this installer's version and keeps it when the parse fails, so the parse
    // result has to be tested first. The comparison alone would take a damaged text for a match.
    TekoVersion stored(product::kFullVersion);
    return parseStoredVersion("NewTreVersion", text, stored) &&
           stored == TekoVersion(product::kFullVersion);
}

// True when the stored version of the last successful installation is missing,
// no version, or older than this installer's.
bool isOlderThanThisVersion(const char* text) {
    // Here a failed parse gives true, so a damaged TreVersion is replaced and counted as an
    // update. For an installer of 1.8.0_40-b26, a stored 1.8.0_31 gives true and a stored 1.8.0_45
    // gives false.
    TekoVersion stored(product::kFullVersion);
    return !parseStoredVersion("TreVersion", text, stored) ||
           stored < TekoVersion(product::kFullVersion);
}

// The string-value rule of the TekoSoft values: REG_SZ or REG_EXPAND_SZ,
// terminated, not empty.
bool readStringValue(HKEY key, const char* name, char* buffer, DWORD size) {
    // The failure path below writes buffer[0], which needs room for at least one byte.
    if (size == 0) {
        return false;
    }
    DWORD type = 0;
    DWORD read = size;
    // `read` is the buffer size going in and the stored byte count coming out. The test for 0 must
    // stand before buffer[read - 1], or the unsigned index would wrap round. A value too long for
    // the buffer makes the query fail, so it is rejected rather than cut short.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &read) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || read == 0 || buffer[read - 1] != '\0') {
        // The query may have left binary or unterminated bytes behind, so the caller gets an empty
        // text instead.
        buffer[0] = '\0';
        return false;
    }
    // A value that holds nothing but its terminator passes the checks above and is still reported
    // as absent.
    return buffer[0] != '\0';
}

}  // namespace

// Copies the raw bytes of the value whatever its type, so the caller must know what it expects.
// The query overwrites `size`, which therefore has to be set again before another call. A Policy
// key that cannot be opened gives false without a log line.
bool ReadPolicyValue(DWORD& size, void* buffer, const char* valueName, HKEY key) {
    // Declared outside the block so that the opened key outlives the query that uses its handle.
    RegKey opened;
    if (key == nullptr) {
        if (RegKey::open(RegKey::localMachine(), kPolicyKey, RegKey::OpenForRead, opened) !=
            ERROR_SUCCESS) {
            return false;
        }
        key = opened.handle();
    }
    const LONG result =
        RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(buffer), &size);
    // A missing value is an ordinary answer, so it returns false without being logged.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        logit(tstrings::format("RegQueryValueEx(%s): Error:%d, ErrorCode:%d\n", valueName,
                               static_cast<int>(result), lastError()));
    }
    return result == ERROR_SUCCESS;
}

// Setting a value creates the key when needed, while deleting opens only an existing one, so a
// deletion does not leave a new empty key behind.
bool WritePolicyValue(const char* text, const char* valueName) {
    RegKey key;
    if (text != nullptr) {
        if (RegKey::open(RegKey::localMachine(), kPolicyKey, RegKey::CreateForWrite, key) !=
            ERROR_SUCCESS) {
            return false;
        }
        return setString(key.handle(), valueName, text) == ERROR_SUCCESS;
    }
    if (RegKey::open(RegKey::localMachine(), kPolicyKey, RegKey::OpenForWrite, key) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Deleting a value that is not there counts as a failure, so a second deletion in a row
    // returns false.
    return key.deleteValue(valueName) == ERROR_SUCCESS;
}

// GetUpdatedTreMetrics passes the handle it already holds, which saves opening the key again for
// each value. With a null handle, a key that cannot be opened is logged and its error returned
// before `buffer` or `size` is touched.
LONG GetTreMetrics(HKEY key, const char* valueName, void* buffer, DWORD& size) {
    RegKey opened;
    if (key == nullptr) {
        const LONG result = RegKey::open(metricsRoot(), kMetricsKey, RegKey::OpenForRead, opened);
        if (result != ERROR_SUCCESS) {
            logit(tstrings::format("GetTreMetrics() - RegOpenKeyEx(%s): Error:%d, ErrorCode:%d\n",
                                   valueName, static_cast<int>(result), lastError()));
            return result;
        }
        key = opened.handle();
    }
    const LONG result =
        RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(buffer), &size);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        logit(tstrings::format("GetTreMetrics() - RegQueryValueEx(%s): Error:%d, ErrorCode:%d\n",
                               valueName, static_cast<int>(result), lastError()));
    }
    return result;
}

// The stored counters are read before they are written or deleted, so the returned texts include
// the present attempt even when its stored count is dropped. Two failures and then a success give
// 1, 2 and 3 attempts, and the success deletes the count. Values that cannot be read or written
// are logged, and the result is still ERROR_SUCCESS.
LONG GetUpdatedTreMetrics(int resultCode, char (&machineCounted)[8], char (&updateCount)[12],
                          char (&installAttempts)[12]) {
    // The placeholders come first so that the early return below leaves terminated texts.
    // machineCounted keeps "XX" when MachineCount can be neither read nor created.
    strcpy(machineCounted, "XX");
    strcpy(updateCount, "XX");
    strcpy(installAttempts, "XX");
    RegKey key;
    const LONG created = RegKey::open(metricsRoot(), kMetricsKey, RegKey::CreateForWrite, key);
    if (created != ERROR_SUCCESS) {
        logit(
            tstrings::format("GetUpdatedTreMetrics() - RegCreateKeyEx failed: %d Error Code: %d\n",
                             static_cast<int>(created), lastError()));
        return created;
    }

    DWORD machineCount = 0;
    DWORD size = sizeof machineCount;
    const LONG counted = RegQueryValueExA(key.handle(), "MachineCount", nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(&machineCount), &size);
    // The text tells two facts at once: "false" is a success that created the value, "true" a
    // success that found it, "YY" a failure that found it and "ZZ" a failure without it. A failure
    // does not create the value, so the machine's first success can still be told apart later.
    if (counted == ERROR_FILE_NOT_FOUND && resultCode == 0) {
        const LONG set = setDword(key.handle(), "MachineCount", 1);
        if (set == ERROR_SUCCESS) {
            strcpy(machineCounted, "false");
            logit("GetUpdatedTreMetrics() - MachineCount registry value created\n");
        } else {
            logit(tstrings::format(
                "GetUpdatedTreMetrics() - RegSetValue for MachineCount failed: %d Error Code: %d",
                static_cast<int>(set), lastError()));
        }
    } else if (counted == ERROR_FILE_NOT_FOUND) {
        strcpy(machineCounted, "ZZ");
        logit(tstrings::format(
            "GetUpdatedTreMetrics() - MachineCount registry value does not exist and will not be "
            "created  because install was not successful. Error: %d\n",
            resultCode));
    } else if (counted == ERROR_SUCCESS) {
        logit("GetUpdatedTreMetrics() - MachineCount registry value exists\n");
        strcpy(machineCounted, resultCode == 0 ? "true" : "YY");
    } else {
        logit(tstrings::format(
            "GetUpdatedTreMetrics() - RegQueryValueEx for MachineCount failed: %d Error Code: %d",
            static_cast<int>(counted), lastError()));
    }

    int attempts = 1;
    DWORD storedAttempts = 0;
    DWORD attemptsSize = sizeof storedAttempts;
    char storedVersion[kVersionBuffer] = {};
    DWORD versionSize = sizeof storedVersion - 1;
    // The stored count belongs to the version in NewTreVersion and is carried on only when that is
    // this installer's. A stored 2 beside the same version gives 3; a stored 5 beside another
    // version, a damaged one or none gives 1.
    if (GetTreMetrics(key.handle(), "InstallAttempts", &storedAttempts, attemptsSize) ==
            ERROR_SUCCESS &&
        GetTreMetrics(key.handle(), "NewTreVersion", storedVersion, versionSize) == ERROR_SUCCESS &&
        isThisVersion(storedVersion)) {
        attempts = static_cast<int>(storedAttempts) + 1;
    }

    // -1 stands for no stored count, so the first successful installation raises it to 0 and is
    // not counted as an update.
    int updates = -1;
    DWORD storedUpdates = 0;
    DWORD updatesSize = sizeof storedUpdates;
    if (GetTreMetrics(key.handle(), "UpdateCount", &storedUpdates, updatesSize) == ERROR_SUCCESS) {
        updates = static_cast<int>(storedUpdates);
    }

    if (resultCode != 0) {
        // Without a real attempt the stored series is forgotten and the other counters stay as
        // they are. `attempts` was worked out above, so a stored 2 for this version is still
        // returned as "3".
        if (resultCode == ping::kNoRealAttempt) {
            RegDeleteValueA(key.handle(), "InstallAttempts");
            RegDeleteValueA(key.handle(), "NewTreVersion");
        } else {
            // The count and its version are written as a pair, because the next run uses the count
            // only beside its own version.
            LONG result = setDword(key.handle(), "InstallAttempts", static_cast<DWORD>(attempts));
            if (result != ERROR_SUCCESS) {
                logFailedWrite("InstallAttempts", result);
            }
            result = setString(key.handle(), "NewTreVersion", product::kFullVersion);
            if (result != ERROR_SUCCESS) {
                logFailedWrite("NewTreVersion", result);
            }
        }
    } else {
        char installedVersion[kVersionBuffer] = {};
        DWORD installedSize = sizeof installedVersion - 1;
        // Only a rise in version counts. With UpdateCount 4, installing 1.8.0_40-b26 over 1.8.0_31
        // gives 5, while the same version or a stored 1.8.0_45 leaves both the 4 and TreVersion in
        // place.
        if (GetTreMetrics(key.handle(), "TreVersion", installedVersion, installedSize) !=
                ERROR_SUCCESS ||
            isOlderThanThisVersion(installedVersion)) {
            updates = updates + 1;
            LONG result = setString(key.handle(), "TreVersion", product::kFullVersion);
            if (result != ERROR_SUCCESS) {
                logFailedWrite("TreVersion", result);
            }
            result = setDword(key.handle(), "UpdateCount", static_cast<DWORD>(updates));
            if (result != ERROR_SUCCESS) {
                logFailedWrite("UpdateCount", result);
            }
        }
        // A success ends the series of attempts, so the next run starts at 1 again.
        RegDeleteValueA(key.handle(), "InstallAttempts");
        RegDeleteValueA(key.handle(), "NewTreVersion");
    }

    // Still -1 when no count is stored and this run raised none, as after a failed first
    // installation. The text then says 0, but no count is stored.
    if (updates == -1) {
        updates = 0;
    }
    // 12 bytes hold the longest int text, -2147483648, with its terminator.
    snprintf(updateCount, sizeof updateCount, "%d", updates);
    snprintf(installAttempts, sizeof installAttempts, "%d", attempts);
    logit(tstrings::format(
        "GetUpdatedTreMetrics() - MachineCounted: %s, InstallAttempts: %s, UpdateCount: %s\n",
        machineCounted, installAttempts, updateCount));
    return ERROR_SUCCESS;
}

// Opens the key for writing because the value is deleted after the read, so that the same count is
// not reported twice. A key that cannot be opened gives 0. With -2 the value stays where it is.
int TakeOfferedSponsorCount() {
    RegKey key;
    if (RegKey::open(metricsRoot(), kMetricsKey, RegKey::CreateForWrite, key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD count = 0;
    DWORD size = sizeof count;
    const LONG result = RegQueryValueExA(key.handle(), "OfferedSPCnt", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&count), &size);
    if (result == ERROR_SUCCESS) {
        RegDeleteValueA(key.handle(), "OfferedSPCnt");
        return static_cast<int>(count);
    }
    return result == ERROR_FILE_NOT_FOUND ? -1 : -2;
}

// Both values are queried even when the first fails, so the caller may still get the second. A
// missing value leaves its argument as it was, so callers need to initialise both.
LONG GetMSIStatus(DWORD& error, DWORD& extendedError) {
    RegKey key;
    const LONG opened =
        RegKey::open(RegKey::localMachine(), kTekoSoftKey, RegKey::OpenForRead, key);
    if (opened != ERROR_SUCCESS) {
        logit("Could not open the registry key.");
        return opened;
    }
    DWORD size = sizeof error;
    const LONG first = RegQueryValueExA(key.handle(), "MSIStatusError", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&error), &size);
    if (first != ERROR_SUCCESS) {
        logit("Could not get MSIStatusError registry value.");
    }
    // The first query overwrote `size`, so it is set again.
    size = sizeof extendedError;
    const LONG second = RegQueryValueExA(key.handle(), "MSIStatusExtendedError", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&extendedError), &size);
    if (second != ERROR_SUCCESS) {
        logit("Could not get MSIStatusExtendedError registry value.");
    }
    const LONG closed = key.closeKey();
    // The earliest error wins; the result of closing shows only when both reads succeeded.
    return first != ERROR_SUCCESS ? first : second != ERROR_SUCCESS ? second : closed;
}

// Can be repeated: a missing key or a missing value already counts as cleared. The key itself
// stays.
LONG ClearMSIStatus() {
    RegKey key;
    const LONG opened =
        RegKey::open(RegKey::localMachine(), kTekoSoftKey, RegKey::OpenForWrite, key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        logit("Could not find HKEY_LOCAL_MACHINE, SOFTWARE\\TekoSoft registry key.");
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        logit("Could not open HKEY_LOCAL_MACHINE, SOFTWARE\\TekoSoft registry key.");
        return opened;
    }
    // Queries first to tell a missing value from one that is there. ERROR_MORE_DATA means that the
    // value exists but is larger than a DWORD, so it is deleted as well.
    const auto clear = [&key](const char* name, const char* failure) -> LONG {
        DWORD value = 0;
        DWORD size = sizeof value;
        const LONG query = RegQueryValueExA(key.handle(), name, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
        if (query == ERROR_SUCCESS || query == ERROR_MORE_DATA) {
            const LONG deleted = RegDeleteValueA(key.handle(), name);
            if (deleted != ERROR_SUCCESS) {
                logit(failure);
            }
            return deleted;
        }
        return query == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : query;
    };
    const LONG first = clear("MSIStatusError", "Could not delete MSIStatusError registry value.");
    // Runs even when the first deletion failed, so that one stuck value does not keep the other
    // alive.
    const LONG second =
        clear("MSIStatusExtendedError", "Could not delete MSIStatusExtendedError registry value.");
    const LONG closed = key.closeKey();
    return first != ERROR_SUCCESS ? first : second != ERROR_SUCCESS ? second : closed;
}

// A key that cannot be opened leaves `buffer` untouched, while a value refused by readStringValue
// leaves it empty, so the result must be checked before the text is used.
bool ReadTekoSoftValue(const char* valueName, char* buffer, DWORD size) {
    RegKey software;
    RegKey tekoSoft;
    if (RegKey::open(RegKey::localMachine(), "Software", RegKey::OpenForRead, software) !=
            ERROR_SUCCESS ||
        RegKey::open(software, "TekoSoft", RegKey::OpenForRead, tekoSoft) != ERROR_SUCCESS) {
        return false;
    }
    return readStringValue(tekoSoft.handle(), valueName, buffer, size);
}

// The old status is read first and joined without a separator: "exists" and "reinstall" become
// "existsreinstall". An old status that is missing or unreadable counts as empty. TekoSoft is
// opened and not created, so without that key nothing is stored.
int SetInstallStatus(const char* text) {
    std::string value = text != nullptr ? text : "";
    if (text != nullptr) {
        char old[kVersionBuffer] = {};
        if (ReadTekoSoftValue("InstallStatus", old, sizeof old)) {
            value = std::string(old) + text;
        }
    }
    RegKey software;
    RegKey tekoSoft;
    if (RegKey::open(RegKey::localMachine(), "Software", RegKey::OpenForRead, software) !=
            ERROR_SUCCESS ||
        RegKey::open(software, "TekoSoft", RegKey::OpenForWrite, tekoSoft) != ERROR_SUCCESS) {
        return 1;
    }
    if (text != nullptr) {
        setString(tekoSoft.handle(), "InstallStatus", value.c_str());
        return 1;
    }
    tekoSoft.deleteValue("InstallStatus");
    // The key may go only when both counts come back as 0, because its other values would be lost
    // with it.
    DWORD subkeys = 1, values = 1;
    if (RegQueryInfoKeyA(tekoSoft.handle(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                         &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0) {
        // Windows keeps a deleted key until its last handle is closed, so this handle is given up
        // first.
        tekoSoft.closeKey();
        typedef LONG(WINAPI * RegDeleteKeyExFn)(HKEY, LPCSTR, REGSAM, DWORD);
        // RegDeleteKeyExA is missing on 32-bit Windows XP.
        const auto deleteKeyEx = reinterpret_cast<RegDeleteKeyExFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
        // The Ex form has to be told the registry view: 64-bit for a native 64-bit process, 32-bit
        // otherwise. The plain deletion is enough as a fallback, since 32-bit Windows has a single
        // view.
        if (deleteKeyEx != nullptr) {
            deleteKeyEx(software.handle(), "TekoSoft",
                        SysInfo::isNative64BitProcess() ? KEY_WOW64_64KEY : KEY_WOW64_32KEY, 0);
        } else {
            software.deleteSubkey("TekoSoft");
        }
    }
    return 1;
}

// Sorts upwards and walks back from the end, so the first release that differs from this
// installer's is the newest other one. With 1.7.0_80, 1.8.0_31 and 1.8.0_40 installed, an
// installer of 1.8.0_40 skips the last and gives 1.8.0_31. An installed 1.8.0_45 is given too,
// although it is newer than the installer. `text` is set only when the result is true.
bool GetLatestTreKey(std::string& text) {
    return guarded(TDS_CATCH_SITE, false, [&] {
        std::vector<InstalledRuntime> runtimes =
            TekoEnvironment::installedTre(SysInfo::use32BitView() ? 32 : 64);
        // Version decides first, then arch; between equals, entries with isTre set come last and
        // so are met first on the way back. The comparison must stay a strict ordering, as
        // std::stable_sort requires.
        std::stable_sort(runtimes.begin(), runtimes.end(),
                         [](const InstalledRuntime& a, const InstalledRuntime& b) {
                             if (a.version != b.version) {
                                 return a.version < b.version;
                             }
                             if (a.arch != b.arch) {
                                 return a.arch < b.arch;
                             }
                             return !a.isTre && b.isTre;
                         });
        // Dropping the fifth component, the build, makes 1.8.0_40-b26 and any other build of
        // 1.8.0_40 the same release.
        const TekoVersion thisRelease = TekoVersion(product::kRuntimeVersion).truncated(4);
        for (auto it = runtimes.rbegin(); it != runtimes.rend(); ++it) {
            const TekoVersion release = it->version.truncated(4);
            if (release != thisRelease) {
                text = release.toString();
                return true;
            }
        }
        return false;
    });
}
