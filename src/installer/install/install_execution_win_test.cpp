/*
 * Checks the INSTALLDIR text, the progress callback, the result for a missing package, and the
 * version decisions about the auto-update component. The callback tests read back a shared-memory
 * mailbox with a name of their own, apart from the one the installer uses by default. The version
 * tests write AUVersion to the real machine-wide registry, so they need the right to change
 * HKEY_LOCAL_MACHINE and delete the key there.
 */
#include "installer/install/install_execution_win.h"

#include <gtest/gtest.h>

#include "foundation/win.h"

#include "progress/operation_sequence_win.h"

namespace {

const unsigned kActionStart = 0x08000000;
const unsigned kInfo = 0x04000000;
const char kMailbox[] = "TdsInstallExecutionTestMailbox";

// The auto-update component's key in the 32-bit view, removed around each test.
class AutoUpdateVersion : public ::testing::Test {
  protected:
    // Removing the key beforehand as well gives each test a start without a component, even if an
    // earlier run stopped before its TearDown.
    void SetUp() override { remove(); }
    void TearDown() override { remove(); }

    static void set(const char* version) {
        HKEY key = nullptr;
        // Written through the 32-bit view because ReadAutoUpdateVersion looks there; on 64-bit
        // Windows the same path in the 64-bit view is a different key.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft\\Auto Update", 0, nullptr,
                                  0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr));
        // The length includes the terminating null, as REG_SZ data requires.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key, "AUVersion", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(version), lstrlenA(version) + 1));
        RegCloseKey(key);
    }
    static void remove() {
        // The result is ignored, since the key is often absent, as in SetUp on a fresh machine.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft\\Auto Update", KEY_WOW64_32KEY, 0);
    }
};

}  // namespace

TEST(AppendInstallDir, QuotesAFolderUnlessBothEndsAreQuoted) {
    // The last two folders have a quote at one end only. They count as unquoted and get a full
    // pair around them, which doubles the quote at that end.
    const struct {
        const char* folder;
        const char* piece;
    } cases[] = {
        {"C:\\Teko Runtime", " INSTALLDIR=\"C:\\Teko Runtime\" "},
        {"\"C:\\Teko Runtime\"", " INSTALLDIR=\"C:\\Teko Runtime\" "},
        {"\"C:\\Teko", " INSTALLDIR=\"\"C:\\Teko\" "},
        {"C:\\Teko\"", " INSTALLDIR=\"C:\\Teko\"\" "},
    };
    for (const auto& c : cases) {
        std::string options = " ADDLOCAL=ALL ";
        AppendInstallDir(c.folder, options);
        EXPECT_EQ(std::string(" ADDLOCAL=ALL ") + c.piece, options) << c.folder;
    }
}

TEST(AppendInstallDir, NullFolderAppendsNothingAndTheOptionsStayWithinTheirSize) {
    std::string options = " METHOD=txpi ";
    AppendInstallDir(nullptr, options);
    EXPECT_EQ(" METHOD=txpi ", options);

    // 2040 characters leave room for 7 more, so the piece is cut in the middle of the word
    // INSTALLDIR.
    options = std::string(2040, 'x');
    AppendInstallDir("C:\\A long folder name", options);
    EXPECT_EQ(2047u, options.size());
    EXPECT_EQ(std::string(2040, 'x') + " INSTAL", options);
}

TEST(InstallCallback, TheThreeMappedActionStartsSetTheCurrentOperation) {
    progress::OperationMailbox mailbox = progress::OperationMailbox::create(kMailbox);
    // Starts from an invalid operation, so the first case passes only if the callback really wrote
    // to the mailbox.
    mailbox.write(progress::Operation{0, progress::Operation::Invalid});
    InstallCallback callback(kMailbox);

    const struct {
        const char* action;
        int id;
    } cases[] = {{"CostInitialize.", 1}, {"InstallInitialize.", 2}, {"CreateFolders.", 3}};
    for (const auto& c : cases) {
        callback.handle(kActionStart, 0,
                        std::string("Action 12:00:01: ") + c.action + " Doing things");
        const progress::Operation op = mailbox.read();
        EXPECT_EQ(c.id, op.getId()) << c.action;
        EXPECT_EQ(progress::Operation::Started, op.getState()) << c.action;
        // "Action", the time, the action name, "Doing" and "things" make five fields.
        ASSERT_EQ(5u, callback.lastFields().size());
        EXPECT_EQ(c.action, callback.lastFields()[2]);
    }
}

TEST(InstallCallback, OtherActionsAndMessagesLeaveTheProgressWhereItIs) {
    progress::OperationMailbox mailbox = progress::OperationMailbox::create(kMailbox);
    // Operation 2 is a value that none of the messages below could set: CostInitialize. would give
    // 1 and CreateFolders. would give 3, so a wrong match shows up.
    mailbox.write(progress::Operation{2, progress::Operation::Started});
    InstallCallback callback(kMailbox);

    callback.handle(kActionStart, 0, "Action 12:00:01: InstallFiles. Copying new files");
    callback.handle(kActionStart, 0, "Action 12:00:01: CostInitialize");  // no final period
    callback.handle(kActionStart, 0, "Action 12:00:01:");
    // This text would split into five fields and names a mapped action; only its message type
    // keeps it out. The two fields expected below come from the shortened message before it.
    callback.handle(kInfo, 0, "Action 12:00:01: CreateFolders. Creating folders");
    const progress::Operation op = mailbox.read();
    EXPECT_EQ(2, op.getId());
    EXPECT_EQ(progress::Operation::Started, op.getState());
    EXPECT_EQ(2u, callback.lastFields().size()) << "the info message was not taken";
}

TEST(ExecuteInstallation, AMissingPackageGivesWindowsInstallersCode) {
    // The wrapper's error code is the result: Windows answers
    // ERROR_INSTALL_PACKAGE_OPEN_FAILED (1619); Wine answers ERROR_FILE_NOT_FOUND (2).
    const int code = ExecuteInstallation(nullptr, "C:\\no such folder\\none.msi", " ");
    EXPECT_TRUE(code == 1619 || code == 2) << code;
}

TEST_F(AutoUpdateVersion, OlderThanFamily8OnlyBelow2_8_0_0) {
    // SetUp has removed the key, so this is the case without a component.
    EXPECT_FALSE(IsAUOlderThanTdk8()) << "no component installed";
    set("2.7.99.99");
    EXPECT_TRUE(IsAUOlderThanTdk8());
    set("2.8.0.0");
    EXPECT_FALSE(IsAUOlderThanTdk8());
    set("2.8.35.0");
    EXPECT_FALSE(IsAUOlderThanTdk8());
    set("not a version");
    EXPECT_FALSE(IsAUOlderThanTdk8());
}

TEST_F(AutoUpdateVersion, AnEqualNewerOrUnreadableComponentIsNotTouched) {
    // Every version here makes InstallAutoUpdate return before it starts msiexec, which is why a
    // package path that doesn't exist is enough. The first three fail the "older" comparison, and
    // "2.8.x" can't be parsed.
    for (const char* version : {"2.8.40.26", "2.8.40.27", "3.0.0.0", "2.8.x"}) {
        set(version);
        EXPECT_EQ(kAutoUpdateNotUpgradable, InstallAutoUpdate("C:\\no such folder\\au.msi", true))
            << version;
    }
}
