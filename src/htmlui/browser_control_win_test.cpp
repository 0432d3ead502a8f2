/*
 * Checks the control from both sides: as a bare COM object without window or browser, and inside a
 * real BrowserWindow whose page cannot be found. The bare tests call the container interfaces
 * directly and compare results and reference counts. The window tests first wait for the browser's
 * own navigation error, then play the browser by sending made-up events to Invoke on the UI
 * thread. They judge the outcome by the cancel flag, the RecordingHandler's counters and the log
 * text. The last test starts two further threads to show that a script call waits for the UI
 * thread.
 */
#include "htmlui/browser_control_win.h"

#include <gtest/gtest.h>

#include <exdispid.h>

#include <stdexcept>
#include <string>

#include "foundation/tstrings.h"
#include "htmlui/browser_external_win.h"
#include "htmlui/browser_window_win.h"
#include "htmlui/resource_url.h"
#include "ipc/thread.h"
#include "support/eventually_win.h"
#include "support/htmlui_win.h"
#include "support/log_tail.h"

namespace {

using htmluitest::onUiThread;

// An address of a module that does not exist: opening it starts a real navigation which ends in an
// error, so no page content is needed.
std::string missingPage() { return "res://tinstall-test-without-pages.exe/tekoscrub.html"; }

// A control on its own: no window, no browser.
struct BareControl {
    // The control starts with one reference and destroy gives it up. As createControl is never
    // called, webBrowser and parent stay null throughout.
    BareControl() : control(new ui::BrowserControl()) {}
    ~BareControl() { control->destroy(); }
    ui::BrowserControl* control;
};

// Checks two things per interface: which base the pointer belongs to, and that the reference taken
// lands on the common counter.
TEST(BrowserControl, AnswersForEachOfItsSevenInterfacesOnOneCounter) {
    BareControl bare;
    ui::BrowserControl* c = bare.control;
    const struct {
        const IID* iid;
        void* expected;
    } cases[] = {
        {&IID_IUnknown, static_cast<IOleClientSite*>(c)},
        {&IID_IOleClientSite, static_cast<IOleClientSite*>(c)},
        {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(c)},
        {&IID_IOleWindow, static_cast<IOleInPlaceSite*>(c)},
        {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(c)},
        {&IID_IOleInPlaceUIWindow, static_cast<IOleInPlaceFrame*>(c)},
        {&IID_IAdviseSink, static_cast<IAdviseSink*>(c)},
        {&DIID_DWebBrowserEvents2, static_cast<DWebBrowserEvents2*>(c)},
        {&IID_IDispatch, static_cast<DWebBrowserEvents2*>(c)},
        {&IID_IDocHostUIHandler, static_cast<IDocHostUIHandler*>(c)},
        {&IID_IServiceProvider, static_cast<IServiceProvider*>(c)},
    };
    // The expected pointers are converted to void* from the exact base type, so the comparison
    // fails if QueryInterface returns the address of another base.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, c->QueryInterface(*cases[i].iid, &out)) << i;
        EXPECT_EQ(cases[i].expected, out) << i;
        // One reference was added: the owner's and this one.
        EXPECT_EQ(1u, static_cast<IUnknown*>(out)->Release()) << i;
    }
    // Starts as 1 so that the null afterwards proves that the refused call wrote to it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, c->QueryInterface(IID_IOleContainer, &out));
    EXPECT_EQ(nullptr, out);

    // window.external counts on the control.
    IDispatch* external = nullptr;
    // GetExternal raises the count from 1 to 2. AddRef on the control then gives 3 and its Release
    // 2, and releasing the external object gives 1. These numbers hold only if both objects share
    // one counter.
    EXPECT_EQ(S_OK, c->GetExternal(&external));
    EXPECT_EQ(static_cast<IDispatch*>(c->getExternal()), external);
    EXPECT_EQ(3u, c->AddRef());
    EXPECT_EQ(2u, c->Release());
    EXPECT_EQ(1u, external->Release());
}

