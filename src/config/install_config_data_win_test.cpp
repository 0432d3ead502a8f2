/*
 * Runs WinInstallConfigHost and InstallConfigData together on real Win32 calls: string table,
 * share modes, command-line splitting, ANSI conversion and the runtime file in the common
 * application data folder. SetUp clears away an old runtime file, makes its folders and lets the
 * Wine user count as trusted; TearDown withdraws that trust, which is not held in the fixture and
 * would outlast it. Most tests then load through LoadCommandLine and compare settings, log lines
 * or raw file bytes. Export and restore are called on the object that did the load.
 */
#include "config/install_config_data_win.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/tstrings.h"
#include "platform/admin_only_win.h"
#include "resources/resource_ids.h"
#include "settings/file_system_win.h"
#include "support/access_list_win.h"
#include "support/log_tail.h"
#include "support/unix_link_win.h"

using testsupport::daclText;
using testsupport::keepsFileSecurity;

namespace {

// Uses EXPECT because googletest's ASSERT macros return without a value and so cannot stand in a
// function with a result.
std::wstring commonAppData() {
    wchar_t folder[MAX_PATH];
    EXPECT_EQ(S_OK,
              SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder));
    return folder;
}

// Binary mode keeps CR LF visible, which text mode would turn into LF. A file that cannot be
// opened reads as an empty string.
std::string readBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file, and closes it on return so that the code under test can open it at
// once.
void writeBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << bytes;
}

// Is true for a folder as well as for a file.
bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Uses the real runtime configuration file below the common application data
// folder of the test's own Wine prefix.
class InstallConfigWinTest : public testing::Test {
  protected:
    // A runtime file left by an interrupted run would be merged into the settings, so it goes
    // first. CreateDirectoryW makes one level at a time, hence the outer folder before the inner;
    // a folder that already exists is no problem.
    void SetUp() override {
        folder_ = commonAppData() + L"\\Corvane\\Teko";
        runtimeFile_ = folder_ + L"\\teko.settings.cfg";
        DeleteFileW(runtimeFile_.c_str());
        CreateDirectoryW((commonAppData() + L"\\Corvane").c_str(), nullptr);
        CreateDirectoryW(folder_.c_str(), nullptr);
        // Wine keeps no owners: every file is the Wine user's, trusted here as an administrator.
        trustAlsoForTesting(testsupport::kWineUserSid);
    }
    void TearDown() override {
        DeleteFileW(runtimeFile_.c_str());
        trustAlsoForTesting("");
    }

    WinInstallConfigHost host_;
    std::wstring folder_;
    std::wstring runtimeFile_;
};

// The limit counts the closing NUL, so 7 bytes leave the six letters of "Unable". The %s places
// come back unfilled, and an unknown id gives an empty text rather than an error.
TEST_F(InstallConfigWinTest, MessagesComeFromTheStringTable) {
    EXPECT_EQ("Teko Installation Not Completed", host_.loadString(IDS_CONFIG_ERROR_CAPTION, 256));
    EXPECT_EQ(
        "Unable to install Teko\n\nConfiguration file %s is malformed in line %s.\nCheck data and "
        "formatting of the file.",
        host_.loadString(IDS_CONFIG_MALFORMED, 1024));
    EXPECT_EQ("Unable", host_.loadString(IDS_CONFIG_MALFORMED, 7));  // cut to the buffer
    EXPECT_EQ("", host_.loadString(3085, 1024));                     // no such string
}

TEST_F(InstallConfigWinTest, FilesOpenForReadingOnlyWhenOthersDoNotWrite) {
    const std::wstring file = folder_ + L"\\probe.txt";
    writeBytes(file, "x");
    const std::string ansi = tstrings::toAnsi(file);
    EXPECT_TRUE(host_.canOpenForRead(ansi));
    EXPECT_FALSE(host_.canOpenForRead(ansi + ".missing"));
    // The writer itself shares both reading and writing, so the refusal below comes from the
    // host's own share mode.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_FALSE(host_.canOpenForRead(ansi));  // a writer breaks the read-only share mode
    // The writer did not share deletion, so the file can be deleted only once this handle is
    // closed.
    CloseHandle(writer);
    DeleteFileW(file.c_str());
}

