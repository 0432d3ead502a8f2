/*
 * Checks the error texts that depend on the system's message tables. Expected strings are mostly
 * built from describeSystemError itself, because the wording differs between systems; what is
 * compared literally is the layout around it. Separate checks make sure that the descriptions used
 * this way are real ones and not the fallback text.
 */
#include <gtest/gtest.h>

#include "foundation/error_text.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"

namespace {
// Windows says "Access is denied." and "The specified module could not be found.";
// Wine's message table words them "Access denied." and "Module not found.".
bool isAccessDeniedText(const std::string& s) {
    return s == "Access is denied" || s == "Access denied";
}
// Looked up once, before the tests run, and then used as the expected description of code 5.
const std::string kDenied = describeSystemError(ERROR_ACCESS_DENIED);
const std::string kNotFound = describeSystemError(ERROR_MOD_NOT_FOUND);
}  // namespace

TEST(SystemErrorText, DescriptionsAreCleanedUp) {
    // "Access is denied.\r\n" loses its full stop and line break.
    EXPECT_TRUE(isAccessDeniedText(kDenied)) << kDenied;
    EXPECT_EQ("system error 5 (" + kDenied + ")", systemErrorText(5));
    // A code without a system message gives the fallback text instead of an empty one.
    EXPECT_EQ("No description available", describeSystemError(0x2345678));
    EXPECT_EQ("system error 4294967295 (No description available)", systemErrorText(0xFFFFFFFF));
}

TEST(SystemErrorText, ComErrorsDescribeTheWin32CodeOfFacility7) {
    EXPECT_EQ("COM error 0x80070005 (" + kDenied + ")", comErrorText(HRESULT_FROM_WIN32(5)));
    // Any other facility is described as a whole: E_NOTIMPL has a system text of its own.
    const std::string notImpl = comErrorText(E_NOTIMPL);
    // Only the beginning is compared, since the description that follows is the system's own
    // wording.
    EXPECT_EQ(0u, notImpl.find("COM error 0x80004001 ("));
    EXPECT_EQ("COM error 0x80041234 (No description available)",
              comErrorText(static_cast<HRESULT>(0x80041234)));
}

TEST(SysError, TextNamesTheCallTheCodeAndItsDescription) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const void* loadLibrary = reinterpret_cast<const void*>(GetProcAddress(kernel, "LoadLibraryW"));
    ASSERT_NE(nullptr, loadLibrary);
    // 126 is ERROR_MOD_NOT_FOUND, so its description must equal kNotFound.
    const SysError error(loadLibrary, "LoadLibraryW(x.dll) failed", 126);
    EXPECT_EQ(
        "LoadLibraryW(x.dll) failed. System error [126](system error 126 (" + kNotFound + "))",
        std::string(error.what()));
    // Without this check the comparison above would also pass if both sides held the fallback.
    EXPECT_NE("No description available", kNotFound);
    // A null head becomes "Some error", a null function leaves out the description, and an empty
    // message adds no separator.
    EXPECT_EQ("Some error [5]", makeMessage(nullptr, nullptr, "", 5));
    // The message ends in ";", so a single blank follows it instead of ". ".
    EXPECT_EQ("Close failed; Boom [5](system error 5 (" + kDenied + "))",
              makeMessage("Boom", reinterpret_cast<const void*>(&CloseHandle), "Close failed;", 5));
}

TEST(SysError, WrappedItKeepsItsTextBehindTheLocation) {
    try {
        // With a null function the text stops after "[2]", without a system description.
        TDS_THROW(SysError(nullptr, "DeleteFile(x) failed", 2));
    } catch (const SysError& e) {
        const std::string what = e.what();
        EXPECT_NE(std::string::npos, what.find("error_text_win_test.cpp("));
        EXPECT_NE(std::string::npos, what.find("(): DeleteFile(x) failed. System error [2]"))
            << what;
    }
}

TEST(SystemErrorText, FailedCallForm) {
    EXPECT_EQ("CloseHandle(0x1) failed with system error 6 (" + describeSystemError(6) + ")",
              failedCallText("CloseHandle(0x1)", 6));
    // Shows that the text compared above came from the message table.
    EXPECT_NE("No description available", describeSystemError(6));
}
