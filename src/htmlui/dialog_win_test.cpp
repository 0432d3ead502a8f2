/*
 * Drives dialogs without an HTML engine: a DialogRun blocks in the dialog's run on a thread of its
 * own, while the test thread plays the browser and hands the control its load event and
 * window.external calls on the UI thread. The window tests start a run, report the load complete,
 * send the page's notifications and join the thread before they read the result. The other tests
 * check the page address, a failed load and which links reach the user's browser, for which
 * doubles are registered.
 */
#include "htmlui/dialog_win.h"

#include <gtest/gtest.h>

#include <exdispid.h>

#include "foundation/tstrings.h"
#include "htmlui/browser_control_win.h"
#include "htmlui/browser_external_win.h"
#include "htmlui/resource_url.h"
#include "ipc/thread.h"
#include "platform/executor_win.h"
#include "platform/locales.h"
#include "support/eventually_win.h"
#include "support/htmlui_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"

namespace {

using htmluitest::Args;
using htmluitest::onUiThread;

// Ends in a slash because the page's name is appended as it stands. A load from here ends in a
// navigation error, which PageDialog ignores and the test of a failed load relies on.
const char kMissingBase[] = "res://tinstall-test-without-pages.exe/";

// A dialog that leaves Wine's navigation error for the missing page unanswered,
// as the base handler does, so that the test delivers the load completion itself.
class PageDialog : public ui::Dialog {
  public:
    explicit PageDialog(const ui::PageConfig& config) : ui::Dialog("tekoscrub.html", config) {}
    // In ui::Dialog itself this event makes run() throw "page load failed". Swallowing it keeps
    // the run waiting until completeLoad() reports the document complete.
    void onNavigateError(VARIANT&) override {}
};

// Runs a dialog on a thread of its own and plays the browser's part on the UI thread.
class DialogRun : public ipc::Runnable {
  public:
    explicit DialogRun(ui::Dialog& dialog) : dialog(dialog) {}
    // The run's thread uses this object and the dialog, so it is joined first. Declare the dialog
    // before its DialogRun, so that it is destroyed after the join.
    ~DialogRun() override { finish(); }

    // May be called again once finish() has joined the previous run. done is cleared before the
    // new thread exists, so that thread's own write cannot be lost.
    void start() {
        done = 0;
        id = ipc::Thread::start(this, false);
    }
    // Stores the code before it raises done. The tests read result only after finish(), when the
    // join has put this write behind them.
    void run() override {
        result = dialog.run();
        done = 1;
    }
    // Resetting id makes a second call do nothing: a test calls this to get at the result, and the
    // destructor calls it again.
    void finish() {
        if (id != ipc::Thread::kNoThread) {
            ipc::Thread::join(id);
            id = ipc::Thread::kNoThread;
        }
    }

    // Once the page load was asked for: the browser reports the document complete.
    bool completeLoad() {
        // Window, control and handler come into being while run() is under way on the other
        // thread, so the attempt is repeated until one delivery succeeds or eventually() gives up
        // and the result is false.
        bool delivered = false;
        const bool asked = testsupport::eventually([&] {
            onUiThread(thread, [&] {
                ui::BrowserControl* control = dialog.getWindow().getBrowserControl();
                // An event sent before the control reports to this dialog would be lost to it.
                // Such an attempt leaves delivered false and is simply repeated.
                if (control == nullptr || control->getHandler() != &dialog) {
                    return;
                }
                DISPPARAMS none = {nullptr, nullptr, 0, 0};
                // The cast picks the Invoke of the browser's event interface, the entry at which a
                // browser fires its events.
                static_cast<DWebBrowserEvents2*>(control)->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL,
                                                                  0, DISPATCH_METHOD, &none,
                                                                  nullptr, nullptr, nullptr);
                delivered = true;
            });
            return delivered;
        });
        return asked;
    }
    // The page calls window.external.<method>(args).
    void page(const wchar_t* method, Args args) {
        // Looks the name up and then invokes it, as a script's late-bound call does. The lambda
        // refers to this function's arguments, so it relies on onUiThread returning only after the
        // lambda has run. Results are dropped: a failed call shows in the log or by its missing
        // effect.
        onUiThread(thread, [&] {
            IDispatch* external = nullptr;
            // GetExternal hands over a reference, which the Release at the end gives back.
            dialog.getWindow().getBrowserControl()->GetExternal(&external);
            LPOLESTR names[] = {const_cast<LPOLESTR>(method)};
            DISPID dispid = 0;
            external->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid);
            DISPPARAMS params = args.params();
            external->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                             nullptr);
            external->Release();
        });
    }
    bool ended() const { return done != 0; }

    // Written by the run's thread and read by the test's.
    volatile LONG done = 0;
    // Keeps the code of the last run that returned; -1 before the first one has.
    int result = -1;

  private:
    ui::Dialog& dialog;
    ui::UIThread thread;
    ipc::Thread::Id id = ipc::Thread::kNoThread;
};

