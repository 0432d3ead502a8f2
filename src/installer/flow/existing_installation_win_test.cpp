/*
 * Exercises the checks for an installed runtime against the real registry and the real msiexec, so
 * the tests need administrator rights. The build test writes its own BuildNumber values and
 * deletes the key afterwards; the removal test installs a package first and then takes it away
 * through the code under test.
 */
#include "installer/flow/existing_installation_win.h"

#include <gtest/gtest.h>

#include "foundation/win.h"
#include "platform/executor_win.h"
#include "foundation/file_path.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "support/processes_win.h"

namespace {

const char kRuntimeKey[] = "SOFTWARE\\TekoSoft\\Teko Runtime Environment\\1.8.0_40";
// The runtime of the test program's own width, as the test packages of its build hold it.
const bool kNative64 = sizeof(void*) == 8;
const char* const kOwnProductCode = kNative64 ? "{D3E07B19-5C8A-4E21-B64F-8A86418040F0}"
                                              : "{D3E07B19-5C8A-4E21-B64F-8A83218040F0}";

// Creates the release's key when it is missing. A failed ASSERT_EQ here leaves only this helper,
// not the test that called it.
void setBuildNumber(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRuntimeKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, "BuildNumber", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void removeRuntimeKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRuntimeKey); }

bool uninstallKeyExists(const RegKey& root, const std::string& code) {
    return RegKey::exists(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code);
}

}  // namespace

TEST(ExistingInstallation, BuildNumberDecidesSameOrOlder) {
    // 25 and 27 lie on either side of build 26, which the table expects to be the installer's own.
    // Sizes of the text values count the terminating zero: "26" takes 3 bytes, "not a number" 13.
    const DWORD older = 25, newer = 27;
    const struct {
        DWORD type;
        const void* data;
        DWORD size;
        bool sameOrOlder;
    } cases[] = {
        {REG_SZ, "26", 3, true},
        {REG_SZ, "27", 3, false},
        {REG_SZ, "not a number", 13, false},
        {REG_DWORD, &older, 4, true},
        {REG_DWORD, &newer, 4, false},
    };
    for (const auto& c : cases) {
        setBuildNumber(c.type, c.data, c.size);
        EXPECT_EQ(c.sameOrOlder, IsSameOrOlderBuildInstalled("1.8.0_40"))
            << c.type << " " << c.size;
    }
    // With the key gone, both lookups must fail: the build check at opening the key, the version
    // check by reporting that the release is absent.
    removeRuntimeKey();
    EXPECT_FALSE(IsSameOrOlderBuildInstalled("1.8.0_40")) << "an unreadable build counts as newer";
    std::string keyName;
    EXPECT_FALSE(IsSameTREVersionInstalled(keyName));
}

TEST(ExistingInstallation, UnknownReleaseIsNotStatic) {
    // A version that is not found must give false in both registry views, not an error.
    EXPECT_FALSE(IsVersionStatic("1.8.0_99", true));
    EXPECT_FALSE(IsVersionStatic("1.8.0_99", false));
}

TEST(ExistingInstallation, MsiexecComesFromWindowsInstallersFolder) {
    const std::string path = MsiexecPath();
    EXPECT_NE(std::string::npos, path.find("\\msiexec.exe")) << path;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << path;
}

// The installed copy of this release is found by the product code of the
// installer's width, in the registry view of that width, and removed.
TEST(ExistingInstallation, InstalledCopyIsRemovedByItsProductCode) {
    // The package has to lie in packages\plain below the test program's folder; the assertion on
    // its attributes stops the test early when it does not.
    const std::string package =
        joinPath(testsupport::programFolder(), "packages\\plain\\tre1.8.0_40full.msi");
    const int arch = kNative64 ? 64 : 32;
    const RegKey& view = kNative64 ? RegKey::localMachine64() : RegKey::localMachine32();
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(package.c_str())) << package;
    ASSERT_EQ(
        0u, Executor::ExecProcessWaitForFinish(MsiexecPath(), "/i \"" + package + "\" /qn", true));
    // Proves that the product is really there. Without this check the 0 expected from the removal
    // could also mean that nothing had been installed.
    ASSERT_TRUE(uninstallKeyExists(view, kOwnProductCode));

    EXPECT_EQ(0, CheckGUIDAndUninstall("1.8.0_40", arch, kNative64, true));
    EXPECT_FALSE(uninstallKeyExists(view, kOwnProductCode)) << "the package is gone";
    // Nothing installed any more: no msiexec run, result 0.
    EXPECT_EQ(0, CheckGUIDAndUninstall("1.8.0_40", arch, kNative64, true));
}
