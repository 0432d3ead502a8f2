/*
 * Asks Windows for two paths and retries when the first buffer is too short, once with the
 * reported size for one and by doubling for the other.
 */
#include "foundation/process_folders_win.h"

#include <stdexcept>
#include <vector>

#include "foundation/file_path.h"
#include "foundation/tds_error.h"
#include "foundation/win.h"

namespace processfolders {

std::string tempDir() {
    std::vector<char> buffer(MAX_PATH + 1);
    DWORD n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    // When the buffer is too short, n is the size needed, terminator included; on success it
    // leaves the terminator out, so n stays below the buffer size.
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n >= buffer.size()) {
        TDS_THROW(std::runtime_error("GetTempPath() failed"));
    }
    return removeTrailingSeparators(std::string(buffer.data(), n));
}

std::string moduleFilePath(size_t initialBufferSize) {
    // At least 1, since doubling 0 would never grow the buffer.
    std::vector<char> buffer(initialBufferSize > 0 ? initialBufferSize : 1);
    for (;;) {
        const DWORD n =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            TDS_THROW(std::runtime_error("GetModuleFileName(NULL) failed"));
        }
        // A truncated path returns the full buffer size, so only a smaller n proves that the path
        // is whole.
        if (n < buffer.size()) {
            return std::string(buffer.data(), n);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace processfolders