TEST(Dialog, EndsWithTheCodeOfThePagesNotificationOrTheCloseButton) {
    PageDialog dialog(ui::PageConfig{"sv", kMissingBase});
    EXPECT_EQ(std::string(kMissingBase) + "tekoscrub.html", dialog.getUrl());
    DialogRun run(dialog);

    // The first run loads the page; the window shows once the load is complete.
    run.start();
    ASSERT_TRUE(run.completeLoad());
    // The window need not be visible the moment the event has been delivered, so its state is
    // polled.
    ASSERT_TRUE(testsupport::eventually([&] {
        return dialog.getWindow().getHwnd() != nullptr &&
               IsWindowVisible(dialog.getWindow().getHwnd());
    }));
    run.page(L"notify", Args().text(L"unknown-event"));
    run.page(L"notify", Args().text(L"checkbox_clicked").text(L"01"));
    // Checked before "next" is sent: afterwards an early end could no longer be told from the
    // intended one.
    EXPECT_FALSE(run.ended()) << "other notifications leave the dialog running";
    run.page(L"notify", Args().text(L"next"));
    run.finish();
    EXPECT_EQ(ui::Dialog::kNext, run.result);
    // Kept for the loop below, which compares each later run's window with this one.
    HWND hwnd = dialog.getWindow().getHwnd();
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "hidden between runs";

    // Later runs load the page again into the same window.
    const struct {
        // Doubles as the text of the notification, except "close button", which is sent as a
        // window command. That and "cancel" both give kClosed.
        const char* how;
        int expected;
    } endings[] = {{"back", ui::Dialog::kBack},
                   {"cancel", ui::Dialog::kClosed},
                   {"close button", ui::Dialog::kClosed},
                   {"next", ui::Dialog::kNext}};
    for (const auto& ending : endings) {
        run.start();
        // These runs need no completeLoad(): the window reappears without it, and its being
        // visible shows that the run is ready for the page's event.
        ASSERT_TRUE(testsupport::eventually([&] { return IsWindowVisible(hwnd) != FALSE; }))
            << ending.how;
        const std::string how = ending.how;
        if (how == "close button") {
            // The command the title bar's close button sends. SendMessageW returns only after the
            // window has handled it.
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            run.page(L"notify", Args().text(tstrings::toUtf16(how).c_str()));
        }
        run.finish();
        EXPECT_EQ(ending.expected, run.result) << ending.how;
        EXPECT_TRUE(IsWindow(hwnd)) << ending.how << ": the window stays for the next run";
        EXPECT_EQ(hwnd, dialog.getWindow().getHwnd());
    }
}

