/*
 * Runs one browser from creation to shutdown: createControl makes the COM object, connects it to
 * this container and activates it, openUrl navigates it, and destroy closes it and drops the
 * owner's reference. In between, size, focus and keys are handed down through interfaces queried
 * from webBrowser at the moment of use. Script takes its own path, where execJScript picks the
 * thread and execJScriptUnsafe calls the page's eval. A null webBrowser means that there is no
 * browser. createControl does not undo its own steps on failure, so destroy has to follow it, as
 * create does.
 */
#include "htmlui/browser_control_win.h"

#include <mshtml.h>

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "htmlui/browser_external_win.h"
#include "htmlui/page_security_win.h"
#include "htmlui/page_source_win.h"
#include "htmlui/browser_window_win.h"
#include "htmlui/resource_url.h"
#include "platform/com_ptr_win.h"

namespace ui {

namespace {

// The navNoHistory flag of Navigate: the opened page is not added to the history list.
const int kNavNoHistory = 2;

void logFailed(const char* step, HRESULT hr) {
    LOG_ERROR(tstrings::format("%s failed with %s", step, comErrorText(hr).c_str()));
}

std::string handleText(HWND hwnd) { return tstrings::format("%p", static_cast<void*>(hwnd)); }

}  // namespace

// The returned control carries the reference it was constructed with. The owner gives it up
// through destroy, not with delete, as the destructor is private.
BrowserControl* BrowserControl::create(BrowserWindow& parent) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(parent.getHwnd(), &client);
    BrowserControl* control = new BrowserControl();
    if (!control->createControl(client, &parent)) {
        LOG_ERROR("BrowserControl::createControl failed");
        // Works at any stage createControl reached, since each part is checked for null, and it
        // deletes the control if nobody else holds it.
        control->destroy();
        throw std::runtime_error("BrowserControl::createControl failed");
    }
    return control;
}

BrowserControl::BrowserControl()
    : external(new BrowserExternal(*this)), security(new PageSecurity(*this)) {
    LOG_TRACE("BrowserControl::ctor()");
}

BrowserControl::~BrowserControl() {
    LOG_TRACE("~BrowserControl, ref=" << refCounter);
    // After destroy both pointers are already null; these branches serve a control whose last
    // reference went without it. PageSecurity has its own count and may outlive the control, so it
    // is detached before it is released.
    if (security != nullptr) {
        security->detach();
        security->Release();
    }
    if (webBrowser != nullptr) {
        webBrowser->Release();
        webBrowser = nullptr;
    }
}

HWND BrowserControl::parentHwnd() const { return parent != nullptr ? parent->getHwnd() : nullptr; }

