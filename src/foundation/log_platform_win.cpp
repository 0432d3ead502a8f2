#include <cctype>
#include <cstdio>

#include "foundation/log_platform.h"
#include "foundation/process_folders_win.h"
#include "foundation/tstrings.h"
#include "foundation/unlinked_file_win.h"
#include "foundation/win.h"

namespace logplatform {

namespace {

// Mutex names may not contain a backslash; the name stands for the log file, whatever
// the case of its path.
std::string writerLockName(const std::string& logPath) {
    unsigned long long hash = 14695981039346656037ULL;  // FNV-1a
    for (char c : logPath) {
        hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        hash *= 1099511628211ULL;
    }
    char name[48];
    std::snprintf(name, sizeof name, "Local\\TdsLogWriter-%llx", hash);
    return name;
}

}  // namespace

LogTime localTime() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LogTime{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                   st.wMinute, st.wSecond, st.wMilliseconds};
}

unsigned processId() { return GetCurrentProcessId(); }

unsigned threadId() { return GetCurrentThreadId(); }

void sleepOneMillisecond() { Sleep(1); }

Append appendRecord(const std::string& path, const std::string& record) {
    // The elevated installer writes this file in the user's temporary folder,
    // where any program of the user can put a link at the file or the folder.
    HANDLE opened = INVALID_HANDLE_VALUE;
    std::string why;
    const AppendOpen open =
        openForAppendThroughNoLink(tstrings::fromAnsi(path), FILE_SHARE_READ, opened, why);
    if (open != AppendOpen::opened) {
        return open == AppendOpen::refused ? Append::refused : Append::notOpened;
    }
    // Line feeds are stored as CR LF.
    std::string text;
    text.reserve(record.size() + 16);
    for (char c : record) {
        if (c == '\n') text += '\r';
        text += c;
    }
    DWORD written = 0;
    WriteFile(opened, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(opened);
    return Append::written;
}

std::string tempDir() { return processfolders::tempDir(); }

std::string processModulePath() { return processfolders::moduleFilePath(MAX_PATH); }

WriterLock::WriterLock(const std::string& logPath)
    : handle_(CreateMutexA(nullptr, FALSE, writerLockName(logPath).c_str())) {}

WriterLock::~WriterLock() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
}

WriterLock::Result WriterLock::acquire(bool wait) const {
    if (handle_ == nullptr) {
        return Result::unavailable;
    }
    // An abandoned mutex (its holder was killed) is ours now, which is fine.
    const DWORD r = WaitForSingleObject(handle_, wait ? kWaitMs : 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
        return Result::acquired;
    }
    return r == WAIT_TIMEOUT ? Result::busy : Result::unavailable;
}

void WriterLock::release() const { ReleaseMutex(handle_); }

}  // namespace logplatform
