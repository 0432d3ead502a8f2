#include "foundation/unlinked_file_win.h"

#include <vector>

#include "foundation/tstrings.h"

namespace {

typedef DWORD WINAPI GetFinalPathNameByHandleWFn(HANDLE, LPWSTR, DWORD, DWORD);

// kernel32 is in every process: looked up there, never loaded.
GetFinalPathNameByHandleWFn* finalPathCall() {
    static GetFinalPathNameByHandleWFn* const call =
        reinterpret_cast<GetFinalPathNameByHandleWFn*>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    return call;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// `path` in the form final paths have: "\\?\C:\..." or "\\?\UNC\server\...".
std::wstring inFinalForm(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
    if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

// GetFullPathNameW or GetLongPathNameW of `path`; empty (GetLastError set) on failure.
template <typename Call>
std::wstring expanded(Call call, const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = call(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.assign(n, L'\0');
    }
}

DWORD fullPathName(LPCWSTR path, LPWSTR buffer, DWORD size) {
    return GetFullPathNameW(path, size, buffer, nullptr);
}

// Why `object` is not what its name promised (`expected`, in final form);
// empty when it is. A second name counts only for files.
std::string linkedReason(HANDLE object, const std::wstring& shown, const std::wstring& expected,
                         bool isFile) {
    const std::string name = tstrings::toAnsi(shown);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(object, &info)) return name + " cannot be examined";
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return name + " is a reparse point";
    }
    if (isFile && info.nNumberOfLinks > 1) return name + " has another name (a hard link)";
    // Wine shows its Unix links only this way. Windows XP has no such call:
    // there the reparse attribute alone decides.
    if (finalPathCall() == nullptr) return std::string();
    const std::wstring actual = finalPathOf(object);
    if (actual.empty()) return name + ": its final path cannot be read";
    if (lstrcmpiW(actual.c_str(), expected.c_str()) != 0) {
        return name + " leads to " + tstrings::toAnsi(actual);
    }
    return std::string();
}

}  // namespace

std::wstring finalPathOf(HANDLE object) {
    GetFinalPathNameByHandleWFn* const call = finalPathCall();
    if (call == nullptr) return std::wstring();
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD n = call(object, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0 || n >= buffer.size()) return std::wstring();
    return std::wstring(buffer.data(), n);
}

AppendOpen openForAppendThroughNoLink(const std::wstring& path, DWORD share, HANDLE& file,
                                      std::string& why) {
    file = INVALID_HANDLE_VALUE;
    const std::wstring full = expanded(fullPathName, path);
    size_t cut = full.size();
    while (cut > 0 && !isSeparator(full[cut - 1])) --cut;
    if (full.empty() || cut == 0 || cut == full.size()) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_NAME);
        return AppendOpen::failed;
    }
    const std::wstring folder = full.substr(0, cut);
    const std::wstring name = full.substr(cut);
    const std::wstring longFolder = expanded(GetLongPathNameW, folder);
    if (longFolder.empty()) return AppendOpen::failed;
    std::wstring expected = inFinalForm(longFolder);
    while (isSeparator(expected.back())) expected.pop_back();

    // The folder itself must be no link; the final path of the file, checked
    // after it is opened, catches a folder swapped in the meantime.
    const HANDLE held = CreateFileW(
        folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) return AppendOpen::failed;
    why = linkedReason(held, folder, expected, false);
    AppendOpen result = why.empty() ? AppendOpen::failed : AppendOpen::refused;
    if (why.empty()) {
        const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
        // Opened first, created only new: a creating open could follow a link
        // planted at the name into creating what it points to.
        for (int attempt = 0; attempt < 2 && file == INVALID_HANDLE_VALUE; ++attempt) {
            file = CreateFileW(full.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
                file =
                    CreateFileW(full.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
                if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
            } else {
                break;
            }
        }
        if (file != INVALID_HANDLE_VALUE) {
            why = linkedReason(file, full, expected + L"\\" + name, true);
            if (why.empty()) {
                result = AppendOpen::opened;
            } else {
                CloseHandle(file);
                file = INVALID_HANDLE_VALUE;
                result = AppendOpen::refused;
            }
        }
    }
    const DWORD error = GetLastError();
    CloseHandle(held);
    SetLastError(error);
    return result;
}
