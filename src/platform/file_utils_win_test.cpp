/*
 * Exercises the file helpers on real files in folders below the temporary directory. freshFolder
 * and touch prepare the ground, then results are checked through the return value, the exception
 * text and the log. The reboot test also reads the registry to see that Windows took the request.
 */
#include "platform/file_utils_win.h"

#include <gtest/gtest.h>

#include "foundation/file_path.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "platform/reg_key_win.h"
#include "platform/scoped_handle_win.h"
#include "platform/sys_info.h"
#include "support/log_tail.h"

namespace {

// Makes one level only, so the temporary directory must exist. A folder that is there already is
// accepted as it is.
std::string freshFolder(const std::string& name) {
    const std::string dir = joinPath(SysInfo::getTempDir(), name);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Creates the file or empties an existing one. The handle closes on return, so the file can be
// deleted or opened right after. ASSERT_TRUE needs a void function and leaves only this one, not
// the calling test.
void touch(const std::string& path) {
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid()) << path;
}

}  // namespace

TEST(FileUtils, ExistsForFilesAndFolders) {
    const std::string dir = freshFolder("fu_exists");
    EXPECT_TRUE(fileExists(dir));
    EXPECT_FALSE(fileExists(joinPath(dir, "missing.txt")));
    touch(joinPath(dir, "here.txt"));
    EXPECT_TRUE(fileExists(joinPath(dir, "here.txt")));
}

TEST(FileUtils, TempFilesAreNewAndUnique) {
    const std::string dir = freshFolder("fu_temp");
    // One call has a trailing separator and the other has none; both must end up in the same
    // folder. If both fall in one tick, they start from the same number and the second has to move
    // on.
    const std::string first = createTempFile(dir + "\\", "tre", "msi");
    const std::string second = createTempFile(dir, "tre", "msi");
    EXPECT_NE(first, second);
    EXPECT_EQ(0u, first.find(dir + "\\tre")) << first;
    EXPECT_EQ(".msi", first.substr(first.size() - 4));
    EXPECT_TRUE(fileExists(first));
    EXPECT_TRUE(fileExists(second));
}

TEST(FileUtils, TempFileTriesAHundredNamesThenGivesUp) {
    const std::string dir = freshFolder("fu_taken");
    // The value is above the signed 32-bit range, so a number printed as signed would show up as
    // -294967296.
    const unsigned long start = 4000000000UL;  // near the end of the tick counter's range
    // Takes the numbers start to start + 98, which leaves just the hundredth attempt, 4000000099.
    // The call below succeeds with it and so takes the last name itself, and the next call finds
    // all hundred gone.
    for (unsigned long i = 0; i < 99; ++i) {
        touch(joinPath(dir, "x" + std::to_string(start + i) + ".tmp"));
    }
    EXPECT_EQ(joinPath(dir, "x" + std::to_string(start + 99) + ".tmp"),
              createTempFileFrom(dir, "x", "tmp", start));
    try {
        createTempFileFrom(dir, "x", "tmp", start);
        FAIL() << "a taken name was reused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("cannot create temp file", e.what());
    }
}

TEST(FileUtils, DeleteFileReportsFailure) {
    const std::string dir = freshFolder("fu_delete");
    const std::string path = joinPath(dir, "gone.txt");
    touch(path);
    FileUtils::deleteFile(path);
    EXPECT_FALSE(fileExists(path));

    testsupport::LogTail log;
    try {
        FileUtils::deleteFile(path);
        FAIL() << "deleted twice";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("DeleteFile failed", e.what());
    }
    EXPECT_NE(std::string::npos,
              log.text().find("DeleteFile(" + path + ") failed with system error 2"))
        << log.text();
    // The same missing file again, now reported as false instead of an exception.
    EXPECT_FALSE(tryDeleteFile(path));
}

// A file that is held open cannot go now, so it goes at the next reboot.
TEST(FileUtils, FileInUseIsDeletedOnReboot) {
    const std::string dir = freshFolder("fu_persistent");
    const std::string path = joinPath(dir, "busy.dll");
    touch(path);
    // The holder shares reading but not deletion, so DeleteFileA fails for as long as this handle
    // is open.
    UniqueHandle holder(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());

    testsupport::LogTail log;
    FileUtils::deletePersistentFile(path);
    EXPECT_TRUE(fileExists(path));
    EXPECT_NE(std::string::npos,
              log.text().find("cannot delete file " + path + ", schedule deletion on reboot"))
        << log.text();
    // Windows keeps the list of files to delete or rename at the next start in this key.
    const RegKey sessionManager(RegKey::localMachine(),
                                "System\\CurrentControlSet\\Control\\Session Manager");
    const RegKey::Value pending = sessionManager.queryValue("PendingFileRenameOperations");
    // The A function hands the list over in the ANSI code page.
    const std::string operations(pending.data.begin(), pending.data.end());
    EXPECT_NE(std::string::npos, operations.find(path)) << operations;

    // A file that is gone already is not scheduled again.
    testsupport::LogTail quiet;
    FileUtils::deletePersistentFile(joinPath(dir, "never.dll"));
    EXPECT_EQ("", quiet.text());
}

TEST(FileUtils, VersionOfTheTestProgramItself) {
    // These numbers have to match the version resource of the test program and change together
    // with it.
    const FileUtils::FileVersion version =
        FileUtils::getFileVersion(SysInfo::getProcessModulePath());
    EXPECT_EQ(1u, version.major);
    EXPECT_EQ(8u, version.minor);
    EXPECT_EQ(40u, version.build);
    EXPECT_EQ(26u, version.revision);
}

TEST(FileUtils, VersionOfAFileWithoutOneIsAnError) {
    const std::string path = joinPath(freshFolder("fu_version"), "plain.txt");
    touch(path);
    testsupport::LogTail log;
    try {
        FileUtils::getFileVersion(path);
        FAIL() << "a version from nowhere";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("error", e.what());
    }
    // The exception says only "error", so the call and the path are found in this single record.
    EXPECT_EQ(1, log.count("ERROR")) << log.text();
    EXPECT_NE(std::string::npos,
              log.text().find("GetFileVersionInfoSize for \"" + path + "\" failed with"))
        << log.text();
}
