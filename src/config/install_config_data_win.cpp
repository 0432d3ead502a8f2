/*
 * Answers the host's questions through Win32 and turns a raw Windows command line into the list
 * that LoadConfigSettings takes. The runtime file has the longest path: a HeldPath enters its
 * folders one by one and opens the file, and the size check and the read then use that handle
 * rather than the name. Failures come back as settings codes, and readRuntimeConfigFile and
 * LoadCommandLine turn standard exceptions into kUnexpected.
 */
#include "config/install_config_data_win.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/admin_only_win.h"
#include "platform/resources_win.h"
#include "platform/scoped_handle_win.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"

namespace {

// The settings library's limit for any configuration file.
const LONGLONG kMaxRuntimeFileBytes = 1048576;

}  // namespace

std::string WinInstallConfigHost::loadString(unsigned id, size_t maxBytes) {
    // As LoadStringA reads it (the options that name the UI language are what is
    // being read), from the program's packed string tables too.
    return StringResource(id, module_).stringAsWindowsChooses(maxBytes);
}

void WinInstallConfigHost::showError(const std::string& text, const std::string& caption) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
}

// Sharing only for reading makes the open fail while another handle has write access, as it does
// for a missing file. The answer holds for the moment of the call only.
bool WinInstallConfigHost::canOpenForRead(const std::string& ansiPath) {
    UniqueHandle file(CreateFileA(ansiPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

std::string WinInstallConfigHost::toAnsi(const std::string& utf8) {
    return tstrings::utf8ToAnsi(utf8);
}

int WinInstallConfigHost::readRuntimeConfigFile(const std::string& path, std::string& bytes) {
    try {
        std::wstring wide = tstrings::toUtf16(path);
        // The prefix check and the split below look for backslashes alone.
        for (wchar_t& c : wide) {
            if (c == L'/') c = L'\\';
        }
        // The folders to walk: from the first one below the common application
        // data folder, which any user may add folders to, down to the file.
        std::wstring base;
        std::wstring common = tstrings::toUtf16(settings_impl::commonAppDataDir());
        while (!common.empty() && common.back() == L'\\') common.pop_back();
        // The backslash must follow the prefix directly: with C:\ProgramData as the common folder,
        // C:\ProgramDataX\a.cfg is not below it. The length test comes first and keeps the index
        // in range.
        if (wide.size() > common.size() + 1 && wide[common.size()] == L'\\' &&
            lstrcmpiW(wide.substr(0, common.size()).c_str(), common.c_str()) == 0) {
            base = common;
        } else {
            // The base is the file's own folder here, so the file name is the only part. A path
            // without a backslash becomes the base as a whole, leaves no parts and ends in
            // kCannotOpen.
            base = wide.substr(0, wide.find_last_of(L'\\'));
        }
        std::vector<std::wstring> parts;
        // Below C:\ProgramData, the path C:\ProgramData\A\\b.cfg gives "A" and "b.cfg"; the empty
        // piece between the doubled backslashes is dropped.
        for (size_t start = base.size() + 1; start <= wide.size();) {
            const size_t end = std::min(wide.find(L'\\', start), wide.size());
            if (end > start) parts.push_back(wide.substr(start, end - start));
            start = end + 1;
        }
        if (parts.empty()) return settings::kCannotOpen;
        HeldPath held(base);
        std::string why;
        // Stops before the last part, which is the file and is opened separately.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const HeldPath::Step step = held.enter(parts[i], false, true, why);
            if (step == HeldPath::Missing) return settings::kCannotOpen;
            if (step == HeldPath::Refused) {
                LOG_WARNING("The runtime configuration file is ignored: " << why);
                return kRefusedRuntimeFile;
            }
        }
        UniqueHandle file;
        DWORD error = 0;
        // Sharing for writing as well lets the open succeed while another program has the file
        // open to write.
        const HeldPath::Step step =
            held.open(parts.back(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      true, file, why, error);
        if (step == HeldPath::Missing) return settings::kCannotOpen;
        if (step == HeldPath::Refused) {
            LOG_WARNING("The runtime configuration file is ignored: " << why);
            return kRefusedRuntimeFile;
        }
        // The largest size accepted is 1048575 bytes. The read is given that limit too, since the
        // size may be unavailable or change after this check.
        LARGE_INTEGER size;
        if (GetFileSizeEx(file.get(), &size) && size.QuadPart >= kMaxRuntimeFileBytes) {
            return settings::kFileTooLong;
        }
        if (!readHeldFile(file.get(), kMaxRuntimeFileBytes - 1, bytes)) return settings::kReadError;
        return 0;
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        return settings::kUnexpected;
    }
}

namespace {

// CommandLineToArgvW puts the pointers and the texts into one block, so a single LocalFree
// releases them all.
struct LocalFreer {
    void operator()(LPWSTR* list) const { LocalFree(list); }
};

}  // namespace

int InstallConfigData::LoadCommandLine(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    // For an empty string CommandLineToArgvW would answer with the path of the running executable;
    // here the list stays empty instead.
    if (commandLine != nullptr && *commandLine != L'\0') {
        int count = 0;
        LPWSTR* split = CommandLineToArgvW(commandLine, &count);
        if (split == nullptr) {
            LOG_ERROR(tstrings::format("%s failed with %s", "CommandLineToArgvW",
                                       systemErrorText(GetLastError()).c_str()));
            return settings::kUnexpected;
        }
        // Owns the list before the conversion starts, so it is freed even if toUtf8 throws.
        std::unique_ptr<LPWSTR, LocalFreer> owner(split);
        try {
            for (int i = 0; i < count; ++i) {
                arguments.push_back(tstrings::toUtf8(split[i]));
            }
        } catch (const std::exception& e) {
            logException(e, TDS_HERE);
            return settings::kUnexpected;
        }
    }
    return LoadConfigSettings(arguments);
}
