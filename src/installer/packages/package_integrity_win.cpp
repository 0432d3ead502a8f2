/*
 * Decides whether a downloaded package may be used, first by its SHA-256 digest and later by its
 * Authenticode signature. Digests come from one class that takes data in pieces and remembers a
 * failed CryptoAPI call, so the routines that read, copy or compare files can test its result at
 * the end. The download check takes the hold before it reads a byte, compares the digest with the
 * built-in ones for the file's name, and may move the hold to a checked copy. The signature check
 * asks for a trust decision up to twice. In both, a file found bad has its hold released before it
 * is deleted.
 */
#include "installer/packages/package_integrity_win.h"

#include "foundation/win.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "installer/packages/package_digests.h"
#include "installer/packages/package_signer_win.h"
#include "platform/file_utils_win.h"
#include "platform/scoped_handle_win.h"
#include "product/trusted_source.h"

// Written on failure and left alone on success, so it has a meaning only right after
// IsFileDownloaded returned false.
int downloadDetail = 0;

namespace {

// Large reads: the digest of a package of tens of MiB is bound by the number of
// reads at 2048 bytes each, not by the hashing.
const DWORD kHashReadSize = 64 * 1024;
const DWORD kSha256Size = 32;

// Null selects the real check. The setting holds for the whole process, so whoever sets it has to
// put null back.
TrustVerifier trustVerifier = nullptr;

// Reads the last error before anything is written to the log. The constant false lets callers log
// and fail in one return statement.
bool failed(const std::string& call, const SourceLocation& where) {
    Logger::instance().write(LogLevel::ERROR, failedCallText(call, GetLastError()), where);
    return false;
}

// Text longer than the buffer is cut to 2047 characters and still terminated. Passing it through
// "%s" keeps a percent sign in a path from being read as a format.
void setMessage(char* message, const std::string& text) {
    if (message != nullptr) {
        std::snprintf(message, kDiagnosticTextSize, "%s", text.c_str());
    }
}

// Looks the name up in its folder without opening the file, so a file locked by another program
// still counts as existing and gets the "in use" message instead of "does not exist".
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

// An untrusted signer has its own exit code; other refusals, such as TRUST_E_NOSIGNATURE, share
// the general one.
int integrityResult(LONG trust) {
    if (trust == 0) {
        return kIntegrityTrusted;
    }
    return trust == TRUST_E_SUBJECT_NOT_TRUSTED ? kIntegrityNotTrusted : kIntegrityFailed;
}

// The digest check writes its records under this one name.
SourceLocation checkSumHere(int line) { return SourceLocation{__FILE__, "getCheckSum", line}; }

// The file's SHA-256 as 64 lower-case hex digits, read in 64 KiB pieces.
bool getCheckSum(const char* path, std::string& hex) {
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        return failed(tstrings::format("Error opening file \"%s\"", path), checkSumHere(__LINE__));
    }
    // The hash carries its state from piece to piece, so the read size does not affect the digest:
    // 150000 bytes arrive as 65536, 65536 and 18928.
    Sha256 sha;
    std::vector<BYTE> buffer(kHashReadSize);
    DWORD read = 0;
    while (ReadFile(file.get(), buffer.data(), kHashReadSize, &read, nullptr) && read > 0) {
        if (!sha.add(buffer.data(), read)) {
            return failed(sha.failedCall(), checkSumHere(__LINE__));
        }
    }
    if (!sha.finish(hex)) {
        return failed(sha.failedCall(), checkSumHere(__LINE__));
    }
    return true;
}

}  // namespace

// Zero marks a handle that was not obtained, so a half-built state can be destroyed too. The hash
// goes first because it belongs to the provider.
struct Sha256::State {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ~State() {
        if (hash != 0) CryptDestroyHash(hash);
        if (provider != 0) CryptReleaseContext(provider, 0);
    }
};

