#include "installer/flow/leftovers_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "foundation/win.h"

#include <shlobj.h>

#include "foundation/file_path.h"
#include "installer/common/install_paths_win.h"
#include "metrics/install_metrics_win.h"
#include "platform/admin_only_win.h"
#include "platform/sys_info.h"
#include "support/access_list_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"

namespace {

// True for a folder as well as a file. A failed query of any kind counts as absent, not just a
// missing name.
bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The temporary stream is destroyed at the end of the statement, so the file is closed before the
// code under test tries to delete it. A file already there is cut back to the one byte.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(Leftovers, LaunchersOf8u20AndLaterLeaveTheSystemFolders) {
    const struct {
        const char* name;
        const char* fixture;
        bool removed;
    } cases[] = {
        {"teko.exe", "launcher_8_0_20_1.exe", true},
        {"tekow.exe", "launcher_9_0_0_0.exe", true},
        {"tekows.exe", "launcher_8_0_19_5.exe", false},
    };
    const std::vector<std::string> folders = {SysInfo::getSystem32Dir(),
                                              SysInfo::getSystemWow64Dir()};
    for (const auto& folder : folders) {
        for (const auto& c : cases) {
            // FALSE lets the copy replace a file of that name, such as the tekows.exe that an
            // earlier run of this test leaves. A failed copy stops the test, because a launcher
            // that was never there would pass as removed.
            ASSERT_TRUE(CopyFileA(joinPath(testsupport::programFolder(), c.fixture).c_str(),
                                  joinPath(folder, c.name).c_str(), FALSE))
                << folder << " " << GetLastError();
        }
    }
    // This copy has a version past the limit, so its name alone must keep it.
    const std::string unrelated = joinPath(folders[0], "tekoc.exe");
    ASSERT_TRUE(CopyFileA(joinPath(testsupport::programFolder(), "launcher_9_0_0_0.exe").c_str(),
                          unrelated.c_str(), FALSE));

    RemoveLauncherCopies();

    for (const auto& folder : folders) {
        for (const auto& c : cases) {
            // The two flags must differ: teko.exe has removed = true and must not exist,
            // tekows.exe has removed = false and must exist.
            EXPECT_NE(c.removed, exists(joinPath(folder, c.name))) << folder << "\\" << c.name;
        }
    }
    EXPECT_TRUE(exists(unrelated)) << "only the three launchers are looked at";
    RemoveLauncherCopies();  // nothing left to do: no error
}

TEST(Leftovers, LauncherWithoutVersionIsLeftAlone) {
    const std::string path = joinPath(SysInfo::getSystem32Dir(), "teko.exe");
    // One byte of text holds no version resource. A launcher whose version cannot be read must be
    // kept, not taken for an old or a new one.
    touch(path);
    RemoveLauncherCopies();
    EXPECT_TRUE(exists(path));
    DeleteFileA(path.c_str());
}

TEST(Leftovers, UpdaterTempFileNames) {
    // The first URL ends in a usable file name, which is taken as it is. "get?id=1.xml" contains a
    // "?", so the hash replaces it and only ".xml" survives; "get?v=2" has no extension and gives
    // the bare hash. The digits are fixed because the name must match the one the scheduler gave
    // its file: with another hash the download would not be found.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://update.teko.example/update/map-1.8.0.xml", "map-1.8.0.xml"},
        {"https://x.teko.example/get?id=1.xml", "tupdate_5f0c715a.xml"},
        {"https://x.teko.example/a b/get?v=2", "tupdate_748a4fad"},  // blanks do not count
        {"not a url?.xml", "tupdate_80fdabc7.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, UpdaterTempFileName(c.url)) << c.url;
    }
}