bool BrowserControl::createControl(const RECT& r, BrowserWindow* p) {
    parent = p;
    rect = r;
    // Before any page is asked for: from the image, never from the program's file.
    servePagesFromMemory();
    // A second call replaces the browser, so the reference to the former one is dropped first.
    if (webBrowser != nullptr) {
        webBrowser->Release();
        webBrowser = nullptr;
    }
    {
        // The inner block lets go of the IUnknown early, which leaves webBrowser as the reference
        // held from here on.
        ComPtr<IUnknown> unknown;
        HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown,
                                      reinterpret_cast<void**>(unknown.out()));
        if (SUCCEEDED(hr)) {
            // Brings the object into the running state before further interfaces are asked of it.
            hr = OleRun(unknown.get());
        }
        if (SUCCEEDED(hr)) {
            hr = unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&webBrowser));
        }
        if (FAILED(hr)) {
            webBrowser = nullptr;
            logFailed("CreateInstance", hr);
            return false;
        }
    }
    ComPtr<IOleObject> oleObject;
    if (FAILED(oleObject.queryFrom(webBrowser, IID_IOleObject))) {
        LOG_ERROR("webBrowser -> OleObject");
        return false;
    }
    // Has to come before the activation: during DoVerb the browser calls back and queries this
    // site for the in-place, UI handler and service interfaces.
    HRESULT hr = oleObject->SetClientSite(static_cast<IOleClientSite*>(this));
    if (FAILED(hr)) {
        logFailed("OleObject->SetClientSite", hr);
        return false;
    }
    hr = oleObject->SetHostNames(L"containerApp", L"containerObj");
    if (FAILED(hr)) {
        // The names are only labels for the object, so this failure is logged and the setup goes
        // on.
        logFailed("OleObject->SetHostNames", hr);
    }
    // Tells the object that it is embedded, which affects how references to it keep it running.
    hr = OleSetContainedObject(webBrowser, TRUE);
    if (FAILED(hr)) {
        logFailed("OleSetContainedObject", hr);
        return false;
    }
    ComPtr<IViewObject> viewObject;
    hr = viewObject.queryFrom(webBrowser, IID_IViewObject);
    if (SUCCEEDED(hr)) {
        hr = viewObject->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(this));
    }
    if (FAILED(hr)) {
        logFailed("viewObject->SetAdvise", hr);
        return false;
    }
    // The browser creates its window as a child of the parent at `rect`, calling GetWindow and
    // GetWindowContext on this object on the way.
    hr = oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0,
                           parentHwnd(), &rect);
    if (FAILED(hr)) {
        logFailed("DoVerb(OLEIVERB_INPLACEACTIVATE)", hr);
        return false;
    }
    adviseBrowser(true);
    webBrowser->put_MenuBar(VARIANT_FALSE);
    webBrowser->put_AddressBar(VARIANT_FALSE);
    webBrowser->put_StatusBar(VARIANT_FALSE);
    webBrowser->put_ToolBar(0);
    webBrowser->put_RegisterAsBrowser(VARIANT_FALSE);
    // Without this a file dropped on the window could be opened by the browser in place of the
    // page.
    webBrowser->put_RegisterAsDropTarget(VARIANT_FALSE);
    webBrowser->put_Visible(VARIANT_TRUE);
    return true;
}

HRESULT BrowserControl::adviseBrowser(bool connect) {
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(container.queryFrom(webBrowser, IID_IConnectionPointContainer))) {
        LOG_ERROR("cannot get CP container");
        return E_FAIL;
    }
    ComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.out());
    if (FAILED(hr)) {
        logFailed("FindConnectionPoint", hr);
        return hr;
    }
    if (connect) {
        // The browser now holds a reference to this control, and the cookie is the key to end that
        // later. Until Unadvise the count cannot fall to 0.
        hr = point->Advise(static_cast<DWebBrowserEvents2*>(this), &adviseCookie);
        if (FAILED(hr)) {
            logFailed("Advise", hr);
            return hr;
        }
    } else {
        hr = point->Unadvise(adviseCookie);
        adviseCookie = 0;
        if (FAILED(hr)) {
            logFailed("Unadvise", hr);
            return hr;
        }
    }
    return S_OK;
}

void BrowserControl::destroy() {
    // Cleared first because closing the browser can call back into this object, which then finds
    // neither a handler nor a window.
    handler = nullptr;
    parent = nullptr;
    LOG_TRACE(">>BrowserControl::destroy, ref=" << refCounter);
    if (webBrowser != nullptr) {
        ComPtr<IOleObject> oleObject;
        if (SUCCEEDED(oleObject.queryFrom(webBrowser, IID_IOleObject))) {
            oleObject->Close(OLECLOSE_NOSAVE);
            // Makes the browser give back its reference to the site.
            oleObject->SetClientSite(nullptr);
        }
        // Let go by hand, so that this pointer does not keep the browser alive past the Release
        // below.
        oleObject.reset();
        adviseBrowser(false);
        webBrowser->Release();
        webBrowser = nullptr;
    }
    if (security != nullptr) {
        security->detach();
        security->Release();
        security = nullptr;
    }
    LOG_TRACE("<<BrowserControl::destroy, ref=" << refCounter);
    // Has to stay last: when no one else holds a reference, the count goes from 1 to 0 and the
    // object is deleted here.
    Release();
}

