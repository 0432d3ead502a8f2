/*
 * Replaces a compressed package by its decoded content under the same name. ExtraUnCompression
 * clears away an old temporary file, decodeInto streams the package through FileSource and
 * FileSink into a new one, and only a complete result takes over the package's name. The sink's
 * digest travels back to holdDecoded, which compares it with the file found under that name.
 * Failures are explained by the thread's last error, so its value is read before cleanup or
 * logging can overwrite it. UncompressDownloadedFile wraps this with the final cleanup and the
 * report to its caller.
 */
#include "installer/packages/package_uncompress_win.h"

#include "foundation/win.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "foundation/logit.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/packages/package_integrity_win.h"
#include "lzma/lzma_alone_decoder.h"
#include "platform/file_utils_win.h"
#include "platform/scoped_handle_win.h"

namespace {

const char kTempName[] = "msi.tmp";

class FileSource : public lzma::ByteSource {
  public:
    explicit FileSource(HANDLE file) : file_(file) {}
    // At the end of the file ReadFile succeeds with zero bytes, so a `got` of 0 means the end and
    // false a real error.
    bool read(uint8_t* buffer, size_t size, size_t& got) override {
        DWORD n = 0;
        const DWORD want =
            static_cast<DWORD>(std::min<size_t>(size, std::numeric_limits<DWORD>::max()));
        if (!ReadFile(file_, buffer, want, &n, nullptr)) {
            return false;
        }
        got = n;
        return true;
    }

  private:
    HANDLE file_;
};

// Writes the decoded bytes and takes their digest on the way, so that the file
// can later be recognised as what was decoded.
class FileSink : public lzma::ByteSink {
  public:
    explicit FileSink(HANDLE file) : file_(file) {}
    bool write(const uint8_t* buffer, size_t size) override {
        if (!digest_.add(buffer, size)) {
            return false;
        }
        while (size > 0) {
            DWORD n = 0;
            // At most 1 MiB goes out per call: 2.5 MiB take three calls when each writes all it is
            // asked to.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
            // A write that succeeds with no bytes counts as failure, or the loop would never end.
            if (!WriteFile(file_, buffer, want, &n, nullptr) || n == 0) {
                return false;
            }
            buffer += n;
            size -= n;
        }
        return true;
    }
    bool finish(std::string& hex) { return digest_.finish(hex); }

  private:
    HANDLE file_;
    Sha256 digest_;
};

// Decodes `file` into `temp`, a file made anew, and gives the digest of what it
// wrote; false (after an ERROR record) when the stream does not decode. The last
// error is left for the caller's record.
bool decodeInto(const std::string& file, const std::string& temp, unsigned long long maxBytes,
                std::string& digest) {
    UniqueHandle input(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!input.valid()) {
        return false;
    }
    // CREATE_NEW fails if anything has taken the name since the caller deleted the old file, and a
    // share mode of 0 keeps others from opening it until it is closed.
    UniqueHandle output(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.valid()) {
        return false;
    }
    FileSource source(input.get());
    FileSink sink(output.get());
    const lzma::DecodeResult result = lzma::decodeLzmaAlone(source, sink, maxBytes);
    if (result != lzma::DecodeResult::ok) {
        // Saved first, since writing the log can change the last error.
        const DWORD error = GetLastError();
        LOG_ERROR("Decoding " << file << " failed: " << lzma::describe(result)
                              << (result == lzma::DecodeResult::tooLarge
                                      ? " (at most " + tstrings::toString(maxBytes) + " bytes)"
                                      : std::string()));
        // Only read and write failures have a system error worth keeping; a bad or too large
        // stream gets ERROR_INVALID_DATA, 13.
        SetLastError(result == lzma::DecodeResult::readError ||
                             result == lzma::DecodeResult::writeError
                         ? error
                         : ERROR_INVALID_DATA);
        return false;
    }
    if (!FlushFileBuffers(output.get()) || !sink.finish(digest)) {
        return false;
    }
    // Closed by hand, because the result of the close counts here and a failure must reach the
    // caller.
    const HANDLE closing = output.release();
    return CloseHandle(closing) != FALSE;
}

// Holds the decoded package under its name, unless it is no longer what was
// decoded (it could be replaced between the decoder's close and the hold).
bool holdDecoded(PackageHold& hold, const char* file, const std::string& decodedDigest) {
    std::string heldDigest;
    // The hold comes before the digest, so that what is measured is the file already held.
    if (!hold.take(file) || !fileDigest(file, heldDigest)) {
        return false;
    }
    if (heldDigest != decodedDigest) {
        LOG_ERROR(file << " changed after it was decoded");
        hold.release();
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

}  // namespace

bool ExtraUnCompression(const char* folder, const char* file, PackageHold* hold,
                        unsigned long long maxBytes) {
    if (folder == nullptr || file == nullptr || *folder == '\0' || *file == '\0' ||
        !fileExists(file)) {
        return false;
    }
    const std::string temp = tstrings::format("%s\\%s", folder, kTempName);
    if (fileExists(temp) && !DeleteFileA(temp.c_str())) {
        logit(tstrings::format(
            "ExtraUnCompression: Unable to delete temporary un-compressed file: %s", temp.c_str()));
        return false;
    }
    std::string decodedDigest;
    bool done = decodeInto(file, temp, maxBytes, decodedDigest);
    if (done) {
        if (hold != nullptr) hold->release();  // the compressed file's last use was the decoder
        DeleteFileA(file);
        // The delete above goes unchecked: if it failed, the name is still taken and MoveFileA,
        // which does not overwrite, fails too.
        done = MoveFileA(temp.c_str(), file) != FALSE;
    }
    if (done && hold != nullptr) {
        // If this fails, msi.tmp has already been renamed, and the file under the package's name
        // stays until UncompressDownloadedFile deletes it.
        done = holdDecoded(*hold, file, decodedDigest);
    }
    if (!done) {
        const DWORD error = GetLastError();
        DeleteFileA(temp.c_str());
        logit(
            tstrings::format("ExtraUnCompression: Failed with error %d", static_cast<int>(error)));
    }
    return done;
}

bool UncompressDownloadedFile(const char* folder, const char* file, char* message,
                              PackageHold* hold, unsigned long long maxBytes) {
    if (ExtraUnCompression(folder, file, hold, maxBytes)) {
        return true;
    }
    if (hold != nullptr) hold->release();
    if (message != nullptr) {
        std::snprintf(message, kDiagnosticTextSize, "%s",
                      "Uncompression of downloaded file failed.");
    }
    downloadDetail = kDownloadDetailUncompression;
    if (file != nullptr && fileExists(file)) {
        tryDeleteFile(file);
    }
    return false;
}
