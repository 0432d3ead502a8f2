// The control's site in its window: the container interfaces that the
// browser control asks of its host (client site, in-place site and frame,
// advise sink, services, document host).
#include "htmlui/browser_control_win.h"

#include <mshtml.h>

#include "foundation/logger.h"
#include "htmlui/browser_external_win.h"
#include "htmlui/page_security_win.h"

namespace ui {

namespace {

// DIALOG (0x1), NO3DBORDER (0x4) and THEME (0x40000) combine to 0x40005, the value GetHostInfo
// reports. DIALOG stops text selection in the page, NO3DBORDER drops the sunken edge and THEME
// gives the page's controls the system's visual style.
const DWORD kHostInfoFlags = DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;

}  // namespace

// IUnknown

STDMETHODIMP BrowserControl::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // Each cast picks one base of this object, and the pointer differs from base to base, so a
    // plain cast of `this` to void* would hand out a wrong vtable. IID_IUnknown has to give the
    // same pointer on every call, since COM compares identity by it; the client site base serves
    // for that. IOleWindow is a base of both the in-place site and the frame, so one of them has
    // to be named.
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
    // Reached only after a match: an unknown interface leaves the count as it was.
    AddRef();
    return S_OK;
}

// This one override serves the IUnknown part of every base, so a reference taken through any
// interface counts for the whole object.
STDMETHODIMP_(ULONG) BrowserControl::AddRef() { return InterlockedIncrement(&refCounter); }

STDMETHODIMP_(ULONG) BrowserControl::Release() {
    // The new count is kept in a local because refCounter is gone once `delete this` has run. The
    // interlocked decrement lets exactly one caller see 0.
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
    // The window is null before createControl and after destroy, and the call still succeeds. The
    // method answers for the in-place site and for the frame alike.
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
    // While this is set, setFocus skips the UI activation verb and goes straight to moving the
    // focus.
    isUIActivated = true;
    return S_OK;
}

STDMETHODIMP BrowserControl::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                              LPRECT position, LPRECT clip,
                                              LPOLEINPLACEFRAMEINFO frameInfo) {
    if (frame != nullptr) {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The caller owns the frame pointer it gets and releases it, so it needs a reference of
        // its own.
        AddRef();
    }
    // Null tells the object that there is no document window apart from the frame.
    if (doc != nullptr) {
        *doc = nullptr;
    }
    if (position != nullptr) {
        *position = rect;
    }
    // The clip rectangle equals the position, so nothing inside the control's area is cut off.
    if (clip != nullptr) {
        *clip = rect;
    }
    if (frameInfo != nullptr) {
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = parentHwnd();
        // No accelerator table and a count of 0: the container has no shortcuts that the object
        // would have to leave to it.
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
    // The next setFocus has to activate the browser's user interface again.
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

// The browser cannot change its own place: its rectangle comes from createControl and setRect.
STDMETHODIMP BrowserControl::OnPosRectChange(LPCRECT) {
    LOG_TRACE("OnPosRectChange");
    LOG_TRACE("NOT_IMPLEMENTED");
    return E_NOTIMPL;
}

// IOleInPlaceUIWindow and IOleInPlaceFrame

STDMETHODIMP BrowserControl::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }

// The frame has no room for an object's toolbars, so a request for any width is turned down.
STDMETHODIMP BrowserControl::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }

STDMETHODIMP BrowserControl::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }

// The object is not kept. setFocus and translateAccelerator ask webBrowser for its active object
// whenever they need it.
STDMETHODIMP BrowserControl::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) {
    LOG_TRACE("ActiveObject: " << (object == nullptr ? "NULL" : "not-null"));
    return S_OK;
}

STDMETHODIMP BrowserControl::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return S_OK; }

STDMETHODIMP BrowserControl::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }

STDMETHODIMP BrowserControl::RemoveMenus(HMENU) { return S_OK; }

STDMETHODIMP BrowserControl::SetStatusText(LPCOLESTR) { return S_OK; }

STDMETHODIMP BrowserControl::EnableModeless(BOOL) { return S_OK; }

// S_FALSE means that the key was not used here, so the object goes on handling it.
STDMETHODIMP BrowserControl::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// IAdviseSink

STDMETHODIMP_(void) BrowserControl::OnDataChange(FORMATETC*, STGMEDIUM*) {}

// createControl registers this sink with SetAdvise; the notifications have no effect here, as the
// browser paints in its own window.
STDMETHODIMP_(void) BrowserControl::OnViewChange(DWORD, LONG) {}

STDMETHODIMP_(void) BrowserControl::OnRename(IMoniker*) {}

STDMETHODIMP_(void) BrowserControl::OnSave() {}

STDMETHODIMP_(void) BrowserControl::OnClose() {}

// IServiceProvider

STDMETHODIMP BrowserControl::QueryService(REFGUID service, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // After destroy `security` is null and the service is no longer offered. While it exists,
    // PageSecurity's own QueryInterface decides which interfaces it gives and takes the caller's
    // reference.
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

// S_FALSE leaves the key to the browser's own handling.
STDMETHODIMP BrowserControl::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }

STDMETHODIMP BrowserControl::GetOptionKeyPath(LPOLESTR* key, DWORD) {
    if (key == nullptr) {
        return E_INVALIDARG;
    }
    *key = nullptr;
    // With a null path and S_FALSE the browser reads its settings from its usual registry key.
    return S_FALSE;
}

STDMETHODIMP BrowserControl::GetDropTarget(IDropTarget*, IDropTarget**) { return E_NOTIMPL; }

STDMETHODIMP BrowserControl::GetExternal(IDispatch** dispatch) {
    if (dispatch == nullptr) {
        return E_INVALIDARG;
    }
    *dispatch = external.get();
    // The caller gets a reference. The external object counts on the control, so a page that still
    // holds window.external keeps the whole control alive.
    external->AddRef();
    return S_OK;
}

STDMETHODIMP BrowserControl::TranslateUrl(DWORD, LPWSTR, LPWSTR* result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    // Nothing is translated: the browser goes on with the address it passed in.
    return E_NOTIMPL;
}

STDMETHODIMP BrowserControl::FilterDataObject(IDataObject*, IDataObject** result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    // The browser keeps using its own data object for the clipboard and for dragging.
    return E_NOTIMPL;
}

}  // namespace ui
