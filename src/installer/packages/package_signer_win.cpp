/*
 * Reads the signing certificate out of a signed file and decides whether the chain behind the
 * signature ends at an accepted root. The two entry points work separately: readSignerCertificate
 * parses the embedded signature and verifies nothing, while machineTrustsSigner lets
 * WinVerifyTrust verify the file and then applies its own test to the chain's last certificate.
 * TrustState keeps the verification open meanwhile, because the chain belongs to it. Both share
 * the helpers that give a certificate's digest and its subject as text.
 */
#include "installer/packages/package_signer_win.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/packages/code_signing.h"
#include "installer/packages/package_integrity_win.h"

namespace {

// The machine's stores of trusted roots: its own and the third-party roots
// Windows keeps up to date.
const wchar_t* const kMachineRootStores[] = {L"Root", L"AuthRoot"};

// Empty when hashing fails, which readSignerCertificate reports as failure.
std::string certificateSha256(PCCERT_CONTEXT certificate) {
    Sha256 sha;
    std::string hex;
    if (!sha.add(certificate->pbCertEncoded, certificate->cbCertEncoded) || !sha.finish(hex)) {
        return std::string();
    }
    return hex;
}

std::string subjectText(PCCERT_CONTEXT certificate) {
    char text[1024] = {};
    // The reverse flag turns the order of the name's parts around, so that a name stored from
    // country to common name reads CN first.
    CertNameToStrA(certificate->dwCertEncodingType, &certificate->pCertInfo->Subject,
                   CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, text, sizeof text);
    return text;
}

bool inMachineStores(PCCERT_CONTEXT root) {
    for (const wchar_t* name : kMachineRootStores) {
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                          CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG |
                              CERT_STORE_OPEN_EXISTING_FLAG,
                          name);
        if (store == nullptr) continue;
        // CERT_FIND_EXISTING looks for this very certificate, not for one with the same name.
        PCCERT_CONTEXT found = CertFindCertificateInStore(store, root->dwCertEncodingType, 0,
                                                          CERT_FIND_EXISTING, root, nullptr);
        if (found != nullptr) CertFreeCertificateContext(found);
        CertCloseStore(store, 0);
        if (found != nullptr) return true;
    }
    return false;
}

// WinVerifyTrust's state of one verification, closed on every path.
class TrustState {
  public:
    // `path` must outlive this object: file_ keeps a pointer to its characters, and the closing
    // call passes the same structures again. data_ in turn points at file_, hence no copies.
    explicit TrustState(const std::wstring& path) {
        file_.cbStruct = sizeof file_;
        file_.pcwszFilePath = path.c_str();
        data_.cbStruct = sizeof data_;
        data_.dwUIChoice = WTD_UI_NONE;
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        // INVALID_HANDLE_VALUE in place of a window tells WinVerifyTrust that no user is there to
        // ask.
        result_ = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    ~TrustState() {
        // data_ still carries the state handle from the first call; without this second call that
        // state would leak.
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
    }
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

    LONG result() const { return result_; }
    // The chain built for the first signer, or null.
    PCCERT_CHAIN_CONTEXT signerChain() const {
        // The pointers obtained here lead into the provider's state, so the chain is valid only
        // while this object lives.
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        return signer != nullptr ? signer->pChainContext : nullptr;
    }

  private:
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file_ = {};
    WINTRUST_DATA data_ = {};
    LONG result_ = 0;
};

}  // namespace

bool readSignerCertificate(const std::string& path, SignerCertificate& signer) {
    signer = SignerCertificate();
    const std::wstring widePath = tstrings::fromAnsi(path);
    DWORD encoding = 0;
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, widePath.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, &encoding, nullptr, nullptr, &store, &message, nullptr)) {
        LOG_ERROR(failedCallText("CryptQueryObject", GetLastError()));
        return false;
    }
    DWORD size = 0;
    std::vector<BYTE> signerInfo;
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
        signerInfo.resize(size);
        if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, signerInfo.data(), &size))
            signerInfo.clear();
    }
    if (!signerInfo.empty()) {
        // The signer's own certificate among those the signature carries.
        const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data());
        // CERT_FIND_SUBJECT_CERT compares issuer and serial number, which together identify a
        // certificate. Both point into signerInfo, so that buffer has to stay until the search is
        // done.
        CERT_INFO wanted = {};
        wanted.Issuer = info->Issuer;
        wanted.SerialNumber = info->SerialNumber;
        PCCERT_CONTEXT certificate = CertFindCertificateInStore(
            store, encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
        if (certificate != nullptr) {
            signer.subject = subjectText(certificate);
            signer.sha256 = certificateSha256(certificate);
            CertFreeCertificateContext(certificate);
        }
    } else {
        LOG_ERROR(failedCallText("CryptMsgGetParam", GetLastError()));
    }
    CryptMsgClose(message);
    CertCloseStore(store, 0);
    // The digest decides: no matching certificate or a failed hash gives false, the latter even
    // with the subject filled in.
    return !signer.sha256.empty();
}

LONG machineTrustsSigner(const std::wstring& path) {
    const TrustState trust(path);
    if (trust.result() != 0) return trust.result();
    const PCCERT_CHAIN_CONTEXT chain = trust.signerChain();
    if (chain == nullptr || chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
        return TRUST_E_NOSIGNATURE;
    }
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    // Elements run from the signer to the root: with three of them, rgpElement[2] is the root.
    const PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    const std::string rootSha256 = certificateSha256(root);
    if (inMachineStores(root) || isExtraMachineRoot(rootSha256.c_str())) return 0;
    LOG_ERROR("The signature of \"" << tstrings::toAnsi(path) << "\" ends at the root \""
                                    << subjectText(root)
                                    << "\", which this machine does not trust");
    return TRUST_E_SUBJECT_NOT_TRUSTED;
}