// Goes through the answers the browser gets from its host, then through the calls that write to
// out parameters.
TEST(BrowserControl, TheContainerAnswersTheBrowserAsAPlainDialogHost) {
    BareControl bare;
    ui::BrowserControl* c = bare.control;
    IOleClientSite* site = c;
    IOleInPlaceSite* inPlace = c;
    IOleInPlaceFrame* frame = c;
    IDocHostUIHandler* host = c;
    RECT rect = {0, 0, 10, 10};
    BORDERWIDTHS widths = {0, 0, 0, 0};
    // The calls run while the table is being filled, in the order of its rows; the loop below only
    // compares. A failure is reported under the name of the call.
    const struct {
        const char* call;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"SaveObject", site->SaveObject(), E_NOTIMPL},
        {"GetMoniker", site->GetMoniker(0, 0, nullptr), E_NOTIMPL},
        {"ShowObject", site->ShowObject(), S_OK},
        {"OnShowWindow", site->OnShowWindow(TRUE), S_OK},
        {"RequestNewObjectLayout", site->RequestNewObjectLayout(), E_NOTIMPL},
        {"ContextSensitiveHelp", inPlace->ContextSensitiveHelp(TRUE), E_NOTIMPL},
        {"CanInPlaceActivate", inPlace->CanInPlaceActivate(), S_OK},
        {"OnInPlaceActivate", inPlace->OnInPlaceActivate(), S_OK},
        {"Scroll", inPlace->Scroll(SIZE{1, 1}), E_NOTIMPL},
        {"OnInPlaceDeactivate", inPlace->OnInPlaceDeactivate(), S_OK},
        {"DiscardUndoState", inPlace->DiscardUndoState(), E_NOTIMPL},
        {"DeactivateAndUndo", inPlace->DeactivateAndUndo(), E_NOTIMPL},
        {"OnPosRectChange", inPlace->OnPosRectChange(&rect), E_NOTIMPL},
        {"GetBorder", frame->GetBorder(&rect), INPLACE_E_NOTOOLSPACE},
        {"RequestBorderSpace", frame->RequestBorderSpace(&widths), INPLACE_E_NOTOOLSPACE},
        {"SetBorderSpace", frame->SetBorderSpace(&widths), S_OK},
        {"SetActiveObject", frame->SetActiveObject(nullptr, nullptr), S_OK},
        {"InsertMenus", frame->InsertMenus(nullptr, nullptr), S_OK},
        {"SetMenu", frame->SetMenu(nullptr, nullptr, nullptr), S_OK},
        {"RemoveMenus", frame->RemoveMenus(nullptr), S_OK},
        {"SetStatusText", frame->SetStatusText(L"status"), S_OK},
        {"EnableModeless", frame->EnableModeless(TRUE), S_OK},
        {"frame TranslateAccelerator", frame->TranslateAccelerator(nullptr, 0), S_FALSE},
        {"ShowContextMenu", host->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK},
        {"GetHostInfo(null)", host->GetHostInfo(nullptr), E_INVALIDARG},
        {"ShowUI", host->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_OK},
        {"HideUI", host->HideUI(), S_OK},
        {"UpdateUI", host->UpdateUI(), S_OK},
        {"OnDocWindowActivate", host->OnDocWindowActivate(TRUE), S_OK},
        {"OnFrameWindowActivate", host->OnFrameWindowActivate(TRUE), S_OK},
        {"ResizeBorder", host->ResizeBorder(&rect, nullptr, TRUE), S_OK},
        {"host TranslateAccelerator", host->TranslateAccelerator(nullptr, nullptr, 0), S_FALSE},
        {"GetOptionKeyPath(null)", host->GetOptionKeyPath(nullptr, 0), E_INVALIDARG},
        {"GetDropTarget", host->GetDropTarget(nullptr, nullptr), E_NOTIMPL},
        {"GetExternal(null)", host->GetExternal(nullptr), E_INVALIDARG},
        {"TranslateUrl(null)", host->TranslateUrl(0, nullptr, nullptr), E_INVALIDARG},
        {"FilterDataObject(null)", host->FilterDataObject(nullptr, nullptr), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.result) << c.call;
    }

    // A marker value that is never dereferenced: it shows whether the call writes to the pointer.
    IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
    EXPECT_EQ(E_NOINTERFACE, site->GetContainer(&container));
    EXPECT_EQ(reinterpret_cast<IOleContainer*>(1), container) << "left untouched";

    DOCHOSTUIINFO info = {};
    EXPECT_EQ(S_OK, host->GetHostInfo(&info));
    EXPECT_EQ(sizeof(DOCHOSTUIINFO), info.cbSize);  // 20 in the 32-bit product
    // The three host flags together: 0x1 + 0x4 + 0x40000.
    EXPECT_EQ(0x40005u, info.dwFlags);
    EXPECT_EQ(0u, info.dwDoubleClick);

    // Each of these out parameters starts as the marker 1 and has to come back null, although the
    // calls themselves do not return S_OK.
    LPOLESTR key = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(S_FALSE, host->GetOptionKeyPath(&key, 0));
    EXPECT_EQ(nullptr, key);
    LPWSTR translated = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(E_NOTIMPL, host->TranslateUrl(0, nullptr, &translated));
    EXPECT_EQ(nullptr, translated);
    IDataObject* filtered = reinterpret_cast<IDataObject*>(1);
    EXPECT_EQ(E_NOTIMPL, host->FilterDataObject(nullptr, &filtered));
    EXPECT_EQ(nullptr, filtered);

    // No parent: no window; the frame is this object.
    HWND hwnd = reinterpret_cast<HWND>(1);
    // A missing parent is not an error: the call succeeds and replaces the marker with null.
    EXPECT_EQ(S_OK, inPlace->GetWindow(&hwnd));
    EXPECT_EQ(nullptr, hwnd);
    IOleInPlaceFrame* contextFrame = nullptr;
    IOleInPlaceUIWindow* doc = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    RECT position;
    RECT clip;
    OLEINPLACEFRAMEINFO frameInfo = {};
    frameInfo.cb = sizeof(frameInfo);
    // Set to TRUE beforehand so that the FALSE checked below must come from the call.
    frameInfo.fMDIApp = TRUE;
    EXPECT_EQ(S_OK, inPlace->GetWindowContext(&contextFrame, &doc, &position, &clip, &frameInfo));
    EXPECT_EQ(frame, contextFrame);
    EXPECT_EQ(nullptr, doc);
    EXPECT_FALSE(frameInfo.fMDIApp);
    EXPECT_EQ(nullptr, frameInfo.haccel);
    EXPECT_EQ(0u, frameInfo.cAccelEntries);
    // Gives back the reference that GetWindowContext took for its caller. Without it the control
    // would survive the destroy in BareControl.
    contextFrame->Release();

    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    UINT count = 5;
    EXPECT_EQ(S_OK, c->GetTypeInfoCount(&count));
    // The count starts at 5, so the 0 shows that the call wrote it: the event sink offers no type
    // information.
    EXPECT_EQ(0u, count);
    EXPECT_EQ(E_FAIL, c->GetTypeInfo(0, 0, nullptr));
    EXPECT_EQ(E_NOTIMPL, c->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr));
    // An event id the control does not handle, sent with an empty argument list.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              static_cast<DWebBrowserEvents2*>(c)->Invoke(9999, IID_NULL, 0, DISPATCH_METHOD, &none,
                                                          nullptr, nullptr, nullptr));

    try {
        // With no browser the check at the top of the method throws before any COM call is made.
        // It is a logic_error, unlike the runtime_error of a script that fails.
        c->execJScriptUnsafe("1");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("object is not created", e.what());
    }
}

