/*
 * Exercises a PackageHold by itself and as it is passed through the digest, uncompression and
 * signature steps. The tests put bytes or copies of the test packages into scratch folders, run
 * the steps on them, and compare the results, the state of the hold and what is left on disk. A
 * step that accepts a package is expected to leave it held, and one that refuses it to leave the
 * hold empty. The order inside a test matters: a held file can be neither rewritten nor deleted,
 * so such changes come before the hold or after it has let go or moved.
 */
#include "installer/packages/package_hold_win.h"

#include <gtest/gtest.h>

#include "installer/packages/package_integrity_win.h"
#include "installer/packages/package_uncompress_win.h"
#include "platform/scoped_handle_win.h"
#include "support/packages_win.h"

namespace {

TEST(PackageHold, KeepsWritersAndDeletersOutAndLetsReadersIn) {
    ScratchFolder folder;
    const std::string path = folder.file("tre1.8.0_40full.msi");
    writeBytes(path, "checked package");
    PackageHold hold;
    ASSERT_TRUE(hold.take(path));
    expectUntouchable(path, "checked package", folder);
    // Windows Installer, msiexec.exe and WinVerifyTrust open packages this way.
    UniqueHandle reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader.valid()) << GetLastError();
    // This handle does not share deletion either: left open, it would make the deletion below fail
    // even with the hold gone.
    reader.reset();

    hold.release();
    EXPECT_FALSE(hold.held());
    EXPECT_TRUE(DeleteFileA(path.c_str())) << "a released package can be deleted";
}

TEST(PackageHold, AFileThatAnotherProgramWritesCannotBeHeld) {
    ScratchFolder folder;
    const std::string path = folder.file("au.msi");
    writeBytes(path, "being written");
    // The writer shares everything, so the refusal below comes from the hold's own share mode,
    // which admits readers alone, and not from the writer's.
    UniqueHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    PackageHold hold;
    EXPECT_FALSE(hold.take(path));
    // The last error has to be read before another call overwrites it; a sharing violation tells a
    // busy file from a missing one.
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_FALSE(hold.held());
    EXPECT_FALSE(hold.take(folder.file("missing.msi")));
}

// The installer's path for each package: held from the digest check, through the
// uncompression (which swaps the compressed file for the decoded one), to the end.
TEST(PackageHold, FollowsAPackageFromItsDigestCheckThroughItsUncompression) {
    const char* names[] = {"tre1.8.0_40full.msi", "au.msi"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string path = folder.file(name);
        const std::string packed = readBytes(testPackagesDir() + "\\" + name);
        writeBytes(path, packed);
        PackageHold hold;
        // A marker: success must not write to the buffer, so one comparison after both steps shows
        // that neither reported anything.
        char message[kDiagnosticTextSize] = "untouched";
        ASSERT_TRUE(IsFileDownloaded(path.c_str(), message, &hold));
        EXPECT_TRUE(hold.held());
        expectUntouchable(path, packed, folder);

        ASSERT_TRUE(UncompressDownloadedFile(folder.path().c_str(), path.c_str(), message, &hold));
        EXPECT_STREQ("untouched", message);
        EXPECT_TRUE(hold.held());
        const std::string plain = readBytes(testPackagesDir() + "\\plain\\" + name);
        expectUntouchable(path, plain, folder);
        hold.release();
    }
}

// What is checked is copied, through the hold, into the working folder, and
// the copy is all that is used later: whatever then happens to the download
// (replaced, or its folder linked elsewhere) changes nothing.
TEST(PackageHold, TheCheckedCopyInTheWorkingFolderIsWhatIsUsed) {
    for (const char* name : {"tre1.8.0_40full.msi", "au.msi"}) {
        SCOPED_TRACE(name);
        ScratchFolder downloads;
        ScratchFolder working;
        const std::string path = downloads.file(name);
        const std::string copy = working.file(name);
        const std::string packed = readBytes(testPackagesDir() + "\\" + name);
        writeBytes(path, packed);
        PackageHold hold;
        char message[kDiagnosticTextSize] = "untouched";
        // Hashing and copying are one pass over the held download; on a match the hold is taken on
        // the copy, which lets go of the download.
        ASSERT_TRUE(IsFileDownloaded(path.c_str(), message, &hold, copy.c_str()));
        EXPECT_EQ(copy, hold.path());
        EXPECT_EQ(packed, readBytes(copy));
        // This write depends on the hold having moved: a held download refuses to be opened for
        // writing.
        writeBytes(path, "someone else's package");

        ASSERT_TRUE(UncompressDownloadedFile(working.path().c_str(), copy.c_str(), message, &hold));
        EXPECT_STREQ("untouched", message);
        EXPECT_EQ(copy, hold.path());
        expectUntouchable(copy, readBytes(testPackagesDir() + "\\plain\\" + name), working);
        EXPECT_EQ("someone else's package", readBytes(path));
        hold.release();
    }
}

