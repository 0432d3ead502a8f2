/*
 * Runs the digest and signature checks against small made-up files, the test packages and a
 * scripted trust decision. Results are compared together with their side effects: the log text,
 * the caller's message buffer, the shared download detail, and whether the file is still there.
 * The first signature test uses the real verifier; the next puts a fake in its place, which
 * records its calls and plays back prepared answers, and takes it out again because the setting
 * holds for the whole process. The last test reads product codes from the package databases and
 * compares them with those the removal code computes.
 */
#include "installer/packages/package_integrity_win.h"

#include <gtest/gtest.h>

#include <msi.h>
#include <msiquery.h>
#include <wintrust.h>

#include <vector>

#include "installer/packages/package_digests.h"
#include "scrub/tcleaner.h"
#include "support/log_tail.h"
#include "support/packages_win.h"

namespace {

// The sizes cover a file with no data, where the read loop ends at once, one short read, and many
// reads: at 64 KiB each, the million bytes arrive as 15 full pieces and one of 16960.
TEST(VerifyCheckSum, HashesFilesOfAnySizeInPieces) {
    ScratchFolder folder;
    struct Case {
        std::string content;
        const char* sha256;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 488 full pieces of 2048 bytes and one of 576.
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.size());
        // The same name is written anew for each case, which works because the check has closed
        // its handle: while open, it would keep writers out.
        const std::string path = folder.file("sample.bin");
        writeBytes(path, c.content);
        EXPECT_TRUE(verifyCheckSum(path.c_str(), c.sha256));
    }
}

TEST(VerifyCheckSum, MismatchesAndMissingFilesAreLoggedUnderTheDigestRoutine) {
    ScratchFolder folder;
    const std::string path = folder.file("abc.bin");
    writeBytes(path, "abc");
    const std::string actual = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = actual;
    for (char& c : upper) c = static_cast<char>(toupper(c));

    // Three ways to miss: the right digits in the wrong case, a correct beginning that is too
    // short, and no expected digest, which is logged as "(null)".
    const char* wrong[] = {upper.c_str(), "ba7816bf", nullptr};
    for (const char* expected : wrong) {
        testsupport::LogTail log;
        EXPECT_FALSE(verifyCheckSum(path.c_str(), expected));
        // The record carries the name getCheckSum although checkSumMatches writes it, because both
        // use the same source location helper. The number 32780 is CALG_SHA_256 printed in
        // decimal.
        EXPECT_NE(std::string::npos,
                  log.text().find("(getCheckSum)]\r\n\tERROR: Checksum verification for \"" + path +
                                  "\" file failed: expected=[" + (expected ? expected : "(null)") +
                                  "]; actual=[" + actual + "]; algorithm=32780."))
            << log.text();
    }

    testsupport::LogTail log;
    const std::string missing = folder.file("missing.bin");
    EXPECT_FALSE(verifyCheckSum(missing.c_str(), actual.c_str()));
    // System error 2 is ERROR_FILE_NOT_FOUND, so this also shows that the error of the open
    // reaches the log unchanged.
    EXPECT_NE(std::string::npos,
              log.text().find("(getCheckSum)]\r\n\tERROR: Error opening file \"" + missing +
                              "\" failed with system error 2"))
        << log.text();
}

// The promotional picture is read once: the bytes hashed are the bytes kept.
TEST(ReadCheckedFile, KeepsExactlyTheBytesWhoseDigestMatched) {
    ScratchFolder folder;
    const std::string path = folder.file("picture.jpg");
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string big(200000, 'a');  // several reads
    std::string bigDigest;
    writeBytes(path, big);
    // Taken from fileDigest instead of a literal, so the accepted big case also shows that both
    // ways of reading a file give the same digest.
    ASSERT_TRUE(fileDigest(path.c_str(), bigDigest));
    struct Case {
        const char* what;
        std::string content;
        std::string expected;
        size_t maxSize;
        bool accepted;
        const char* logText;
    } cases[] = {
        {"matching", "abc", abc, 100, true, nullptr},
        {"several reads", big, bigDigest, big.size(), true, nullptr},
        {"other digest", "abd", abc, 100, false, "Checksum verification for \""},
        {"larger than allowed", big, bigDigest, big.size() - 1, false, "is larger than"},
    };
    // The two big cases differ by one byte of allowance and fix the limit as inclusive: a file of
    // 200000 bytes is accepted at 200000 and refused at 199999.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.content);
        // Filled beforehand, so that an empty result after a refusal shows that the old content
        // was cleared.
        std::string bytes = "left over";
        testsupport::LogTail log;
        EXPECT_EQ(c.accepted, readCheckedFile(path.c_str(), c.expected.c_str(), c.maxSize, bytes));
        EXPECT_EQ(c.accepted ? c.content : std::string(), bytes);
        if (c.logText != nullptr) {
            EXPECT_TRUE(log.has(c.logText)) << log.text();
        }
    }
    std::string bytes;
    EXPECT_FALSE(readCheckedFile(folder.file("missing.jpg").c_str(), abc.c_str(), 100, bytes));
}