// The arguments of one browser event as the browser passes them (last first),
// with the by-reference cancel flag and URL variant it uses.
struct EventCall {
    // The by-reference variants point into this object, so it has to outlive the Invoke call and
    // must not be copied or moved after the arguments are built.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT url;
    VARIANT status;
    std::vector<VARIANT> args;  // in the event's own order; reversed by params()
    // Holds the array that params() hands out. DISPPARAMS has just a pointer, so the storage has
    // to live here.
    std::vector<VARIANT> passed;

    EventCall() {
        VariantInit(&url);
        VariantInit(&status);
    }
    ~EventCall() {
        // The strings are freed here and nowhere else: `args` and `passed` hold plain copies of
        // the variants that share the same BSTR and are never cleared.
        VariantClear(&url);
        VariantClear(&status);
    }
    // The form in which the browser passes its URL: a variant that refers to another variant,
    // which the receiver has to follow.
    VARIANT byRef(VARIANT* target) {
        VARIANT v;
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = target;
        return v;
    }
    VARIANT cancelRef() {
        VARIANT v;
        v.vt = VT_BYREF | VT_BOOL;
        // The receiver writes its decision through this pointer, so `cancel` shows it after the
        // call.
        v.pboolVal = &cancel;
        return v;
    }
    static VARIANT none() {
        VARIANT v;
        VariantInit(&v);
        return v;
    }
    // DISPID_BEFORENAVIGATE2 (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
    void beforeNavigate(const wchar_t* address) {
        url.vt = VT_BSTR;
        url.bstrVal = SysAllocString(address);
        // Seven arguments. Once reversed, Cancel comes first at index 0 and the URL, second in the
        // event's order, stands at index 7 - 1 - 1 = 5.
        args = {none(), byRef(&url), none(), none(), none(), none(), cancelRef()};
    }
    // DISPID_NAVIGATEERROR (pDisp, URL, TargetFrameName, StatusCode, Cancel)
    void navigateError(const wchar_t* address, long code) {
        url.vt = VT_BSTR;
        url.bstrVal = SysAllocString(address);
        status.vt = VT_I4;
        status.lVal = code;
        // Five arguments. Once reversed, they are Cancel at 0, the status at 1, the frame name at
        // 2, the URL at 3 and the browser object at 4.
        args = {none(), byRef(&url), none(), byRef(&status), cancelRef()};
    }
    DISPPARAMS params() {
        // IDispatch takes its arguments last first. The result stays valid until the next call of
        // params() or the end of this object.
        passed.assign(args.rbegin(), args.rend());
        DISPPARAMS p = {passed.empty() ? nullptr : passed.data(), nullptr,
                        static_cast<UINT>(passed.size()), 0};
        return p;
    }
};

