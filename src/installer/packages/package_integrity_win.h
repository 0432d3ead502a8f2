// Acceptance of downloaded packages: the SHA-256 digest against the built-in
// table, and the Authenticode signature of the runtime package.
#pragma once

#include <memory>
#include <string>

#include "foundation/win.h"
#include "installer/common/exit_codes.h"
#include "installer/packages/package_hold_win.h"

// Size of the caller's diagnostic text buffer that the checks fill.
const size_t kDiagnosticTextSize = 2048;

// Why the last download check failed, for the install ping (kDownloadDetail*).
extern int downloadDetail;

// SHA-256 through CryptoAPI over data given in pieces.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    // False once any CryptoAPI call failed (see failedCall; the last error kept).
    bool add(const void* data, size_t size);
    // The digest as 64 lower-case hex digits.
    bool finish(std::string& hex);
    // The CryptoAPI call that failed, or null.
    const char* failedCall() const { return failedCall_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    const char* failedCall_ = nullptr;
};

// The SHA-256 of a file as 64 lower-case hex digits; false (logged at ERROR)
// when the file cannot be read or hashed.
bool fileDigest(const char* path, std::string& hex);

// True when the SHA-256 of the file, as 64 lower-case hex digits, equals
// `expected` (null never matches). Failures and mismatches are logged at ERROR.
bool verifyCheckSum(const char* path, const char* expected);

// True when `actual` equals `expected` (null never matches); a mismatch is
// logged at ERROR as verifyCheckSum logs it for `path`.
bool checkSumMatches(const char* path, const char* expected, const std::string& actual);

// Reads the whole file `path` (at most `maxSize` bytes) through one handle
// into `bytes` and accepts it when the SHA-256 of exactly those bytes is
// `expected`: what is used afterwards is `bytes`, never the file again. False
// (logged as verifyCheckSum logs, `bytes` empty) otherwise.
bool readCheckedFile(const char* path, const char* expected, size_t maxSize, std::string& bytes);

// Copies the file that `hold` holds, from its first byte and through the held
// handle, into `copy`, a file made new (nothing of that name may exist), and
// gives the SHA-256 of the bytes copied: the copy is exactly what was hashed.
// False (logged, no copy left) when the file cannot be read or the copy made.
bool copyHeldFile(const PackageHold& hold, const std::string& copy, std::string& digestHex);

// The same into the open file `output` (written from its current position and
// flushed); false (logged) when the file cannot be read or the copy written.
bool copyHeldInto(const PackageHold& hold, HANDLE output, std::string& digestHex);

// True when the file exists and, when its name is one of the built-in digest
// table's, its digest matches. A missing file sets 900; a mismatch sets 901 and
// deletes the file. `message`: null or kDiagnosticTextSize bytes, receives the
// reason of a failure. With a `hold`, the file is held before its digest is
// taken and stays held when it is accepted; a file that cannot be held (another
// program has it open for writing) is refused with 901 and left alone.
// With a `checkedCopy` as well (a path in the working folder), the digest is
// taken while the held file is copied there, and an accepted file's hold moves
// to the copy: later steps use the copy, never the download.
bool IsFileDownloaded(const char* path, char* message, PackageHold* hold = nullptr,
                      const char* checkedCopy = nullptr);

// Results of CheckFileIntegrity.
const int kIntegrityTrusted = 0;
const int kIntegrityNotTrusted = kExitPackageNotTrusted;
const int kIntegrityFailed = kExitPackageCheckFailed;

// The Authenticode check of a downloaded package: once without user interface,
// and when that fails or the package came from a host outside the maker's
// (`sourceUrl`, null for "not known"), once more where Windows may ask the user
// unless `mayAskUser` is false (silent runs): then the first answer stands.
// A rejected file is deleted (its `hold`, when given, released first).
int CheckFileIntegrity(const char* path, const char* sourceUrl, PackageHold* hold = nullptr,
                       bool mayAskUser = true);

// WinVerifyTrust in its older form for `path`: `window` INVALID_HANDLE_VALUE
// forbids any user interface, null allows it. Returns its result, or, when it
// trusts the file, machineTrustsSigner's (package_signer_win.h): a root that
// only the user trusts gives TRUST_E_SUBJECT_NOT_TRUSTED.
LONG verifyTrustOfFile(HWND window, const std::wstring& path);

// Tests supply the trust decision (a file signed by an untrusted authority
// cannot be made under every platform); null restores WinVerifyTrust.
using TrustVerifier = LONG (*)(HWND window, const std::wstring& path);
void setTrustVerifierForTesting(TrustVerifier verifier);