TEST(IsFileDownloaded, ChecksTheDigestOfTheTableNamesOnly) {
    ScratchFolder folder;
    char message[kDiagnosticTextSize];

    // The test packages as served are what this build's table accepts.
    for (size_t i = 0; i < kPackageDigestCount; ++i) {
        // A name may have more than one row. Copying with FALSE as the last argument replaces the
        // file that an earlier row left.
        const PackageDigest& row = kPackageDigests[i];
        SCOPED_TRACE(row.fileName);
        const std::string path = folder.file(row.fileName);
        ASSERT_TRUE(
            CopyFileA((testPackagesDir() + "\\" + row.fileName).c_str(), path.c_str(), FALSE));
        // Success does not touch the detail or the message, so both get known values first;
        // finding them unchanged shows that no failure was reported on the way.
        downloadDetail = 0;
        strcpy(message, "untouched");
        EXPECT_TRUE(IsFileDownloaded(path.c_str(), message));
        EXPECT_STREQ("untouched", message);
        EXPECT_EQ(0, downloadDetail);
        EXPECT_TRUE(fileThere(path));
    }

    // Names outside the table (the comparison is case-sensitive) need no digest.
    const char* others[] = {"TRE1.8.0_40FULL.MSI", "teko_sp.dll", "other.msi"};
    for (const char* name : others) {
        const std::string path = folder.file(name);
        // The content matches no real package, so acceptance means that no digest was asked for.
        // The first name differs from a package name in case alone.
        writeBytes(path, "anything");
        EXPECT_TRUE(IsFileDownloaded(path.c_str(), nullptr)) << name;
    }
}

TEST(IsFileDownloaded, MissingAndCorruptFilesFailWithTheirDetail) {
    ScratchFolder folder;
    char message[kDiagnosticTextSize] = {};

    const std::string missing = folder.file("au.msi");
    EXPECT_FALSE(IsFileDownloaded(missing.c_str(), message));
    EXPECT_EQ("File " + missing + " does not exist.", std::string(message));
    EXPECT_EQ(kDownloadDetailMissing, downloadDetail);

    // Forward slashes separate the name too.
    const std::string corrupt = folder.path() + "/tre1.8.0_40full.msi";
    // If the name were not cut off at the forward slash, it would match no row and the damaged
    // file would be accepted, so the refusal proves the cut as well as the digest.
    writeBytes(corrupt, readBytes(testPackagesDir() + "\\tre1.8.0_40full.msi") + "x");
    EXPECT_FALSE(IsFileDownloaded(corrupt.c_str(), message));
    EXPECT_EQ("Downloaded File " + corrupt + " is corrupt.", std::string(message));
    EXPECT_EQ(kDownloadDetailCorrupt, downloadDetail);
    EXPECT_FALSE(fileThere(corrupt)) << "a corrupt download is deleted";

    // The failure path runs with no buffer to fill; the message is dropped and the result stays
    // false.
    EXPECT_FALSE(IsFileDownloaded(missing.c_str(), nullptr)) << "no message buffer is fine";
}

