#include "htmlui/page_source_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tstrings.h"
#include "htmlui/resource_url.h"
#include "platform/com_initializer_win.h"
#include "support/processes_win.h"
#include "support/unix_link_win.h"

namespace {

using testsupport::fixture;

// What the browser control's urlmon is told about one request.
class RecordingSink : public IInternetProtocolSink, public IInternetBindInfo {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IInternetProtocolSink)) {
            *object = static_cast<IInternetProtocolSink*>(this);
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IInternetBindInfo)) {
            *object = static_cast<IInternetBindInfo*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Switch(PROTOCOLDATA*) override { return S_OK; }
    STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
        events.push_back("progress " + std::to_string(status) + " " +
                         (text != nullptr ? tstrings::toUtf8(text) : ""));
        return S_OK;
    }
    STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG maximum) override {
        events.push_back("data " + std::to_string(flags) + " " + std::to_string(progress) + "/" +
                         std::to_string(maximum));
        return S_OK;
    }
    STDMETHODIMP ReportResult(HRESULT result, DWORD, LPCWSTR) override {
        events.push_back("result " + std::to_string(result));
        return S_OK;
    }
    // IInternetBindInfo: a plain synchronous request.
    STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override {
        *flags = BINDF_PULLDATA | BINDF_NO_UI;
        const ULONG size = info->cbSize;
        ZeroMemory(info, size);
        info->cbSize = size;
        return S_OK;
    }
    STDMETHODIMP GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) override {
        *fetched = 0;
        return E_NOTIMPL;
    }
    std::vector<std::string> events;
};

// All that `protocol` gives, in steps of a few bytes.
std::string readAll(IInternetProtocol* protocol) {
    std::string bytes;
    char chunk[7];
    for (HRESULT hr = S_OK; hr == S_OK;) {
        ULONG read = 0;
        hr = protocol->Read(chunk, sizeof chunk, &read);
        bytes.append(chunk, read);
    }
    return bytes;
}

// What urlmon's own resolution of `url` (as the browser control's requests
// are resolved) serves: false when no handler takes it. (Wine has no HTML
// engine here: the control itself is never navigated.)
bool fetch(const std::string& url, std::string& bytes) {
    bytes.clear();
    IInternetSession* session = nullptr;
    if (FAILED(CoInternetGetSession(0, &session, 0))) return false;
    IInternetProtocol* protocol = nullptr;
    const std::wstring wide = tstrings::toUtf16(url);
    HRESULT hr = session->CreateBinding(nullptr, wide.c_str(), nullptr, nullptr, &protocol, 0);
    session->Release();
    if (FAILED(hr) || protocol == nullptr) return false;
    RecordingSink sink;
    hr = protocol->Start(wide.c_str(), &sink, &sink, 0, 0);
    if (hr == S_OK) bytes = readAll(protocol);
    protocol->Terminate(0);
    protocol->Release();
    return hr == S_OK;
}

std::string resourceBytes(const wchar_t* name) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(23));
    if (found == nullptr) return std::string();
    return std::string(static_cast<const char*>(LockResource(LoadResource(module, found))),
                       SizeofResource(module, found));
}

const char kSwapChild[] = "TDS_PAGE_SOURCE_SWAP";

}  // namespace