// The quotes hold the folder with its space together and do not reach the value. Trailing spaces
// add no argument, and an empty command line loads with code 0 and an empty program argument.
TEST_F(InstallConfigWinTest, CommandLineIsSplitAsWindowsDoes) {
    const struct {
        const wchar_t* commandLine;
        const char* program;
        bool silent;
        const char* installDir;  // "" when absent
    } cases[] = {
        {L"\"C:\\dl\\tinstall.exe\" /s \"INSTALLDIR=C:\\Program Files\\Teko\"",
         "C:\\dl\\tinstall.exe", true, "C:\\Program Files\\Teko"},
        {L"tinstall.exe", "tinstall.exe", false, ""},
        {L"", "", false, ""},
        {L"tinstall.exe  -download  ", "tinstall.exe", true, ""},
    };
    for (const auto& c : cases) {
        InstallConfigData config(host_);
        ASSERT_EQ(0, config.LoadCommandLine(c.commandLine)) << c.program;
        EXPECT_EQ(c.program, config.ProgramArgument());
        EXPECT_EQ(c.silent, config.IsSilent()) << c.program;
        EXPECT_EQ(c.installDir, config.Contains("INSTALLDIR")
                                    ? config.GetStringValue(StringKey::InstallDir)
                                    : std::string());
    }
}

// The character U+00EB arrives as UTF-16, is stored as the UTF-8 bytes C3 AB and is converted only
// when an ANSI text is asked for. The expected ANSI text is computed, since its bytes depend on
// the system's code page.
TEST_F(InstallConfigWinTest, TextsOutsideAsciiAreKeptAsUtf8AndHandedOnInAnsi) {
    InstallConfigData config(host_);
    ASSERT_EQ(0, config.LoadCommandLine(L"t.exe /s INSTALLDIR=C:\\T\u00EBko EULA=1"));
    EXPECT_EQ("C:\\T\xC3\xABko", config.GetStringValue(StringKey::InstallDir));
    EXPECT_EQ(tstrings::utf8ToAnsi("C:\\T\xC3\xABko"),
              config.GetAnsiStringValue(StringKey::InstallDir));
    // The forwarded settings survive a value outside ASCII.
    EXPECT_EQ(tstrings::utf8ToAnsi("EULA=\"1\" INSTALLDIR=\"C:\\T\xC3\xABko\""),
              config.GetAnsiStringValue(StringKey::CmdLine));
}

TEST_F(InstallConfigWinTest, RuntimeFileIsReadFromCommonAppData) {
    writeBytes(runtimeFile_, "eula=1\r\n");
    InstallConfigData config(host_);
    // The object was given no path, so this makes sure that it looks at the very file the test
    // wrote.
    EXPECT_EQ(tstrings::toUtf8(runtimeFile_), config.RuntimeConfigPath());
    ASSERT_EQ(0, config.LoadCommandLine(L"t.exe /s"));
    EXPECT_TRUE(config.IsEnabled(BoolKey::Eula));
}

TEST_F(InstallConfigWinTest, RuntimeFileThatOthersCouldHaveWrittenCountsAsAbsent) {
    writeBytes(runtimeFile_, "eula=1\r\nMSI_CMDLINE=TARGETDIR=C:\\x\r\n");
    // Takes back the trust given in SetUp, and does so before the load, when the owner is checked.
    trustAlsoForTesting("");
    // Has to exist before the load whose log lines it is asked for.
    testsupport::LogTail log;
    InstallConfigData config(host_);
    ASSERT_EQ(0, config.LoadCommandLine(L"t.exe /s"));
    EXPECT_FALSE(config.IsEnabled(BoolKey::Eula));
    EXPECT_FALSE(config.Contains("MSI_CMDLINE"));
    // Under Wine the owner is the Wine user; on Windows, whoever made the folder.
    EXPECT_TRUE(log.has("WARNING: The runtime configuration file is ignored: " +
                        tstrings::toAnsi(commonAppData()) + "\\Corvane owned by S-1-5-21-"))
        << log.text();
    // The refusal is followed by the usual line for a missing file, since from there on the two
    // are treated alike.
    EXPECT_TRUE(log.has("Runtime configuration file doesn't exist."));
}

