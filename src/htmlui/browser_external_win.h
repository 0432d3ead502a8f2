// BrowserExternal is the page's window.external: an IDispatch with the methods
// getLocale, notify, log, setWindowProp and delay, through which page script
// reaches native code. It forwards notifications and window-property requests
// to the control's WindowHandler. Its reference count is its control's, so the
// control lives as long as the page holds window.external. A failing call is
// logged and never raises a script error in the page.
#pragma once

#include <string>
#include <vector>

#include "htmlui/browser_control_win.h"

namespace ui {

class BrowserControl::BrowserExternal : public IDispatch {
  public:
    // Method identifiers: 1-based positions in the method table.
    enum Method { kGetLocale = 1, kNotify = 2, kLog = 3, kSetWindowProp = 4, kDelay = 5 };

    explicit BrowserExternal(BrowserControl& owner);

    // IUnknown (reference counting acts on the owner's counter)
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    // Each name gets its method's identifier (exact, case-sensitive match) or
    // DISPID_UNKNOWN, which makes the result DISP_E_UNKNOWNNAME.
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* ids) override;
    // E_FAIL without DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND for an unknown id,
    // DISP_E_NONAMEDARGS with named arguments, DISP_E_TYPEMISMATCH (and the
    // argument's position in argError) for an argument that is no text; else S_OK.
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  private:
    void getLocale(VARIANT* result);
    void notify(const std::vector<std::string>& args);
    void log(const std::vector<std::string>& args);
    void setWindowProp(const std::vector<std::string>& args);
    void delay(const std::vector<std::string>& args);

    BrowserControl& owner;
    std::vector<std::wstring> names;
};

}  // namespace ui
