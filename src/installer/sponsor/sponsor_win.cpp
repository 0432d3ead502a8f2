#include "installer/sponsor/sponsor_win.h"

#include "foundation/win.h"

#include "foundation/logit.h"
#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "installer/common/messages_win.h"
#include "installer/packages/code_signing.h"
#include "installer/packages/package_integrity_win.h"
#include "installer/packages/package_signer_win.h"
#include "installer/packages/package_uncompress_win.h"
#include "installer/sponsor/sponsor_options.h"
#include "metrics/install_metrics_win.h"
#include "platform/dll_win.h"
#include "platform/file_utils_win.h"
#include "product/product_settings.h"
#include "product/trusted_source.h"

namespace {

const DWORD kSwitchSize = 128;

// The library's exports, both with the Windows calling convention.
typedef int(WINAPI GetSponsorOfferFn)(const char* preference);
typedef int(WINAPI DeploySponsorFn)(int offerResult, const char* value);

// Calls `call` with the library's export `name` while the library is loaded
// (by full path, for this call only, its imports looked for only in its own
// folder and the system folder); 0 (logged) when the library cannot be loaded
// or lacks the export.
template <class Function, class Call>
int CallExport(const std::string& path, const char* name, Call call) {
    try {
        const Dll library = Dll::loadFromItsFolder(tstrings::fromAnsi(path));
        void* address = library.getProcAddress(name);
        if (address == nullptr) {
            LOG_ERROR("teko_sp.dll has no export " << name);
            return 0;
        }
        return call(reinterpret_cast<Function*>(address));
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        return 0;
    }
}

const char* CheckFailureText(int status) {
    switch (status) {
        case kSponsorChecksumInvalid:
            return "Invalid SP DLL checksum. Disabling SP.";
        case kSponsorUncompressionFailed:
            return "Uncompressing SP DLL failure.Disabling SP.";
        default:
            return "SP Integration failure. Disabling SP.";
    }
}

int RunChecks(const std::string& path, const std::string& expectedDigest,
              const std::string& workingFolder, PackageHold& hold) {
    // Held before its digest is taken, and copied into the working folder
    // through the hold while it is hashed: the copy is what is used later.
    if (!hold.take(path)) {
        LOG_ERROR("Holding \"" << path << "\" failed with " << systemErrorText(GetLastError()));
        return kSponsorChecksumInvalid;
    }
    const std::string copy = workingFolder + "\\" + fileName(path);
    std::string digest;
    if (workingFolder.empty() || !copyHeldFile(hold, copy, digest)) return kSponsorChecksumInvalid;
    if (!checkSumMatches(path.c_str(), expectedDigest.c_str(), digest) || !hold.take(copy)) {
        DeleteFileA(copy.c_str());
        return kSponsorChecksumInvalid;
    }
    if (!UncompressDownloadedFile(workingFolder.c_str(), copy.c_str(), nullptr, &hold,
                                  product::kMaxUncompressedLibraryBytes))
        return kSponsorUncompressionFailed;
    // Code that will run in this process: never left to a prompt, and only the maker's.
    const bool mayAskUser = false;
    if (CheckFileIntegrity(copy.c_str(), nullptr, &hold, mayAskUser) != kIntegrityTrusted)
        return kSponsorSignatureInvalid;
    // The maker's own certificate, not one that merely bears the maker's name.
    SignerCertificate signer;
    readSignerCertificate(copy, signer);
    if (!isMakerSigningCertificate(signer.sha256.c_str())) {
        LOG_ERROR("\"" << copy << "\" is signed by \"" << signer.subject << "\" (certificate "
                       << signer.sha256 << "), not with the maker's certificate");
        hold.release();
        DeleteFileA(copy.c_str());
        return kSponsorSignatureInvalid;
    }
    return kSponsorAccepted;
}

}  // namespace

bool GetSponsorWebRoot(std::string& webRoot, const std::string& options) {
    webRoot = FindSponsorWebRoot(options);
    if (webRoot.empty() || !IsTrustedSource(webRoot)) return false;
    char value[kSwitchSize] = {};
    return !(ReadTekoSoftValue("SPONSORS", value, sizeof value) && IsSponsorSwitchOff(value));
}

int CheckSponsorLibrary(const std::string& path, const std::string& expectedDigest,
                        const std::string& workingFolder, PackageHold& hold) {
    // The library's checks report through the sponsor status only: the
    // package checks' ping detail stays as the packages left it.
    const int packagesDetail = downloadDetail;
    const int status = RunChecks(path, expectedDigest, workingFolder, hold);
    downloadDetail = packagesDetail;
    if (status == kSponsorAccepted) return status;
    hold.release();
    logit(CheckFailureText(status));
    if (status != kSponsorChecksumInvalid && fileExists(path) && !DeleteUserFile(path)) {
        logit(systemErrorText(GetLastError()));
    }
    return status;
}

int CallGetSponsorOffer(const std::string& path, const std::string& preference) {
    const int result = CallExport<GetSponsorOfferFn>(
        path, "GetSponsorOffer",
        [&](GetSponsorOfferFn* getOffer) { return getOffer(preference.c_str()); });
    logit(tstrings::format("First call to teko_sp.dll returned: %d\n", result));
    return result;
}

int CallDeploySponsor(const std::string& path, int offerResult,
                      const std::string& installerOptions) {
    const std::string value =
        ExtractOptionValue(installerOptions, SponsorDeploymentKey(offerResult));
    logit(tstrings::format("Parsed SPWEB as: %s\n", value.c_str()));
    const int result = CallExport<DeploySponsorFn>(
        path, "DeploySponsor",
        [&](DeploySponsorFn* deploy) { return deploy(offerResult, value.c_str()); });
    logit(tstrings::format("Second call to teko_sp.dll returned: %d\n", result));
    return result;
}
