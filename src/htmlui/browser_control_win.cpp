#include "htmlui/browser_control_win.h"

#include <mshtml.h>

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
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

const DWORD kHostInfoFlags = DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;
const int kNavNoHistory = 2;

void logFailed(const char* step, HRESULT hr) {
    LOG_ERROR(tstrings::format("%s failed with %s", step, comErrorText(hr).c_str()));
}

std::string handleText(HWND hwnd) { return tstrings::format("%p", static_cast<void*>(hwnd)); }

// The event names of the log records, by dispatch identifier.
const char* eventName(DISPID id) {
    switch (id) {
        case 110:
            return "DISPID_WINDOWRESIZE";
        case 111:
            return "DISPID_WINDOWACTIVATE";
        case 113:
            return "DISPID_TITLECHANGE";
        case 200:
            return "DISPID_FRAMEBEFORENAVIGATE";
        case 201:
            return "DISPID_FRAMENAVIGATECOMPLETE";
        case 204:
            return "DISPID_FRAMENEWWINDOW";
        case 250:
            return "DISPID_BEFORENAVIGATE2";
        case 251:
            return "DISPID_NEWWINDOW2";
        case 252:
            return "DISPID_NAVIGATECOMPLETE2";
        case 254:
            return "DISPID_ONVISIBLE";
        case 259:
            return "DISPID_DOCUMENTCOMPLETE";
        case 263:
            return "DISPID_WINDOWCLOSING";
        case 268:
            return "DISPID_CLIENTTOHOSTWINDOW";
        case 271:
            return "DISPID_NAVIGATEERROR";
        case 273:
            return "DISPID_NEWWINDOW3";
        case 1002:
            return "DISPID_HTMLWINDOWEVENTS_ONERROR";
        case -609:
            return "DISPID_HTMLDOCUMENTEVENTS_ONREADYSTATECHANGE";
        default:
            return nullptr;
    }
}

// "NAME: arg,arg,..." with the arguments in the order the browser passes them.
std::string eventRecord(const char* name, const DISPPARAMS* params) {
    std::string text = std::string(name) + ": ";
    if (params != nullptr) {
        for (UINT i = 0; i < params->cArgs; ++i) {
            if (i > 0) {
                text += ",";
            }
            text += getParamString(params->rgvarg[i], static_cast<int>(i));
        }
    }
    return text;
}

// The argument at the page's position `pos` (the browser passes them last first).
VARIANT* argument(DISPPARAMS* params, UINT pos) {
    if (params == nullptr || pos >= params->cArgs) {
        throw std::runtime_error("no parameter at the given position");
    }
    return &params->rgvarg[params->cArgs - 1 - pos];
}

// The variant behind a by-reference variant.
VARIANT* dereference(VARIANT* v) {
    while (v != nullptr && v->vt == (VT_BYREF | VT_VARIANT)) {
        v = v->pvarVal;
    }
    return v;
}

void setCancel(VARIANT* cancel) {
    if (cancel != nullptr && cancel->vt == (VT_BYREF | VT_BOOL) && cancel->pboolVal != nullptr) {
        *cancel->pboolVal = VARIANT_TRUE;
    }
}

std::string variantToUtf8(VARIANT* value) {
    VARIANT* v = dereference(value);
    if (v == nullptr) {
        return std::string();
    }
    if (v->vt == VT_BSTR) {
        return v->bstrVal != nullptr ? tstrings::toUtf8(v->bstrVal) : std::string();
    }
    Variant text;
    if (FAILED(VariantChangeType(text.get(), v, 0, VT_BSTR))) {
        return std::string();
    }
    return text.ref().bstrVal != nullptr ? tstrings::toUtf8(text.ref().bstrVal) : std::string();
}

}  // namespace

std::string getParamString(const VARIANT& value, int index) {
    if (value.vt == VT_EMPTY) {
        return "EMPTY";
    }
    if (value.vt == VT_NULL) {
        return "NULL";
    }
    if (value.vt == VT_BSTR) {
        return "\"" + (value.bstrVal != nullptr ? tstrings::toUtf8(value.bstrVal) : "") + "\"";
    }
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr) {
        return getParamString(*value.pvarVal, index);
    }
    Variant text;
    const HRESULT hr = VariantChangeType(text.get(), const_cast<VARIANT*>(&value), 0, VT_BSTR);
    if (FAILED(hr)) {
        LOG_TRACE(tstrings::format("(extractParam[%d]) COM Error:%08lx %s", index,
                                   static_cast<unsigned long>(hr), comErrorText(hr).c_str()));
        return "<unknown>";
    }
    return text.ref().bstrVal != nullptr ? tstrings::toUtf8(text.ref().bstrVal) : std::string();
}

