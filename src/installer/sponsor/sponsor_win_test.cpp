/*
 * Tests the way of the sponsor library from a downloaded file to its two calls, with packages that
 * are signed, unsigned or signed by others. The check tests write a package into a scratch
 * download folder, run CheckSponsorLibrary with a separate working folder, and then look at the
 * status, the hold, the log and what is left in both folders. The call tests steer a test library
 * through an ini file and read back its record of the calls, both named by environment variables.
 * The last test writes to HKEY_LOCAL_MACHINE, so it needs the rights for that.
 */
#include "installer/sponsor/sponsor_win.h"

#include <gtest/gtest.h>

#include "installer/packages/package_integrity_win.h"
#include "installer/sponsor/sponsor_options.h"
#include "support/log_tail.h"
#include "support/packages_win.h"

namespace {

// `variant` is empty or a subfolder with its trailing backslash: "plain\\" gives the library in
// sponsor\plain.
std::string sponsorPackage(const std::string& variant) {
    return testPackagesDir() + "\\sponsor\\" + variant + kSponsorLibraryName;
}

// A digest that cannot be computed is recorded as a failure but does not end the test, because
// ASSERT_TRUE cannot be used in a function that returns a value.
std::string digestOf(const std::string& path) {
    std::string hex;
    EXPECT_TRUE(fileDigest(path.c_str(), hex)) << path;
    return hex;
}

// The double's settings and record for the calls of one test.
class SponsorDouble {
  public:
    // The library is loaded into this process, so the process environment tells it where its
    // settings and its record are. `offer` is what the first call will return, 77 what the second
    // one will.
    explicit SponsorDouble(const ScratchFolder& folder, int offer)
        : settings_(folder.file("sponsor.ini")), record_(folder.file("sponsor.record")) {
        writeBytes(settings_, "[sponsor]\r\noffer=" + std::to_string(offer) + "\r\ndeploy=77\r\n");
        SetEnvironmentVariableA("TDS_SPONSOR_SETTINGS", settings_.c_str());
        SetEnvironmentVariableA("TDS_SPONSOR_RECORD", record_.c_str());
    }
    // A null value removes the variable, so that a later test in the same process does not reach
    // this test's files.
    ~SponsorDouble() {
        SetEnvironmentVariableA("TDS_SPONSOR_SETTINGS", nullptr);
        SetEnvironmentVariableA("TDS_SPONSOR_RECORD", nullptr);
    }
    // The whole record, one line for each call in the order made, so that one comparison covers
    // number, order and arguments of the calls.
    std::string calls() const { return readBytes(record_); }

