/*
 * Decides whether a downloaded package is accepted, by two separate checks. IsFileDownloaded
 * confirms that the path exists and, for a name with built-in digests, that the file's SHA-256
 * equals one of them. CheckFileIntegrity asks Windows to verify the file's signature, first with
 * no user interaction and then, if needed, with it allowed. Both try to delete a file whose
 * content fails, and a failed download check leaves its reason in the shared downloadDetail.
 */
#include "installer/package_integrity_win.h"

#include "foundation/win.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <cstring>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/package_digests.h"
#include "installer/trusted_source.h"
#include "platform/file_path.h"
#include "platform/file_utils_win.h"
#include "platform/unique_handle_win.h"

// IsFileDownloaded and UncompressDownloadedFile set this when they fail and do not reset it when
// they succeed, so it has a meaning only after a failure.
int downloadDetail = 0;

namespace {

const DWORD kHashReadSize = 2048;
const DWORD kSha256Size = 32;
// Two hex digits for each byte plus the terminating null: 2 * 32 + 1 = 65.
const size_t kHexDigestSize = 2 * kSha256Size + 1;

// While this is null, checkTrust uses the real Windows check.
TrustVerifier trustVerifier = nullptr;

class CryptContext {
  public:
    ~CryptContext() {
        if (provider_ != 0) {
            CryptReleaseContext(provider_, 0);
        }
    }
    HCRYPTPROV* out() { return &provider_; }
    HCRYPTPROV get() const { return provider_; }

  private:
    // Zero means that nothing was acquired, so the destructor has nothing to release.
    HCRYPTPROV provider_ = 0;
};

class CryptHash {
  public:
    ~CryptHash() {
        if (hash_ != 0) {
            CryptDestroyHash(hash_);
        }
    }
    HCRYPTHASH* out() { return &hash_; }
    HCRYPTHASH get() const { return hash_; }

  private:
    HCRYPTHASH hash_ = 0;
};

bool failed(const std::string& call, const SourceLocation& where) {
    Logger::instance().write(LogLevel::ERROR, failedCallText(call, GetLastError()), where);
    return false;
}

// The buffer must hold at least kDiagnosticTextSize bytes; longer text is cut to fit, and a null
// buffer is skipped.
void setMessage(char* message, const std::string& text) {
    if (message != nullptr) {
        std::snprintf(message, kDiagnosticTextSize, "%s", text.c_str());
    }
}

// Looks the name up without opening the file, so one that another program has locked still counts
// as existing.
bool pathExists(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

LONG checkTrust(HWND window, const std::wstring& path) {
    return trustVerifier != nullptr ? trustVerifier(window, path) : verifyTrustOfFile(window, path);
}

int integrityResult(LONG trust) {
    if (trust == 0) {
        return kIntegrityTrusted;
    }
    return trust == TRUST_E_SUBJECT_NOT_TRUSTED ? kIntegrityNotTrusted : kIntegrityFailed;
}

std::wstring ansiToWide(const char* text) {
    // The length -1 makes the count include the terminating null: "au.msi" gives 7, and the resize
    // below cuts the string back to 6.
    const int size = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (size <= 0) {
        return std::wstring();
    }
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, &wide[0], size);
    wide.resize(size - 1);
    return wide;
}

// The digest check writes its records under this one name.
SourceLocation checkSumHere(int line) { return SourceLocation{__FILE__, "getCheckSum", line}; }

// The file's SHA-256 as 64 lower-case hex digits, read in 2048-byte pieces.
bool getCheckSum(const char* path, char (&hex)[kHexDigestSize]) {
    // Sharing for reading only keeps new writers out while the bytes are hashed; a file already
    // open for writing cannot be opened here.
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        return failed(tstrings::format("Error opening file \"%s\"", path), checkSumHere(__LINE__));
    }
    CryptContext context;
    if (!CryptAcquireContextA(context.out(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        return failed("CryptAcquireContext", checkSumHere(__LINE__));
    }
    // Declared after the context so that it is destroyed first: the hash must go before its
    // provider is released.
    CryptHash hash;
    if (!CryptCreateHash(context.get(), CALG_SHA_256, 0, 0, hash.out())) {
        return failed("CryptCreateHash", checkSumHere(__LINE__));
    }
    BYTE buffer[kHashReadSize];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, kHashReadSize, &read, nullptr) && read > 0) {
        if (!CryptHashData(hash.get(), buffer, read, 0)) {
            return failed("CryptHashData", checkSumHere(__LINE__));
        }
    }
    BYTE digest[kSha256Size];
    DWORD digestSize = kSha256Size;
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &digestSize, 0)) {
        return failed("CryptGetHashParam", checkSumHere(__LINE__));
    }
    static const char kDigits[] = "0123456789abcdef";
    for (DWORD i = 0; i < kSha256Size; ++i) {
        // The high half comes first: byte 0xA7 gives 10 and 7, written as "a7".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    hex[2 * kSha256Size] = '\0';
    return true;
}

}  // namespace