void BrowserControl::setRect(const RECT& r) {
    // Stored before the browser is asked, because GetWindowContext and the verb in setFocus read
    // it later.
    rect = r;
    ComPtr<IOleInPlaceObject> inPlace;
    if (FAILED(inPlace.queryFrom(webBrowser, IID_IOleInPlaceObject))) {
        return;
    }
    const HRESULT hr = inPlace->SetObjectRects(&rect, &rect);
    if (FAILED(hr)) {
        logFailed("SetObjectRects", hr);
    }
}

void BrowserControl::setFocus() {
    LOG_TRACE("setFocus, isUIActivated=" << (isUIActivated ? 1 : 0));
    if (webBrowser == nullptr) {
        return;
    }
    // OnUIActivate sets the flag while the verb runs. A failed verb is logged and the focus is
    // still moved below.
    if (!isUIActivated) {
        ComPtr<IOleObject> oleObject;
        if (SUCCEEDED(oleObject.queryFrom(webBrowser, IID_IOleObject))) {
            const HRESULT hr =
                oleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(this),
                                  0, parentHwnd(), &rect);
            if (FAILED(hr)) {
                logFailed("DoVerb(OLEIVERB_UIACTIVATE)", hr);
            }
        } else {
            LOG_ERROR("cannot get OleObject");
        }
    }
    ComPtr<IOleInPlaceActiveObject> active;
    if (SUCCEEDED(active.queryFrom(webBrowser, IID_IOleInPlaceActiveObject))) {
        active->OnFrameWindowActivate(TRUE);
    }
    HWND objectWnd = getObjectWnd();
    HWND focused = GetFocus();
    LOG_TRACE("parent: " << handleText(parentHwnd()) << ", objectWnd: " << handleText(objectWnd)
                         << ", focusedWnd: " << handleText(focused));
    // Focus that is already in the browser's window or in a child of it stays put, so an input
    // field of the page does not lose it. GetFocus gives null when no window of this thread has
    // the focus.
    if (focused == nullptr || (focused != objectWnd && !IsChild(objectWnd, focused))) {
        SetFocus(objectWnd);
    }
}

void BrowserControl::openUrl(const std::wstring& url, WindowHandler* h) {
    // Set before Navigate, since events may arrive while that call is still running.
    handler = h;
    openedUrl = tstrings::toUtf8(url);
    documentUrl = openedUrl;
    // Stays E_FAIL when there is no browser or the address could not be allocated, so both cases
    // end in the same exception as a refused navigation.
    HRESULT hr = E_FAIL;
    BSTR address = SysAllocString(url.c_str());
    if (webBrowser != nullptr && address != nullptr) {
        VARIANT flags;
        VariantInit(&flags);
        flags.vt = VT_INT;
        flags.intVal = kNavNoHistory;
        VARIANT empty;
        VariantInit(&empty);
        hr = webBrowser->Navigate(address, &flags, &empty, &empty, &empty);
    }
    SysFreeString(address);
    if (FAILED(hr)) {
        // A handler whose page was never opened must not receive later events.
        handler = nullptr;
        logFailed("Navigate", hr);
        throw std::runtime_error("webBrowser->Navigate failed");
    }
}

Variant BrowserControl::execJScript(const std::string& script) {
    const DWORD current = GetCurrentThreadId();
    HWND owner = parentHwnd();
    const DWORD ownerThread = owner != nullptr ? GetWindowThreadProcessId(owner, nullptr) : 0;
    // Comparing and exchanging 0 with 0 changes nothing and serves as an atomic read. The value 0
    // matches no running thread.
    const DWORD eventThread = static_cast<DWORD>(InterlockedCompareExchange(&eventThreadId, 0, 0));
    if ((ownerThread != 0 && current == ownerThread) || current == eventThread) {
        return execJScriptUnsafe(script);
    }
    class ExecJScriptAction : public ipc::Runnable {
      public:
        ExecJScriptAction(const std::string& script, BrowserControl& control)
            : script(script), control(control) {}
        void run() override { result = control.execJScriptUnsafe(script); }
        Variant result;

      private:
        std::string script;
        BrowserControl& control;
    };
    // The action lives on this stack and its result is read right after execute, so execute may
    // return only when run has finished.
    ExecJScriptAction action(script, *this);
    uiThread.execute(&action);
    return action.result;
}