  private:
    std::string settings_;
    std::string record_;
};

// A downloaded library in a scratch download folder, as the checks find it,
// and the folder its checked copy goes to.
struct Downloaded {
    ScratchFolder folder;
    ScratchFolder working;
    // Members are initialised in the order of their declaration: `folder` must stay above `path`,
    // which is built from it.
    std::string path = folder.file(kSponsorLibraryName);
    explicit Downloaded(const std::string& bytes) { writeBytes(path, bytes); }
};

TEST(CheckSponsorLibrary, AcceptedLibraryIsUncompressedHeldAndCallable) {
    const std::string served = readBytes(sponsorPackage(""));
    Downloaded library(served);
    PackageHold hold;
    // Set to a known value first, so that the check below shows that the sponsor's checks do not
    // write it.
    downloadDetail = 0;
    // The expected digest is that of the file as served, still compressed, not that of the library
    // inside it.
    EXPECT_EQ(kSponsorAccepted, CheckSponsorLibrary(library.path, digestOf(sponsorPackage("")),
                                                    library.working.path(), hold));
    EXPECT_EQ(0, downloadDetail);
    // ASSERT, because the rest of the test works with the held copy.
    ASSERT_TRUE(hold.held());
    // What is used is the uncompressed copy in the working folder; the download
    // stays as it came, for the final clean-up.
    const std::string checked = library.working.file(kSponsorLibraryName);
    EXPECT_EQ(checked, hold.path());
    EXPECT_EQ(served, readBytes(library.path));
    // The plain variant is the library uncompressed: the bytes that the checked copy must have.
    const std::string plain = readBytes(sponsorPackage("plain\\"));
    expectUntouchable(checked, plain, library.working);

    // Held, it can still be loaded, and it is freed again after each call.
    SponsorDouble sponsor(library.folder, 12);
    testsupport::LogTail log;
    EXPECT_EQ(12, CallGetSponsorOffer(checked, "pref-a"));
    // Offer 12 is neither 8 nor 9, so of the two values the library must get the one after SPWEB=,
    // ended by the space before MSDIR.
    EXPECT_EQ(77, CallDeploySponsor(checked, 12, " SPWEB=https://sp.teko.example/x MSDIR=C:\\S"));
    EXPECT_EQ(nullptr, GetModuleHandleA(checked.c_str())) << "nothing stays loaded";
    EXPECT_EQ(
        "GetSponsorOffer preference=pref-a\n"
        "DeploySponsor offer=12 value=https://sp.teko.example/x\n",
        sponsor.calls());
    EXPECT_TRUE(log.has("First call to teko_sp.dll returned: 12")) << log.text();
    EXPECT_TRUE(log.has("Parsed SPWEB as: https://sp.teko.example/x")) << log.text();
    EXPECT_TRUE(log.has("Second call to teko_sp.dll returned: 77")) << log.text();
    hold.release();
}

// Each row gets past the checks before the one it is about: the wrong digest is a real one of
// another package, and the signature rows carry the right digest of a package that uncompresses.
TEST(CheckSponsorLibrary, EachFailedCheckDisablesTheOfferWithItsStatus) {
    const std::string served = readBytes(sponsorPackage(""));
    // The length 5 is given because the literal contains zero bytes, at which the string would
    // otherwise end. With the filling this makes 4005 bytes.
    const std::string corrupt = std::string("\x5d\x00\x00\x80\x00", 5) + std::string(4000, '\xff');
    const std::string unsignedServed = readBytes(sponsorPackage("unsigned\\"));
    struct Case {
        const char* what;
        std::string bytes;
        std::string expectedDigest;
        int status;
        bool kept;  // the file stays for the final clean-up
        // A part of the log that is enough to tell which check failed, and for the signature rows
        // also why.
        const char* logText;
    } cases[] = {
        {"wrong digest", served, digestOf(sponsorPackage("unsigned\\")), kSponsorChecksumInvalid,
         true, "Invalid SP DLL checksum. Disabling SP."},
        {"no digest in the description", served, "", kSponsorChecksumInvalid, true,
         "Invalid SP DLL checksum. Disabling SP."},
        {"does not decode", corrupt, "", kSponsorUncompressionFailed, false,
         "Uncompressing SP DLL failure.Disabling SP."},
        {"unsigned", unsignedServed, digestOf(sponsorPackage("unsigned\\")),
         kSponsorSignatureInvalid, false, "SP Integration failure. Disabling SP."},
        // A good signature, but not the maker's.
        {"signed by another publisher", readBytes(sponsorPackage("other-signer\\")),
         digestOf(sponsorPackage("other-signer\\")), kSponsorSignatureInvalid, false,
         "is signed by \"CN=Other Test Publisher\" (certificate "},
        // The maker's name, from an authority that no machine trusts (one that a
        // program of the user could have added to the user's roots).
        {"signed in the maker's name", readBytes(sponsorPackage("untrusted-ca\\")),
         digestOf(sponsorPackage("untrusted-ca\\")), kSponsorSignatureInvalid, false,
         "ends at the root \"CN=Teko Untrusted Code Signing CA\", which this machine does not "
         "trust"},
    };
    // The corrupt bytes must pass the digest check to reach the uncompression, so their true
    // digest is filled in here. digestOf reads a file, hence the scratch copy. The index 2 has to
    // follow the row if the table is reordered.
    cases[2].expectedDigest = [&] {
        Downloaded scratch(corrupt);
        return digestOf(scratch.path);
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each case, so that the listings below show only what this case left.
        Downloaded library(c.bytes);
        PackageHold hold;
        downloadDetail = 0;
        testsupport::LogTail log;
        EXPECT_EQ(c.status, CheckSponsorLibrary(library.path, c.expectedDigest,
                                                library.working.path(), hold));
        EXPECT_FALSE(hold.held());
        EXPECT_EQ(0, downloadDetail) << "the packages' ping detail is left alone";
        EXPECT_TRUE(log.has(c.logText)) << log.text();
        EXPECT_EQ(c.kept, fileThere(library.path));
        if (c.kept) {
            EXPECT_EQ(c.bytes, readBytes(library.path));
            // Deleting succeeds only when no open handle forbids it. It also empties the folder
            // for the listing below; in the other rows the check itself has deleted the file.
            EXPECT_TRUE(DeleteFileA(library.path.c_str())) << "not held after a failure";
        }
        EXPECT_EQ("", library.folder.listing()) << "nothing else is left";
        EXPECT_EQ("", library.working.listing()) << "no copy is left";
    }
}

TEST(CheckSponsorLibrary, AMissingOrBusyLibraryFailsTheDigestCheck) {
    ScratchFolder folder;
    PackageHold hold;
    // A file that is not there and an empty path count as a digest failure, not as a status of
    // their own.
    EXPECT_EQ(kSponsorChecksumInvalid,
              CheckSponsorLibrary(folder.file(kSponsorLibraryName), "00", folder.path(), hold));
    EXPECT_EQ(kSponsorChecksumInvalid, CheckSponsorLibrary("", "00", folder.path(), hold));

    Downloaded library(readBytes(sponsorPackage("")));
    // The writer shares reading, writing and deleting, so it is not its share mode that stops the
    // check: a file open for writing must be refused even though its digest is right. Declared
    // after `library`, the handle is closed before the folder goes.
    UniqueHandle writer(CreateFileA(library.path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    EXPECT_EQ(kSponsorChecksumInvalid,
              CheckSponsorLibrary(library.path, digestOf(sponsorPackage("")),
                                  library.working.path(), hold));
    EXPECT_FALSE(hold.held());
    EXPECT_TRUE(fileThere(library.path)) << "left to the program that writes it";
    EXPECT_EQ("", library.working.listing());
}

TEST(SponsorCalls, TheSecondCallGetsTheFolderForOffersEightAndNineAndTheWebRootOtherwise) {
    // The plain variant can be loaded as it is. The calls take any path and repeat none of the
    // checks.
    Downloaded library(readBytes(sponsorPackage("plain\\")));
    SponsorDouble sponsor(library.folder, 0);
    const std::string options = " ADDLOCAL=ALL SPWEB=https://sp.teko.example:8443/o MSDIR=C:\\Sp ";
    // With the options above, 8 and 9 get "C:\Sp" without the space that follows it, while 5 and
    // 11 get the web root with its port.
    for (int offer : {8, 9, 5, 11}) CallDeploySponsor(library.path, offer, options);
    EXPECT_EQ(
        "DeploySponsor offer=8 value=C:\\Sp\n"
        "DeploySponsor offer=9 value=C:\\Sp\n"
        "DeploySponsor offer=5 value=https://sp.teko.example:8443/o\n"
        "DeploySponsor offer=11 value=https://sp.teko.example:8443/o\n",
        sponsor.calls());
}

TEST(SponsorCalls, ALibraryThatCannotBeLoadedOrLacksTheExportsGivesZero) {
    ScratchFolder folder;
    const std::string missing = folder.file(kSponsorLibraryName);
    // A real library without the sponsor exports.
    const std::string other = folder.file("other.dll");
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    // version.dll loads but lacks the exports, while the other two paths already fail to load.
    // ASSERT, because without the copy this case would only repeat the missing file.
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\version.dll").c_str(), other.c_str(), FALSE));
    const std::string notALibrary = folder.file("text.dll");
    writeBytes(notALibrary, "not a library");
    for (const std::string& path : {missing, other, notALibrary}) {
        SCOPED_TRACE(path);
        testsupport::LogTail log;
        EXPECT_EQ(kSponsorNoOffer, CallGetSponsorOffer(path, "p"));
        EXPECT_EQ(0, CallDeploySponsor(path, 12, "SPWEB=x"));
        EXPECT_TRUE(log.has("First call to teko_sp.dll returned: 0")) << log.text();
        EXPECT_TRUE(log.has("Second call to teko_sp.dll returned: 0")) << log.text();
    }
}

// The registry switch and the maker's hosts decide whether the library is fetched.
TEST(GetSponsorWebRoot, NeedsAMakersHostAndNoDisablingSwitch) {
    const char* kSwitchKey = "Software\\TekoSoft";
    // The switch disables only when spelled exactly "DISABLE": an empty value or "disable" changes
    // nothing. The host is compared as a whole, so one that merely begins with the maker's host is
    // refused.
    struct Case {
        const char* options;
        const char* switchValue;  // null: no value
        bool allowed;
    } cases[] = {
        {" SPWEB=https://sp.teko.example/o ", nullptr, true},
        {" SPWEB=https://sp.teko.example/o ", "", true},
        {" SPWEB=https://sp.teko.example/o ", "disable", true},
        {" SPWEB=https://sp.teko.example/o ", "DISABLE", false},
        {" SPWEB=https://sponsor.example/o ", nullptr, false},
        {" SPWEB=https://sp.teko.example.evil.example/o ", nullptr, false},
        {" MSDIR=C:\\Sp ", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.options << " switch=" << (c.switchValue ? c.switchValue : "-"));
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSwitchKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        if (c.switchValue != nullptr) {
            // The size of a REG_SZ value includes its terminating zero.
            RegSetValueExA(key, "SPONSORS", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.switchValue),
                           static_cast<DWORD>(strlen(c.switchValue) + 1));
        } else {
            // The result is ignored, since it is normal that there is no value to delete.
            RegDeleteValueA(key, "SPONSORS");
        }
        std::string webRoot;
        EXPECT_EQ(c.allowed, GetSponsorWebRoot(webRoot, c.options));
        // After a refusal `webRoot` may still hold the refused value, so it is compared only when
        // allowed.
        if (c.allowed) {
            EXPECT_EQ("https://sp.teko.example/o", webRoot);
        }
        RegDeleteValueA(key, "SPONSORS");
        RegCloseKey(key);
    }
}

}  // namespace
