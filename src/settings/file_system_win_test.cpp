// The Windows pieces of the settings library against the real file system,
// shell folders and security calls.
#include "foundation/win.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "settings/file_name.h"
#include "settings/file_system_win.h"
#include "settings/settings_api.h"
#include "settings/utf8.h"
#include "support/access_list_win.h"

using testsupport::daclText;
using testsupport::keepsFileSecurity;

namespace {

std::wstring tempDir() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buffer);
    return std::wstring(buffer, n);  // ends with a backslash
}

std::string utf8(const std::wstring& wide) {
    std::string narrow;
    EXPECT_TRUE(settings_impl::utf16ToUtf8(std::u16string(wide.begin(), wide.end()), narrow));
    return narrow;
}

std::wstring domainUsersSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    BYTE info[256];
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, info, sizeof info, &size));
    CloseHandle(token);
    BYTE domain[SECURITY_MAX_SID_SIZE];
    DWORD domainSize = sizeof domain;
    EXPECT_TRUE(GetWindowsAccountDomainSid(reinterpret_cast<TOKEN_USER*>(info)->User.Sid, domain,
                                           &domainSize));
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD usersSize = sizeof users;
    EXPECT_TRUE(CreateWellKnownSid(WinAccountDomainUsersSid, domain, users, &usersSize));
    wchar_t* text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(users, &text));
    const std::wstring result = text ? text : L"";
    LocalFree(text);
    return result;
}

int filesIn(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return count;
}

class SettingsWinTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, getSettingsApi(&api_));
        context_ = api_.createContext();
        ASSERT_NE(nullptr, context_);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("settings_") + info->name();
        dir_ = tempDir() + std::wstring(name.begin(), name.end());
        CreateDirectoryW(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        api_.destroyContext(context_);
        SetCurrentDirectoryW(tempDir().c_str());
    }

    settings_api api_;
    settings_context* context_ = nullptr;
    std::wstring dir_;
};

}  // namespace

// Windows opens a device for these names in any case and with an extension,
// so a part named "con" or "nul.cfg" must never reach a file call.
TEST_F(SettingsWinTest, DeviceNamesInAnyCaseReachADevice) {
    for (const wchar_t* part :
         {L"nul", L"NUL.cfg", L"Nul.txt", L"com1.log", L"aux.x.y", L"com1 "}) {
        const std::wstring path = dir_ + L"\\" + part;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << utf8(part);
        EXPECT_EQ(static_cast<DWORD>(FILE_TYPE_CHAR), GetFileType(h)) << utf8(part);
        CloseHandle(h);
        EXPECT_TRUE(settings_impl::isReservedDeviceName(utf8(part))) << utf8(part);
    }
    // "con" in any case is the console: Windows opens it; Wine, with no console
    // for this process, refuses it as an invalid handle instead of opening a file.
    for (const wchar_t* part : {L"con", L"Con", L"con .cfg"}) {
        const std::wstring path = dir_ + L"\\" + part;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, CREATE_NEW, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_EQ(static_cast<DWORD>(FILE_TYPE_CHAR), GetFileType(h)) << utf8(part);
            CloseHandle(h);
        }
        EXPECT_TRUE(settings_impl::isReservedDeviceName(utf8(part))) << utf8(part);
    }
    EXPECT_EQ(0, filesIn(dir_));  // none of the names made a file
    // A save to such a name would report success and write into the device.
    ASSERT_EQ(0, api_.loadText(context_, "A=1", nullptr, nullptr, 1, 0));
    EXPECT_EQ(311, api_.saveFile(context_, (utf8(dir_) + "\\nul.cfg").c_str()));
    EXPECT_EQ(311, api_.saveFile(context_, (utf8(dir_) + "\\con").c_str()));
    EXPECT_EQ(0, api_.saveFile(context_, (utf8(dir_) + "\\console.cfg").c_str()));
}

TEST_F(SettingsWinTest, RuntimeConfigPathIsBelowCommonAppData) {
    wchar_t folder[MAX_PATH];
    ASSERT_EQ(S_OK,
              SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder));
    const char* path = nullptr;
    ASSERT_EQ(0, api_.getRuntimeConfigPath(context_, &path));
    EXPECT_EQ(utf8(folder) + "\\Corvane\\Teko\\teko.settings.cfg", path);
}

