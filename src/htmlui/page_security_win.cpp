/*
 * Answers the browser's question whether a page may do something: ProcessUrlAction converts the
 * address, asks refuses, and denies script and ActiveX wherever the owning control does not call
 * the address its own. Everything else gets INET_E_DEFAULT_ACTION, which hands the decision to the
 * system's zones. The owner pointer is the state behind the decision, and the reference count
 * alone decides how long the object lives.
 */
#include "htmlui/page_security_win.h"

#include "foundation/logger.h"
#include "foundation/tstrings.h"

namespace ui {

namespace {

// The ActiveX downloads: signed and unsigned controls.
const DWORD kDownloadSignedActiveX = 0x00001001;
// Both downloads lie outside the ActiveX range tested below, so they have to be named one by one.
const DWORD kDownloadUnsignedActiveX = 0x00001004;

// Both ends of each range belong to it.
bool isScriptOrActiveX(DWORD action) {
    return (action >= URLACTION_SCRIPT_MIN && action <= URLACTION_SCRIPT_MAX) ||
           (action >= URLACTION_ACTIVEX_MIN && action <= URLACTION_ACTIVEX_MAX) ||
           action == kDownloadSignedActiveX || action == kDownloadUnsignedActiveX;
}

}  // namespace

// The owner is tested before it is used, as detach() sets it to null. An empty address counts as
// foreign.
bool BrowserControl::PageSecurity::refuses(const std::string& url, DWORD action) const {
    return isScriptOrActiveX(action) &&
           (owner == nullptr || url.empty() || !owner->isOwnAddress(url));
}

STDMETHODIMP BrowserControl::PageSecurity::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IInternetSecurityManager)) {
        *object = static_cast<IInternetSecurityManager*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) BrowserControl::PageSecurity::AddRef() {
    return InterlockedIncrement(&references);
}

STDMETHODIMP_(ULONG) BrowserControl::PageSecurity::Release() {
    // The count is kept in a local because the member is gone after the delete.
    const LONG n = InterlockedDecrement(&references);
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP BrowserControl::PageSecurity::SetSecuritySite(IInternetSecurityMgrSite*) {
    return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP BrowserControl::PageSecurity::GetSecuritySite(IInternetSecurityMgrSite** site) {
    // Cleared so that a caller who overlooks the result finds no stale pointer.
    if (site != nullptr) *site = nullptr;
    return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP BrowserControl::PageSecurity::MapUrlToZone(LPCWSTR, DWORD*, DWORD) {
    return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP BrowserControl::PageSecurity::GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) {
    return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP BrowserControl::PageSecurity::ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy,
                                                            DWORD policySize, BYTE*, DWORD, DWORD,
                                                            DWORD) {
    // A null address becomes an empty one, which refuses() treats as foreign.
    const std::string address = url != nullptr ? tstrings::toUtf8(url) : std::string();
    if (!refuses(address, action)) return INET_E_DEFAULT_ACTION;
    LOG_WARNING(tstrings::format("Action 0x%04lx refused: not a page of this program: ",
                                 static_cast<unsigned long>(action))
                << address);
    // With no buffer, or one too small for a DWORD, S_FALSE alone carries the refusal.
    if (policy != nullptr && policySize >= sizeof(DWORD)) {
        *reinterpret_cast<DWORD*>(policy) = URLPOLICY_DISALLOW;
    }
    return S_FALSE;
}

STDMETHODIMP BrowserControl::PageSecurity::QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*,
                                                             BYTE*, DWORD, DWORD) {
    return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP BrowserControl::PageSecurity::SetZoneMapping(DWORD, LPCWSTR, DWORD) {
    return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP BrowserControl::PageSecurity::GetZoneMappings(DWORD, IEnumString**, DWORD) {
    return INET_E_DEFAULT_ACTION;
}

}  // namespace ui