TEST(CheckFileIntegrity, RealSignatureCheckOfTheTestPackages) {
    ScratchFolder folder;
    const std::string unsigned_ = folder.file("au.msi");
    ASSERT_TRUE(
        CopyFileA((testPackagesDir() + "\\plain\\au.msi").c_str(), unsigned_.c_str(), FALSE));
    const std::string signed_ = folder.file("tre1.8.0_40full.msi");
    ASSERT_TRUE(CopyFileA((testPackagesDir() + "\\plain\\tre1.8.0_40full.msi").c_str(),
                          signed_.c_str(), FALSE));

    // This direct call comes first because it leaves the file in place, while CheckFileIntegrity
    // below deletes what it refuses. Widening the path character by character is enough for ASCII
    // paths.
    EXPECT_EQ(TRUST_E_NOSIGNATURE,
              verifyTrustOfFile(static_cast<HWND>(INVALID_HANDLE_VALUE),
                                std::wstring(unsigned_.begin(), unsigned_.end())));
    testsupport::LogTail log;
    EXPECT_EQ(kIntegrityFailed,
              CheckFileIntegrity(unsigned_.c_str(), "https://update.teko.example/x"));
    EXPECT_FALSE(fileThere(unsigned_)) << "a rejected package is deleted";
    EXPECT_NE(std::string::npos,
              log.text().find("ERROR: Integrity verification failed for \"" + unsigned_ + "\""));

    // The test build counts the test authority's root as the machine's.
    EXPECT_EQ(kIntegrityTrusted,
              CheckFileIntegrity(signed_.c_str(), "https://update.teko.example/x"));
    EXPECT_TRUE(fileThere(signed_));

    // Signed in the maker's name by an authority that the machine does not trust:
    // Wine's WinVerifyTrust accepts it (it accepts any authority), the root of the
    // chain does not count, with or without the user asked.
    const std::string untrusted = folder.file("untrusted.msi");
    // The signature check does not look at the digest table, so the copy may have a name of its
    // own.
    ASSERT_TRUE(
        CopyFileA((testPackagesDir() + "\\untrusted-ca\\plain\\tre1.8.0_40full.msi").c_str(),
                  untrusted.c_str(), FALSE));
    testsupport::LogTail refused;
    // Windows' own answer is 0 here; the signer check turns it into TRUST_E_SUBJECT_NOT_TRUSTED,
    // which integrityResult maps to this code and not to the general failure.
    EXPECT_EQ(kIntegrityNotTrusted,
              CheckFileIntegrity(untrusted.c_str(), "https://update.teko.example/x"));
    EXPECT_FALSE(fileThere(untrusted)) << "a rejected package is deleted";
    EXPECT_TRUE(
        refused.has("ends at the root \"CN=Teko Untrusted Code Signing CA\", which this "
                    "machine does not trust"))
        << refused.text();
}

// What one trust check was asked: the window tells whether user interface was allowed, the path
// which file was meant.
struct TrustCall {
    HWND window;
    std::wstring path;
};
// TrustVerifier is a plain function pointer and cannot carry state, so the fake and the tests
// share these two lists. They must be set up again before each case.
std::vector<TrustCall> trustCalls;
std::vector<LONG> trustAnswers;

// Answers are used up from the front. When none is left the fake returns E_FAIL, so a check that
// calls more often than planned does not get a good answer by accident.
LONG fakeTrust(HWND window, const std::wstring& path) {
    trustCalls.push_back({window, path});
    const LONG answer = trustAnswers.empty() ? E_FAIL : trustAnswers.front();
    if (!trustAnswers.empty()) {
        trustAnswers.erase(trustAnswers.begin());
    }
    return answer;
}

// In each case `windows` gives the number and the order of the expected calls: the invalid handle
// for the silent check, null for the one that may ask. When there are two answers the second
// decides, so TRUST_E_SUBJECT_NOT_TRUSTED followed by TRUST_E_NOSIGNATURE gives kIntegrityFailed.
TEST(CheckFileIntegrity, AsksAgainWithUserInterfaceUnlessTrustedAndSigned) {
    const HWND noUi = static_cast<HWND>(INVALID_HANDLE_VALUE);
    struct Case {
        const char* source;
        std::vector<LONG> answers;
        int expected;
        std::vector<HWND> windows;
    } cases[] = {
        {"https://update.teko.example/pkgs", {0}, kIntegrityTrusted, {noUi}},
        {nullptr, {0}, kIntegrityTrusted, {noUi}},
        // Another host: even a good signature goes before the user.
        {"https://mirror.other.example/pkgs", {0, 0}, kIntegrityTrusted, {noUi, nullptr}},
        {"https://update.teko.example/pkgs",
         {TRUST_E_NOSIGNATURE, 0},
         kIntegrityTrusted,
         {noUi, nullptr}},
        {"https://update.teko.example/pkgs",
         {TRUST_E_SUBJECT_NOT_TRUSTED, TRUST_E_SUBJECT_NOT_TRUSTED},
         kIntegrityNotTrusted,
         {noUi, nullptr}},
        {"https://mirror.other.example/pkgs",
         {0, TRUST_E_SUBJECT_NOT_TRUSTED},
         kIntegrityNotTrusted,
         {noUi, nullptr}},
        {"https://update.teko.example/pkgs",
         {TRUST_E_SUBJECT_NOT_TRUSTED, TRUST_E_NOSIGNATURE},
         kIntegrityFailed,
         {noUi, nullptr}},
    };
    ScratchFolder folder;
    setTrustVerifierForTesting(fakeTrust);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source ? c.source : "(no source)") + " " +
                     std::to_string(c.answers.size()));
        const std::string path = folder.file("tre1.8.0_40full.msi");
        // Written for every case, since a refused one has deleted the file. The content is
        // irrelevant because the fake does not read it.
        writeBytes(path, "package");
        trustCalls.clear();
        trustAnswers = c.answers;
        EXPECT_EQ(c.expected, CheckFileIntegrity(path.c_str(), c.source));
        // Must stop the test on a difference: the loop below uses the same index for both lists.
        ASSERT_EQ(c.windows.size(), trustCalls.size());
        for (size_t i = 0; i < trustCalls.size(); ++i) {
            EXPECT_EQ(c.windows[i], trustCalls[i].window);
            EXPECT_EQ(std::wstring(path.begin(), path.end()), trustCalls[i].path);
        }
        // The file has to survive exactly when the package was accepted.
        EXPECT_EQ(c.expected == kIntegrityTrusted, fileThere(path));
    }
    // A silent run never lets Windows ask: the first answer stands.
    const struct {
        const char* source;
        LONG answer;
        int expected;
    } silentCases[] = {
        {"https://update.teko.example/pkgs", TRUST_E_SUBJECT_NOT_TRUSTED, kIntegrityNotTrusted},
        {"https://mirror.other.example/pkgs", 0, kIntegrityTrusted},
        {nullptr, TRUST_E_NOSIGNATURE, kIntegrityFailed},
    };
    for (const auto& c : silentCases) {
        SCOPED_TRACE(std::string("silent ") + (c.source ? c.source : "(no source)"));
        const std::string path = folder.file("tre1.8.0_40full.msi");
        writeBytes(path, "package");
        trustCalls.clear();
        // The second answer is bait: if the user were asked after all, the refused cases would
        // turn into trusted ones. For the case that is accepted anyway, the call count below gives
        // it away.
        trustAnswers = {c.answer, 0};
        EXPECT_EQ(c.expected, CheckFileIntegrity(path.c_str(), c.source, nullptr, false));
        ASSERT_EQ(1u, trustCalls.size());
        EXPECT_EQ(noUi, trustCalls[0].window);
    }
    // From here on the real verifier decides again, and it is given a file that does not exist.
    setTrustVerifierForTesting(nullptr);

    testsupport::LogTail log;
    EXPECT_EQ(kIntegrityFailed, CheckFileIntegrity(folder.file("none.msi").c_str(), nullptr));
    EXPECT_NE(std::string::npos,
              log.text().find("INFO: Verify integrity of \"" + folder.file("none.msi") +
                              "\" file from \"(null)\"..."));
}

