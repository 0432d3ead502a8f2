#include "installer/packages/working_folder_win.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "foundation/tstrings.h"
#include "support/access_list_win.h"
#include "support/packages_win.h"

namespace {

struct AllowedAce {
    std::string sid;  // SDDL form, "S-1-5-18"
    ACCESS_MASK mask;
    BYTE flags;
};

std::string sidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return std::string();
    const std::string result = text;
    LocalFree(text);
    return result;
}

// The allowing entries of a descriptor's access list; false when it has an
// entry of another kind or no access list at all.
bool allowedAces(PSECURITY_DESCRIPTOR descriptor, std::vector<AllowedAce>& aces) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        return false;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        const ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        aces.push_back(
            {sidText(const_cast<DWORD*>(&allowed->SidStart)), allowed->Mask, header->AceFlags});
    }
    return true;
}

// Administrators own the folder, only SYSTEM and Administrators may change it, nothing is inherited
// from its parent, and files made in it get the same list.
void expectOnlyAdministratorsAndSystem(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted));
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ("S-1-5-32-544", sidText(owner)) << "owned by Administrators";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(0, control & SE_DACL_PROTECTED) << "the parent's entries are not inherited";
    std::vector<AllowedAce> aces;
    ASSERT_TRUE(allowedAces(descriptor, aces)) << "allowing entries only";
    ASSERT_EQ(2u, aces.size());
    const char* expected[] = {"S-1-5-18", "S-1-5-32-544"};  // SYSTEM, Administrators
    for (size_t i = 0; i < aces.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(expected[i], aces[i].sid);
        EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), aces[i].mask);
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, aces[i].flags);
    }
}

TEST(WorkingFolder, ItsAccessListLetsOnlyAdministratorsAndSystemChangeIt) {
    PSECURITY_DESCRIPTOR built = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        kWorkingFolderAccessList, SDDL_REVISION_1, &built, nullptr));
    expectOnlyAdministratorsAndSystem(built);
    LocalFree(built);

    // Read back from the folder made, where the file system keeps access lists
    // (Wine's does not keep them on disk).
    ScratchFolder parent;
    WorkingFolder folder;
    ASSERT_TRUE(folder.createAt(parent.path(), "work"));
    if (!testsupport::keepsFileSecurity(tstrings::toUtf16(parent.path()))) return;
    PSECURITY_DESCRIPTOR read = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              GetNamedSecurityInfoA(folder.path().c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &read));
    expectOnlyAdministratorsAndSystem(read);
    LocalFree(read);
}

// A folder of the name that someone made first is never taken over, nor is a
// file of that name; a new name is made for every run.
TEST(WorkingFolder, IsAlwaysMadeNewNeverReused) {
    ScratchFolder parent;
    const std::string taken = parent.file("taken");
    ASSERT_TRUE(CreateDirectoryA(taken.c_str(), nullptr));
    writeBytes(taken + "\\planted.msi", "someone else's package");
    writeBytes(parent.file("file"), "a file");
    for (const char* name : {"taken", "file"}) {
        SCOPED_TRACE(name);
        WorkingFolder folder;
        EXPECT_FALSE(folder.createAt(parent.path(), name));
        EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
        EXPECT_FALSE(folder.ready());
        EXPECT_EQ("", folder.path());
    }
    EXPECT_EQ("someone else's package", readBytes(taken + "\\planted.msi")) << "left alone";
    DeleteFileA((taken + "\\planted.msi").c_str());
    RemoveDirectoryA(taken.c_str());

    WorkingFolder first;
    WorkingFolder second;
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());
    EXPECT_NE(first.path(), second.path());
    char windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(0u, first.path().find(std::string(windows) + "\\Temp\\tinstall-")) << first.path();
}

// At the end of the run the folder goes with everything in it.
TEST(WorkingFolder, GoesWithItsFilesAtTheEnd) {
    std::string path;
    {
        WorkingFolder folder;
        ASSERT_TRUE(folder.create());
        path = folder.path();
        writeBytes(folder.file("au.msi"), "package");
        writeBytes(folder.file("msi.tmp"), "partial");
        folder.remove();
        EXPECT_FALSE(fileThere(path)) << "removed with its files";
        EXPECT_EQ("", folder.path());

        ASSERT_TRUE(folder.create());
        path = folder.path();
        writeBytes(folder.file("tre1.8.0_40full.msi"), "package");
    }
    EXPECT_FALSE(fileThere(path)) << "removed when the run's state ends";
}

// A link or junction in its place, or a file, is not a plain folder.
TEST(OpenPlainFolder, RefusesReparsePointsAndFiles) {
    const struct {
        DWORD attributes;
        DWORD refusal;
    } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY, 0},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, ERROR_BAD_PATHNAME},
        {FILE_ATTRIBUTE_REPARSE_POINT, ERROR_BAD_PATHNAME},
        {FILE_ATTRIBUTE_NORMAL, ERROR_DIRECTORY},
        {FILE_ATTRIBUTE_ARCHIVE, ERROR_DIRECTORY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.refusal, PlainFolderRefusal(c.attributes)) << std::hex << c.attributes;
    }

    ScratchFolder parent;
    const std::string target = parent.file("target");
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    EXPECT_TRUE(OpenPlainFolder(target).valid());

    writeBytes(parent.file("file"), "a file");
    EXPECT_FALSE(OpenPlainFolder(parent.file("file")).valid());
    EXPECT_EQ(DWORD(ERROR_DIRECTORY), GetLastError());

    const std::string link = parent.file("link");
    if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
        return;  // no directory links here
    }
    if (GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;  // Wine 8 reports the directory link made but makes none
    }
    EXPECT_FALSE(OpenPlainFolder(link).valid());
    EXPECT_EQ(DWORD(ERROR_BAD_PATHNAME), GetLastError());
    RemoveDirectoryA(link.c_str());
    DeleteFileA(link.c_str());
    RemoveDirectoryA(target.c_str());
}

}  // namespace