TEST(Dialog, ThePageSetsTitleSizeAndCloseButtonOfItsWindow) {
    PageDialog dialog(ui::PageConfig{"ja", kMissingBase});
    DialogRun run(dialog);
    run.start();
    ASSERT_TRUE(run.completeLoad());
    ASSERT_TRUE(testsupport::eventually([&] { return dialog.getWindow().getHwnd() != nullptr; }));
    HWND hwnd = dialog.getWindow().getHwnd();
    testsupport::LogTail log;

    run.page(L"setWindowProp",
             Args().text(L"title").text(L"Teko \u30bb\u30c3\u30c8\u30a2\u30c3\u30d7"));
    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(L"Teko \u30bb\u30c3\u30c8\u30a2\u30c3\u30d7", title);
    // The log is UTF-8: the three bytes are U+30BB, the first Japanese character of the title set
    // above.
    EXPECT_TRUE(log.has("\tINFO: setWindowProp(Title): Teko \xE3\x82\xBB"));

    // The baseline for two checks: a lone width leaves the rectangle as it is, and a full resize
    // keeps the left edge.
    RECT before;
    GetWindowRect(hwnd, &before);
    run.page(L"setWindowProp", Args().text(L"size").text(L"640"));
    RECT after;
    GetWindowRect(hwnd, &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << "one value changes nothing";
    EXPECT_TRUE(log.has("\tERROR: setWindowProp(Size): requires 2 params"));
    // The width is passed as text and the height as a number, so both forms have to be accepted.
    run.page(L"setWindowProp", Args().text(L"size").text(L"640").number(480));
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(640, after.right - after.left) << "the outer size";
    EXPECT_EQ(480, after.bottom - after.top);
    EXPECT_EQ(before.left, after.left);
    EXPECT_TRUE(log.has("\tINFO: setWindowProp(Size): 640 x 480"));

    // With FALSE this is the menu the window is using, so the one handle shows both the disabled
    // and the enabled state.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    run.page(L"setWindowProp", Args().text(L"closeButton").number(0));
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(log.has("\tINFO: setWindowProp(closeButton): 0"));
    run.page(L"setWindowProp", Args().text(L"closeButton").number(1));
    EXPECT_FALSE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    // The count in the messages leaves out the property's name: closeButton and title need 1 value
    // after it, size needs 2.
    run.page(L"setWindowProp", Args().text(L"closeButton"));
    EXPECT_TRUE(log.has("\tERROR: setWindowProp(closeButton): requires 1 params"));
    run.page(L"setWindowProp", Args().text(L"title"));
    EXPECT_TRUE(log.has("\tERROR: setWindowProp(Title): requires 1 params"));
    run.page(L"setWindowProp", Args().text(L"colour").text(L"red"));
    EXPECT_TRUE(log.has("\tERROR: setWindowProp: unexpected prop: 'colour'"));

    // A link without its target is logged by the bridge; the page goes on.
    run.page(L"notify", Args().text(L"a"));
    EXPECT_TRUE(log.has("Exception with message 'no parameter at the given position' caught"));

    // Filled on the UI thread and read here after onUiThread has returned. The string in it is
    // this test's to free, hence the VariantClear.
    VARIANT locale;
    VariantInit(&locale);
    ui::UIThread thread;
    onUiThread(thread, [&] {
        IDispatch* external = nullptr;
        dialog.getWindow().getBrowserControl()->GetExternal(&external);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        // Invoked by its number and not through page(), which would drop the returned value.
        external->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &locale, nullptr, nullptr);
        external->Release();
    });
    EXPECT_STREQ(L"ja", locale.bstrVal) << "the dialog's locale";
    VariantClear(&locale);

    run.page(L"notify", Args().text(L"cancel"));
    run.finish();
    EXPECT_EQ(ui::Dialog::kClosed, run.result);
}

TEST(Dialog, TheDefaultConfigurationSpeaksTheUsersLanguageFromTheProgramsResources) {
    EXPECT_EQ(Locale::getPreferred().getName(), ui::defaultPageConfig().locale);
    EXPECT_TRUE(ui::defaultPageConfig().baseUrl.empty());
    // A handler built without a configuration takes its locale from the default one.
    ui::WindowHandler plain;
    EXPECT_EQ(ui::defaultPageConfig().locale, plain.getLocale());
    ui::Dialog dialog("tekoscrub_drs.html", ui::defaultPageConfig());
    // With an empty baseUrl the dialog falls back to the program's own resource address.
    EXPECT_EQ(ui::resourceBaseUrl() + "tekoscrub_drs.html", dialog.getUrl());
    EXPECT_EQ(0u, ui::resourceBaseUrl().find("res://"));
    EXPECT_EQ(std::string::npos, ui::resourceBaseUrl().find('\\'));
}

