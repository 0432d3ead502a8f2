// Windows file calls of the settings library: names are opened by their UTF-16
// form; a new configuration file is created with its own access list.
#include "foundation/win.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <direct.h>
#include <memory>
#include <string>
#include <vector>

#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/admin_only_win.h"
#include "platform/scoped_handle_win.h"
#include "settings/file_system.h"
#include "settings/file_system_win.h"
#include "settings/settings_exception.h"
#include "settings/utf8.h"

namespace settings_impl {

namespace {

// Largest security identifier (SECURITY_MAX_SID_SIZE).
const DWORD kMaxSidBytes = 68;

const wchar_t* wideOf(const FileName& name) {
    return reinterpret_cast<const wchar_t*>(name.wide().c_str());
}

std::wstring toWide(const char* text) {
    std::wstring wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<wchar_t>(*p));
    return wide;
}

std::string utf8Of(const wchar_t* text) {
    const std::u16string wide(reinterpret_cast<const char16_t*>(text));
    std::string narrow;
    if (!utf16ToUtf8(wide, narrow)) {
        TDS_THROW(settings::Exception(settings::kUnexpected));
    }
    return narrow;
}

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
typedef std::unique_ptr<void, HandleCloser> ScopedHandle;

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// "S-1-5-21-...-513": the users group of the account domain of the process's user.
std::wstring domainUsersSidText() {
    ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId()));
    if (!process) return std::wstring();
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, &rawToken)) return std::wstring();
    ScopedHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::wstring();
    std::unique_ptr<BYTE[]> info(new BYTE[size]);
    if (!GetTokenInformation(token.get(), TokenUser, info.get(), size, &size))
        return std::wstring();
    BYTE userSid[kMaxSidBytes];
    if (!CopySid(kMaxSidBytes, userSid, reinterpret_cast<TOKEN_USER*>(info.get())->User.Sid)) {
        return std::wstring();
    }
    BYTE domainSid[kMaxSidBytes];
    DWORD domainSize = kMaxSidBytes;
    if (!GetWindowsAccountDomainSid(userSid, domainSid, &domainSize)) return std::wstring();
    BYTE usersSid[kMaxSidBytes];
    DWORD usersSize = kMaxSidBytes;
    if (!CreateWellKnownSid(WinAccountDomainUsersSid, domainSid, usersSid, &usersSize)) {
        return std::wstring();
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(usersSid, &text)) return std::wstring();
    std::unique_ptr<void, LocalFreer> owned(text);
    return text;
}

}  // namespace

// Not protected ("D:" without "P"), so the folder's inheritable entries still apply.
std::wstring protectedFileSddl() {
    const std::wstring users = domainUsersSidText();
    if (users.empty()) return std::wstring();
    return L"D:(A;;FA;;;BA)(A;;FR;;;" + users + L")(A;;FR;;;WD)";
}

FILE* openFile(const FileName& name, const char* mode) {
    return _wfopen(wideOf(name), toWide(mode).c_str());
}

bool pathExists(const FileName& name) {
    struct _stat64i32 info;
    return _wstat64i32(wideOf(name), &info) == 0;
}

namespace {

// The parts of the absolute `name` in UTF-16, the drive first: kInvalidName
// for a name that is not absolute or names no file in a folder, kUnexpected
// for one that is not UTF-8.
int widePartsOf(const FileName& name, std::vector<std::wstring>& wideParts) {
    bool absolute = false;
    const std::vector<std::string> parts = splitFileName(name.narrow(), absolute);
    if (!absolute || parts.size() < 2) return settings::kInvalidName;
    for (const std::string& part : parts) {
        std::u16string wide;
        if (!utf8ToUtf16(part, wide)) return settings::kUnexpected;
        wideParts.push_back(std::wstring(wide.begin(), wide.end()));
    }
    return settings::kSuccess;
}

}  // namespace

// Reached from the drive root one folder at a time and deleted through the
// file's own handle: a link or junction on the way (or at the file) leaves
// whatever it leads to as it is.
void removeFile(const FileName& name) {
    std::vector<std::wstring> parts;
    if (widePartsOf(name, parts) != settings::kSuccess) return;
    HeldPath held(parts.front() + L"\\");
    std::string why;
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        const HeldPath::Step step = held.enter(parts[i], false, false, why);
        if (step == HeldPath::Refused) LOG_WARNING("Not removed: " << why);
        if (step != HeldPath::Entered) return;
    }
    UniqueHandle file;
    DWORD error = 0;
    const HeldPath::Step found =
        held.open(parts.back(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, false, file, why, error);
    if (found == HeldPath::Refused) LOG_WARNING("Not removed: " << why);
    if (found == HeldPath::Entered && !deleteThroughHandle(file.get(), why)) {
        LOG_WARNING("Not removed: " << name.narrow() << ": " << why);
    }
}