// A failure here is only recorded; it surfaces as false from the next `add` or `finish`.
// CRYPT_VERIFYCONTEXT is enough for hashing, which needs no stored keys.
Sha256::Sha256() : state_(new State) {
    if (!CryptAcquireContextA(&state_->provider, nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT)) {
        failedCall_ = "CryptAcquireContext";
    } else if (!CryptCreateHash(state_->provider, CALG_SHA_256, 0, 0, &state_->hash)) {
        failedCall_ = "CryptCreateHash";
    }
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
Sha256::~Sha256() = default;

// CryptHashData takes a 32-bit length, so larger data is split into pieces of at most 1 MiB:
// 2500000 bytes become 1048576, 1048576 and 402848. After a failure further calls do nothing and
// return false.
bool Sha256::add(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    while (failedCall_ == nullptr && size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
        if (!CryptHashData(state_->hash, bytes, piece, 0)) {
            failedCall_ = "CryptHashData";
        }
        bytes += piece;
        size -= piece;
    }
    return failedCall_ == nullptr;
}

// Reading the value closes the CryptoAPI hash, so no data can be added afterwards. On failure
// `hex` keeps its old content.
bool Sha256::finish(std::string& hex) {
    BYTE digest[kSha256Size];
    DWORD digestSize = kSha256Size;
    if (failedCall_ == nullptr &&
        !CryptGetHashParam(state_->hash, HP_HASHVAL, digest, &digestSize, 0)) {
        failedCall_ = "CryptGetHashParam";
    }
    if (failedCall_ != nullptr) {
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    hex.clear();
    for (DWORD i = 0; i < kSha256Size; ++i) {
        // High half first: the byte 0xBA becomes "ba".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return true;
}

bool verifyCheckSum(const char* path, const char* expected) {
    std::string actual;
    return getCheckSum(path, actual) && checkSumMatches(path, expected, actual);
}

bool checkSumMatches(const char* path, const char* expected, const std::string& actual) {
    // The comparison is of exact text, so a digest written in upper case does not match.
    if (expected != nullptr && actual == expected) {
        return true;
    }
    Logger::instance().write(
        LogLevel::ERROR,
        tstrings::format("Checksum verification for \"%s\" file failed: expected=[%s]; "
                         "actual=[%s]; algorithm=%d.",
                         path, expected != nullptr ? expected : "(null)", actual.c_str(),
                         CALG_SHA_256),
        checkSumHere(__LINE__));
    return false;
}

bool fileDigest(const char* path, std::string& hex) { return getCheckSum(path, hex); }

bool readCheckedFile(const char* path, const char* expected, size_t maxSize, std::string& bytes) {
    bytes.clear();
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        return failed(tstrings::format("Error opening file \"%s\"", path), checkSumHere(__LINE__));
    }
    std::string read;
    std::vector<char> buffer(kHashReadSize);
    DWORD got = 0;
    while (ReadFile(file.get(), buffer.data(), kHashReadSize, &got, nullptr) && got > 0) {
        // Tested before appending, so `read` stays within the limit. With a limit of 199999, a
        // file of 200000 bytes passes three reads (196608) and is refused at the fourth, of 3392.
        if (read.size() + got > maxSize) {
            LOG_ERROR("\"" << path << "\" is larger than " << maxSize << " bytes");
            return false;
        }
        read.append(buffer.data(), got);
    }
    Sha256 sha;
    std::string actual;
    if (!sha.add(read.data(), read.size()) || !sha.finish(actual)) {
        return failed(sha.failedCall(), checkSumHere(__LINE__));
    }
    if (!checkSumMatches(path, expected, actual)) return false;
    // Handed over last: the caller sees bytes only once their digest has matched.
    bytes.swap(read);
    return true;
}

bool copyHeldInto(const PackageHold& hold, HANDLE output, std::string& digestHex) {
    LARGE_INTEGER start = {};
    // The handle is shared with other users of the hold, who may have moved its position; without
    // the rewind the copy could start in the middle.
    if (!hold.held() || !SetFilePointerEx(hold.handle(), start, nullptr, FILE_BEGIN)) {
        return failed(tstrings::format("Reading \"%s\"", hold.path().c_str()), TDS_HERE);
    }
    Sha256 sha;
    std::vector<BYTE> buffer(kHashReadSize);
    DWORD read = 0;
    bool copied = true;
    // A failed read clears `copied`, while a successful read of 0 bytes, the end of the file,
    // leaves it true. A short write counts as a failure.
    while (
        copied &&
        (copied = ReadFile(hold.handle(), buffer.data(), kHashReadSize, &read, nullptr) != FALSE) &&
        read > 0) {
        DWORD written = 0;
        copied = sha.add(buffer.data(), read) &&
                 WriteFile(output, buffer.data(), read, &written, nullptr) && written == read;
    }
    copied = copied && sha.finish(digestHex) && FlushFileBuffers(output);
    if (!copied) {
        return failed(tstrings::format("Copying \"%s\"", hold.path().c_str()), TDS_HERE);
    }
    return true;
}

bool copyHeldFile(const PackageHold& hold, const std::string& copy, std::string& digestHex) {
    // CREATE_NEW refuses an existing name, so the deletion further down can only hit a file made
    // here. Share mode 0 keeps others out while it is written.
    UniqueHandle output(CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.valid()) {
        return failed(tstrings::format("Creating \"%s\"", copy.c_str()), TDS_HERE);
    }
    const bool copied = copyHeldInto(hold, output.get(), digestHex);
    // Closed by hand so that the result can be checked. It must also be closed before the
    // deletion, as it shares nothing.
    const HANDLE closing = output.release();
    const bool closed = CloseHandle(closing) != FALSE;
    if (copied && closed) return true;
    // DeleteFileA may change the last error, so the error of the failed close is saved for the log
    // record.
    const DWORD error = GetLastError();
    DeleteFileA(copy.c_str());
    SetLastError(error);
    // A failed copy was logged as it failed.
    return copied ? failed(tstrings::format("Closing \"%s\"", copy.c_str()), TDS_HERE) : false;
}

bool IsFileDownloaded(const char* path, char* message, PackageHold* hold, const char* checkedCopy) {
    if (!pathExists(path)) {
        setMessage(message, tstrings::format("File %s does not exist.", path));
        downloadDetail = kDownloadDetailMissing;
        return false;
    }
    // Held before hashing, so that the file cannot change between its check and its use.
    if (hold != nullptr && !hold->take(path)) {
        LOG_ERROR(failedCallText(tstrings::format("Holding \"%s\"", path), GetLastError()));
        setMessage(message,
                   tstrings::format("Downloaded File %s is in use by another program.", path));
        downloadDetail = kDownloadDetailCorrupt;
        return false;
    }
    const std::string name = fileName(path);
    const char* expected = expectedPackageDigest(name.c_str());
    const bool copying = hold != nullptr && checkedCopy != nullptr;
    if (expected == nullptr && !copying) {
        return true;
    }
    std::string actual;
    const bool hashed =
        copying ? copyHeldFile(*hold, checkedCopy, actual) : getCheckSum(path, actual);
    bool accepted = hashed && expected == nullptr;
    // One name may have several accepted digests: the first was fetched above, and the loop asks
    // for number 1, 2 and so on until one matches or null comes back. Each mismatch is logged,
    // even when a later digest matches.
    for (size_t nth = 1; hashed && !accepted && expected != nullptr;
         expected = expectedPackageDigest(name.c_str(), nth++)) {
        accepted = checkSumMatches(path, expected, actual);
    }
    if (accepted && copying) {
        // The download has done its part: from here on only the copy is used.
        accepted = hold->take(checkedCopy);
    }
    if (accepted) {
        return true;
    }
    // With `hashed` false no copy of this call is left, and a file of that name belongs to someone
    // else.
    if (copying && hashed) DeleteFileA(checkedCopy);
    setMessage(message, tstrings::format("Downloaded File %s is corrupt.", path));
    downloadDetail = kDownloadDetailCorrupt;
    if (hold != nullptr) hold->release();
    DeleteUserFile(path);
    return false;
}

LONG verifyTrustOfFile(HWND window, const std::wstring& path) {
    GUID action = WIN_SPUB_ACTION_PUBLISHED_SOFTWARE;
    GUID subjectType = WIN_TRUST_SUBJTYPE_PE_IMAGE;
    WIN_TRUST_SUBJECT_FILE subject = {INVALID_HANDLE_VALUE, path.c_str()};
    WIN_TRUST_ACTDATA_CONTEXT_WITH_SUBJECT data = {};
    data.hClientToken = nullptr;
    data.SubjectType = &subjectType;
    data.Subject = &subject;
    const LONG trust = WinVerifyTrust(window, &action, &data);
    // Trusted for the user is not enough: the root must be the machine's.
    return trust != 0 ? trust : machineTrustsSigner(path);
}

void setTrustVerifierForTesting(TrustVerifier verifier) { trustVerifier = verifier; }

int CheckFileIntegrity(const char* path, const char* sourceUrl, PackageHold* hold,
                       bool mayAskUser) {
    LOG_INFO(tstrings::format("Verify integrity of \"%s\" file from \"%s\"...",
                              path != nullptr ? path : "(null)",
                              sourceUrl != nullptr ? sourceUrl : "(null)"));
    if (path == nullptr) {
        return kIntegrityFailed;
    }
    const bool trustedSource = sourceUrl == nullptr || IsTrustedSource(sourceUrl);
    const std::wstring widePath = tstrings::fromAnsi(path, CP_THREAD_ACP);
    LONG trust = checkTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), widePath);
    // A good first answer stands when the source is trusted or not known, or when nobody may be
    // asked.
    if (trust == 0 && (trustedSource || !mayAskUser)) {
        return kIntegrityTrusted;
    }
    // Windows may now ask the user: a package from elsewhere is the user's call.
    if (mayAskUser) trust = checkTrust(nullptr, widePath);
    if (trust == 0) {
        return kIntegrityTrusted;
    }
    if (hold != nullptr) hold->release();
    tryDeleteFile(path);
    LOG_ERROR(tstrings::format("Integrity verification failed for \"%s\"", path));
    return integrityResult(trust);
}
