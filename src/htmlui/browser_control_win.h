// BrowserControl embeds the system's web browser control in a BrowserWindow as
// an in-place active OLE object and is the container the control talks back
// to: one reference-counted COM object with seven interfaces (client site,
// in-place site, in-place frame, advise sink, the browser's event sink, the
// document host's UI handler and the service provider through which the
// browser finds the container's security manager, PageSecurity). It
// navigates, runs script in the page, forwards the page's events to the
// window's WindowHandler and hands the page its window.external object. The
// pages come from the program's image in memory (page_source_win.h). It lives
// on the UI thread; only execJScript may be called from other threads.
#pragma once

#include <memory>
#include <string>

#include "foundation/win.h"

#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <servprov.h>

#include "htmlui/ui_thread_win.h"
#include "htmlui/variant_win.h"
#include "htmlui/window_handler_win.h"

namespace ui {

class BrowserWindow;

class BrowserControl : public IOleClientSite,
                       public IOleInPlaceSite,
                       public IOleInPlaceFrame,
                       public IAdviseSink,
                       public DWebBrowserEvents2,
                       public IDocHostUIHandler,
                       public IServiceProvider {
  public:
    class BrowserExternal;
    class PageSecurity;

    // The factory of a window's WM_CREATE: a control created in `parent`'s client
    // area. Throws std::runtime_error "BrowserControl::createControl failed".
    static BrowserControl* create(BrowserWindow& parent);

    // Reference count 1 (the owner's), no browser yet.
    BrowserControl();

    // Creates, connects and activates the browser in `rect` of `parent`; false
    // (after ERROR records) on failure.
    bool createControl(const RECT& rect, BrowserWindow* parent);
    // Connects the event sink to the browser, or disconnects it.
    HRESULT adviseBrowser(bool connect);
    // Disconnects and closes the browser, clears handler and parent and drops the
    // owner's reference.
    void destroy();
    void setRect(const RECT& rect);
    // Gives the keyboard focus to the page.
    void setFocus();
    // Navigates to `url`; `handler` receives the page's events from now on.
    // Throws std::runtime_error "webBrowser->Navigate failed".
    void openUrl(const std::wstring& url, WindowHandler* handler);
    // Any thread: evaluates `script` in the page and returns its value. Throws
    // "JScript execution error" (UI thread), "action failed" (other threads) or
    // std::logic_error "object is not created" without a browser.
    Variant execJScript(const std::string& script);
    // UI thread only.
    Variant execJScriptUnsafe(const std::string& script);
    // The browser's own window; null (after an ERROR record) when it has none.
    HWND getObjectWnd();
    // Offers `msg` to the browser's keyboard handling; true when it consumed it.
    bool translateAccelerator(MSG* msg);

    WindowHandler* getHandler() const { return handler; }
    // `url` is one of the program's own pages, or the page the host opened.
    bool isOwnAddress(const std::string& url) const;
    // The document shown (as far as the browser has reported it) is one of
    // ours: only then does window.external answer.
    bool servesOwnPage() const;
    BrowserExternal* getExternal() const { return external.get(); }
    IWebBrowser2* getWebBrowser() const { return webBrowser; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IOleWindow (both the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                  LPRECT position, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO frameInfo) override;
    STDMETHODIMP Scroll(SIZE extent) override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT position) override;

    // IOleInPlaceUIWindow and IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT border) override;
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
    STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
    STDMETHODIMP RemoveMenus(HMENU shared) override;
    STDMETHODIMP SetStatusText(LPCOLESTR text) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP TranslateAccelerator(LPMSG msg, WORD id) override;

    // IAdviseSink
    STDMETHODIMP_(void) OnDataChange(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP_(void) OnViewChange(DWORD aspect, LONG index) override;
    STDMETHODIMP_(void) OnRename(IMoniker* moniker) override;
    STDMETHODIMP_(void) OnSave() override;
    STDMETHODIMP_(void) OnClose() override;

    // DWebBrowserEvents2
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    // IDocHostUIHandler
    STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* target,
                                 IDispatch* object) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
    STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                        IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                        IOleInPlaceUIWindow* doc) override;
    STDMETHODIMP HideUI() override;
    STDMETHODIMP UpdateUI() override;
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                              BOOL frameWindow) override;
    STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) override;
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
    STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** result) override;
    STDMETHODIMP GetExternal(IDispatch** dispatch) override;
    STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* result) override;
    STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** result) override;

    // IServiceProvider: SID_SInternetSecurityManager gives PageSecurity; any
    // other service E_NOINTERFACE.
    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** object) override;

  private:
    virtual ~BrowserControl();

    void onBeforeNavigate2(VARIANT* url, VARIANT* cancel);
    void onTitleChange(VARIANT* title);
    HWND parentHwnd() const;

    BrowserWindow* parent = nullptr;
    RECT rect = {0, 0, 0, 0};
    volatile LONG eventThreadId = 0;
    IWebBrowser2* webBrowser = nullptr;
    DWORD adviseCookie = 0;
    bool isUIActivated = false;
    std::unique_ptr<BrowserExternal> external;
    PageSecurity* security;  // one reference, given up (detached) by destroy
    WindowHandler* handler = nullptr;
    std::string openedUrl;    // the page the host asked for with openUrl
    std::string documentUrl;  // the page last opened or reported loaded; empty before any
    volatile LONG refCounter = 1;
    UIThread uiThread;
};

// The text of an event argument in the event log records: EMPTY, NULL, a
// string in double quotes, the referenced variant's text, or the value
// converted to a string ("<unknown>", after a TRACE record, when it cannot be).
std::string getParamString(const VARIANT& value, int index);

}  // namespace ui