namespace {

// Beside the file it replaces, so that the final move stays on one volume.
const wchar_t kReplacementSuffix[] = L".new";

// The whole text through `file`; false when it is not all written.
bool writeAll(HANDLE file, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// What the C run-time's text mode makes of a text: CR LF for each line feed.
std::string withCrLf(const std::string& text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') result.push_back('\r');
        result.push_back(c);
    }
    return result;
}

}  // namespace

int saveTextFile(const FileName& name, const std::string& text, bool textMode) {
    std::vector<std::wstring> wideParts;
    const int named = widePartsOf(name, wideParts);
    if (named != settings::kSuccess) return named;
    HeldPath held(wideParts.front() + L"\\");
    std::string why;
    for (size_t i = 1; i + 1 < wideParts.size(); ++i) {
        if (held.enter(wideParts[i], true, false, why) != HeldPath::Entered) {
            LOG_ERROR("Cannot write " << name.narrow() << ": " << why);
            // Something that is there but is no plain folder (a file, a link)
            // leaves the file unopened; a folder that cannot be made is 311.
            const bool somethingThere =
                GetFileAttributesW(held.pathOf(wideParts[i]).c_str()) != INVALID_FILE_ATTRIBUTES;
            return somethingThere ? settings::kCannotOpen : settings::kInvalidName;
        }
    }
    const std::wstring& file = wideParts.back();
    UniqueHandle existing;
    DWORD error = 0;
    const HeldPath::Step found =
        held.open(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                  false, existing, why, error);
    if (found == HeldPath::Refused) {
        LOG_ERROR("Cannot write " << name.narrow() << ": " << why);
        return settings::kCannotOpen;
    }
    if (found == HeldPath::Missing) {
        const std::wstring sddl = protectedFileSddl();
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (sddl.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
            return settings::kCannotOpen;
        }
        std::unique_ptr<void, LocalFreer> ownedDescriptor(descriptor);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
        UniqueHandle created;
        if (held.open(file, GENERIC_WRITE, 0, CREATE_NEW, false, created, why, error,
                      &attributes) != HeldPath::Entered) {
            return settings::kCannotOpen;
        }
        const bool written = writeAll(created.get(), text);
        created.reset();
        if (!written) {
            DeleteFileW(held.pathOf(file).c_str());
            return settings::kShortWrite;
        }
        return settings::kSuccess;
    }
    existing.reset();
    // A leftover (or a link planted in its place) goes first: the
    // replacement is always a file of its own.
    const std::wstring replacementName = file + kReplacementSuffix;
    const std::wstring replacementPath = held.pathOf(replacementName);
    DeleteFileW(replacementPath.c_str());
    UniqueHandle replacement;
    if (held.open(replacementName, GENERIC_WRITE, 0, CREATE_NEW, false, replacement, why, error) !=
        HeldPath::Entered) {
        return settings::kCannotOpen;
    }
    const bool written = writeAll(replacement.get(), textMode ? withCrLf(text) : text);
    replacement.reset();
    if (!written) {
        DeleteFileW(replacementPath.c_str());
        return settings::kShortWrite;
    }
    // ReplaceFileW gives the new content the replaced file's security and attributes.
    if (!ReplaceFileW(held.pathOf(file).c_str(), replacementPath.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        DeleteFileW(replacementPath.c_str());
        return settings::kCannotOpen;
    }
    return settings::kSuccess;
}

std::string currentDirectory() {
    wchar_t buffer[MAX_PATH];
    if (_wgetcwd(buffer, MAX_PATH) == nullptr) {
        TDS_THROW(settings::Exception(settings::kUnexpected));
    }
    return utf8Of(buffer);
}

std::string commonAppDataDir() {
    wchar_t buffer[MAX_PATH];
    if (FAILED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        TDS_THROW(settings::Exception(settings::kUnexpected));
    }
    return utf8Of(buffer);
}

}  // namespace settings_impl