// Problems come back as text: a package that cannot be opened gives a sentence and a failed query
// an empty string, so the comparison in the test fails and shows which it was.
std::string productCodeOf(const std::string& package) {
    MSIHANDLE database = 0;
    if (MsiOpenDatabaseA(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) {
        return "cannot open " + package;
    }
    MSIHANDLE view = 0;
    MSIHANDLE record = 0;
    char value[64] = {};
    // Goes in as the room in the buffer and comes back as the length; a product code in braces has
    // 38 characters, so 64 leaves space.
    DWORD size = sizeof value;
    // Each step needs the one before it, so the chain stops at the first failure and `value` stays
    // empty. A fetch that finds no row is not ERROR_SUCCESS either.
    if (MsiDatabaseOpenViewA(database,
                             "SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'",
                             &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        MsiRecordGetStringA(record, 1, value, &size);
    }
    // Closed in the reverse of the order in which they were opened.
    MsiCloseHandle(record);
    MsiCloseHandle(view);
    MsiCloseHandle(database);
    return value;
}

// The runtime packages have the width of the build's installer; the other
// width's runtime is beside them.
TEST(TestPackages, RegisterUnderTheProductCodeThatRemovalUses) {
    const std::string dir = testPackagesDir();
    const int own = sizeof(void*) == 8 ? 64 : 32;
    // The two widths add up to 96, so 64 gives 32 and 32 gives 64.
    const int other = 96 - own;
    const std::string otherFolder = other == 32 ? "\\x86" : "\\x64";
    // The full and the patch package of one width must carry the same product code, because
    // removal computes a single code from version and width.
    EXPECT_EQ(tscrub::TCleaner::getProductGUID("1.8.0_40", own, tscrub::TCleaner::PlainGuid),
              productCodeOf(dir + "\\plain\\tre1.8.0_40full.msi"));
    EXPECT_EQ(tscrub::TCleaner::getProductGUID("1.8.0_40", own, tscrub::TCleaner::PlainGuid),
              productCodeOf(dir + "\\plain\\tre1.8.0_40patch.msi"));
    EXPECT_EQ(tscrub::TCleaner::getProductGUID("1.8.0_40", other, tscrub::TCleaner::PlainGuid),
              productCodeOf(dir + otherFolder + "\\plain\\tre1.8.0_40full.msi"));
    // The expected code is a fixed one here and does not depend on the version or the width.
    EXPECT_EQ("{9C1E4B7A-30D2-4F6B-8A15-6E0D7C3B2A49}", productCodeOf(dir + "\\plain\\au.msi"));
}

}  // namespace