BrowserControl* BrowserControl::create(BrowserWindow& parent) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(parent.getHwnd(), &client);
    BrowserControl* control = new BrowserControl();
    if (!control->createControl(client, &parent)) {
        LOG_ERROR("BrowserControl::createControl failed");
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
    if (webBrowser != nullptr) {
        webBrowser->Release();
        webBrowser = nullptr;
    }
    {
        ComPtr<IUnknown> unknown;
        HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown,
                                      reinterpret_cast<void**>(unknown.out()));
        if (SUCCEEDED(hr)) {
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
    HRESULT hr = oleObject->SetClientSite(static_cast<IOleClientSite*>(this));
    if (FAILED(hr)) {
        logFailed("OleObject->SetClientSite", hr);
        return false;
    }
    hr = oleObject->SetHostNames(L"containerApp", L"containerObj");
    if (FAILED(hr)) {
        logFailed("OleObject->SetHostNames", hr);
    }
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
    handler = nullptr;
    parent = nullptr;
    LOG_TRACE(">>BrowserControl::destroy, ref=" << refCounter);
    if (webBrowser != nullptr) {
        ComPtr<IOleObject> oleObject;
        if (SUCCEEDED(oleObject.queryFrom(webBrowser, IID_IOleObject))) {
            oleObject->Close(OLECLOSE_NOSAVE);
            oleObject->SetClientSite(nullptr);
        }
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
    Release();
}

void BrowserControl::setRect(const RECT& r) {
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
    if (focused == nullptr || (focused != objectWnd && !IsChild(objectWnd, focused))) {
        SetFocus(objectWnd);
    }
}

void BrowserControl::openUrl(const std::wstring& url, WindowHandler* h) {
    handler = h;
    openedUrl = tstrings::toUtf8(url);
    documentUrl = openedUrl;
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
        handler = nullptr;
        logFailed("Navigate", hr);
        throw std::runtime_error("webBrowser->Navigate failed");
    }
}

Variant BrowserControl::execJScript(const std::string& script) {
    const DWORD current = GetCurrentThreadId();
    HWND owner = parentHwnd();
    const DWORD ownerThread = owner != nullptr ? GetWindowThreadProcessId(owner, nullptr) : 0;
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
    return active->TranslateAccelerator(msg) == S_OK;
}

// IUnknown

STDMETHODIMP BrowserControl::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
        *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow)) {
        *object = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleInPlaceFrame) ||
               IsEqualIID(riid, IID_IOleInPlaceUIWindow)) {
        *object = static_cast<IOleInPlaceFrame*>(this);
    } else if (IsEqualIID(riid, IID_IAdviseSink)) {
        *object = static_cast<IAdviseSink*>(this);
    } else if (IsEqualIID(riid, DIID_DWebBrowserEvents2) || IsEqualIID(riid, IID_IDispatch)) {
        *object = static_cast<DWebBrowserEvents2*>(this);
    } else if (IsEqualIID(riid, IID_IDocHostUIHandler)) {
        *object = static_cast<IDocHostUIHandler*>(this);
    } else if (IsEqualIID(riid, IID_IServiceProvider)) {
        *object = static_cast<IServiceProvider*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) BrowserControl::AddRef() { return InterlockedIncrement(&refCounter); }

STDMETHODIMP_(ULONG) BrowserControl::Release() {
    const LONG n = InterlockedDecrement(&refCounter);
    if (n == 0) {
        LOG_TRACE("refCounter is 0, deleting this");
        delete this;
    }
    return n;
}

// IOleClientSite

