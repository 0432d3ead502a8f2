/*
 * Runs Config and RegData against the real registry of the machine, in both store modes. Tests
 * plant or inspect raw values through RegKey, which checks the stored form apart from the code
 * that wrote it, and read the log where a failure must be reported. The fixture wipes the whole
 * TekoSoft tree before and after each test, so the run needs write access to the machine hive and
 * destroys any settings already there. The encryption helpers are tested at the end without the
 * fixture, as they need no stored values.
 */
#include "au/au_config_win.h"

#include "foundation/win.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/reg_key_win.h"
#include "support/log_tail.h"

namespace au {
namespace {

const char kPolicy[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy";
const char kTucheck[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy\\tucheck";

// Opens the 32-bit view explicitly, since a 64-bit process would otherwise reach a different
// SOFTWARE key under the machine root. The result of the delete is ignored because the tree is
// often absent.
void deleteStore(HKEY root) {
    HKEY software = nullptr;
    if (RegOpenKeyExA(root, "SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) ==
        ERROR_SUCCESS) {
        RegDeleteTreeA(software, "TekoSoft");
        RegCloseKey(software);
    }
}

// Writes by default. Checks pass OpenForRead, so that looking at a value is not done through the
// creating mode.
RegKey policyKey(RegKey::Mode mode = RegKey::CreateForWrite) {
    return RegKey(RegKey::localMachine32(), kPolicy, mode);
}

// Rejects 0, several bits at once and 0x80, as a week has only bits 0 to 6.
bool isSingleBitBelow7(std::uint32_t byte) {
    for (int bit = 0; bit < 7; ++bit) {
        if (byte == (1u << bit)) return true;
    }
    return false;
}

class AuStore : public ::testing::Test {
  protected:
    void SetUp() override {
        deleteStore(HKEY_LOCAL_MACHINE);
        deleteStore(HKEY_CURRENT_USER);
    }
    // Clearing again leaves nothing behind for later tests or programs.
    void TearDown() override { SetUp(); }
};

// Follows the path of an upgrade: plain numbers are read with mode 0, written with mode 1 and read
// back with mode 1.
TEST_F(AuStore, OlderStoreScheduleMovesToTheNewerStoreEncrypted) {
    policyKey().setDword("Frequency", 0x10);
    policyKey().setDword("UpdateSchedule", 14);
    policyKey().setDword("UpdateMin", 30);
    bool found = false;
    const Schedule schedule = Config(0).getSchedule(&found);
    EXPECT_TRUE(found);
    EXPECT_EQ(0x10u, schedule.frequency);
    EXPECT_EQ(14u, schedule.hour);
    EXPECT_EQ(30u, schedule.minute);

    Config(1).setSchedule(schedule);
    const RegKey tucheck(RegKey::localMachine32(), kTucheck);
    struct Expected {
        const char* name;
        std::uint32_t number;
    };
    for (const Expected& e :
         {Expected{"Frequency", 0x10}, Expected{"UpdateSchedule", 14}, Expected{"UpdateMin", 30}}) {
        const RegKey::Value stored = tucheck.queryValue(e.name);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), stored.type) << e.name;
        const std::string text = tucheck.queryString(e.name);
        EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << text;
        // The decrypted data is the number in four bytes, lowest first, so 14 becomes 0E 00 00 00.
        // Filling only the first byte works because the expected numbers are all below 256.
        EXPECT_EQ((Bytes{static_cast<unsigned char>(e.number), 0, 0, 0}),
                  decrypt(string2binary(text)))
            << e.name;
    }
    // The plain numbers of the older store stay.
    EXPECT_EQ(14u, policyKey(RegKey::OpenForRead).queryDword("UpdateSchedule"));
    // Reset, so that the true checked below has to come from the second call.
    found = false;
    const Schedule again = Config(1).getSchedule(&found);
    EXPECT_TRUE(found);
    EXPECT_EQ(0x10u, again.frequency);
    EXPECT_EQ(14u, again.hour);
    EXPECT_EQ(30u, again.minute);
}

TEST_F(AuStore, MissingNewerStoreGetsARandomWeeklySchedule) {
    testsupport::LogTail log;
    bool found = false;
    const Schedule schedule = Config(1).getSchedule(&found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(isSingleBitBelow7(schedule.frequency & 0xFF)) << schedule.frequency;
    EXPECT_TRUE(isSingleBitBelow7((schedule.frequency >> 8) & 0xFF)) << schedule.frequency;
    EXPECT_EQ(0u, schedule.frequency >> 16);
    EXPECT_LT(schedule.hour, 24u);
    EXPECT_LT(schedule.minute, 60u);
    // One line comes from getValue for the first missing value, which ends the reading, and one
    // from getSchedule. A higher count would mean that storing the new schedule logged an error
    // too.
    EXPECT_EQ(2, log.count("ERROR")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("getValue(DWORD) failed: ")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find(", rescheduling")) << log.text();

    // A new Config must return the stored draw; a fresh random one would almost surely differ.
    const Schedule stored = Config(1).getSchedule(&found);
    EXPECT_TRUE(found);
    EXPECT_EQ(schedule.frequency, stored.frequency);
    EXPECT_EQ(schedule.hour, stored.hour);
    EXPECT_EQ(schedule.minute, stored.minute);
}

// Each case gives the two values before the read, the expected answer and the two values after it.
// With 0 and 5 the answer is 1 and the 5 stays, so a valid read rewrites nothing. With -1 the key
// is not even created, which tests the missing values.
TEST_F(AuStore, NotifyTypeIsReadAndInconsistentDataIsReset) {
    struct Case {
        int notifyDownload;  // -1: value missing
        int notifyInstall;
        NotifyType expected;
        DWORD storedDownload;  // after the read
        DWORD storedInstall;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0}, {0, 1, 1, 0, 1},
        {0, 5, 1, 0, 5}, {1, 1, 0, 1, 0},  // inconsistent: reset
        {0, 0, 0, 1, 0}, {-1, -1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // The fixture clears the store once per test, not per case, so the loop has to do it or a
        // case would see the values of the one before.
        SetUp();
        if (c.notifyDownload >= 0) {
            const RegKey tucheck(RegKey::localMachine32(), kTucheck, RegKey::CreateForWrite);
            tucheck.setDword("NotifyDownload", c.notifyDownload);
            tucheck.setDword("NotifyInstall", c.notifyInstall);
        }
        testsupport::LogTail log;
        EXPECT_EQ(c.expected, Config(1).getNotifyType()) << c.notifyDownload << c.notifyInstall;
        const RegKey tucheck(RegKey::localMachine32(), kTucheck);
        EXPECT_EQ(c.storedDownload, tucheck.queryDword("NotifyDownload"));
        EXPECT_EQ(c.storedInstall, tucheck.queryDword("NotifyInstall"));
        if (c.notifyDownload == 1 && c.notifyInstall == 1) {
            EXPECT_NE(std::string::npos,
                      log.text().find("getNotifyType failed: inconsistent data, reset to default"))
                << log.text();
        }
    }
    // The older store keeps them in the Policy key.
    Config(0).setNotifyType(1);
    EXPECT_EQ(1u, policyKey(RegKey::OpenForRead).queryDword("NotifyInstall"));
    EXPECT_EQ(1, Config(0).getNotifyType());
}

TEST_F(AuStore, UnknownNotifyTypeThrowsAndWritesNothing) {
    testsupport::LogTail log;
    try {
        Config(1).setNotifyType(2);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("unknown notifyType", e.what());
    }
    EXPECT_NE(std::string::npos, log.text().find("setNotifyType: unknown value: 2"));
    // The key would exist if either value had been written, since SetUp removed it.
    EXPECT_FALSE(RegKey::exists(RegKey::localMachine32(), kTucheck));
}

// Covers the storage forms the other tests do not reach, then the failures, where the same message
// must be both thrown and logged.
TEST_F(AuStore, StorageFormsAndTheirErrors) {
    RegData newer(1);
    // Form 1: user scope, binary, in the user's Policy key.
    const ValueDescriptor userBinary = {2, "Secret", 1};
    newer.setValue(userBinary, 0xA1B2C3D4u);
    EXPECT_EQ(0xA1B2C3D4u, newer.getValue(userBinary));
    const RegKey userPolicy(RegKey::currentUser32(), kPolicy);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), userPolicy.queryValue("Secret").type);
    EXPECT_NE(4u, userPolicy.queryBinary("Secret").size());  // not the plain number

    // In the older store location 1 and form 2 fall back to the plain Policy value.
    RegData older(0);
    older.setValue(kFrequency, 77);
    EXPECT_EQ(77u, policyKey(RegKey::OpenForRead).queryDword("Frequency"));
    EXPECT_EQ(77u, older.getValue(kFrequency));

    // Decrypted data of the wrong size.
    const RegKey tucheck(RegKey::localMachine32(), kTucheck, RegKey::CreateForWrite);
    // Properly protected data of 8 bytes: decryption succeeds, and the read fails only because a
    // number takes 4.
    tucheck.setString("Frequency", binary2string(protect(Bytes(8, 1), Scope::Machine)));
    const struct {
        ValueDescriptor value;
        const char* error;
    } failures[] = {
        {kFrequency, "decrypted data has wrong size"},
        {{3, "Frequency", 0}, "unknown reg location"},
        {{1, "Frequency", 7}, "unknown encryptionType"},
    };
    for (const auto& f : failures) {
        testsupport::LogTail log;
        try {
            newer.getValue(f.value);
            ADD_FAILURE() << "no exception for " << f.error;
        } catch (const std::exception& e) {
            EXPECT_STREQ(f.error, e.what());
        }
        EXPECT_NE(std::string::npos,
                  log.text().find(std::string("getValue(DWORD) failed: ") + f.error))
            << log.text();
    }
    // Text that is not data protected by this machine.
    tucheck.setString("UpdateMin", binary2string(Bytes{1, 2, 3, 4, 5, 6}));
    // The stored text is valid Base64, so decoding works and the decryption step is what fails.
    // Only the start of the message is compared, because the system error number follows it.
    try {
        newer.getValue(kUpdateMin);
        ADD_FAILURE() << "decrypted garbage";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(0, std::string(e.what()).find("decryption failed, sysError=")) << e.what();
    }
}

TEST(AuCrypt, Base64AndDataProtectionRoundTrips) {
    EXPECT_EQ("", binary2string(Bytes()));
    EXPECT_TRUE(string2binary("").empty());
    EXPECT_EQ("AQID", binary2string(Bytes{1, 2, 3}));
    const Bytes long_(200, 0xAB);  // long enough for line breaks if they were on
    // 200 bytes make 67 groups of 4 characters, 268 in all, well past the usual line length of
    // Base64 text.
    const std::string text = binary2string(long_);
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
    EXPECT_EQ(long_, string2binary(text));
    for (Scope scope : {Scope::User, Scope::Machine}) {
        const Bytes sealed = encrypt(0x01020304u, scope);
        // decrypt is not told the scope, so data sealed for either one must open the same way.
        // 0x01020304 comes back lowest byte first.
        EXPECT_EQ((Bytes{4, 3, 2, 1}), decrypt(sealed));
    }
}

}  // namespace
}  // namespace au
