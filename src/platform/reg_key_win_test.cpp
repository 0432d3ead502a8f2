/*
 * Exercises RegKey against the real registry, together with the functions that close raw Windows
 * handles. The fixture tests share one scratch key under HKEY_CURRENT_USER: they write through one
 * key object, reopen the key through another and compare what comes back, either values or the
 * exact text of the error. The view test writes under HKEY_LOCAL_MACHINE instead and clears its
 * own keys. The ownership and closer tests watch the log, because a failed close shows up there
 * and not as an exception.
 */
#include "platform/reg_key_win.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/handle_closers_win.h"
#include "support/log_tail.h"

namespace {

const char kTestKey[] = "Software\\TdsPlatformTest\\RegKey";

// Turns a throw into its message so that a test can compare the whole text. A call that does not
// throw gives "(nothing thrown)", which matches no expected message, and an exception not derived
// from std::runtime_error passes through and fails the test.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// The length is compared first because the subtraction is unsigned: a text shorter than the tail
// would wrap to a huge position and make compare throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Deletes the scratch key before each test as well as after it, so that leftovers of an aborted
// run cannot leak in. The results are ignored because the key is usually missing at the start.
class RegKeyTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }

    // Stores raw bytes the way another writer might.
    void writeRaw(const char* name, DWORD type, const void* data, DWORD size) {
        RegKey key(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.handle(), name, 0, type,
                                                static_cast<const BYTE*>(data), size));
    }
};

}  // namespace

TEST_F(RegKeyTest, TypedValuesRoundTrip) {
    {
        RegKey key(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite);
        key.setDword("count", 0xDEADBEEF);
        key.setString("home", "C:\\Program Files\\Teko\\tre1.8.0_40");
        key.setString("empty", "");
        key.setBinary("blob", {0, 1, 2, 0xFF});
    }
    // The writing key was closed at the end of its block, so these reads go through a fresh handle
    // with read access only.
    const RegKey key(RegKey::currentUser(), kTestKey);
    EXPECT_EQ(0xDEADBEEFu, key.queryDword("count"));
    EXPECT_EQ("C:\\Program Files\\Teko\\tre1.8.0_40", key.queryString("home"));
    EXPECT_EQ("", key.queryString("empty"));
    EXPECT_EQ((std::vector<unsigned char>{0, 1, 2, 0xFF}), key.queryBinary("blob"));
    EXPECT_EQ("fallback", key.queryString("missing", "fallback"));
    // This value exists, but as a REG_DWORD: the default also covers a wrong type, not just a
    // missing name.
    EXPECT_EQ("fallback", key.queryString("count", "fallback"));
}

TEST_F(RegKeyTest, LargeValueIsReadWhole) {
    // With its NUL the stored value takes 100001 bytes, and comparing the whole string catches a
    // read cut off at a smaller buffer.
    const std::string big(100000, 'x');
    RegKey(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite).setString("big", big);
    EXPECT_EQ(big, RegKey(RegKey::currentUser(), kTestKey).queryString("big"));
}

TEST_F(RegKeyTest, TypeAndSizeErrorsNameOperationAndValue) {
    RegKey(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite).setString("text", "12");
    const DWORD four = 4;
    // Right size but wrong type here, right type but only 2 of 4 bytes in the next value, so each
    // check is provoked alone. "text" is wrong in both ways (REG_SZ, 3 bytes with its NUL) and
    // must report the type.
    writeRaw("binary4", REG_BINARY, &four, 4);
    writeRaw("short", REG_DWORD, &four, 2);
    const RegKey key(RegKey::currentUser(), kTestKey);
    EXPECT_EQ("query dword value (text) error: wrong type",
              errorOf([&] { key.queryDword("text"); }));
    EXPECT_TRUE(endsWith(errorOf([&] { key.queryDword("binary4"); }), ") error: wrong type"));
    EXPECT_EQ("query dword value (short) error: wrong size",
              errorOf([&] { key.queryDword("short"); }));
    EXPECT_EQ("query string value (binary4) error: wrong type",
              errorOf([&] { key.queryString("binary4"); }));
    EXPECT_EQ("query binary value (text) error: wrong type",
              errorOf([&] { key.queryBinary("text"); }));
    // 2 is ERROR_FILE_NOT_FOUND, for a missing value as for a missing key.
    EXPECT_EQ("query value (none) error: 2", errorOf([&] { key.queryValue("none"); }));
    EXPECT_EQ("open key (Software\\TdsNoSuchKey) error: 2",
              errorOf([] { RegKey(RegKey::currentUser(), "Software\\TdsNoSuchKey"); }));
}

