/*
 * Runs the metrics functions against the real HKEY_LOCAL_MACHINE and checks both what they return
 * and what they leave in the registry. The fixture clears the TreMetrics and TekoSoft values
 * before each test, and small helpers then plant and read values through the Windows API, so the
 * counters are checked independently of the code under test. The process needs write access to the
 * machine hive, and two runs at once on one machine would disturb each other. The expected texts
 * hold for an installer whose full version is 1.8.0_40-b26.
 */
#include "metrics/install_metrics_win.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The counters live in this view; without the flag a 64-bit test process would look at a different
// key.
const REGSAM kView32 = KEY_WOW64_32KEY;

// Empties and deletes a key without subkeys in one registry view (Wine's
// RegDeleteTree ignores the view of the key it is given).
void deleteKey(const char* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) {
        return;
    }
    char name[256];
    DWORD size = sizeof name;
    // The index stays 0 because deleting a value moves the next one into its place. `size` is set
    // again since the call overwrites it with the length of the name.
    while (RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        size = sizeof name;
    }
    RegCloseKey(key);
    // The path is resolved anew here, so the view has to be named again. A key that still has
    // subkeys is not deleted, though its values are gone by now.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, view, 0);
}

// Creates the key when it is missing, so even a read through metric() leaves an empty key behind.
// The caller closes the handle.
HKEY openMetrics() {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TreMetrics", 0, nullptr, 0,
                    KEY_ALL_ACCESS | kView32, nullptr, &key, nullptr);
    return key;
}

void setMetric(const char* name, DWORD value) {
    HKEY key = openMetrics();
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The size includes the terminator, so an empty text is stored as one byte and still exists as a
// value.
void setMetric(const char* name, const std::string& text) {
    HKEY key = openMetrics();
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// The value as text ("<none>" when missing): a DWORD in decimal or the string.
std::string metric(const char* name) {
    HKEY key = openMetrics();
    BYTE data[256] = {};
    // The last byte of the zeroed array is kept from the query, so a string comes out terminated
    // even if it was stored without its end.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return "<none>";
    }
    // The stored type decides the form, so a counter of 5 is compared as "5" in the tests.
    if (type == REG_DWORD) {
        return std::to_string(*reinterpret_cast<DWORD*>(data));
    }
    return reinterpret_cast<char*>(data);
}

// The lengths must match GetUpdatedTreMetrics exactly, because it takes references to arrays of 8,
// 12 and 12 characters.
struct Texts {
    char machineCounted[8];
    char updateCount[12];
    char installAttempts[12];
};

// Checks the return code on the way, so the tests need to look only at the texts. Each call
// changes the registry, which makes the order of calls within a test matter.
Texts run(int resultCode) {
    Texts t;
    EXPECT_EQ(ERROR_SUCCESS,
              GetUpdatedTreMetrics(resultCode, t.machineCounted, t.updateCount, t.installAttempts));
    return t;
}

// Clearing happens before a test and not after it, so values left by an aborted run do no harm.
// Tests that loop over cases call SetUp themselves to start each case afresh.
class InstallMetrics : public ::testing::Test {
  protected:
    void SetUp() override {
        deleteKey("Software\\TreMetrics", kView32);
        deleteKey("Software\\TekoSoft", 0);
    }
};

// The argument is copied into t_ once, because run() changes the registry and must not be repeated
// for each check. Being a macro, it reports a failure at the line of the test that uses it.
#define EXPECT_TEXTS(texts, counted, updates, attempts) \
    do {                                                \
        const Texts t_ = (texts);                       \
        EXPECT_STREQ(counted, t_.machineCounted);       \
        EXPECT_STREQ(updates, t_.updateCount);          \
        EXPECT_STREQ(attempts, t_.installAttempts);     \
    } while (false)

}  // namespace

// With nothing stored, the update count goes from -1 to 0, so a first installation is no update.
// The second run finds MachineCount and an equal TreVersion, which changes "false" to "true" and
// leaves the count at 0.
TEST_F(InstallMetrics, SuccessfulRunsCountTheMachineOnceAndTheUpdateOnce) {
    Texts first = run(0);
    EXPECT_TEXTS(first, "false", "0", "1");
    EXPECT_EQ("1", metric("MachineCount"));
    EXPECT_EQ("1.8.0_40-b26", metric("TreVersion"));
    EXPECT_EQ("0", metric("UpdateCount"));

    Texts second = run(0);
    EXPECT_TEXTS(second, "true", "0", "1");
    EXPECT_EQ("0", metric("UpdateCount"));
}

