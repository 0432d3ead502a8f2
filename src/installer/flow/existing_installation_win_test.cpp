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
const char kX86ProductCode[] = "{D3E07B19-5C8A-4E21-B64F-8A83218040F0}";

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
    removeRuntimeKey();
    EXPECT_FALSE(IsSameOrOlderBuildInstalled("1.8.0_40")) << "an unreadable build counts as newer";
    std::string keyName;
    EXPECT_FALSE(IsSameTREVersionInstalled(keyName));
}

TEST(ExistingInstallation, UnknownReleaseIsNotStatic) {
    EXPECT_FALSE(IsVersionStatic("1.8.0_99", true));
    EXPECT_FALSE(IsVersionStatic("1.8.0_99", false));
}

TEST(ExistingInstallation, MsiexecComesFromWindowsInstallersFolder) {
    const std::string path = MsiexecPath();
    EXPECT_NE(std::string::npos, path.find("\\msiexec.exe")) << path;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << path;
}

// The 32-bit product's branch: its product code, in the 32-bit registry view.
TEST(ExistingInstallation, InstalledCopyIsRemovedByItsProductCodeOn32BitBranch) {
    const std::string package =
        joinPath(testsupport::programFolder(), "packages\\x86\\plain\\tre1.8.0_40full.msi");
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(package.c_str())) << package;
    ASSERT_EQ(
        0u, Executor::ExecProcessWaitForFinish(MsiexecPath(), "/i \"" + package + "\" /qn", true));
    ASSERT_TRUE(uninstallKeyExists(RegKey::localMachine32(), kX86ProductCode));

    SysInfo::setNative64BitProcessForTesting(false);
    EXPECT_EQ(0, CheckGUIDAndUninstall("1.8.0_40", 32, false, true));
    SysInfo::setNative64BitProcessForTesting(true);
    EXPECT_FALSE(uninstallKeyExists(RegKey::localMachine32(), kX86ProductCode))
        << "the package is gone";
    // Nothing installed any more: no msiexec run, result 0.
    EXPECT_EQ(0, CheckGUIDAndUninstall("1.8.0_40", 32, false, true));
}