TEST(Leftovers, OnlyNamesOfTheSchedulersShapeAreItsFiles) {
    // The two checks exclude each other in this table. A full path fails as a temporary name
    // because ":" and "\" are not allowed there, and a bare name fails as a download because it is
    // not a full path. "au.MSI" shows that the case of the ending does not matter, and
    // "C:\a\\b.exe" is refused for its empty part.
    const struct {
        const char* name;
        bool download;  // as LocalFileName
        bool temp;      // as the version document's temporary file
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Local\\Temp\\tre-update.exe", true, false},
        {"C:\\Users\\u\\AppData\\Local\\Temp\\au.MSI", true, false},
        {"C:\\Windows\\System32\\version.dll", false, false},
        {"C:\\Users\\u\\..\\..\\Windows\\x.exe", false, false},
        {"Temp\\tre-update.exe", false, false},  // not a full path
        {"\\\\server\\share\\tre-update.exe", false, false},
        {"C:\\a\\\\b.exe", false, false},
        {"map-1.8.0.xml", false, true},
        {"tupdate_5f0c715a.xml", false, true},
        {"tupdate_748a4fad", false, true},
        {"tupdate_", false, false},
        {"tupdate_5f0c715a0.xml", false, true},  // nine digits: only as a document name
        {"tupdate_123456789", false, false},
        {"desktop.ini", false, false},
        {"ntuser.dat", false, false},
        {".xml", false, false},
        {"a b.xml", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.download, IsUpdaterDownloadName(c.name)) << c.name;
        EXPECT_EQ(c.temp, IsUpdaterTempFileName(c.name)) << c.name;
    }
}

TEST(Leftovers, UpdaterLeftoversAreCleared) {
    const std::string temp = SysInfo::getTempDir();
    const std::string downloaded = joinPath(temp, "tre-update.exe");
    // The folder text already ends in a separator, so the name is appended directly. It is the
    // name UpdaterTempFileName gives for the URL written below.
    const std::string versionXml = GetUserTemporaryFolder() + "map-1.8.0.xml";
    touch(downloaded);
    touch(versionXml);
    // The clean-up learns the download's path from this value, so the test cannot go on without
    // it.
    ASSERT_TRUE(WritePolicyValue(downloaded.c_str(), "LocalFileName"));
    for (const char* name : {"InstallOptions", "BalloonTip", "Country", "PreDownldStatus",
                             "TransferJobID", "VisitorId"}) {
        ASSERT_TRUE(WritePolicyValue("v", name));
    }
    // The document's address is a per-user value, so it is written under HKEY_CURRENT_USER
    // directly and not with WritePolicyValue.
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TekoSoft\\Teko Update\\Policy", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr));
    const char url[] = "https://update.teko.example/update/map-1.8.0.xml";
    // sizeof counts the terminating zero, which REG_SZ data must include.
    RegSetValueExA(user, "VersionXmlURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(url),
                   sizeof url);
    RegCloseKey(user);

    ClearUpdaterLeftovers();

    EXPECT_FALSE(exists(downloaded));
    EXPECT_FALSE(exists(versionXml));

    // Names that are not the scheduler's are left, whatever the values say.
    const std::string library = joinPath(temp, "keep.dll");
    // In the second round both values point at existing files, but "keep.dll" has the wrong ending
    // for a download and "desktop.ini" is neither a "tupdate_" name nor an ".xml" one. The values
    // are written again because the first round deleted them.
    const std::string settings = GetUserTemporaryFolder() + "desktop.ini";
    touch(library);
    touch(settings);
    ASSERT_TRUE(WritePolicyValue(library.c_str(), "LocalFileName"));
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TekoSoft\\Teko Update\\Policy", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr));
    const char other[] = "https://update.teko.example/desktop.ini";
    RegSetValueExA(user, "VersionXmlURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                   sizeof other);
    RegCloseKey(user);
    ClearUpdaterLeftovers();
    EXPECT_TRUE(exists(library));
    EXPECT_TRUE(exists(settings));
    DeleteFileA(library.c_str());
    DeleteFileA(settings.c_str());
    char value[64];
    // LocalFileName was set again for the second round, so its absence shows that the value goes
    // even when the file it names is kept.
    for (const char* name :
         {"LocalFileName", "InstallOptions", "BalloonTip", "Country", "PreDownldStatus"}) {
        DWORD size = sizeof value;
        EXPECT_FALSE(ReadPolicyValue(size, value, name)) << name;
    }
    DWORD size = sizeof value;
    EXPECT_TRUE(ReadPolicyValue(size, value, "VisitorId")) << "the pings' visitor id stays";
    size = sizeof value;
    // Wine reports Windows 7 (6.1): the transfer job id goes as well.
    EXPECT_FALSE(ReadPolicyValue(size, value, "TransferJobID"));
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TekoSoft\\Teko Update\\Policy", 0,
                            KEY_READ, &user));
    size = sizeof value;
    // This exact code means that the key is there and the value is not; a value still present
    // would give success or ERROR_MORE_DATA.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(user, "VersionXmlURL", nullptr, nullptr,
                                                     reinterpret_cast<BYTE*>(value), &size))
        << "deleted for every user through HKEY_USERS";
    RegCloseKey(user);
}