// Attempts are stored as 1 and then 2; the success reports 3 and removes both stored values.
// MachineCount stays missing until that success, hence "ZZ" for the failures before it.
TEST_F(InstallMetrics, FailedAttemptsAccumulateUntilASuccess) {
    EXPECT_TEXTS(run(1603), "ZZ", "0", "1");
    EXPECT_EQ("1", metric("InstallAttempts"));
    EXPECT_EQ("1.8.0_40-b26", metric("NewTreVersion"));
    EXPECT_EQ("<none>", metric("MachineCount"));
    EXPECT_TEXTS(run(1603), "ZZ", "0", "2");
    EXPECT_EQ("2", metric("InstallAttempts"));
    EXPECT_TEXTS(run(0), "false", "0", "3");
    EXPECT_EQ("<none>", metric("InstallAttempts"));
    EXPECT_EQ("<none>", metric("NewTreVersion"));
    // MachineCount exists by now, so a failure gives "YY", and the attempts begin a new series at
    // 1.
    EXPECT_TEXTS(run(1603), "YY", "0", "1");
}

// The stored 5 belongs to 1.8.0_31-b13, so this version starts at 1 and puts its own name beside
// the count.
TEST_F(InstallMetrics, AttemptsOfAnotherVersionStartAgain) {
    setMetric("InstallAttempts", 5);
    setMetric("NewTreVersion", "1.8.0_31-b13");
    EXPECT_TEXTS(run(1603), "ZZ", "0", "1");
    EXPECT_EQ("1.8.0_40-b26", metric("NewTreVersion"));
}

// The result -128 deletes the stored pair but still reports 2 + 1 = 3 attempts. The update text is
// "0" although no UpdateCount is written.
TEST_F(InstallMetrics, NoRealAttemptOnlyForgetsTheAttempts) {
    setMetric("MachineCount", 1);
    setMetric("InstallAttempts", 2);
    setMetric("NewTreVersion", "1.8.0_40-b26");
    EXPECT_TEXTS(run(-128), "YY", "0", "3");
    EXPECT_EQ("<none>", metric("InstallAttempts"));
    EXPECT_EQ("<none>", metric("NewTreVersion"));
    EXPECT_EQ("<none>", metric("UpdateCount"));
    EXPECT_EQ("<none>", metric("TreVersion"));
}

// The cases are an older, a newer and an equal stored version. Only the older one raises the count
// from 4 to 5 and replaces TreVersion; a newer 1.8.0_45 is not overwritten by the lower version.
TEST_F(InstallMetrics, UpdateCountRisesOnlyWhenTheVersionRises) {
    const struct {
        const char* installed;
        const char* updates;
        const char* stored;
    } cases[] = {{"1.8.0_31", "5", "1.8.0_40-b26"},
                 {"1.8.0_45", "4", "1.8.0_45"},
                 {"1.8.0_40-b26", "4", "1.8.0_40-b26"}};
    for (const auto& c : cases) {
        SetUp();
        setMetric("MachineCount", 1);
        setMetric("UpdateCount", 4);
        setMetric("TreVersion", c.installed);
        const Texts t = run(0);
        EXPECT_STREQ(c.updates, t.updateCount) << c.installed;
        EXPECT_EQ(c.updates, metric("UpdateCount")) << c.installed;
        EXPECT_EQ(c.stored, metric("TreVersion")) << c.installed;
    }
}

