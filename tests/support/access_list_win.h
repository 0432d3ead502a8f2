// The access list of a file as SDDL text ("D:..."), for tests of files written
// with an access list of their own.
#pragma once

#include <string>

#include "foundation/win.h"

#include <aclapi.h>
#include <sddl.h>

namespace testsupport {

// The owner of every file under Wine, which keeps no owners on disk.
const char kWineUserSid[] = "S-1-5-21-0-0-0-1000";

// Empty when the access list cannot be read.
inline std::wstring daclText(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return std::wstring();
    }
    wchar_t* text = nullptr;
    std::wstring result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

// Whether the file system of `dir` keeps the security descriptor given to a new
// file (Wine's does not).
inline bool keepsFileSecurity(const std::wstring& dir) {
    const std::wstring probe = dir + L"\\security.probe";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BU)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS, 0, nullptr);
    LocalFree(descriptor);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    const bool kept = daclText(probe) == L"D:P(A;;FA;;;BU)";
    DeleteFileW(probe.c_str());
    return kept;
}

}  // namespace testsupport
