/*
 * Runs the uncompression on test packages in a scratch folder and compares the bytes, the folder's
 * listing, the message, downloadDetail and the log. The fixture loads one package in packed and
 * plain form, and the tests write it out again wherever they need a fresh copy, since a run
 * usually replaces or deletes the file. Cases cover success, damaged input, the size limit, files
 * held open by someone else and missing arguments.
 */
#include "installer/packages/package_uncompress_win.h"

#include <gtest/gtest.h>

#include "installer/packages/package_integrity_win.h"
#include "platform/scoped_handle_win.h"
#include "support/log_tail.h"
#include "support/packages_win.h"

namespace {

const char kFailed[] = "Uncompression of downloaded file failed.";

class Uncompress : public ::testing::Test {
  protected:
    void SetUp() override {
        packed_ = readBytes(testPackagesDir() + "\\tre1.8.0_40full.msi");
        plain_ = readBytes(testPackagesDir() + "\\plain\\tre1.8.0_40full.msi");
        ASSERT_GT(packed_.size(), 13u);
        // If both forms were equal, a run that decodes nothing would pass the comparisons.
        ASSERT_NE(packed_, plain_);
        // This variable outlives a single test, so a value left by one must not reach the next.
        downloadDetail = 0;
    }

    std::string packed_;
    std::string plain_;
    ScratchFolder folder_;
};

TEST_F(Uncompress, DecodesEachPackageInPlaceAndLeavesNothingElse) {
    const char* names[] = {"tre1.8.0_40full.msi", "au.msi"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string package = folder_.file(name);
        ASSERT_TRUE(CopyFileA((testPackagesDir() + "\\" + name).c_str(), package.c_str(), FALSE));
        char message[kDiagnosticTextSize] = "untouched";
        EXPECT_TRUE(UncompressDownloadedFile(folder_.path().c_str(), package.c_str(), message));
        EXPECT_EQ(readBytes(testPackagesDir() + "\\plain\\" + name), readBytes(package));
        EXPECT_STREQ("untouched", message);
        EXPECT_EQ(0, downloadDetail);
    }
    // The second package in the same folder found no decoder program to reuse:
    // none is ever written.
    EXPECT_EQ("au.msi tre1.8.0_40full.msi", folder_.listing());
}

TEST_F(Uncompress, AStaleTemporaryFileIsReplaced) {
    const std::string package = folder_.file("tre1.8.0_40full.msi");
    writeBytes(package, packed_);
    // Without the delete before decoding, opening msi.tmp as a new file would fail here.
    writeBytes(folder_.file("msi.tmp"), "left by an earlier run");
    EXPECT_TRUE(UncompressDownloadedFile(folder_.path().c_str(), package.c_str(), nullptr));
    EXPECT_EQ(plain_, readBytes(package));
    EXPECT_EQ("tre1.8.0_40full.msi", folder_.listing());
}

TEST_F(Uncompress, BrokenStreamsFailWithoutLeavingAnyFile) {
    std::string garbled = packed_;
    // Damage starts past the first 200 bytes, so the header stays intact and the decoder fails
    // only in the data. A stream of 1000 bytes is changed at 200, 501 and 802; XOR with a nonzero
    // value changes each byte it meets.
    for (size_t i = 200; i + 50 < garbled.size(); i += 301) {
        garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
    }
    // In turn: a stream cut in half, one shorter than the 13-byte header of the .lzma format, the
    // garbled one and a package that was never compressed.
    const std::string cases[] = {packed_.substr(0, packed_.size() / 2), packed_.substr(0, 12),
                                 garbled, plain_ /* never compressed */};
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.size());
        const std::string package = folder_.file("tre1.8.0_40full.msi");
        writeBytes(package, content);
        downloadDetail = 0;
        char message[kDiagnosticTextSize] = {};
        testsupport::LogTail log;
        EXPECT_FALSE(UncompressDownloadedFile(folder_.path().c_str(), package.c_str(), message));
        EXPECT_STREQ(kFailed, message);
        EXPECT_EQ(kDownloadDetailUncompression, downloadDetail);
        EXPECT_EQ("", folder_.listing()) << "neither the package, a half file nor msi.tmp stays";
        // 13 is ERROR_INVALID_DATA. Input that simply runs out must give it too, so a cut stream
        // does not count as a read error.
        EXPECT_NE(std::string::npos, log.text().find("ExtraUnCompression: Failed with error 13"))
            << log.text();
    }
}