TEST_F(RegKeyTest, OneTerminatingNulIsRemovedAndNoneIsNeeded) {
    writeRaw("bare", REG_SZ, "abc", 3);
    // Five bytes with two NULs: one is removed, and the other stays as the fourth character of the
    // result.
    writeRaw("twoNuls", REG_SZ, "abc\0\0", 5);
    writeRaw("expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    const RegKey key(RegKey::currentUser(), kTestKey);
    EXPECT_EQ("abc", key.queryString("bare"));
    EXPECT_EQ(std::string("abc\0", 4), key.queryString("twoNuls"));
    EXPECT_EQ("%TEMP%\\x", key.queryString("expand"));  // never expanded
}

TEST_F(RegKeyTest, SubkeysAndExistence) {
    {
        RegKey key(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite);
        EXPECT_TRUE(key.enumSubkeys().empty());
        // The temporary closes its handle at once, but the subkey it created stays in the
        // registry.
        RegKey(key, "1.8", RegKey::CreateForWrite);
        RegKey(key, "1.8.0_40", RegKey::CreateForWrite);
    }
    const RegKey key(RegKey::currentUser(), kTestKey);
    EXPECT_EQ((std::vector<std::string>{"1.8", "1.8.0_40"}), key.enumSubkeys());
    EXPECT_TRUE(RegKey::exists(key, "1.8.0_40"));
    EXPECT_FALSE(RegKey::exists(key, "1.7"));
    EXPECT_TRUE(RegKey::exists(RegKey::currentUser(), kTestKey));
}

TEST_F(RegKeyTest, ReadOnlyKeyRefusesWrites) {
    // Creates the key, since the read-only open that follows would throw if it were missing.
    RegKey(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite);
    const RegKey key(RegKey::currentUser(), kTestKey);
    // 5 is ERROR_ACCESS_DENIED: Windows checks the rights the handle was opened with, not what the
    // user could do.
    EXPECT_EQ("set dword value (x) error: 5", errorOf([&] { key.setDword("x", 1); }));
}

// The non-throwing open answers Windows' code; only CreateForWrite makes a key,
// and only a key opened for writing or setting values takes writes and deletions.
TEST_F(RegKeyTest, OpenAnswersTheErrorInsteadOfThrowing) {
    // Starts out holding an open key, so that the failed open below has to show that it empties
    // its target.
    RegKey key(RegKey::currentUser(), "Software");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegKey::open(RegKey::currentUser(), kTestKey, RegKey::OpenForRead, key));
    EXPECT_FALSE(key.valid());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegKey::open(RegKey::currentUser(), kTestKey, RegKey::OpenForWrite, key));
    EXPECT_FALSE(RegKey::exists(RegKey::currentUser(), kTestKey)) << "OpenForWrite made the key";
    ASSERT_EQ(ERROR_SUCCESS,
              RegKey::open(RegKey::currentUser(), kTestKey, RegKey::CreateForWrite, key));
    RegKey(key, "child", RegKey::CreateForWrite).setString("v", "1");
    RegKey reader;
    ASSERT_EQ(ERROR_SUCCESS,
              RegKey::open(RegKey::currentUser(), kTestKey, RegKey::OpenForRead, reader));
    EXPECT_EQ("1", RegKey(reader, "child").queryString("v"));
    // The child is opened with the default mode, OpenForRead, so the value is still there for the
    // writer to delete.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegKey(reader, "child").deleteValue("v"));
    RegKey writer;
    ASSERT_EQ(ERROR_SUCCESS,
              RegKey::open(RegKey::currentUser(), kTestKey, RegKey::OpenForWrite, writer));
    EXPECT_EQ(ERROR_SUCCESS, RegKey(writer, "child", RegKey::OpenForWrite).deleteValue("v"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegKey(writer, "child", RegKey::OpenForWrite).deleteValue("v"));
    // A key opened only to set values takes deletions and refuses reads.
    RegKey(writer, "child", RegKey::OpenForWrite).setString("w", "2");
    RegKey setter;
    ASSERT_EQ(ERROR_SUCCESS, RegKey::open(writer, "child", RegKey::OpenToSetValues, setter));
    // "w" exists; the default comes back because the handle lacks the right to query.
    EXPECT_EQ("unread", setter.queryString("w", "unread"));
    EXPECT_EQ(ERROR_SUCCESS, setter.deleteValue("w"));
    // Closed before the child is deleted, because Windows removes a deleted key only once its last
    // handle is closed.
    EXPECT_EQ(ERROR_SUCCESS, setter.closeKey());
    EXPECT_EQ(ERROR_SUCCESS, writer.deleteSubkey("child"));
    EXPECT_FALSE(RegKey::exists(writer, "child"));
    EXPECT_EQ(ERROR_SUCCESS, writer.closeKey());
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(ERROR_SUCCESS, writer.closeKey()) << "nothing left to close";
    // A wrapped root is never closed.
    RegKey root(HKEY_CURRENT_USER, false, 0);
    EXPECT_EQ(ERROR_SUCCESS, root.closeKey());
    EXPECT_TRUE(RegKey::exists(RegKey::currentUser(), kTestKey));
}

