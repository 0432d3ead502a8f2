/*
 * Opens the WinINet session of a fetch and, once its request has been sent, decides whether the
 * server that answered is acceptable. checkAnsweringServer reads the final address from the
 * request handle and checks it; for HTTPS it then takes the certificate chain WinINet received and
 * passes it to machineTrustsServerChain, which builds a new chain and applies the SSL policy for
 * that host. The request must have been sent before, since address and chain come from its handle.
 * No state is kept between calls.
 */
#include "net/internet_session_win.h"

#include <vector>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "net/machine_proxy_win.h"

namespace net {

namespace {

const DWORD kFetchFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                          INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES |
                          INTERNET_FLAG_KEEP_CONNECTION;

// The certificate chain WinINet received for `request`; null when there is none.
PCCERT_CHAIN_CONTEXT presentedChain(HINTERNET request) {
    // The caller owns the context and must free it; checkAnsweringServer gives it to a
    // ChainHolder.
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    DWORD size = sizeof chain;
    if (!InternetQueryOptionA(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &chain, &size)) {
        return nullptr;
    }
    return chain;
}

std::string answeringUrl(HINTERNET request) {
    std::vector<char> url(INTERNET_MAX_URL_LENGTH + 1, '\0');
    DWORD size = static_cast<DWORD>(url.size() - 1);
    if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url.data(), &size)) {
        return std::string();
    }
    return std::string(url.data());
}

// The certificate error of WinINet's own that a refused chain is recorded with.
DWORD certificateError(LONG policyError) {
    switch (policyError) {
        case CERT_E_CN_NO_MATCH:
            return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        case CERT_E_EXPIRED:
            return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        // Takes CERT_E_UNTRUSTEDROOT and whatever else the policy or a failed build returns; the
        // exact code survives in the text that checkAnsweringServer returns.
        default:
            return ERROR_INTERNET_INVALID_CA;
    }
}

// Closes a chain context on every path.
class ChainHolder {
  public:
    explicit ChainHolder(PCCERT_CHAIN_CONTEXT chain) : chain_(chain) {}
    ~ChainHolder() {
        if (chain_ != nullptr) CertFreeCertificateChain(chain_);
    }
    ChainHolder(const ChainHolder&) = delete;
    ChainHolder& operator=(const ChainHolder&) = delete;
    PCCERT_CHAIN_CONTEXT get() const { return chain_; }

  private:
    PCCERT_CHAIN_CONTEXT chain_;
};

// Closes the store at the end of its scope. Flag 0 lets certificates that are still referenced, as
// by a built chain, live on until they are released.
class StoreHolder {
  public:
    explicit StoreHolder(HCERTSTORE store) : store_(store) {}
    ~StoreHolder() {
        if (store_ != nullptr) CertCloseStore(store_, 0);
    }
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;
    HCERTSTORE get() const { return store_; }

  private:
    HCERTSTORE store_;
};

}  // namespace

HINTERNET openInternetSession(const std::string& userAgent) {
    std::string proxy;
    std::string bypass;
    if (machineProxy(proxy, bypass)) {
        return InternetOpenA(userAgent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(),
                             bypass.empty() ? nullptr : bypass.c_str(), 0);
    }
    return InternetOpenA(userAgent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
}

DWORD fetchRequestFlags(bool secure) { return kFetchFlags | (secure ? INTERNET_FLAG_SECURE : 0); }

// The codes are listed one by one because others lie between them: 12044, a server asking for a
// client certificate, is not among them, so an interactive HttpConnection still shows its dialog
// for it.
bool isServerCertificateError(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:  // 12037
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:    // 12038
        case ERROR_INTERNET_INVALID_CA:             // 12045
        case ERROR_INTERNET_SEC_CERT_ERRORS:        // 12055
        case ERROR_INTERNET_SEC_CERT_NO_REV:        // 12056
        case ERROR_INTERNET_SEC_CERT_REV_FAILED:    // 12057
        case ERROR_INTERNET_SEC_INVALID_CERT:       // 12169
        case ERROR_INTERNET_SEC_CERT_REVOKED:       // 12170
            return true;
        default:
            return false;
    }
}

LONG machineTrustsServerChain(PCCERT_CHAIN_CONTEXT presented, const std::string& host) {
    // Without a first element there is no server certificate to verify, and the reads below would
    // go past the arrays.
    if (presented == nullptr || presented->cChain == 0 || presented->rgpChain[0]->cElement == 0) {
        return CERT_E_CHAINING;
    }
    const CERT_SIMPLE_CHAIN* simple = presented->rgpChain[0];
    // The server's own certificates help to find the way to a root; only the
    // machine's roots can end it.
    StoreHolder sent(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (sent.get() == nullptr) return CERT_E_CHAINING;
    for (DWORD i = 0; i < simple->cElement; ++i) {
        CertAddCertificateContextToStore(sent.get(), simple->rgpElement[i]->pCertContext,
                                         CERT_STORE_ADD_ALWAYS, nullptr);
    }
    LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    // Asks for a chain that is valid for server authentication, so a certificate issued for other
    // uses only does not fit.
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // Success means only that a chain was built, possibly one that ends at no trusted root; the
    // verdict comes from the policy below. The null time stands for now.
    if (!CertGetCertificateChain(HCCE_LOCAL_MACHINE, simple->rgpElement[0]->pCertContext, nullptr,
                                 sent.get(), &para, 0, nullptr, &built)) {
        return static_cast<LONG>(GetLastError());
    }
    ChainHolder chain(built);
    // `ssl` keeps a pointer into this text, so it has to live until the policy has been checked.
    std::wstring serverName = tstrings::fromAnsi(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = &serverName[0];
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof status;
    // TRUE means that the check could be made, not that it passed: a wrong host name gives TRUE
    // with CERT_E_CN_NO_MATCH in status.dwError.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
        return static_cast<LONG>(GetLastError());
    }
    return static_cast<LONG>(status.dwError);
}

std::string checkAnsweringServer(HINTERNET request, Hosts hosts, bool allowHttp, DWORD& error) {
    error = ERROR_SUCCESS;
    const std::string url = answeringUrl(request);
    FetchAddress address;
    const AddressRefusal refusal = checkFetchAddress(url, hosts, allowHttp, address);
    if (refusal != AddressRefusal::none) {
        error = refusalError(refusal);
        return "the answer came from " + url + ": " + describe(refusal);
    }
    // Plain HTTP gets this far only where `allowHttp` let it through above, and it has no
    // certificate to check.
    if (!address.secure) return std::string();
    ChainHolder chain(presentedChain(request));
    if (chain.get() == nullptr) {
        // WinINet of Internet Explorer 8 and later tells it; an older one cannot.
        error = ERROR_INTERNET_INVALID_CA;
        return "the certificate chain of " + address.host + " cannot be read (" +
               tstrings::toString(GetLastError()) + ")";
    }
    // This is the host that answered, so after a redirect the certificate has to match the new
    // host, not the one first asked for.
    const LONG trust = machineTrustsServerChain(chain.get(), address.host);
    if (trust == 0) return std::string();
    // CERT_E_CN_NO_MATCH, for example, gives error 12038, while the text shows 0x800B010F.
    error = certificateError(trust);
    return "the certificate of " + address.host + " is not trusted by this machine (" +
           tstrings::format("0x%08lX", static_cast<unsigned long>(trust)) + ")";
}

}  // namespace net
