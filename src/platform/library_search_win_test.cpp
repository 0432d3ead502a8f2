// Where libraries are looked for. A program of its own: restricting the search
// holds for the whole process.
#include "platform/dll_win.h"

#include <gtest/gtest.h>

#include <delayimp.h>

#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "support/processes_win.h"

namespace {

// The signature the test gives to the export it looks up by name below.
typedef int LibraryValueFn();

std::string pairFolder() { return testsupport::fixture("doubles\\library_pair"); }

std::wstring modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

// Builds the expected path by hand instead of asking the loader, so the comparison does not depend
// on the search under test.
std::wstring systemCopy(const wchar_t* name) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\" + name;
}

// Ignores case, because Windows file names do and the loader may spell the system folder
// differently from GetSystemDirectoryW.
bool samePath(const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Loads `name` by bare name; true when it loaded (and frees it again, so that
// the next attempt searches afresh).
bool loadsByName(const wchar_t* name) {
    HMODULE module = LoadLibraryW(name);
    if (module == nullptr) {
        return false;
    }
    FreeLibrary(module);
    return true;
}

}  // namespace

// tds_planted.dll lies beside this program, tds_dependency.dll in the current folder.
TEST(LibrarySearch, OnceRestrictedNeitherTheProgramsFolderNorTheCurrentFolderIsSearched) {
    char savedFolder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, savedFolder);
    ASSERT_TRUE(SetCurrentDirectoryA(pairFolder().c_str()));
    // Both libraries have to load before the restriction; otherwise their failure afterwards would
    // prove nothing.
    ASSERT_TRUE(loadsByName(L"tds_planted.dll"))
        << "the unrestricted search takes the program's folder";
    ASSERT_TRUE(loadsByName(L"tds_dependency.dll"))
        << "the unrestricted search takes the current folder";

    // This cannot be undone within the process, so the unrestricted checks must stand above it.
    EXPECT_TRUE(restrictLibrarySearch())
        << "SetDefaultDllDirectories is there (Windows 8 and Wine)";

    EXPECT_FALSE(loadsByName(L"tds_planted.dll"));
    // ERROR_MOD_NOT_FOUND separates "not found" from a file that was found but rejected, such as
    // one with a bad format. loadsByName calls nothing after a failed load, so the code is still
    // the loader's.
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_FALSE(loadsByName(L"tds_dependency.dll"));
    EXPECT_TRUE(loadsByName(L"version.dll")) << "the system folder is still searched";
    SetCurrentDirectoryA(savedFolder);
}

// tds_dependent.dll imports tds_dependency.dll, which lies only beside it.
TEST(LibrarySearch, ALibraryLoadedFromItsFolderFindsItsImportsThereAndOnlyThen) {
    const std::wstring dependent = tstrings::toUtf16(joinPath(pairFolder(), "tds_dependent.dll"));
    // The full path does lead to tds_dependent.dll; it is the import that stays unresolved,
    // because a plain load does not search the library's own folder.
    EXPECT_THROW(Dll plain(dependent), TdsError<SysError>);

    DllFunction<LibraryValueFn> value(Dll::loadFromItsFolder(dependent), "tdsDependentValue");
    ASSERT_TRUE(value.available());
    EXPECT_EQ(43, value());

    const std::string missing = joinPath(pairFolder(), "tds_missing.dll");
    try {
        Dll::loadFromItsFolder(tstrings::toUtf16(missing));
        FAIL() << "no error";
    } catch (const TdsError<SysError>& e) {
        const std::string text = e.what();
        // The message has to name the call and the full path; 126 below is ERROR_MOD_NOT_FOUND.
        EXPECT_NE(std::string::npos, text.find("LoadLibraryExW(" + missing + ") failed")) << text;
        EXPECT_NE(std::string::npos, text.find("[126]")) << text;
    }
}

TEST(LibrarySearch, SystemLibraryIsTheSystemFoldersCopyAndANameWithAPathIsRefused) {
    HMODULE version = loadSystemLibrary("version.dll");
    ASSERT_NE(nullptr, version);
    EXPECT_TRUE(samePath(systemCopy(L"version.dll"), modulePath(version)));
    FreeLibrary(version);

    EXPECT_EQ(nullptr, loadSystemLibrary("tds_planted.dll"))
        << "beside the program, not in the system folder";
    // A parent path, a drive-relative name without a slash, a rooted path and an empty name: each
    // must be refused with null.
    for (const char* name : {"..\\tds_planted.dll", "C:tds_planted.dll", "/tds_planted.dll", ""}) {
        EXPECT_EQ(nullptr, loadSystemLibrary(name)) << name;
    }
}

// The delay-loaded libraries (version is one: GetFileVersionInfoSizeA below goes
// through the delay-load helper) come through the hook from the system folder.
TEST(LibrarySearch, DelayLoadHookTakesTheSystemFoldersCopy) {
    ASSERT_NE(nullptr, __pfnDliNotifyHook2);
    DelayLoadInfo info = {};
    info.cb = sizeof info;
    info.szDll = "version.dll";
    // Null at this stage tells the delay-load helper to carry on; another value would replace its
    // whole processing.
    EXPECT_EQ(nullptr, __pfnDliNotifyHook2(dliStartProcessing, &info));
    // At this stage the hook's result is the module that the helper uses instead of calling
    // LoadLibrary itself. It arrives typed as a function pointer, hence the casts.
    HMODULE hooked = reinterpret_cast<HMODULE>(
        reinterpret_cast<void*>(__pfnDliNotifyHook2(dliNotePreLoadLibrary, &info)));
    ASSERT_NE(nullptr, hooked);
    EXPECT_TRUE(samePath(systemCopy(L"version.dll"), modulePath(hooked)));
    FreeLibrary(hooked);

    DWORD ignored = 0;
    // Now the real helper runs, not a direct call of the hook. kernel32.dll carries version
    // information, so a size of 0 would mean that the call failed.
    EXPECT_NE(0u, GetFileVersionInfoSizeW(systemCopy(L"kernel32.dll").c_str(), &ignored));
    EXPECT_TRUE(samePath(systemCopy(L"version.dll"), modulePath(GetModuleHandleW(L"version.dll"))));
}