// The output is counted as it is written: a package that would uncompress to
// more than its limit fails there, and nothing of it stays.
TEST_F(Uncompress, APackagePastItsLimitFailsWithoutLeavingAnyFile) {
    const std::string package = folder_.file("tre1.8.0_40full.msi");
    // One byte short is the closest limit that must fail; for a plain size of 5000 it is 4999.
    for (const unsigned long long limit : {0ULL, 1ULL, plain_.size() - 1ULL}) {
        SCOPED_TRACE(limit);
        // Each failure deletes the package, so it is written anew for each limit.
        writeBytes(package, packed_);
        downloadDetail = 0;
        char message[kDiagnosticTextSize] = {};
        testsupport::LogTail log;
        EXPECT_FALSE(UncompressDownloadedFile(folder_.path().c_str(), package.c_str(), message,
                                              nullptr, limit));
        EXPECT_STREQ(kFailed, message);
        EXPECT_EQ(kDownloadDetailUncompression, downloadDetail);
        EXPECT_EQ("", folder_.listing());
        EXPECT_NE(std::string::npos, log.text().find("larger than allowed (at most " +
                                                     std::to_string(limit) + " bytes)"))
            << log.text();
    }
    writeBytes(package, packed_);
    EXPECT_TRUE(UncompressDownloadedFile(folder_.path().c_str(), package.c_str(), nullptr, nullptr,
                                         plain_.size()));
    EXPECT_EQ(plain_, readBytes(package)) << "exactly the limit is accepted";
}

TEST_F(Uncompress, ATemporaryFileThatCannotBeDeletedStopsBeforeDecoding) {
    const std::string package = folder_.file("tre1.8.0_40full.msi");
    writeBytes(package, packed_);
    const std::string temp = folder_.file("msi.tmp");
    writeBytes(temp, "held");
    // This handle shares reading only, so DeleteFileA on msi.tmp fails while it is open.
    UniqueHandle holder(CreateFileA(temp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());

    testsupport::LogTail log;
    char message[kDiagnosticTextSize] = {};
    EXPECT_FALSE(UncompressDownloadedFile(folder_.path().c_str(), package.c_str(), message));
    EXPECT_STREQ(kFailed, message);
    EXPECT_EQ(kDownloadDetailUncompression, downloadDetail);
    EXPECT_NE(std::string::npos,
              log.text().find(
                  "ExtraUnCompression: Unable to delete temporary un-compressed file: " + temp));
    EXPECT_EQ("msi.tmp", folder_.listing())
        << "the package is deleted; the held file is not ours to take";
}

TEST_F(Uncompress, APackageThatCannotBeReplacedFailsAndTheDecodedCopyGoes) {
    const std::string package = folder_.file("tre1.8.0_40full.msi");
    writeBytes(package, packed_);
    // Another reader holds the package without allowing deletion.
    UniqueHandle holder(CreateFileA(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    testsupport::LogTail log;
    // Called without the wrapper, which would go on to try deleting the package. Decoding works,
    // as the holder shares reading; then the package cannot be deleted, its name stays taken and
    // the move fails.
    EXPECT_FALSE(ExtraUnCompression(folder_.path().c_str(), package.c_str()));
    EXPECT_NE(std::string::npos, log.text().find("ExtraUnCompression: Failed with error "))
        << log.text();
    EXPECT_EQ("tre1.8.0_40full.msi", folder_.listing());
    EXPECT_EQ(packed_, readBytes(package));
}

TEST_F(Uncompress, MissingArgumentsOrFileFail) {
    const std::string package = folder_.file("au.msi");
    EXPECT_FALSE(ExtraUnCompression(folder_.path().c_str(), package.c_str()));
    writeBytes(package, packed_);
    // These three calls return before touching the disk, so the compressed bytes are still there
    // afterwards.
    EXPECT_FALSE(ExtraUnCompression(nullptr, package.c_str()));
    EXPECT_FALSE(ExtraUnCompression(folder_.path().c_str(), nullptr));
    EXPECT_FALSE(ExtraUnCompression("", package.c_str()));
    EXPECT_EQ(packed_, readBytes(package));

    char message[kDiagnosticTextSize] = {};
    EXPECT_FALSE(UncompressDownloadedFile(folder_.path().c_str(), folder_.file("none.msi").c_str(),
                                          message));
    EXPECT_STREQ(kFailed, message);
    // ExtraUnCompression alone does not set downloadDetail; the value comes from the wrapper's
    // call just above.
    EXPECT_EQ(kDownloadDetailUncompression, downloadDetail);
}

}  // namespace
