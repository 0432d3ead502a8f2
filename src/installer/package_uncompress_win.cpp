/*
 * Replaces a compressed package with its decoded content under the same name. ExtraUnCompression
 * decodes into a temporary file in the given folder and moves that over the original only after
 * the whole stream was decoded, flushed and closed. UncompressDownloadedFile wraps it for the
 * download steps: on failure it fills in the message, sets downloadDetail and tries to remove the
 * file.
 */
#include "installer/package_uncompress_win.h"

#include "foundation/win.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/package_integrity_win.h"
#include "lzma/lzma_alone_decoder.h"
#include "platform/all_utils.h"
#include "platform/file_utils_win.h"
#include "platform/unique_handle_win.h"

namespace {

const char kTempName[] = "msi.tmp";

class FileSource : public lzma::ByteSource {
  public:
    explicit FileSource(HANDLE file) : file_(file) {}
    bool read(uint8_t* buffer, size_t size, size_t& got) override {
        DWORD n = 0;
        // ReadFile counts in a DWORD, so a larger request is cut down; the decoder learns the real
        // amount from `got`, where 0 means the end of the file.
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

class FileSink : public lzma::ByteSink {
  public:
    explicit FileSink(HANDLE file) : file_(file) {}
    bool write(const uint8_t* buffer, size_t size) override {
        // Writes in pieces of at most 1 MiB and advances by what was really written: 2.5 MiB goes
        // out as 1, 1 and 0.5. A write of 0 bytes counts as a failure, or the loop would never
        // end.
        while (size > 0) {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
            if (!WriteFile(file_, buffer, want, &n, nullptr) || n == 0) {
                return false;
            }
            buffer += n;
            size -= n;
        }
        return true;
    }

  private:
    HANDLE file_;
};

// Decodes `file` into `temp`, a file made anew; false (after an ERROR record)
// when the stream does not decode. The last error is left for the caller's record.
bool decodeInto(const std::string& file, const std::string& temp) {
    UniqueHandle input(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!input.valid()) {
        return false;
    }
    // CREATE_NEW fails if the file exists, which is why the caller deletes a leftover first.
    UniqueHandle output(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.valid()) {
        return false;
    }
    FileSource source(input.get());
    FileSink sink(output.get());
    const lzma::DecodeResult result = lzma::decodeLzmaAlone(source, sink);
    if (result != lzma::DecodeResult::ok) {
        // Saved before logging, which may change the last error. When the data itself is bad no
        // Windows call failed, so ERROR_INVALID_DATA stands in.
        const DWORD error = GetLastError();
        LOG_ERROR("Decoding " << file << " failed: " << lzma::describe(result));
        SetLastError(result == lzma::DecodeResult::readError ||
                             result == lzma::DecodeResult::writeError
                         ? error
                         : ERROR_INVALID_DATA);
        return false;
    }
    if (!FlushFileBuffers(output.get())) {
        return false;
    }
    // Closed by hand because the handle's destructor could not report a failed close.
    const HANDLE closing = output.release();
    return CloseHandle(closing) != FALSE;
}

}  // namespace

bool ExtraUnCompression(const char* folder, const char* file) {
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
    bool done = decodeInto(file, temp);
    if (done) {
        // MoveFileA does not overwrite, so the original must go first; decodeInto has closed both
        // files by now.
        DeleteFileA(file);
        done = MoveFileA(temp.c_str(), file) != FALSE;
    }
    if (!done) {
        // Read before DeleteFileA can overwrite it.
        const DWORD error = GetLastError();
        DeleteFileA(temp.c_str());
        logit(
            tstrings::format("ExtraUnCompression: Failed with error %d", static_cast<int>(error)));
    }
    return done;
}

bool UncompressDownloadedFile(const char* folder, const char* file, char* message) {
    if (ExtraUnCompression(folder, file)) {
        return true;
    }
    if (message != nullptr) {
        std::snprintf(message, kDiagnosticTextSize, "%s",
                      "Uncompression of downloaded file failed.");
    }
    downloadDetail = kDownloadDetailUncompression;
    // The file may already be gone if the final move was what failed.
    if (file != nullptr && fileExists(file)) {
        tryDeleteFile(file);
    }
    return false;
}
