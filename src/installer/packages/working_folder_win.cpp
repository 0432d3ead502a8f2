#include "installer/packages/working_folder_win.h"

#include "foundation/win.h"

#include <objbase.h>
#include <sddl.h>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"

const wchar_t kWorkingFolderAccessList[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

namespace {

// A name taken and made first by someone else costs one more try, not the run.
const int kCreateAttempts = 4;

// "tinstall-" and a new GUID: a name that nobody can know before this run.
bool newFolderName(std::string& name) {
    GUID guid;
    wchar_t text[40] = {};
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) return false;
    name = "tinstall-" + tstrings::toAnsi(text);
    return true;
}

// The Windows folder's "Temp": only its makers (and administrators) may change
// what is made there.
std::string windowsTemp() {
    char folder[MAX_PATH + 1] = {};
    const UINT size = GetSystemWindowsDirectoryA(folder, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return std::string();
    return std::string(folder) + "\\Temp";
}

}  // namespace

UniqueHandle OpenPlainFolder(const std::string& path) {
    // No FILE_SHARE_DELETE: while the handle is open, nobody can rename or
    // delete the folder, nor put a link in its place.
    UniqueHandle folder(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info)) {
        return UniqueHandle();
    }
    if (const DWORD refusal = PlainFolderRefusal(info.dwFileAttributes)) {
        SetLastError(refusal);
        return UniqueHandle();
    }
    return folder;
}

DWORD PlainFolderRefusal(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ERROR_BAD_PATHNAME;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    return 0;
}

bool WorkingFolder::createAt(const std::string& parent, const std::string& name) {
    remove();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            kWorkingFolderAccessList, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const std::string path = parent + "\\" + name;
    // Fails with ERROR_ALREADY_EXISTS for anything of that name: a folder that
    // someone made first is never taken over.
    const BOOL made = CreateDirectoryA(path.c_str(), &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (!made) {
        SetLastError(error);
        return false;
    }
    folder_ = OpenPlainFolder(path);
    if (!folder_.valid()) {
        // Removes what was made (a link itself, never what it leads to).
        const DWORD refusal = GetLastError();
        RemoveDirectoryA(path.c_str());
        SetLastError(refusal);
        return false;
    }
    path_ = path;
    return true;
}

bool WorkingFolder::create() {
    const std::string parent = windowsTemp();
    DWORD error = ERROR_PATH_NOT_FOUND;
    for (int attempt = 0; !parent.empty() && attempt < kCreateAttempts; ++attempt) {
        std::string name;
        if (!newFolderName(name)) break;
        if (createAt(parent, name)) {
            LOG_INFO("Working folder: " << path_);
            return true;
        }
        error = GetLastError();
        LOG_WARNING(failedCallText("Creating the working folder " + parent + "\\" + name, error));
    }
    LOG_ERROR("No working folder could be made under \"" << parent << "\"");
    SetLastError(error);
    return false;
}

void WorkingFolder::remove() {
    if (path_.empty()) return;
    // The folder is plain and only administrators can change it: what lies in
    // it is this run's.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                DeleteFileA((path_ + "\\" + found.cFileName).c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    folder_.reset();
    if (!RemoveDirectoryA(path_.c_str())) {
        LOG_WARNING(failedCallText("Removing the working folder " + path_, GetLastError()));
    }
    path_.clear();
}
