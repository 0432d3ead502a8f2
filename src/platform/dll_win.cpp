/*
 * Loads libraries and narrows the folders that Windows searches for them. Dll owns its module and
 * frees it once, however often it is moved, while the functions that return a bare HMODULE leave
 * it to the caller. The delay-load hook goes through loadSystemLibrary, so delayed imports come
 * from the system folder too. restrictLibrarySearch changes the search for the whole process and
 * affects only loads made after it. Whether kernel32 exports SetDefaultDllDirectories decides
 * between the newer search flags and the older altered search path.
 */
#include "platform/dll_win.h"

#include <cstdio>
#include <cstring>

#include <delayimp.h>

#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/sys_error.h"
#include "foundation/tstrings.h"
#include "platform/sys_info.h"

Dll::Dll(const std::wstring& path)
    : module_(LoadLibraryW(path.c_str())), owned_(true), path_(path) {
    if (module_ == nullptr) {
        // Read before the message is built, since calls made for that could overwrite the thread's
        // last error.
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadLibraryW),
                           "LoadLibraryW(" + tstrings::toUtf8(path) + ") failed", code));
    }
}

// Takes over a module that is already loaded; loadFromItsFolder has ruled out null before it comes
// here.
Dll::Dll(HMODULE module, std::wstring path)
    : module_(module), owned_(true), path_(std::move(path)) {}

Dll Dll::loadFromItsFolder(const std::wstring& path) {
    // Either choice looks for the library's own dependencies in its folder rather than the exe's.
    // Both need `path` to be absolute.
    const DWORD flags = librarySearchFlagsSupported()
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                            : LOAD_WITH_ALTERED_SEARCH_PATH;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
    if (module == nullptr) {
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadLibraryExW),
                           "LoadLibraryExW(" + tstrings::toUtf8(path) + ") failed", code));
    }
    return Dll(module, path);
}

Dll::~Dll() {
    if (owned_ && module_ != nullptr) {
        FreeLibrary(module_);
    }
}

Dll::Dll(Dll&& other) noexcept
    : module_(other.module_), owned_(other.owned_), path_(std::move(other.path_)) {
    // Emptying the source keeps its destructor from freeing the module that now belongs here.
    other.module_ = nullptr;
    other.owned_ = false;
}

Dll& Dll::operator=(Dll&& other) noexcept {
    // Moving an object onto itself would otherwise free the module and then keep the dead handle.
    if (this != &other) {
        // The old module goes first, as its handle is about to be overwritten; addresses taken
        // from it may be invalid afterwards.
        if (owned_ && module_ != nullptr) {
            FreeLibrary(module_);
        }
        module_ = other.module_;
        owned_ = other.owned_;
        path_ = std::move(other.path_);
        other.module_ = nullptr;
        other.owned_ = false;
    }
    return *this;
}

// Null when the library exports no such name. The address holds only while the module stays
// loaded, so it must not outlive this object.
void* Dll::getProcAddress(const std::string& name) const {
    return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
}

// Throws SysError when the load fails, like the constructor it uses.
Dll systemDll(const std::string& name) {
    return Dll(tstrings::fromAnsi(joinPath(SysInfo::getSystem32Dir(), name)));
}

namespace {

typedef BOOL WINAPI SetDefaultDllDirectoriesFn(DWORD directoryFlags);

// Looked up at run time because a static import would keep the program from starting on a Windows
// that lacks the function.
SetDefaultDllDirectoriesFn* setDefaultDllDirectories() {
    // kernel32 is in every process; nothing is loaded to ask it.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr
               ? nullptr
               : reinterpret_cast<SetDefaultDllDirectoriesFn*>(
                     reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

// The delay-load helper asks before it would call LoadLibraryA with the bare
// name, which searches the exe's folder first where the search is not yet (or
// cannot be) restricted.
FARPROC WINAPI loadDelayedLibraryFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
    // The helper calls the hook at several stages; null lets it carry on as usual at the others.
    if (notification != dliNotePreLoadLibrary) {
        return nullptr;
    }
    HMODULE module = loadSystemLibrary(info->szDll);
    if (module == nullptr) {
        // What the helper itself raises when a library is missing; its fallback
        // to a search by name must never run.
        ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
        RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
    }
    // The helper takes a non-null result as the loaded module and skips its own LoadLibrary.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(module));
}

}  // namespace

// Read by the toolchain's delay-load helper. Defined beside restrictLibrarySearch,
// which tinstall.exe calls first, so that the program links it and the helper's
// empty default (search by bare name) never wins.
PfnDliHook __pfnDliNotifyHook2 = loadDelayedLibraryFromSystemFolder;

// The LOAD_LIBRARY_SEARCH flags came to Windows together with this function, so its presence
// stands for theirs.
bool librarySearchFlagsSupported() { return setDefaultDllDirectories() != nullptr; }

// True only when System32 alone has become the default search. False means that limit is not in
// force, whether or not the fallback below worked.
bool restrictLibrarySearch() {
    SetDefaultDllDirectoriesFn* setDefault = setDefaultDllDirectories();
    if (setDefault != nullptr) {
        if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            return true;
        }
        LOG_ERROR("SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) failed with "
                  << systemErrorText(GetLastError()));
    }
    if (!SetDllDirectoryW(L"")) {
        LOG_ERROR("SetDllDirectory(\"\") failed with " << systemErrorText(GetLastError()));
    }
    return false;
}

HMODULE loadSystemLibrary(const char* fileName) {
    // Only a bare name may pass: a separator or colon, as in "..\x.dll", could lead out of the
    // system folder.
    if (fileName == nullptr || std::strpbrk(fileName, "\\/:") != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const size_t nameLength = std::strlen(fileName);
    // The 1 is for the backslash. With a 19-character folder, kernel32.dll gives 19 + 1 + 12 = 32;
    // the limit of 259 leaves room for the null. A buffer too small for the folder yields the size
    // needed, which this test refuses as well.
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    wchar_t* end = path + length;
    *end++ = L'\\';
    // Runs to nameLength inclusive, so the terminating null is copied too.
    for (size_t i = 0; i <= nameLength; ++i) {
        *end++ = static_cast<unsigned char>(fileName[i]);  // import names are ASCII
    }
    return LoadLibraryExW(path, nullptr,
                          librarySearchFlagsSupported() ? LOAD_LIBRARY_SEARCH_SYSTEM32
                                                        : LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Each failure is logged here and gives null, so the caller has only the result to check.
HMODULE TRE_System_LoadLibrary(const char* fileName) {
    char systemDir[MAX_PATH];
    const UINT length = GetSystemDirectoryA(systemDir, MAX_PATH);
    if (length == 0 || length > MAX_PATH) {
        LOG_ERROR(tstrings::format("GetSystemDirectory failed.  Return Code: %d, ErrorCode: %d",
                                   static_cast<int>(length), static_cast<int>(GetLastError())));
        return nullptr;
    }
    char path[MAX_PATH];
    const int written = snprintf(path, sizeof path, "%s\\%s", systemDir, fileName);
    // snprintf returns the length the whole text needs, so a value of sizeof path or more means it
    // was cut.
    if (written < 0 || written >= static_cast<int>(sizeof path)) {
        // A cut path would name another file; refuse it instead.
        LOG_ERROR(
            tstrings::format("_snprintf failed.  ErrorCode: %d", static_cast<int>(GetLastError())));
        return nullptr;
    }
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        LOG_ERROR(tstrings::format("LoadLibrary(%s) failed.  ErrorCode: %d", path,
                                   static_cast<int>(GetLastError())));
    }
    return module;
}