TEST_F(InstallMetrics, StoredTextThatIsNoVersionCountsAsMissing) {
    // A damaged value must not stop the counters (and with them every later ping).
    for (const char* damaged : {"garbage", "", "1.8.0_40-b26x", "1..8"}) {
        // The previous damaged text has left a repaired TreVersion and new counters behind, so
        // each text starts from cleared values.
        SetUp();
        setMetric("MachineCount", 1);
        setMetric("UpdateCount", 4);
        setMetric("TreVersion", damaged);
        Texts t = {};
        // Called directly and not through run(), so that a throw is caught and reported together
        // with the damaged text.
        ASSERT_NO_THROW(GetUpdatedTreMetrics(0, t.machineCounted, t.updateCount, t.installAttempts))
            << damaged;
        EXPECT_STREQ("5", t.updateCount) << "as if no version were stored: " << damaged;
        EXPECT_EQ("1.8.0_40-b26", metric("TreVersion")) << damaged;
        EXPECT_EQ("5", metric("UpdateCount")) << damaged;

        // The second half damages the other version text. The stored 6 can no longer be tied to a
        // version, so the count restarts at 1 and is written with a valid NewTreVersion.
        setMetric("InstallAttempts", 6);
        setMetric("NewTreVersion", damaged);
        ASSERT_NO_THROW(
            GetUpdatedTreMetrics(1603, t.machineCounted, t.updateCount, t.installAttempts))
            << damaged;
        EXPECT_STREQ("YY", t.machineCounted) << damaged;
        EXPECT_STREQ("1", t.installAttempts) << "attempts start again: " << damaged;
        EXPECT_EQ("1", metric("InstallAttempts")) << damaged;
        EXPECT_EQ("1.8.0_40-b26", metric("NewTreVersion")) << damaged;
    }
}

// The first call deletes the value it returns, so the second finds it missing and gives -1.
TEST_F(InstallMetrics, OfferedSponsorCountIsTakenOnce) {
    setMetric("OfferedSPCnt", 2);
    EXPECT_EQ(2, TakeOfferedSponsorCount());
    EXPECT_EQ(-1, TakeOfferedSponsorCount());
}

namespace {
// Opens or creates the key in the default view, as opposed to the 32-bit view of the counters. The
// caller closes the handle.
HKEY tekoSoft() {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    return key;
}
// Opens without creating; going through tekoSoft() would bring the key back and the answer would
// always be true.
bool tekoSoftExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}
}  // namespace

TEST_F(InstallMetrics, InstallStatusAppendsAndItsDeletionTakesTheEmptiedKeyAlong) {
    HKEY key = tekoSoft();
    // 7 bytes are the six letters of "exists" and the terminator, without which the value would
    // not be read back.
    RegSetValueExA(key, "InstallStatus", 0, REG_SZ, reinterpret_cast<const BYTE*>("exists"), 7);
    RegCloseKey(key);
    EXPECT_EQ(1, SetInstallStatus("reinstall"));
    char status[128] = {};
    ASSERT_TRUE(ReadTekoSoftValue("InstallStatus", status, sizeof status));
    EXPECT_STREQ("existsreinstall", status);

    // InstallStatus was the only value, so its deletion leaves no values and no subkeys, and the
    // key is removed.
    EXPECT_EQ(1, SetInstallStatus(nullptr));
    EXPECT_FALSE(ReadTekoSoftValue("InstallStatus", status, sizeof status));
    EXPECT_FALSE(tekoSoftExists()) << "an emptied TekoSoft key goes too";

    // The key has to be made again, because SetInstallStatus does not create it and "decline"
    // would otherwise not be stored.
    key = tekoSoft();
    RegSetValueExA(key, "InstallerXmlURL", 0, REG_SZ, reinterpret_cast<const BYTE*>("https://x"),
                   10);
    RegCloseKey(key);
    SetInstallStatus("decline");
    SetInstallStatus(nullptr);
    EXPECT_TRUE(tekoSoftExists()) << "a key with other values stays";
    ASSERT_TRUE(ReadTekoSoftValue("InstallerXmlURL", status, sizeof status));
    EXPECT_STREQ("https://x", status);
}

