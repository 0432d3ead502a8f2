// PageSecurity is the browser control's security manager (the control asks its
// site's IServiceProvider for one): script and ActiveX run only in the
// program's own pages. For any other address (a page that found its way into
// the control, a "javascript:" address, a res: address of another file) every
// script action and every ActiveX action is refused; everything else, and
// everything on the program's own pages, is left to the system's zones. It
// counts its own references: the browser may hold it past its control, which
// lets it go (detach) when it is destroyed; from then on it refuses script and
// ActiveX everywhere.
#pragma once

#include <urlmon.h>

#include "htmlui/browser_control_win.h"

namespace ui {

class BrowserControl::PageSecurity : public IInternetSecurityManager {
  public:
    // Reference count 1, the control's.
    explicit PageSecurity(const BrowserControl& owner) : owner(&owner) {}
    // The control is going: no page is its own any more.
    void detach() { owner = nullptr; }

    // Whether `action` on `url` is refused: a script or ActiveX action
    // (URLACTION_SCRIPT_*, URLACTION_ACTIVEX_*, the ActiveX downloads) on an
    // address that is not one of the program's pages.
    bool refuses(const std::string& url, DWORD action) const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IInternetSecurityManager: ProcessUrlAction refuses (URLPOLICY_DISALLOW,
    // S_FALSE) what `refuses` names; the rest answers INET_E_DEFAULT_ACTION.
    STDMETHODIMP SetSecuritySite(IInternetSecurityMgrSite* site) override;
    STDMETHODIMP GetSecuritySite(IInternetSecurityMgrSite** site) override;
    STDMETHODIMP MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD flags) override;
    STDMETHODIMP GetSecurityId(LPCWSTR url, BYTE* id, DWORD* size, DWORD_PTR reserved) override;
    STDMETHODIMP ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy, DWORD policySize,
                                  BYTE* context, DWORD contextSize, DWORD flags,
                                  DWORD reserved) override;
    STDMETHODIMP QueryCustomPolicy(LPCWSTR url, REFGUID key, BYTE** policy, DWORD* policySize,
                                   BYTE* context, DWORD contextSize, DWORD reserved) override;
    STDMETHODIMP SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD flags) override;
    STDMETHODIMP GetZoneMappings(DWORD zone, IEnumString** patterns, DWORD flags) override;

  private:
    virtual ~PageSecurity() = default;

    const BrowserControl* owner;
    volatile LONG references = 1;
};

}  // namespace ui