TEST_F(InstallConfigWinTest, ExportWritesTheAccessListAndRestoreTheOldFile) {
    {
        // No file before: the export creates it, the restore removes it.
        InstallConfigData config(host_);
        ASSERT_EQ(0, config.LoadCommandLine(L"t.exe /s EULA=1 STATIC=1 SPONSORS=0"));
        ASSERT_EQ(0, config.ExportToRuntime());
        // STATIC is not a runtime key and stays out. A newly created file has plain LF, whereas
        // the rewritten one further down has CR LF.
        EXPECT_EQ("EULA=1\nSPONSORS=0\n", readBytes(runtimeFile_));
        const std::wstring sddl = settings_impl::protectedFileSddl();
        ASSERT_FALSE(sddl.empty());
        // Wine 8 here keeps no descriptor of a file; it reports one made from the Unix mode.
        if (keepsFileSecurity(folder_)) {
            const std::wstring dacl = daclText(runtimeFile_);
            // In SDDL this entry gives the built-in administrators (BA) full access (FA), and the
            // next gives everyone (WD) read access (FR).
            EXPECT_NE(std::wstring::npos, dacl.find(L"(A;;FA;;;BA)"));
            EXPECT_NE(std::wstring::npos, dacl.find(L"(A;;FR;;;WD)"));
        }
        ASSERT_EQ(0, config.RestoreRuntime());
        EXPECT_FALSE(fileExists(runtimeFile_));
    }
    {
        // A file before, in a form the writer would not produce: it comes back byte for byte.
        const std::string before = "# set by the administrator\nAUTO_UPDATE = 0\neula=1";
        writeBytes(runtimeFile_, before);
        InstallConfigData config(host_);
        ASSERT_EQ(0, config.LoadCommandLine(L"t.exe /s AUTO_UPDATE=1"));
        ASSERT_EQ(0, config.ExportToRuntime());
        EXPECT_EQ("AUTO_UPDATE=1\r\nEULA=1\r\n", readBytes(runtimeFile_));
        ASSERT_EQ(0, config.RestoreRuntime());
        EXPECT_EQ(before, readBytes(runtimeFile_));
    }
}

// Another program turns the folder into a link before the run puts the file
// back: the removal reaches nothing behind the link.
TEST_F(InstallConfigWinTest, TheRuntimeFileIsRemovedThroughNoLink) {
    // Load and export run on the real folder, so the object knows that it has a file to remove.
    // Only then is the folder exchanged for a link to another one that holds a file of the same
    // name, which a removal by plain path would hit.
    InstallConfigData config(host_);
    ASSERT_EQ(0, config.LoadCommandLine(L"t.exe /s EULA=1"));
    ASSERT_EQ(0, config.ExportToRuntime());  // no file before: the restore removes it
    ASSERT_TRUE(fileExists(runtimeFile_));
    const std::wstring elsewhere = commonAppData() + L"\\tds_elsewhere";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    const std::wstring planted = elsewhere + L"\\teko.settings.cfg";
    writeBytes(planted, "planted");
    ASSERT_TRUE(DeleteFileW(runtimeFile_.c_str()));
    // RemoveDirectoryW takes only an empty folder, so the runtime file had to go first.
    ASSERT_TRUE(RemoveDirectoryW(folder_.c_str()));
    // The skip leaves the test at once, so the folder is put back before it.
    if (!testsupport::plantUnixLink(tstrings::toAnsi(elsewhere), tstrings::toAnsi(folder_))) {
        CreateDirectoryW(folder_.c_str(), nullptr);
        GTEST_SKIP() << "no Unix link can be made here";
    }
    testsupport::LogTail log;
    // A removal that is refused is only logged; the restore still returns 0.
    EXPECT_EQ(0, config.RestoreRuntime());
    EXPECT_EQ("planted", readBytes(planted));
    EXPECT_TRUE(log.has("WARNING: Not removed: ")) << log.text();
    // The link has to go before TearDown, whose DeleteFileW uses the same path and would follow
    // it. A real folder then takes its place again.
    EXPECT_TRUE(testsupport::removeUnixLink(tstrings::toAnsi(folder_)));
    CreateDirectoryW(folder_.c_str(), nullptr);
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(elsewhere.c_str());
}

}  // namespace