// The program runs from the user's Downloads, whose owner can rename the
// running file and put another of the same name in its place: the pages the
// browser control gets are still the program's own, from its image in memory.
// (The swap is made on a copy of this test program, run for it.)
TEST(PageSource, PagesComeFromTheImageWhateverFileLiesAtTheProgramsPathNow) {
    ComInitializer com;
    ASSERT_TRUE(ui::servePagesFromMemory());
    ASSERT_TRUE(ui::servePagesFromMemory()) << "a second registration only answers";
    const std::string page = ui::resourceBaseUrl() + "tekoscrub.html";
    const std::string expected = resourceBytes(L"TEKOSCRUB.HTML");
    ASSERT_NE("", expected);
    std::string bytes;
    ASSERT_TRUE(fetch(page, bytes));
    EXPECT_EQ(expected, bytes);

    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = self;
    if (GetEnvironmentVariableA(kSwapChild, nullptr, 0) == 0) {
        // The parent: a copy of this program in a folder of its own does the swap.
        const std::string folder = joinPath(SysInfo::getTempDir(), "tds_page_swap");
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string copy = joinPath(folder, "htmlui_win_test.exe");
        ASSERT_TRUE(CopyFileA(program.c_str(), copy.c_str(), FALSE));
        SetEnvironmentVariableA(kSwapChild, fixture("tinstall.exe").c_str());
        PROCESS_INFORMATION process = {};
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string commandLine =
            "\"" + copy + "\" --gtest_filter=PageSource.PagesComeFromTheImage*";
        ASSERT_TRUE(CreateProcessA(copy.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, folder.c_str(), &startup, &process));
        SetEnvironmentVariableA(kSwapChild, nullptr);
        DWORD code = 99;
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process.hProcess, 60000));
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        EXPECT_EQ(0u, code) << "the copy's checks failed";
        DeleteFileA(copy.c_str());
        DeleteFileA((copy + ".moved").c_str());
        RemoveDirectoryA(folder.c_str());
        return;
    }
    // The copy: its file renamed and another program's (with pages of its own) put there.
    char other[MAX_PATH] = {};
    GetEnvironmentVariableA(kSwapChild, other, MAX_PATH);
    const std::string moved = program + ".moved";
    if (!MoveFileA(program.c_str(), moved.c_str())) {
        ASSERT_TRUE(testsupport::runUnix("/bin/mv",
                                         "mv \"" + testsupport::unixPathOf(program) + "\" \"" +
                                             testsupport::unixPathOf(moved) + "\"",
                                         program, false));
    }
    ASSERT_TRUE(CopyFileA(other, program.c_str(), FALSE));
    for (const wchar_t* name : {L"TEKOSCRUB.HTML", L"COMMON.CSS"}) {
        const std::string url = ui::resourceBaseUrl() + tstrings::toLower(tstrings::toUtf8(name));
        std::string served;
        EXPECT_TRUE(fetch(url, served)) << url;
        EXPECT_EQ(resourceBytes(name), served) << url;
    }
}

// Only the program's pages exist: nothing is left to the system's handler,
// which would read the file at the program's path (or any other).
TEST(PageSource, AddressesThatAreNoPageOfTheProgramGiveNothing) {
    ComInitializer com;
    ASSERT_TRUE(ui::servePagesFromMemory());
    for (const std::string& url :
         {ui::resourceBaseUrl() + "missing.html", ui::resourceBaseUrl() + "23/tekoscrub.html",
          ui::resourceBaseUrl() + "tekoscrub.html?x=1",
          "res://" + testsupport::fixture("tinstall.exe") + "/tekoscrub.html"}) {
        std::string bytes;
        EXPECT_FALSE(fetch(url, bytes)) << url << ": " << bytes;
    }
}

TEST(PageSource, TheHandlerReportsTheTypeAndTheWholePageAndServesNothingElse) {
    ComInitializer com;
    IInternetProtocol* protocol = ui::newPageProtocol();
    RecordingSink sink;
    const std::string page = ui::resourceBaseUrl() + "common.css";
    ASSERT_EQ(S_OK, protocol->Start(tstrings::toUtf16(page).c_str(), &sink, nullptr, 0, 0));
    const std::string expected = resourceBytes(L"COMMON.CSS");
    const std::vector<std::string> events = {
        "progress " + std::to_string(BINDSTATUS_MIMETYPEAVAILABLE) + " text/css",
        "data " +
            std::to_string(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION |
                           BSCF_DATAFULLYAVAILABLE) +
            " " + std::to_string(expected.size()) + "/" + std::to_string(expected.size()),
        "result 0",
    };
    EXPECT_EQ(events, sink.events);
    EXPECT_EQ(expected, readAll(protocol));
    char rest[4];
    ULONG read = 1;
    EXPECT_EQ(S_FALSE, protocol->Read(rest, sizeof rest, &read));
    EXPECT_EQ(0u, read);
    protocol->Release();

    protocol = ui::newPageProtocol();
    // Another file's resources are nothing the pages ask for.
    EXPECT_EQ(INET_E_RESOURCE_NOT_FOUND,
              protocol->Start(L"res://ieframe.dll/navcancl.htm", &sink, nullptr, 0, 0));
    EXPECT_EQ(INET_E_RESOURCE_NOT_FOUND,
              protocol->Start(tstrings::toUtf16(ui::resourceBaseUrl() + "other.html").c_str(),
                              &sink, nullptr, 0, 0));
    protocol->Release();

    EXPECT_STREQ(L"text/html", ui::pageMimeType("tekoscrub_drs.html"));
    EXPECT_STREQ(L"text/xml", ui::pageMimeType("tekoscrub_pt_br.wxl"));
    EXPECT_STREQ(L"image/png", ui::pageMimeType("masthead_left.png"));
    EXPECT_STREQ(L"image/gif", ui::pageMimeType("loader.gif"));
    EXPECT_STREQ(L"application/javascript", ui::pageMimeType("runtime.js"));
    EXPECT_STREQ(L"application/octet-stream", ui::pageMimeType("readme"));
}
