// Files: existence, unique temporary files, deletion now or at the next
// reboot, and the version stamped into an executable.
#pragma once

#include <string>

// GetFileAttributesA succeeds; folders count as existing.
bool fileExists(const std::string& path);

// Creates an empty file "<dir>\<prefix><number>.<extension>" that did not exist
// before and returns its name; throws std::runtime_error "cannot create temp
// file" after 100 names were taken.
std::string createTempFile(const std::string& dir, const std::string& prefix,
                           const std::string& extension);
// The same with the numbers counted from `start` instead of the tick count (tests).
std::string createTempFileFrom(const std::string& dir, const std::string& prefix,
                               const std::string& extension, unsigned long start);

// FileUtils::deleteFile, false instead of an exception.
bool tryDeleteFile(const std::string& path);

namespace FileUtils {

struct FileVersion {
    unsigned major, minor, build, revision;
};

// DeleteFileA; an ERROR record and std::runtime_error "DeleteFile failed" on failure.
void deleteFile(const std::string& path);
// Asks Windows to delete the file at the next reboot; throws TdsError<SysError>.
void deleteOnReboot(const std::string& path);
// Deletes an existing file now, or, when it is in use, at the next reboot.
void deletePersistentFile(const std::string& path);
// The fixed file version of the file's version resource; throws std::runtime_error
// "error" after an ERROR record.
FileVersion getFileVersion(const std::string& path);

}  // namespace FileUtils
