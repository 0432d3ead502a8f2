// Dynamic libraries. The program loads the libraries it calls itself only by full
// path from the system folder (systemDll), never through the search path, where
// a planted library of the same name could be picked up.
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

    HMODULE handle() const { return module_; }
    const std::wstring& path() const { return path_; }
    // GetProcAddress; null when the library has no such export.
    void* getProcAddress(const std::string& name) const;

  private:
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

// Loads `fileName` by full path from the system folder with LoadLibraryA; null
// after an ERROR record when it cannot. The caller frees the module.
HMODULE TRE_System_LoadLibrary(const char* fileName);