TEST(PackageHold, ARefusedDownloadLeavesNoCopyAndAPlantedCopyIsRefused) {
    ScratchFolder downloads;
    ScratchFolder working;
    char message[kDiagnosticTextSize] = {};
    const std::string path = downloads.file("tre1.8.0_40full.msi");
    const std::string copy = working.file("tre1.8.0_40full.msi");
    const std::string packed = readBytes(testPackagesDir() + "\\tre1.8.0_40full.msi");
    PackageHold hold;

    // The digest is known after the last byte has been copied, so a full copy exists when the
    // mismatch is found; the empty listing shows that it was deleted again.
    writeBytes(path, packed + "x");
    EXPECT_FALSE(IsFileDownloaded(path.c_str(), message, &hold, copy.c_str()));
    EXPECT_EQ(kDownloadDetailCorrupt, downloadDetail);
    EXPECT_FALSE(hold.held());
    EXPECT_FALSE(fileThere(path)) << "a corrupt download is deleted";
    EXPECT_EQ("", working.listing()) << "and no copy of it is left";

    // The copy is always a new file: one found under its name is not used.
    writeBytes(path, packed);
    // The download is correct this time, so the refusal comes from the existing file: CREATE_NEW
    // fails on a name in use. As nothing was hashed, the planted file is not deleted either.
    writeBytes(copy, "planted");
    EXPECT_FALSE(IsFileDownloaded(path.c_str(), message, &hold, copy.c_str()));
    EXPECT_FALSE(hold.held());
    EXPECT_EQ("planted", readBytes(copy));
}

TEST(PackageHold, RefusedPackagesAreReleasedAndDeleted) {
    ScratchFolder folder;
    char message[kDiagnosticTextSize] = {};

    const std::string corrupt = folder.file("tre1.8.0_40full.msi");
    writeBytes(corrupt, readBytes(testPackagesDir() + "\\tre1.8.0_40full.msi") + "x");
    PackageHold hold;
    EXPECT_FALSE(IsFileDownloaded(corrupt.c_str(), message, &hold));
    EXPECT_EQ(kDownloadDetailCorrupt, downloadDetail);
    EXPECT_FALSE(hold.held());
    EXPECT_FALSE(fileThere(corrupt)) << "a corrupt download is deleted";

    const std::string broken = folder.file("au.msi");
    // The length 5 is given because the literal contains zero bytes: without it the string would
    // end after its first byte.
    writeBytes(broken, std::string("\x5d\x00\x00\x80\x00", 5) + std::string(4000, '\xff'));
    // Taken by hand because the digest step, which otherwise takes the hold, is skipped here.
    ASSERT_TRUE(hold.take(broken));
    EXPECT_FALSE(UncompressDownloadedFile(folder.path().c_str(), broken.c_str(), message, &hold));
    EXPECT_FALSE(hold.held());
    EXPECT_FALSE(fileThere(broken)) << "a package that does not decode is deleted";

    // A package that another program has open for writing is refused and left to it.
    const std::string busy = folder.file("tre1.8.0_40full.msi");
    writeBytes(busy, readBytes(testPackagesDir() + "\\tre1.8.0_40full.msi"));
    UniqueHandle writer(CreateFileA(busy.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    EXPECT_FALSE(IsFileDownloaded(busy.c_str(), message, &hold));
    EXPECT_EQ("Downloaded File " + busy + " is in use by another program.", std::string(message));
    // The detail is the same as for a corrupt file; the message and the file still being there
    // tell the two cases apart.
    EXPECT_EQ(kDownloadDetailCorrupt, downloadDetail);
    EXPECT_TRUE(fileThere(busy));
}

TEST(PackageHold, TheSignatureCheckReadsAHeldPackageAndARejectedOneIsDeleted) {
    ScratchFolder folder;
    const std::string signed_ = folder.file("tre1.8.0_40full.msi");
    writeBytes(signed_, readBytes(testPackagesDir() + "\\plain\\tre1.8.0_40full.msi"));
    PackageHold hold;
    ASSERT_TRUE(hold.take(signed_));
    EXPECT_EQ(kIntegrityTrusted,
              CheckFileIntegrity(signed_.c_str(), "https://update.teko.example/x", &hold));
    EXPECT_TRUE(hold.held());

    const std::string unsigned_ = folder.file("au.msi");
    writeBytes(unsigned_, readBytes(testPackagesDir() + "\\plain\\au.msi"));
    PackageHold unsignedHold;
    // A second hold keeps the signed package held meanwhile. The check must release this one
    // before deleting, since a hold does not share deletion.
    ASSERT_TRUE(unsignedHold.take(unsigned_));
    EXPECT_EQ(kIntegrityFailed, CheckFileIntegrity(unsigned_.c_str(),
                                                   "https://update.teko.example/x", &unsignedHold));
    EXPECT_FALSE(unsignedHold.held());
    EXPECT_FALSE(fileThere(unsigned_)) << "a rejected package is deleted";
}

}  // namespace
