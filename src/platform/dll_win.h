// Dynamic libraries. The program loads the libraries it calls itself only by full
// path from the system folder (systemDll), never through the search path, where
// a planted library of the same name could be picked up. The Windows libraries
// that are not KnownDLLs are delay-loaded (cmake/TdsDelayLoad.cmake); the hook
// here loads each of them by full path from the system folder on first use.
#pragma once

#include <stdexcept>
#include <string>

#include "foundation/tds_error.h"
#include "foundation/win.h"

// A loaded library; freed by the destructor when owned. Movable, not copyable.
class Dll {
  public:
    // LoadLibraryW; throws TdsError<SysError> "LoadLibraryW(<path>) failed".
    explicit Dll(const std::wstring& path);
    ~Dll();
    Dll(Dll&& other) noexcept;
    Dll& operator=(Dll&& other) noexcept;
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    // A library that does not come with Windows (the runtime's deploy.dll, the
    // sponsor library), by full path. The libraries it imports are looked for
    // in its own folder and the system folder only: LoadLibraryExW with
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, or
    // LOAD_WITH_ALTERED_SEARCH_PATH where Windows lacks those flags. Throws
    // TdsError<SysError> "LoadLibraryExW(<path>) failed".
    static Dll loadFromItsFolder(const std::wstring& path);

    HMODULE handle() const { return module_; }
    const std::wstring& path() const { return path_; }
    // GetProcAddress; null when the library has no such export.
    void* getProcAddress(const std::string& name) const;

  private:
    Dll(HMODULE module, std::wstring path);

    HMODULE module_;
    bool owned_;
    std::wstring path_;
};

// `name` ("ntdll", "kernel32", "shell32"; the system adds ".dll") loaded from the
// system folder by full path.
Dll systemDll(const std::string& name);

// An export of a library, looked up once. Where absence is normal (newer API
// on older Windows) callers test available() before they convert.
//
//   typedef LONG WINAPI RtlGetVersionFn(OSVERSIONINFOEXW*);
//   DllFunction<RtlGetVersionFn> rtlGetVersion(systemDll("ntdll"), "RtlGetVersion");
//   if (rtlGetVersion.available()) rtlGetVersion(&record);
template <class Signature>
class DllFunction {
  public:
    DllFunction(Dll dll, const std::string& name)
        : dll_(std::move(dll)), address_(dll_.getProcAddress(name)), name_(name) {}

    bool available() const { return address_ != nullptr; }
    // Throws TdsError<std::runtime_error> "function <name> is not available".
    operator Signature*() const {
        if (address_ == nullptr) {
            TDS_THROW(std::runtime_error("function " + name_ + " is not available"));
        }
        return reinterpret_cast<Signature*>(address_);
    }

  private:
    Dll dll_;
    void* address_;
    std::string name_;
};

// Makes the system folder the only place where this process looks for a library
// by name: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) where Windows
// has it (looked up in kernel32). Elsewhere SetDllDirectoryW(L"") takes the
// current folder out; the exe's folder stays searched there, which is why no
// library outside the KnownDLLs is imported by name. Called first in the
// process set-up; true when the search is system-only.
bool restrictLibrarySearch();

// Whether LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags (Windows 8 and
// later, Windows 7 and Vista with their update).
bool librarySearchFlagsSupported();

// `fileName` ("version.dll") by full path from the system folder, its own
// imports from there too; null when it cannot be loaded (a name with a path
// separator is refused). What the delay-load hook loads.
HMODULE loadSystemLibrary(const char* fileName);

// Loads `fileName` by full path from the system folder with LoadLibraryA; null
// after an ERROR record when it cannot. The caller frees the module. How the
// program's own code loads a system library (GDI+); the delay-load hook uses
// loadSystemLibrary, which writes no record while an import is being bound.
HMODULE TRE_System_LoadLibrary(const char* fileName);