// A failed ASSERT leaves only this helper, not the test that called it. The length passed on
// includes the terminating zero.
void setVersionXmlUrl(const char* url) {
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\TekoSoft\\Teko Update\\Policy", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr));
    RegSetValueExA(user, "VersionXmlURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(url),
                   static_cast<DWORD>(strlen(url) + 1));
    RegCloseKey(user);
}

// The user sets TEMP and TMP (HKEY_CURRENT_USER\Environment) and the version
// document's address: pointed at a folder of administrators' files, they must
// not make the elevated run delete one there. The scheduler's document is
// looked for only in the temporary folder of the user's profile.
TEST(Leftovers, TheSchedulersDocumentIsLookedForInTheProfileWhereverTEMPPoints) {
    const std::string admins = joinPath(SysInfo::getCommonAppDataDir(), "tds_admins");
    CreateDirectoryA(admins.c_str(), nullptr);
    // Both folders hold a file of the same name, so only the choice of folder decides which one is
    // deleted.
    const std::string administratorsFile = joinPath(admins, "map-1.8.0.xml");
    touch(administratorsFile);
    const std::string schedulersFile = GetUserTemporaryFolder() + "map-1.8.0.xml";
    touch(schedulersFile);
    char temp[MAX_PATH] = {};
    char tmp[MAX_PATH] = {};
    GetEnvironmentVariableA("TEMP", temp, sizeof temp);
    GetEnvironmentVariableA("TMP", tmp, sizeof tmp);
    // Both variables are changed because GetTempPath looks at TMP before TEMP. They are put back
    // right after the clean-up, before the checks, so that later tests see the usual folder.
    SetEnvironmentVariableA("TEMP", admins.c_str());
    SetEnvironmentVariableA("TMP", admins.c_str());
    setVersionXmlUrl("https://update.teko.example/update/map-1.8.0.xml");

    ClearUpdaterLeftovers();

    SetEnvironmentVariableA("TEMP", temp);
    SetEnvironmentVariableA("TMP", tmp);
    EXPECT_TRUE(exists(administratorsFile)) << "deleted where TEMP pointed";
    EXPECT_FALSE(exists(schedulersFile));
    DeleteFileA(administratorsFile.c_str());
    // Works only on an empty folder, hence after the file in it is deleted.
    RemoveDirectoryA(admins.c_str());
}

// The marker counts only when administrators made it and its folders: any
// user can create folders under the common application data folder.
TEST(Leftovers, PatchPackageWhenABaseImageOfThisFamilyIsCached) {
    const std::string cache = getPatchCache(SysInfo::isNative64BitProcess() ? 64 : 32);
    SHCreateDirectoryExA(nullptr, cache.c_str(), nullptr);
    const std::string marker = joinPath(cache, "baseimagefam8");
    // A marker left by an earlier run would spoil the first check, which expects the full package.
    DeleteFileA(marker.c_str());
    // Wine keeps no owners: every file is the Wine user's, trusted here as an administrator.
    trustAlsoForTesting(testsupport::kWineUserSid);
    EXPECT_EQ("tre1.8.0_40full", ChoosePackageName());
    touch(marker);
    EXPECT_EQ("tre1.8.0_40patch", ChoosePackageName());
    // Takes the extra trust away again. The marker itself is unchanged, so the different answer
    // comes from its owner alone.
    trustAlsoForTesting("");
    testsupport::LogTail log;
    EXPECT_EQ("tre1.8.0_40full", ChoosePackageName()) << "a user's marker";
    EXPECT_TRUE(log.has("WARNING: The cached base image is ignored: ")) << log.text();
    DeleteFileA(marker.c_str());
}

TEST(Leftovers, StaleBaseImagesOfBothCachesAreDeleted) {
    for (int arch : {32, 64}) {
        SHCreateDirectoryExA(nullptr, getPatchCache(arch).c_str(), nullptr);
        touch(joinPath(getPatchCache(arch), "baseimage8"));
    }
    // The name differs from the stale file's only by "fam", and ChoosePackageName depends on it:
    // were it deleted too, the next run would choose the full package instead of the patch.
    const std::string kept = joinPath(getPatchCache(32), "baseimagefam8");
    touch(kept);
    DeleteStaleBaseImages();
    for (int arch : {32, 64}) {
        EXPECT_FALSE(exists(joinPath(getPatchCache(arch), "baseimage8"))) << arch;
    }
    EXPECT_TRUE(exists(kept));
    DeleteFileA(kept.c_str());
}
