/*
 * Wraps the Win32 calls that find, create, delete and read the version of files. createTempFile
 * hands the tick count to createTempFileFrom, which tries names until one can be created.
 * deletePersistentFile strings the smaller functions together: existence, deletion now, deletion
 * at reboot. fileExists and tryDeleteFile answer false on failure, while the others throw; no
 * state is kept between calls.
 */
#include "platform/file_utils_win.h"

#include "foundation/win.h"

#include <stdexcept>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/scoped_handle_win.h"

namespace {

const int kTempFileAttempts = 100;

// Being noreturn, it lets getFileVersion run on after each check without an else branch.
[[noreturn]] void versionError(const std::string& record) {
    LOG_ERROR(record);
    throw std::runtime_error("error");
}

}  // namespace

bool fileExists(const std::string& path) {
    // Every failure counts as "not there", whatever its reason.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string createTempFile(const std::string& dir, const std::string& prefix,
                           const std::string& extension) {
    return createTempFileFrom(dir, prefix, extension, GetTickCount());
}

std::string createTempFileFrom(const std::string& dir, const std::string& prefix,
                               const std::string& extension, unsigned long start) {
    const std::string base = removeTrailingSeparators(dir) + "\\" + prefix;
    for (int i = 0; i < kTempFileAttempts; ++i) {
        // With start 500 the names run from 500 to 599. The sum is unsigned, so past the top of
        // its range it goes on from 0.
        const std::string name = base + tstrings::toString(start + i) + "." + extension;
        // CREATE_NEW: a name that exists already is never reused.
        UniqueHandle file(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        // Any failure uses up an attempt, so a missing folder also ends in the exception below.
        // The handle closes on return; the empty file stays and is the caller's to delete.
        if (file.valid()) {
            return name;
        }
    }
    throw std::runtime_error("cannot create temp file");
}

bool tryDeleteFile(const std::string& path) {
    try {
        // A failure still leaves deleteFile's ERROR record in the log.
        FileUtils::deleteFile(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace FileUtils {

void deleteFile(const std::string& path) {
    if (!DeleteFileA(path.c_str())) {
        LOG_ERROR(failedCallText("DeleteFile(" + path + ")", GetLastError()));
        throw std::runtime_error("DeleteFile failed");
    }
}

void deleteOnReboot(const std::string& path) {
    // Windows accepts this only from an administrator or the LocalSystem account.
    if (!MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        // Read at once, before building the text could change the last error.
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&MoveFileExA),
                           "deleteOnReboot(" + path + ") failed", code));
    }
}

void deletePersistentFile(const std::string& path) {
    if (fileExists(path) && !tryDeleteFile(path)) {
        LOG_INFO("cannot delete file " << path << ", schedule deletion on reboot");
        deleteOnReboot(path);
    }
}

FileVersion getFileVersion(const std::string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) {
        versionError(failedCallText(
            tstrings::format("GetFileVersionInfoSize for \"%s\"", path.c_str()), GetLastError()));
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) {
        versionError(failedCallText(tstrings::format("GetFileVersionInfo for \"%s\"", path.c_str()),
                                    GetLastError()));
    }
    void* block = nullptr;
    UINT blockSize = 0;
    // The root block "\" is the fixed version information. `block` points into `data`, so it is
    // not freed and is valid only as long as the vector.
    if (!VerQueryValueW(data.data(), L"\\", &block, &blockSize)) {
        versionError(failedCallText(tstrings::format("VerQueryValueW for \"%s\"", path.c_str()),
                                    GetLastError()));
    }
    if (blockSize < sizeof(VS_FIXEDFILEINFO)) {
        versionError(
            tstrings::format("VerQueryValueW returned unexpected buffer size [%d] for \"%s\"",
                             static_cast<int>(blockSize), path.c_str()));
    }
    const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    return FileVersion{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                       HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

}  // namespace FileUtils