STDMETHODIMP BrowserControl::SaveObject() {
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::GetMoniker(DWORD, DWORD, IMoniker**) {
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::GetContainer(IOleContainer**) { return E_NOINTERFACE; }

STDMETHODIMP BrowserControl::ShowObject() { return S_OK; }

STDMETHODIMP BrowserControl::OnShowWindow(BOOL) { return S_OK; }

STDMETHODIMP BrowserControl::RequestNewObjectLayout() {
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

// IOleWindow

STDMETHODIMP BrowserControl::GetWindow(HWND* window) {
    if (window == nullptr) {
        return E_INVALIDARG;
    }
    *window = parentHwnd();
    return S_OK;
}

STDMETHODIMP BrowserControl::ContextSensitiveHelp(BOOL) {
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

// IOleInPlaceSite

STDMETHODIMP BrowserControl::CanInPlaceActivate() {
    LOG_TRACE("CanInPlaceActivate");
    return S_OK;
}

STDMETHODIMP BrowserControl::OnInPlaceActivate() {
    LOG_TRACE("OnInPlaceActivate");
    return S_OK;
}

STDMETHODIMP BrowserControl::OnUIActivate() {
    LOG_TRACE("OnUIActivate, isUIActivated was " << (isUIActivated ? 1 : 0));
    isUIActivated = true;
    return S_OK;
}

STDMETHODIMP BrowserControl::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                              LPRECT position, LPRECT clip,
                                              LPOLEINPLACEFRAMEINFO frameInfo) {
    if (frame != nullptr) {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
    }
    if (doc != nullptr) {
        *doc = nullptr;
    }
    if (position != nullptr) {
        *position = rect;
    }
    if (clip != nullptr) {
        *clip = rect;
    }
    if (frameInfo != nullptr) {
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = parentHwnd();
        frameInfo->haccel = nullptr;
        frameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP BrowserControl::Scroll(SIZE) {
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::OnUIDeactivate(BOOL) {
    LOG_TRACE("OnUIDeactivate, isUIActivated was " << (isUIActivated ? 1 : 0));
    isUIActivated = false;
    return S_OK;
}

STDMETHODIMP BrowserControl::OnInPlaceDeactivate() {
    LOG_TRACE("OnInPlaceDeactivate");
    return S_OK;
}

STDMETHODIMP BrowserControl::DiscardUndoState() {
    LOG_TRACE("DiscardUndoState");
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::DeactivateAndUndo() {
    LOG_TRACE("DeactivateAndUndo");
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::OnPosRectChange(LPCRECT) {
    LOG_TRACE("OnPosRectChange");
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

// IOleInPlaceUIWindow and IOleInPlaceFrame

STDMETHODIMP BrowserControl::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }

STDMETHODIMP BrowserControl::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }

STDMETHODIMP BrowserControl::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }

STDMETHODIMP BrowserControl::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) {
    LOG_TRACE("ActiveObject: " << (object == nullptr ? "NULL" : "not-null"));
    return S_OK;
}

STDMETHODIMP BrowserControl::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return S_OK; }

STDMETHODIMP BrowserControl::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }

STDMETHODIMP BrowserControl::RemoveMenus(HMENU) { return S_OK; }

STDMETHODIMP BrowserControl::SetStatusText(LPCOLESTR) { return S_OK; }

STDMETHODIMP BrowserControl::EnableModeless(BOOL) { return S_OK; }

STDMETHODIMP BrowserControl::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// IAdviseSink

STDMETHODIMP_(void) BrowserControl::OnDataChange(FORMATETC*, STGMEDIUM*) {}

STDMETHODIMP_(void) BrowserControl::OnViewChange(DWORD, LONG) {}

STDMETHODIMP_(void) BrowserControl::OnRename(IMoniker*) {}

STDMETHODIMP_(void) BrowserControl::OnSave() {}

STDMETHODIMP_(void) BrowserControl::OnClose() {}

// DWebBrowserEvents2

STDMETHODIMP BrowserControl::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) {
        *count = 0;
    }
    return S_OK;
}

STDMETHODIMP BrowserControl::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_FAIL; }

