/*
 * Checks against the real system folder that system libraries load by full path, that a missing
 * library or export is reported in the promised way, and that TRE_System_LoadLibrary logs its
 * failures. The tests compare paths, module handles and message texts, so a changed wording in the
 * loader's errors shows up here.
 */
#include "platform/dll_win.h"

#include <gtest/gtest.h>

#include "foundation/file_path.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/sys_info.h"
#include "support/log_tail.h"

namespace {

typedef DWORD WINAPI GetCurrentProcessIdFn();

}  // namespace

TEST(Dll, SystemDllIsLoadedByFullPathFromTheSystemFolder) {
    Dll kernel = systemDll("kernel32");
    EXPECT_EQ(tstrings::toUtf16(joinPath(SysInfo::getSystem32Dir(), "kernel32")), kernel.path());
    // The process already has kernel32 mapped, so loading it again must yield the very same module
    // handle.
    EXPECT_EQ(GetModuleHandleW(L"kernel32.dll"), kernel.handle());
    EXPECT_NE(nullptr, kernel.getProcAddress("GetTickCount"));
    EXPECT_EQ(nullptr, kernel.getProcAddress("NoSuchExportAnywhere"));

    Dll moved = std::move(kernel);
    // The moved-from object must give up its handle, or two owners would free one module.
    EXPECT_EQ(nullptr, kernel.handle());
    EXPECT_NE(nullptr, moved.handle());
}

TEST(Dll, MissingLibraryThrowsSysErrorWithItsPath) {
    const std::string path = joinPath(SysInfo::getSystem32Dir(), "tds_no_such_library");
    try {
        systemDll("tds_no_such_library");
        FAIL() << "no error";
    } catch (const TdsError<SysError>& e) {
        const std::string text = e.what();
        EXPECT_NE(std::string::npos, text.find("LoadLibraryW(" + path + ") failed")) << text;
        // 126 is ERROR_MOD_NOT_FOUND, the code Windows gives when the file is not there.
        EXPECT_NE(std::string::npos, text.find("[126]")) << text;
        EXPECT_NE(std::string::npos, text.find("Dll::Dll")) << text;
    }
}

TEST(DllFunction, CallsAnExportAndRefusesAMissingOne) {
    DllFunction<GetCurrentProcessIdFn> present(systemDll("kernel32"), "GetCurrentProcessId");
    ASSERT_TRUE(present.available());
    EXPECT_EQ(GetCurrentProcessId(), present());

    DllFunction<GetCurrentProcessIdFn> missing(systemDll("kernel32"), "TdsNoSuchFunction");
    EXPECT_FALSE(missing.available());
    try {
        // Construction with a missing export succeeds; the conversion to a function pointer is
        // what throws, so FAIL is reached only if it does not.
        GetCurrentProcessIdFn* function = missing;
        FAIL() << "converted to " << reinterpret_cast<void*>(function);
    } catch (const TdsError<std::runtime_error>& e) {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("function TdsNoSuchFunction is not available"))
            << e.what();
    }
}

TEST(TreSystemLoadLibrary, LoadsFromTheSystemFolderOrLogs) {
    HMODULE gdiplus = TRE_System_LoadLibrary("gdiplus.dll");
    ASSERT_NE(nullptr, gdiplus);
    char loadedFrom[MAX_PATH] = {};
    GetModuleFileNameA(gdiplus, loadedFrom, MAX_PATH);
    // Compared without case, because Windows paths may come back spelled with other capitals.
    EXPECT_EQ(0, _stricmp(joinPath(SysInfo::getSystem32Dir(), "gdiplus.dll").c_str(), loadedFrom))
        << loadedFrom;
    FreeLibrary(gdiplus);

    testsupport::LogTail log;
    EXPECT_EQ(nullptr, TRE_System_LoadLibrary("tds_missing.dll"));
    EXPECT_EQ(1, log.count("ERROR"));
    EXPECT_NE(std::string::npos, log.text().find("tds_missing.dll) failed.  ErrorCode: 126"))
        << log.text();

    // A name that would only fit cut off is refused rather than loaded under another name.
    EXPECT_EQ(nullptr, TRE_System_LoadLibrary(std::string(300, 'a').c_str()));
    EXPECT_NE(std::string::npos, log.text().find("_snprintf failed.")) << log.text();
}