// Each view root reaches only its own view, and keys opened below it stay there.
TEST(RegKeyViews, ChildKeysKeepTheRootsView) {
    const char* const kViewKey = "SOFTWARE\\TdsPlatformTest\\View";
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kViewKey, KEY_WOW64_32KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kViewKey, KEY_WOW64_64KEY, 0);
    {
        // Creating keys here normally takes administrator rights; without them the constructor
        // throws and the test fails.
        RegKey parent(RegKey::localMachine32(), "SOFTWARE\\TdsPlatformTest",
                      RegKey::CreateForWrite);
        EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_32KEY), parent.view());
        RegKey(parent, "View", RegKey::CreateForWrite).setString("where", "32");
    }
    {
        RegKey parent(RegKey::localMachine64(), "SOFTWARE\\TdsPlatformTest",
                      RegKey::CreateForWrite);
        RegKey(parent, "View", RegKey::CreateForWrite).setString("where", "64");
    }
    // If both roots led to the same view, the later "64" would have overwritten "32" and this read
    // would fail.
    EXPECT_EQ("32", RegKey(RegKey::localMachine32(), kViewKey).queryString("where"));
    EXPECT_EQ("64", RegKey(RegKey::localMachine64(), kViewKey).queryString("where"));
    // A process's default view is that of its own width, as on Windows.
    EXPECT_EQ(sizeof(void*) == 8 ? "64" : "32",
              RegKey(RegKey::localMachine(), kViewKey).queryString("where"));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TdsPlatformTest");
    // RegDeleteTreeA takes no view argument, so the 32-bit view is cleared through a handle opened
    // in that view.
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &raw) ==
        0) {
        RegDeleteTreeA(raw, "TdsPlatformTest");
        RegCloseKey(raw);
    }
}

TEST(RegKeyOwnership, MovedKeyIsClosedOnceAndRootsNever) {
    RegKey moved(RegKey::currentUser(), "Software", RegKey::OpenForRead);
    RegKey target = std::move(moved);
    // The moved-from key must give up its handle, or both destructors would close the same one.
    EXPECT_EQ(nullptr, moved.handle());
    EXPECT_FALSE(target.enumSubkeys().empty());
    testsupport::LogTail log;
    { RegKey wrapped(HKEY_CURRENT_USER, false, 0); }
    // Move assignment onto a key that still holds an open handle, which has to be released on the
    // way.
    target = RegKey(RegKey::currentUser(), "Software");
    EXPECT_EQ(0, log.count("ERROR")) << log.text();
    // The root is still usable after a non-owning wrapper of it went away.
    EXPECT_TRUE(RegKey::exists(RegKey::currentUser(), "Software"));
}

TEST(HandleClosers, SkipNoHandleAndLogFailures) {
    testsupport::LogTail log;
    closeHANDLE(nullptr);
    closeHANDLE(INVALID_HANDLE_VALUE);
    closeRegHandle(nullptr);
    closeInternetHandle(nullptr);
    EXPECT_EQ("", log.text());

    // A real handle, whose first close must succeed without a log line.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    closeHANDLE(event);
    EXPECT_EQ("", log.text());
    closeHANDLE(event);  // already closed: Windows refuses, the closer logs
    EXPECT_EQ(1, log.count("ERROR")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("CloseHandle(")) << log.text();
    // 6 is ERROR_INVALID_HANDLE.
    EXPECT_NE(std::string::npos, log.text().find(") failed with system error 6")) << log.text();

    // A made-up value that no open call returned, so RegCloseKey fails. The count goes on from the
    // failed CloseHandle above, hence 2.
    closeRegHandle(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x12340)));
    EXPECT_EQ(2, log.count("ERROR")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("RegCloseKey(")) << log.text();
}