STDMETHODIMP BrowserControl::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                    EXCEPINFO*, UINT*) {
    InterlockedExchange(&eventThreadId, static_cast<LONG>(GetCurrentThreadId()));
    return guarded(TDS_CATCH_SITE, S_OK, [&] {
        const char* name = eventName(id);
        if (name == nullptr) {
            return DISP_E_MEMBERNOTFOUND;
        }
        switch (id) {
            case 113:
                onTitleChange(argument(params, 0));
                break;
            case 250:
                LOG_TRACE(eventRecord(name, params));
                onBeforeNavigate2(argument(params, 1), argument(params, 6));
                break;
            case 252:
                LOG_TRACE(eventRecord(name, params));
                documentUrl = variantToUtf8(argument(params, 1));
                break;
            case 259:
                LOG_TRACE(eventRecord(name, params));
                if (params != nullptr && params->cArgs > 1) {
                    documentUrl = variantToUtf8(argument(params, 1));
                }
                if (handler != nullptr) {
                    handler->onLoadComplete();
                }
                break;
            case 271:
                LOG_ERROR(eventRecord(name, params));
                setCancel(argument(params, 4));
                if (handler != nullptr) {
                    handler->onNavigateError(*dereference(argument(params, 3)));
                }
                break;
            case 251:
            case 273:
                // Our pages open no windows: a new browser window would show
                // whatever it is sent to, in the installer's rights.
                LOG_WARNING(eventRecord(name, params) << " - new window cancelled");
                setCancel(argument(params, 1));
                break;
            case 1002:
                LOG_ERROR(eventRecord(name, params));
                break;
            default:
                LOG_TRACE(eventRecord(name, params));
                break;
        }
        return S_OK;
    });
}

void BrowserControl::onBeforeNavigate2(VARIANT* url, VARIANT* cancel) {
    const std::string address = variantToUtf8(url);
    LOG_TRACE("OnBeforeNavigate: " << address);
    if (!address.empty() && address[address.size() - 1] == '#') {
        setCancel(cancel);  // a page's link: the page reports it through window.external
    } else if (!isOwnAddress(address)) {
        // The control shows our pages and nothing else: no page may lead it
        // elsewhere and hand another document our window.external.
        LOG_WARNING("Navigation cancelled, not a page of this program: " << address);
        setCancel(cancel);
    }
}

bool BrowserControl::isOwnAddress(const std::string& url) const {
    return isPageOf(url, resourceBaseUrl()) ||
           (!openedUrl.empty() && isSameAddress(url, openedUrl));
}

bool BrowserControl::servesOwnPage() const {
    return documentUrl.empty() || isOwnAddress(documentUrl);
}

void BrowserControl::onTitleChange(VARIANT* title) {
    LOG_TRACE("onTitleChange: " << variantToUtf8(title));
}

// IServiceProvider

STDMETHODIMP BrowserControl::QueryService(REFGUID service, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(service, SID_SInternetSecurityManager) && security != nullptr) {
        return security->QueryInterface(riid, object);
    }
    return E_NOINTERFACE;
}

// IDocHostUIHandler

STDMETHODIMP BrowserControl::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

STDMETHODIMP BrowserControl::GetHostInfo(DOCHOSTUIINFO* info) {
    if (info == nullptr) {
        return E_INVALIDARG;
    }
    info->cbSize = sizeof(DOCHOSTUIINFO);
    info->dwFlags = kHostInfoFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}

STDMETHODIMP BrowserControl::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                    IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
    return S_OK;
}

STDMETHODIMP BrowserControl::HideUI() { return S_OK; }

STDMETHODIMP BrowserControl::UpdateUI() { return S_OK; }

STDMETHODIMP BrowserControl::OnDocWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP BrowserControl::OnFrameWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP BrowserControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

STDMETHODIMP BrowserControl::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }

STDMETHODIMP BrowserControl::GetOptionKeyPath(LPOLESTR* key, DWORD) {
    if (key == nullptr) {
        return E_INVALIDARG;
    }
    *key = nullptr;
    return S_FALSE;
}

STDMETHODIMP BrowserControl::GetDropTarget(IDropTarget*, IDropTarget**) { return E_NOTIMPL; }

STDMETHODIMP BrowserControl::GetExternal(IDispatch** dispatch) {
    if (dispatch == nullptr) {
        return E_INVALIDARG;
    }
    *dispatch = external.get();
    external->AddRef();
    return S_OK;
}

STDMETHODIMP BrowserControl::TranslateUrl(DWORD, LPWSTR, LPWSTR* result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::FilterDataObject(IDataObject*, IDataObject** result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    return E_NOTIMPL;
}

}  // namespace ui