TEST_F(SettingsWinTest, NewFileGetsItsOwnAccessList) {
    ASSERT_EQ(0,
              api_.loadText(context_, "AUTO_UPDATE=Enable\nEULA=Disable", nullptr, nullptr, 1, 0));
    const std::wstring file = dir_ + L"\\Corvane\\Teko\\teko.settings.cfg";
    ASSERT_EQ(0, api_.saveFile(context_, utf8(file).c_str()));
    const std::wstring sddl = settings_impl::protectedFileSddl();
    EXPECT_EQ(L"D:(A;;FA;;;BA)(A;;FR;;;" + domainUsersSid() + L")(A;;FR;;;WD)", sddl);
    // Wine 8 here keeps no descriptor of a file; it reports one made from the Unix mode.
    if (!keepsFileSecurity(dir_)) GTEST_SKIP() << "file security descriptors are not kept here";
    // The folders made on the way: only administrators may change them.
    for (const wchar_t* folder : {L"\\Corvane", L"\\Corvane\\Teko"}) {
        EXPECT_EQ(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)",
                  daclText(dir_ + folder))
            << utf8(folder);
    }
    const std::wstring dacl = daclText(file);
    EXPECT_NE(std::wstring::npos, dacl.find(L"(A;;FA;;;BA)")) << utf8(dacl);
    EXPECT_NE(std::wstring::npos, dacl.find(L"(A;;FR;;;WD)")) << utf8(dacl);
    EXPECT_NE(std::wstring::npos, dacl.find(L"(A;;FR;;;" + domainUsersSid() + L")")) << utf8(dacl);
}

TEST_F(SettingsWinTest, RewrittenFileKeepsItsAccessListAndGetsCrLf) {
    const std::wstring file = dir_ + L"\\existing.cfg";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;WD)(A;;FR;;;BU)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    WriteFile(h, "OLD=1\n", 6, &written, nullptr);
    CloseHandle(h);
    const std::wstring before = daclText(file);
    ASSERT_FALSE(before.empty());
    // Wine 8 here keeps no descriptor of a file: both readings show the one made from the Unix
    // mode.
    if (keepsFileSecurity(dir_)) {
        EXPECT_EQ(L"D:P(A;;FA;;;WD)(A;;FR;;;BU)", before);
    }

    // A replacement left over by an interrupted save is never written into.
    h = CreateFileW((file + L".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    WriteFile(h, "LEFT=1 and more than the new text\n", 34, &written, nullptr);
    CloseHandle(h);

    ASSERT_EQ(0, api_.loadText(context_, "B=2\nA=1", nullptr, nullptr, 1, 0));
    ASSERT_EQ(0, api_.saveFile(context_, utf8(file).c_str()));
    EXPECT_EQ(before, daclText(file));

    char content[64] = {};
    h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                    nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ReadFile(h, content, sizeof content - 1, &written, nullptr);
    CloseHandle(h);
    EXPECT_STREQ("A=1\r\nB=2\r\n", content);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((file + L".new").c_str()));
}

TEST_F(SettingsWinTest, RelativeAndNonAsciiNames) {
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    ASSERT_EQ(0, api_.loadText(context_, "K=\xE2\x82\xAC", nullptr, nullptr, 1, 0));
    ASSERT_EQ(0, api_.saveFile(context_, "sub\\..\\caf\xC3\xA9.cfg"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir_ + L"\\caf\u00E9.cfg").c_str()));

    settings_context* other = api_.createContext();
    ASSERT_EQ(0, api_.loadFile(other, "caf\xC3\xA9.cfg", nullptr, nullptr, 1, 0));
    int equal = 0;
    ASSERT_EQ(0, api_.equals(context_, other, &equal));
    EXPECT_EQ(1, equal);
    // Rooted without drive: taken below the whole current directory.
    EXPECT_EQ(304, api_.loadFile(other, "\\caf\xC3\xA9.cfg\\x", nullptr, nullptr, 1, 0));
    EXPECT_EQ(0, api_.loadFile(other, "\\caf\xC3\xA9.cfg", nullptr, nullptr, 1, 0));
    api_.destroyContext(other);
}
