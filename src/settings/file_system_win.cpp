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

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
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

// A new file with the access list of protectedFileSddl; -1 on any failure.
int createProtectedFile(const FileName& name) {
    const std::wstring sddl = protectedFileSddl();
    if (sddl.empty()) return -1;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return -1;
    }
    std::unique_ptr<void, LocalFreer> ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE file = CreateFileW(wideOf(name), GENERIC_READ | GENERIC_WRITE, 0, &attributes,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd == -1) CloseHandle(file);
    return fd;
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

int makeDirectory(const FileName& name) { return _wmkdir(wideOf(name)) == 0 ? 0 : errno; }

void removeFile(const FileName& name) { _wremove(wideOf(name)); }

bool replaceFile(const FileName& target, const FileName& replacement) {
    // ReplaceFileW gives the new content the replaced file's security and attributes.
    return ReplaceFileW(wideOf(target), wideOf(replacement), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE;
}

int writeNewProtectedFile(const FileName& name, const std::string& text) {
    const int fd = createProtectedFile(name);
    if (fd == -1) return settings::kCannotOpen;
    const int written = _write(fd, text.data(), static_cast<unsigned>(text.size()));
    const bool closed = _close(fd) == 0;
    if (written != static_cast<int>(text.size()) || !closed) {
        removeFile(name);
        return settings::kShortWrite;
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