Variant BrowserControl::execJScriptUnsafe(const std::string& script) {
    if (webBrowser == nullptr) {
        throw std::logic_error("object is not created");
    }
    Variant result;
    ComPtr<IDispatch> documentDispatch;
    HRESULT hr = webBrowser->get_Document(documentDispatch.out());
    // A call can succeed and still give no document. This is turned into a failure so that one
    // check covers both; the script object below is treated likewise.
    if (SUCCEEDED(hr) && !documentDispatch) {
        hr = E_POINTER;
    }
    if (FAILED(hr)) {
        logFailed("webBrowser->getDocument(Disp)", hr);
        throw std::runtime_error("JScript execution error");
    }
    ComPtr<IHTMLDocument2> document;
    hr = document.queryFrom(documentDispatch.get(), IID_IHTMLDocument2);
    if (FAILED(hr)) {
        logFailed("webBrowser->getDocument(HTMLDoc)", hr);
        throw std::runtime_error("JScript execution error");
    }
    ComPtr<IDispatch> scriptObject;
    hr = document->get_Script(scriptObject.out());
    if (SUCCEEDED(hr) && !scriptObject) {
        hr = E_POINTER;
    }
    if (FAILED(hr)) {
        logFailed("doc->getScript()", hr);
        throw std::runtime_error("JScript execution error");
    }
    // GetIDsOfNames takes a pointer to non-const text, so the name is a local array and not a
    // literal.
    wchar_t evalName[] = L"eval";
    LPOLESTR names[] = {evalName};
    DISPID evalId = DISPID_UNKNOWN;
    hr = scriptObject->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &evalId);
    if (FAILED(hr)) {
        logFailed("script->getIDsOfNames", hr);
        throw std::runtime_error("JScript execution error");
    }
    // The script text is ANSI, as native callers build it.
    const std::wstring wide = tstrings::fromAnsi(script);
    Variant arg;
    arg.get()->vt = VT_BSTR;
    arg.get()->bstrVal = SysAllocString(wide.c_str());
    // One positional argument and no named ones: the script text. For "1+1" eval gets that string
    // and `result` receives the number 2.
    DISPPARAMS params = {arg.get(), nullptr, 1, 0};
    hr = scriptObject->Invoke(evalId, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params,
                              result.get(), nullptr, nullptr);
    if (FAILED(hr)) {
        logFailed("script->Invoke", hr);
        throw std::runtime_error("JScript execution error");
    }
    return result;
}

HWND BrowserControl::getObjectWnd() {
    ComPtr<IOleWindow> window;
    HWND hwnd = nullptr;
    HRESULT hr = window.queryFrom(webBrowser, IID_IOleWindow);
    if (SUCCEEDED(hr)) {
        hr = window->GetWindow(&hwnd);
    }
    if (FAILED(hr)) {
        logFailed("OleWindow(GetWindow)", hr);
        return nullptr;
    }
    return hwnd;
}

bool BrowserControl::translateAccelerator(MSG* msg) {
    ComPtr<IOleInPlaceActiveObject> active;
    if (webBrowser == nullptr ||
        FAILED(active.queryFrom(webBrowser, IID_IOleInPlaceActiveObject))) {
        return false;
    }
    // Any other answer, S_FALSE included, leaves the message to the caller's normal dispatch.
    return active->TranslateAccelerator(msg) == S_OK;
}

}  // namespace ui