TEST_F(InstallMetrics, TekoSoftStringValuesMustBeTerminatedNonEmptyStrings) {
    HKEY key = tekoSoft();
    // A lone terminator is a valid string of no length, so it is refused for being empty and not
    // for its form.
    RegSetValueExA(key, "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    // The 4 bytes include a terminator, so only the type REG_BINARY can make the read fail.
    RegSetValueExA(key, "Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>("abc"), 4);
    RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%"), 7);
    RegCloseKey(key);
    char buffer[64];
    EXPECT_FALSE(ReadTekoSoftValue("Empty", buffer, sizeof buffer));
    // (An unterminated REG_SZ cannot be made here: Wine's ANSI query terminates what it converts.)
    EXPECT_FALSE(ReadTekoSoftValue("Binary", buffer, sizeof buffer));
    EXPECT_FALSE(ReadTekoSoftValue("Missing", buffer, sizeof buffer));
    ASSERT_TRUE(ReadTekoSoftValue("Expand", buffer, sizeof buffer));
    EXPECT_STREQ("%TEMP%", buffer);  // not expanded
}

// Without the key, reading is an error but clearing succeeds, because there is nothing left to
// remove.
TEST_F(InstallMetrics, MsiStatusIsReadAndCleared) {
    DWORD error = 0, extended = 0;
    EXPECT_NE(ERROR_SUCCESS, GetMSIStatus(error, extended));  // no key
    EXPECT_EQ(ERROR_SUCCESS, ClearMSIStatus());               // no key: nothing to clear
    HKEY key = tekoSoft();
    const DWORD e = 1603, x = 2;
    RegSetValueExA(key, "MSIStatusError", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&e), 4);
    RegSetValueExA(key, "MSIStatusExtendedError", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x),
                   4);
    RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS, GetMSIStatus(error, extended));
    EXPECT_EQ(1603u, error);
    EXPECT_EQ(2u, extended);
    EXPECT_EQ(ERROR_SUCCESS, ClearMSIStatus());
    // The key still exists but is empty, so this error comes from the missing MSIStatusError and
    // not from opening the key.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetMSIStatus(error, extended));
    EXPECT_EQ(ERROR_SUCCESS, ClearMSIStatus());  // already clear
}

TEST_F(InstallMetrics, PolicyValuesAreWrittenReadAndDeleted) {
    EXPECT_TRUE(WritePolicyValue("US", "Country"));
    char country[8] = {};
    DWORD size = sizeof country;
    ASSERT_TRUE(ReadPolicyValue(size, country, "Country"));
    EXPECT_STREQ("US", country);
    // The size read counts the terminator: two letters and one zero byte.
    EXPECT_EQ(3u, size);
    EXPECT_TRUE(WritePolicyValue(nullptr, "Country"));
    // The successful read left 3 in `size`, so the buffer size is given again before the next
    // read.
    size = sizeof country;
    EXPECT_FALSE(ReadPolicyValue(size, country, "Country"));
    EXPECT_FALSE(WritePolicyValue(nullptr, "Country"));  // nothing left to delete
}

namespace {
// Registers a runtime release the way its package does, in the default view.
void registerRuntime(const std::string& version, const std::string& home) {
    HKEY key = nullptr;
    const std::string path = "SOFTWARE\\TekoSoft\\Teko Runtime Environment\\" + version;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, "TekoHome", 0, REG_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                   static_cast<DWORD>(home.size() + 1));
    RegCloseKey(key);
}
// Removes the runtimes with all their version subkeys. The fixture cannot do this, since its
// deleteKey handles only values and a key without subkeys.
void unregisterRuntimes() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        RegDeleteTreeA(key, "Teko Runtime Environment");
        RegCloseKey(key);
    }
}
}  // namespace

// Runtimes are removed at the start and at the end, because SetUp does not reach them and a
// leftover release would change the answer here.
TEST_F(InstallMetrics, LatestOtherRuntimeIgnoresThisReleaseWhateverItsBuild) {
    unregisterRuntimes();
    std::string latest = "untouched";
    EXPECT_FALSE(GetLatestTreKey(latest));
    // This release is entered without a build, yet it matches the installer's own, as only the
    // first four components are compared.
    registerRuntime("1.8.0_40", "C:\\tre8u40");
    EXPECT_FALSE(GetLatestTreKey(latest)) << "only this release installed";
    // Registered newest first, so the result cannot come from the order of registration: 1.8.0_31
    // wins over 1.7.0_80 by version.
    registerRuntime("1.8.0_31", "C:\\tre8u31");
    registerRuntime("1.7.0_80", "C:\\tre7u80");
    ASSERT_TRUE(GetLatestTreKey(latest));
    EXPECT_EQ("1.8.0_31", latest);
    // A release newer than the installer's is reported as well; the function leaves out this
    // release only.
    registerRuntime("1.8.0_45", "C:\\tre8u45");
    ASSERT_TRUE(GetLatestTreKey(latest));
    EXPECT_EQ("1.8.0_45", latest);
    unregisterRuntimes();
}
