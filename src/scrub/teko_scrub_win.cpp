#include "scrub/teko_scrub_win.h"

#include <cstdio>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/teko_version.h"
#include "foundation/tstrings.h"
#include "foundation/unlinked_file_win.h"
#include "foundation/win.h"
#include "platform/executor_win.h"
#include "platform/msiexec_win.h"
#include "platform/reg_key_win.h"
#include "platform/scoped_handle_win.h"
#include "scrub/inventory_win.h"
#include "scrub/tcleaner.h"

namespace tscrub {

namespace {

const size_t kCommandSize = 1024;
const size_t kLogPathSize = 240;
const DWORD kRebootRequired = 3010;
const char kLogFileName[] = "TekoScrub.log";

// Formats into a buffer of `size` bytes: a longer text is cut.
std::string bounded(const char* format, const std::string& code, size_t size) {
    std::string text = tstrings::format(format, code.c_str());
    if (text.size() > size - 1) {
        text.resize(size - 1);
    }
    return text;
}

// msiexec could not be started: one record in the removal log; the removal fails.
void recordMissingMsiexec() {
    char temp[MAX_PATH] = {0};
    const DWORD length = GetTempPathA(sizeof temp, temp);
    const std::string dir = length == 0 || length >= sizeof temp ? std::string("%TEMP%") : temp;
    const std::string path = dir + kLogFileName;
    // A temporary folder too long for the log's name leaves the record out; the
    // message below still says what happened.
    if (path.size() < kLogPathSize) {
        // Elevated, in the user's temporary folder: through no link or junction.
        HANDLE opened = INVALID_HANDLE_VALUE;
        std::string why;
        const AppendOpen open =
            openForAppendThroughNoLink(tstrings::fromAnsi(path), FILE_SHARE_READ, opened, why);
        if (open == AppendOpen::refused) {
            LOG_ERROR("Not writing the removal log: " + why);
            std::fprintf(stderr, "Create-File-Wrapper:%s",
                         systemErrorText(ERROR_ACCESS_DENIED).c_str());
        } else if (open == AppendOpen::failed) {
            std::fprintf(stderr, "Create-File-Wrapper:%s", systemErrorText(GetLastError()).c_str());
        } else {
            UniqueHandle file(opened);
            const char record[] = "Cannot execute msiexec.exe";
            DWORD written = 0;
            WriteFile(file.get(), record, sizeof record - 1, &written, nullptr);
        }
    }
    std::fprintf(stderr, "Cannot execute misexec.exe");
}

// Thrown by the product's remover when msiexec could not be started: no other
// product code would fare better, so the removal of the release stops there.
struct MsiexecNotStarted {
    int exitCode;
};

// The removal of one product code, telling in `started` whether msiexec ran.
bool runMsiexec(const std::string& code, int& exitCode, bool& started) {
    // By its full path: a bare "MsiExec.exe" would be looked for first in the
    // installer's folder and the current folder, which the user can write.
    Executor msiexec(MsiexecPath());
    msiexec.setArguments(bounded("REBOOT=Suppress /x %s /qn", code, kCommandSize));
    msiexec.setWait(true);
    started = msiexec.startExecution();
    if (!started) {
        const DWORD error = msiexec.lastError();
        LOG_ERROR(tstrings::format("%s failed with %s", msiexec.commandLine().c_str(),
                                   systemErrorText(error).c_str()));
        recordMissingMsiexec();
        // A failed removal: the ping carries why msiexec did not start.
        exitCode = static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_FUNCTION_FAILED);
        return false;
    }
    const DWORD code32 = msiexec.finishExecution();
    exitCode = static_cast<int>(code32);
    const bool ok = code32 == 0 || code32 == kRebootRequired;
    if (ok) {
        const std::string key = bounded(
            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", code, kCommandSize);
        RegKey::localMachine().deleteSubkey(key);
    }
    return ok;
}

}  // namespace

bool TekoScrub::uninstallProduct(const std::string& code, int& exitCode) {
    bool started = false;
    return runMsiexec(code, exitCode, started);
}

bool TekoScrub::uninstallTREVersion(const std::string& version, bool is64, int& exitCode) {
    const ProductRemover remover = [](const std::string& code, int& exitCode) {
        bool started = false;
        const bool ok = runMsiexec(code, exitCode, started);
        if (!started) {
            throw MsiexecNotStarted{exitCode};
        }
        return ok;
    };
    return uninstallTREVersion(version, is64, exitCode, remover);
}

bool TekoScrub::uninstallTREVersion(const std::string& version, bool is64, int& exitCode,
                                    const ProductRemover& remover) {
    const int bits = is64 ? 64 : 32;
    bool ok = false;
    if (isRuntimeRegistered(version, bits)) {
        const TekoVersion v(version);
        const bool classic = v >= TekoVersion("1.4.2") && v < TekoVersion("1.6.0_10");
        try {
            ok = remover(TCleaner::getProductGUID(version, bits, TCleaner::PlainGuid), exitCode);
            if (!ok && !classic) {
                const std::string family = v.truncated(3).toString();
                for (int n = v.update(); n >= 0 && !ok; --n) {
                    const std::string candidate = family + "_" + std::to_string(n);
                    ok = remover(TCleaner::getProductGUID(candidate, bits, TCleaner::ScanGuid),
                                 exitCode);
                }
            }
        } catch (const MsiexecNotStarted& notStarted) {
            exitCode = notStarted.exitCode;
        }
    }
    if (ok) {
        LOG_INFO(tstrings::format("%s %dbit successfully uninstalled", version.c_str(), bits));
        return true;
    }
    LOG_ERROR(tstrings::format(
        "%s failed with %s",
        tstrings::format("Failed to uninstall %s %dbit", version.c_str(), bits).c_str(),
        systemErrorText(static_cast<unsigned long>(exitCode)).c_str()));
    return false;
}

}  // namespace tscrub