bool verifyCheckSum(const char* path, const char* expected) {
    char actual[kHexDigestSize] = {};
    if (!getCheckSum(path, actual)) {
        return false;
    }
    // Comparing 65 characters takes in the terminating null, so a longer text that merely begins
    // with the right 64 digits does not match. Case counts too: the computed digits are
    // lower-case.
    if (expected != nullptr && std::strncmp(actual, expected, kHexDigestSize) == 0) {
        return true;
    }
    Logger::instance().write(
        LogLevel::ERROR,
        tstrings::format("Checksum verification for \"%s\" file failed: expected=[%s]; "
                         "actual=[%s]; algorithm=%d.",
                         path, expected != nullptr ? expected : "(null)", actual, CALG_SHA_256),
        checkSumHere(__LINE__));
    return false;
}

bool IsFileDownloaded(const char* path, char* message) {
    if (!pathExists(path)) {
        setMessage(message, tstrings::format("File %s does not exist.", path));
        downloadDetail = kDownloadDetailMissing;
        return false;
    }
    const std::string name = fileName(path);
    const char* expected = expectedPackageDigest(name.c_str());
    // A name without a built-in digest passes on existence alone.
    if (expected == nullptr) {
        return true;
    }
    // Row 0 is already in `expected`, so the lookups go on from 1 until one returns null. Any
    // matching row is enough, but each row that does not match hashes the file again and leaves an
    // ERROR record.
    for (size_t nth = 1; expected != nullptr;
         expected = expectedPackageDigest(name.c_str(), nth++)) {
        if (verifyCheckSum(path, expected)) {
            return true;
        }
    }
    setMessage(message, tstrings::format("Downloaded File %s is corrupt.", path));
    downloadDetail = kDownloadDetailCorrupt;
    tryDeleteFile(path);
    return false;
}

LONG verifyTrustOfFile(HWND window, const std::wstring& path) {
    GUID action = WIN_SPUB_ACTION_PUBLISHED_SOFTWARE;
    GUID subjectType = WIN_TRUST_SUBJTYPE_PE_IMAGE;
    // The subject borrows the characters of `path`, which must outlive the call; with no open
    // handle given, Windows finds the file by its name.
    WIN_TRUST_SUBJECT_FILE subject = {INVALID_HANDLE_VALUE, path.c_str()};
    WIN_TRUST_ACTDATA_CONTEXT_WITH_SUBJECT data = {};
    data.hClientToken = nullptr;
    data.SubjectType = &subjectType;
    data.Subject = &subject;
    return WinVerifyTrust(window, &action, &data);
}

void setTrustVerifierForTesting(TrustVerifier verifier) { trustVerifier = verifier; }

int CheckFileIntegrity(const char* path, const char* sourceUrl) {
    LOG_INFO(tstrings::format("Verify integrity of \"%s\" file from \"%s\"...",
                              path != nullptr ? path : "(null)",
                              sourceUrl != nullptr ? sourceUrl : "(null)"));
    if (path == nullptr) {
        return kIntegrityFailed;
    }
    // A null URL counts as a trusted source.
    const bool trustedSource = sourceUrl == nullptr || IsTrustedSource(sourceUrl);
    const std::wstring widePath = ansiToWide(path);
    // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that no user is there to ask, so
    // this first pass shows nothing.
    LONG trust = checkTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), widePath);
    // A good signature settles the matter here only for a trusted source; a package from elsewhere
    // goes on to the second pass even when this one succeeded.
    if (trustedSource && trust == 0) {
        return kIntegrityTrusted;
    }
    // Windows may now ask the user: a package from elsewhere is the user's call.
    trust = checkTrust(nullptr, widePath);
    if (trust == 0) {
        return kIntegrityTrusted;
    }
    tryDeleteFile(path);
    LOG_ERROR(tstrings::format("Integrity verification failed for \"%s\"", path));
    // The result comes from the second pass: an explicit "not trusted" verdict stays distinct from
    // every other error.
    return integrityResult(trust);
}