// The thread id in the header of the first record that holds `marker`; 0 when there is none.
DWORD threadOfRecord(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) {
        return 0;
    }
    // Searches backwards from the marker and so finds the header of the marker's own record, not
    // that of an earlier one. "TID: " is five characters long, and stoul reads the digits after it
    // and stops at the first other character.
    const size_t tid = text.rfind("TID: ", at);
    return tid == std::string::npos ? 0 : std::stoul(text.substr(tid + 5));
}

// Sends an event the way the browser's connection point would, with no place for a result,
// exception details or the index of a bad argument.
HRESULT fire(ui::BrowserControl* control, DISPID id, DISPPARAMS params) {
    return static_cast<DWebBrowserEvents2*>(control)->Invoke(id, IID_NULL, 0, DISPATCH_METHOD,
                                                             &params, nullptr, nullptr, nullptr);
}

// Sends the browser's events one after another to a control with a real window, and follows what
// each does to the cancel flag, the handler and the log.
TEST(BrowserControl, EventsStopLinksAndErrorsAndReportTheLoadToTheHandler) {
    htmluitest::RecordingHandler handler;
    // Declared after the handler and so destroyed before it: the control never holds a pointer to
    // a handler that is gone.
    ui::BrowserWindow window;
    window.load(missingPage(), &handler);
    // Wine's own navigation error for the missing page comes first.
    ASSERT_TRUE(testsupport::eventually([&] { return handler.navigateErrors == 1; }));
    ui::BrowserControl* control = window.getBrowserControl();
    ASSERT_NE(nullptr, control);
    ui::UIThread thread;
    testsupport::LogTail log;

    // Only this program's pages (and the page the host opened) may load: a link
    // reports itself through window.external and never navigates.
    const struct {
        std::string url;
        VARIANT_BOOL cancel;
    } navigations[] = {
        {"res://C:%5Cx%5Ctinstall.exe/tekoscrub.html#", VARIANT_TRUE},  // a page link
        {ui::resourceBaseUrl() + "tekoscrub_versions.html", VARIANT_FALSE},
        {missingPage(), VARIANT_FALSE},  // what the host opened
        {"res://C:%5Cx%5Ctinstall.exe/tekoscrub_versions.html", VARIANT_TRUE},  // another program's
        {ui::resourceBaseUrl() + "23/tekoscrub.html", VARIANT_TRUE},
        {"res://ieframe.dll/navcancl.htm", VARIANT_TRUE},
        {"https://www.teko.example/", VARIANT_TRUE},
        {"file:///C:/Windows/System32/calc.exe", VARIANT_TRUE},
        {"about:blank", VARIANT_TRUE},
        {"#", VARIANT_TRUE},
        {"", VARIANT_TRUE},
    };
    // Each round has a fresh EventCall whose flag starts as VARIANT_FALSE, so VARIANT_TRUE must
    // come from the control. The row with "23/" shows that sharing the program's base address is
    // not enough, and the one with a foreign path that a matching page name is not enough.
    // missingPage() passes since load opened it.
    for (const auto& n : navigations) {
        EventCall call;
        call.beforeNavigate(tstrings::toUtf16(n.url).c_str());
        HRESULT hr = E_FAIL;
        // The event is sent on the UI thread, where the control lives. `hr` and `call` are used by
        // reference, so onUiThread has to be finished before the checks read them.
        onUiThread(thread, [&] { hr = fire(control, DISPID_BEFORENAVIGATE2, call.params()); });
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(n.cancel, call.cancel) << n.url;
    }
    EXPECT_TRUE(log.has(
        "\tWARNING: Navigation cancelled, not a page of this program: https://www.teko.example/"));

    // A page's window.open: no new browser window (NEWWINDOW3: ppDisp, Cancel, dwFlags,
    // bstrUrlContext, bstrUrl; NEWWINDOW2: ppDisp, Cancel).
    for (DISPID event : {DISPID_NEWWINDOW3, DISPID_NEWWINDOW2}) {
        EventCall call;
        call.url.vt = VT_BSTR;
        call.url.bstrVal = SysAllocString(L"https://www.teko.example/");
        // The list is in NEWWINDOW3's order. The last entry is a plain copy of `url` that shares
        // its string, which the destructor frees once through `url`.
        call.args = {EventCall::none(), call.cancelRef(), EventCall::none(), EventCall::none(),
                     call.url};
        if (event == DISPID_NEWWINDOW2) {
            // NEWWINDOW2 has just the first two arguments. Cancel thereby moves from index 3 of
            // five to index 0 of two once reversed, so the control has to look in a different
            // place for each event.
            call.args.resize(2);
        }
        HRESULT hr = E_FAIL;
        onUiThread(thread, [&] { hr = fire(control, event, call.params()); });
        EXPECT_EQ(S_OK, hr) << event;
        EXPECT_EQ(VARIANT_TRUE, call.cancel) << event;
    }
    EXPECT_TRUE(log.has("\tWARNING: DISPID_NEWWINDOW3: "));
    EXPECT_TRUE(log.has("\tTRACE: OnBeforeNavigate: https://www.teko.example/\r\n"));

    EventCall error;
    error.navigateError(L"res://C:%5Cx%5Ctinstall.exe/gone.html", 404);
    onUiThread(thread, [&] { fire(control, DISPID_NAVIGATEERROR, error.params()); });
    EXPECT_EQ(VARIANT_TRUE, error.cancel) << "the browser's error page is cancelled";
    // One error came from the missing page at the start, the other from this event.
    EXPECT_EQ(2, handler.navigateErrors);
    EXPECT_EQ(404, handler.lastStatus);
    // The arguments are logged in the order passed, last first: the cancel flag, still 0 when the
    // record is written, the status, the empty frame name, the URL and the empty browser object.
    EXPECT_TRUE(
        log.has("\tERROR: DISPID_NAVIGATEERROR: 0,404,EMPTY,"
                "\"res://C:%5Cx%5Ctinstall.exe/gone.html\",EMPTY\r\n"));

    EventCall complete;
    complete.url.vt = VT_BSTR;
    complete.url.bstrVal = SysAllocString(L"res://C:%5Cx%5Ctinstall.exe/tekoscrub.html");
    // The control has several IUnknown bases, so the conversion has to go through one named
    // interface.
    IUnknown* unknownObject = static_cast<IOleClientSite*>(control);
    VARIANT dispatchArg;
    dispatchArg.vt = VT_UNKNOWN;
    // No reference is added for this variant, and none is released, as it is never cleared.
    dispatchArg.punkVal = unknownObject;  // no value to show: "<unknown>"
    complete.args = {dispatchArg, complete.byRef(&complete.url)};
    onUiThread(thread, [&] { fire(control, DISPID_DOCUMENTCOMPLETE, complete.params()); });
    EXPECT_EQ(1, handler.loads);
    // The URL was the second argument and therefore comes first here. The object stands at index
    // 1, the number that the conversion's TRACE record below carries.
    EXPECT_TRUE(
        log.has("\tTRACE: DISPID_DOCUMENTCOMPLETE: "
                "\"res://C:%5Cx%5Ctinstall.exe/tekoscrub.html\",<unknown>\r\n"));
    EXPECT_TRUE(log.has("\tTRACE: (extractParam[1]) COM Error:"));

    EventCall title;
    title.url.vt = VT_BSTR;
    title.url.bstrVal = SysAllocString(L"Teko Setup - \u9032\u6357");
    // The title is passed by value, unlike the URLs above, which arrive by reference.
    title.args = {title.url};
    onUiThread(thread, [&] { fire(control, DISPID_TITLECHANGE, title.params()); });
    // The log is UTF-8: U+9032 becomes E9 80 B2 and U+6357 becomes E6 8D 97.
    EXPECT_TRUE(log.has("\tTRACE: onTitleChange: Teko Setup - \xE9\x80\xB2\xE6\x8D\x97\r\n"));
    EXPECT_EQ(0, GetWindowTextLengthW(window.getHwnd())) << "the page sets the title itself";

    // An event without the arguments it needs is logged, not thrown into the browser.
    DISPPARAMS empty = {nullptr, nullptr, 0, 0};
    // Starts as a failure, so S_OK shows both that the event was delivered and that the exception
    // stayed inside Invoke.
    HRESULT hr = E_FAIL;
    onUiThread(thread, [&] { hr = fire(control, DISPID_BEFORENAVIGATE2, empty); });
    EXPECT_EQ(S_OK, hr);
    EXPECT_TRUE(log.has("Exception with message 'no parameter at the given position' caught"));
}