// The pages' address names the program's file whatever its folder is called
// (the user's Downloads may be named outside ASCII): this test runs a copy of
// its own program from such a folder.
TEST(Dialog, TheResourceAddressNamesTheProgramInAnyFolder) {
    // The program and its copy both run this first half. The buffer is zeroed and one element
    // longer than the length passed on, so it stays terminated.
    wchar_t program[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::wstring expected = L"res://" + std::wstring(program, length) + L"/";
    // Escapes backslashes and blanks alone: C:\My Files\t.exe becomes C:%5CMy%20Files%5Ct.exe, and
    // letters outside ASCII stay as they are. The search resumes at the replacement, which holds
    // neither character, so the loop ends.
    for (size_t at = expected.find_first_of(L"\\ "); at != std::wstring::npos;
         at = expected.find_first_of(L"\\ ", at)) {
        expected.replace(at, 1, expected[at] == L' ' ? L"%20" : L"%5C");
    }
    EXPECT_EQ(expected, tstrings::toUtf16(ui::resourceBaseUrl()));
    // An accented letter, a blank and two Japanese characters: the address needs both escaping and
    // Unicode to come out right.
    const std::wstring folderName = L"tds_J\u00fcrgen \u65e5\u672c";
    // Without this return the copy would copy and start itself again.
    if (std::wstring(program).find(folderName) != std::wstring::npos) return;  // the copy

    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring folder = std::wstring(temp) + folderName;
    // The result is not checked because the folder may be left from an earlier run; the copy below
    // overwrites an existing file too.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\htmlui_win_test.exe";
    ASSERT_TRUE(CopyFileW(program, copy.c_str(), FALSE)) << GetLastError();
    // Quoted because the folder's name has a blank. The filter keeps the copy to this one test.
    std::wstring command =
        L"\"" + copy + L"\" --gtest_filter=Dialog.TheResourceAddressNamesTheProgramInAnyFolder";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it gets the string's own buffer.
    ASSERT_TRUE(CreateProcessW(copy.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &startup, &process))
        << GetLastError();
    DWORD code = DWORD(-1);
    // If the copy is still running after 60 seconds, its exit code reads STILL_ACTIVE, which is
    // not 0, and the check of the code fails as well.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(0u, code) << "the copy's check failed";
    // Comes after the wait, as a running program's file cannot be deleted, and before the folder,
    // which must be empty to be removed.
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(Dialog, ANavigationErrorEndsTheWaitForThePage) {
    ui::Dialog dialog("tekoscrub.html", ui::PageConfig{"en", kMissingBase});
    try {
        // Runs on the test's own thread so that the exception arrives in the catch below; it could
        // not cross over from a DialogRun's thread.
        dialog.run();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("page load failed", e.what());
    }
}

// Web pages open with the recording double for the test's lifetime.
// The user's browser, which the desktop shell's double is asked to start.
class RecordingBrowser {
  public:
    // The command puts the address in quotes as "%1", so that the double receives it as one
    // argument.
    RecordingBrowser() {
        set("Software\\Classes\\.html", "TdsTest.DialogPage");
        set("Software\\Classes\\TdsTest.DialogPage\\shell\\open\\command",
            "\"" + testsupport::fixture("exit_with.exe") + "\" \"%1\"");
        Executor::setDesktopShellForTesting(testsupport::fixture("fake_shell.exe"));
    }
    ~RecordingBrowser() {
        Executor::setDesktopShellForTesting("");
        // Deletes whole trees because the command lies several keys deep. The keys would otherwise
        // outlive the process.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\TdsTest.DialogPage");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.html");
    }

  private:
    static void set(const std::string& key, const std::string& value) {
        HKEY h = nullptr;
        // A failed assertion returns from here before the unopened key is used. It needs a
        // function returning void, so it cannot stand in the constructor itself.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                                 KEY_WRITE, nullptr, &h, nullptr));
        // The null name writes the key's default value, where Windows looks up an extension's
        // class and a verb's command. REG_SZ data counts its terminating zero, hence the + 1.
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    }
};

TEST(Dialog, APageOpensOnlyWebAddressesInTheUsersBrowser) {
    ui::Dialog dialog("tekoscrub.html", ui::PageConfig{"en", kMissingBase});
    RecordingBrowser browser;
    const struct {
        // One target starts like a web address but holds a quote, which would close the quoted
        // "%1" and add arguments of its own; it must be refused like the files and the script.
        const char* target;
        bool opened;
    } links[] = {
        {"https://www.teko.example/out-of-date?a=1&b=2", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"\\\\host\\share\\x.exe", false},
        {"https://www.teko.example/\" -new-window \"file:///C:/x", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& link : links) {
        // Made anew for each link: a refused one expects an empty record even after an earlier
        // link was opened.
        testsupport::Record record("dialog_link");
        testsupport::LogTail log;
        // Called directly: opening a link needs neither a run nor a window.
        dialog.onEvent("a", {link.target});
        // The warning has to appear exactly when the link is not opened, so both directions are
        // checked at once.
        EXPECT_EQ(
            !link.opened,
            log.has(std::string("\tWARNING: Link not opened, not a web address: ") + link.target))
            << link.target;
        if (link.opened) {
            // One argument, exactly the address.
            ASSERT_TRUE(record.waitFor("done")) << log.text();
            EXPECT_NE(std::string::npos,
                      record.text().find("program=" + testsupport::fixture("exit_with.exe") +
                                         "\nargs=\"" + link.target + "\"\n"))
                << record.text();
        } else {
            EXPECT_EQ("", record.text()) << link.target;
        }
    }
}

}  // namespace
