#include "platform/dll_win.h"

#include <cstdio>

#include "foundation/sys_error.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/file_path.h"
#include "platform/sys_info.h"

Dll::Dll(const std::wstring& path)
    : module_(LoadLibraryW(path.c_str())), owned_(true), path_(path) {
    if (module_ == nullptr) {
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadLibraryW),
                           "LoadLibraryW(" + tstrings::toUtf8(path) + ") failed", code));
    }
}

Dll::~Dll() {
    if (owned_ && module_ != nullptr) {
        FreeLibrary(module_);
    }
}

Dll::Dll(Dll&& other) noexcept
    : module_(other.module_), owned_(other.owned_), path_(std::move(other.path_)) {
    other.module_ = nullptr;
    other.owned_ = false;
}

Dll& Dll::operator=(Dll&& other) noexcept {
    if (this != &other) {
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

void* Dll::getProcAddress(const std::string& name) const {
    return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
}

Dll systemDll(const std::string& name) {
    return Dll(tstrings::toUtf16(joinPath(SysInfo::getSystem32Dir(), name)));
}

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