// Covers the choice execJScript makes: a call from a foreign thread is handed over, one on the UI
// thread runs directly, and a handed-over call waits while that thread is busy.
TEST(BrowserControl, ScriptFromAnotherThreadWaitsForTheUiThread) {
    htmluitest::RecordingHandler handler;
    ui::BrowserWindow window;
    window.load(missingPage(), &handler);
    ASSERT_TRUE(testsupport::eventually([&] { return handler.navigateErrors == 1; }));
    ui::BrowserControl* control = window.getBrowserControl();
    ASSERT_NE(nullptr, control);
    ui::UIThread thread;
    const DWORD uiThreadId = ui::UIThread::threadId();

    // No page is loaded (Wine has no HTML engine here), so the script fails at its
    // first step; where it fails shows which thread ran it.
    testsupport::LogTail log;
    try {
        // The test's own thread is not the window's thread, so the script becomes an action. The
        // exception thrown there does not cross over; the caller sees the action's general
        // message.
        control->execJScript("1+1");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("action failed", e.what()) << "ran as an action of the UI thread";
    }
    // The caller's message does not tell where the script failed, but the thread id of the log
    // record does.
    EXPECT_EQ(uiThreadId,
              threadOfRecord(log.text(), "\tERROR: webBrowser->getDocument(Disp) failed with "));

    // From inside a browser event it runs at once, on the same thread.
    std::string inside;
    onUiThread(thread, [&] {
        EventCall title;
        title.url.vt = VT_BSTR;
        title.url.bstrVal = SysAllocString(L"t");
        title.args = {title.url};
        fire(control, DISPID_TITLECHANGE, title.params());
        try {
            // Runs on the thread that owns the window, so execJScript calls execJScriptUnsafe
            // directly and its own message arrives, not "action failed". Handing it over from here
            // would make the thread wait for itself.
            control->execJScript("1+1");
        } catch (const std::exception& e) {
            inside = e.what();
        }
    });
    EXPECT_EQ("JScript execution error", inside);

    // While the UI thread is busy, a script call from another thread waits for it.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE occupied = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG released = 0;
    // -1 stands for a script thread that never got as far as reading the flag, 0 for one that
    // returned too early.
    volatile LONG sawReleased = -1;
    class Blocker : public ipc::Runnable {
      public:
        Blocker(ui::UIThread& t, HANDLE o, HANDLE e) : thread(t), occupied(o), event(e) {}
        void run() override {
            // Occupies the UI thread from a thread of its own, because onUiThread returns only
            // when the wait is over and the test has to go on meanwhile.
            onUiThread(thread, [this] {
                SetEvent(occupied);
                // The wait is bounded, so a test that goes wrong ends and does not hang.
                WaitForSingleObject(event, testsupport::kBoundMs);
            });
        }
        ui::UIThread& thread;
        HANDLE occupied;
        HANDLE event;
    } blocker(thread, occupied, release);
    class Script : public ipc::Runnable {
      public:
        Script(ui::BrowserControl* c, volatile LONG& r, volatile LONG& s)
            : control(c), released(r), saw(s) {}
        void run() override {
            try {
                // The script fails for want of a page, which does not matter here: what counts is
                // when the call returns.
                control->execJScript("2");
            } catch (const std::exception&) {
            }
            // Read straight after the call: 1 if it waited until the UI thread was let go, 0 if it
            // came back before.
            saw = released;
        }
        ui::BrowserControl* control;
        volatile LONG& released;
        volatile LONG& saw;
    } script(control, released, sawReleased);
    const ipc::Thread::Id blockerThread = ipc::Thread::start(&blocker, false);
    const bool blocked = WaitForSingleObject(occupied, testsupport::kBoundMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(blocked) << "the blocker never reached the UI thread";
    ipc::Thread::Id scriptThread = ipc::Thread::kNoThread;
    // The script starts only once the UI thread is known to be held; otherwise it could finish
    // early for a good reason and the check would mean nothing.
    if (blocked) {
        scriptThread = ipc::Thread::start(&script, false);
        Sleep(200);  // gives a faulty script call the chance to return early
    }
    // Has to be set before the event: the other way round, the script could finish in between and
    // still read 0.
    released = 1;
    SetEvent(release);
    // Both runnables, the flags and the handles belong to this function, so the threads have to
    // end before it returns and before the handles are closed.
    ipc::Thread::join(blockerThread);
    ipc::Thread::join(scriptThread);
    if (blocked) {
        EXPECT_EQ(1, sawReleased) << "the script call returned before the UI thread was free";
    }
    CloseHandle(release);
    CloseHandle(occupied);
}

}  // namespace
