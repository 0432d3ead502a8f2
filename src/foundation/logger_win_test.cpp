#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

#include "foundation/log_platform.h"
#include "foundation/logger.h"
#include "foundation/win.h"
#include "foundation/file_path.h"
#include "foundation/process_folders_win.h"
#include "support/processes_win.h"
#include "support/read_file.h"
#include "support/unix_link_win.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::string freshFolder(const std::string& name) {
    const std::string dir = joinPath(processfolders::tempDir(), name);
    CreateDirectoryA(dir.c_str(), nullptr);
    DeleteFileA(joinPath(dir, "tusched.log").c_str());
    return dir;
}

// Keeps the log's writer lock on a thread of its own, as another installer that
// hangs (or any program that takes the lock's name) would, until destroyed.
class WriterLockKeeper {
  public:
    explicit WriterLockKeeper(const std::string& logPath)
        : held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          letGo_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_([this, logPath] {
              const logplatform::WriterLock lock(logPath);
              const bool acquired = lock.acquire(true) == logplatform::WriterLock::Result::acquired;
              SetEvent(held_);
              WaitForSingleObject(letGo_, 120000);
              if (acquired) lock.release();
          }) {
        WaitForSingleObject(held_, 120000);
    }
    ~WriterLockKeeper() {
        SetEvent(letGo_);
        thread_.join();
        CloseHandle(held_);
        CloseHandle(letGo_);
    }

  private:
    HANDLE held_;
    HANDLE letGo_;
    std::thread thread_;
};

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(LoggerOnWindows, ProcessLogIsTuschedLogInTheTemporaryFolder) {
    char temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, temp);
    ASSERT_GT(length, 1u);
    EXPECT_EQ(std::string(temp, length) + "tusched.log", Logger::instance().path());
    EXPECT_EQ("foundation_win_test.exe", processName());
}

TEST(LoggerOnWindows, LineFeedsAreStoredAsCrLf) {
    const std::string path = joinPath(freshFolder("logger_crlf"), "tusched.log");
    const Logger logger(path);
    logger.write(LogLevel::INFO, "a\nb", "C:\\src\\x.cpp", 3, "f");
    const std::string text = readFile(path);
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\[[^\]]+ x\.cpp:3 \(f\)\]\r\n\tINFO: a\r\nb\r\n)")))
        << text;
}

TEST(LoggerOnWindows, FileHeldWithoutWriteSharingLosesTheRecordAfterTenAttempts) {
    const std::string path = joinPath(freshFolder("logger_held"), "tusched.log");
    const Logger logger(path);
    logger.write(LogLevel::INFO, "before", "x.cpp", 1, "f");
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    const ULONGLONG start = GetTickCount64();
    logger.write(LogLevel::INFO, "lost", "x.cpp", 2, "f");
    const ULONGLONG elapsed = GetTickCount64() - start;
    CloseHandle(holder);
    logger.write(LogLevel::INFO, "after", "x.cpp", 3, "f");
    const std::string text = readFile(path);
    EXPECT_NE(std::string::npos, text.find("INFO: before"));
    EXPECT_EQ(std::string::npos, text.find("INFO: lost"));
    EXPECT_NE(std::string::npos, text.find("INFO: after"));
    EXPECT_LT(elapsed, 2000u);  // bounded retries, not a wait for the holder
}

// Two programs log into one file at once: every record arrives whole.
TEST(LoggerOnWindows, ConcurrentProcessesLoseNoRecordAndNeverInterleave) {
    const std::string dir = freshFolder("logger_concurrent");
    const int kRecords = 3000;
    char savedTmp[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", savedTmp, MAX_PATH);
    SetEnvironmentVariableA("TMP", dir.c_str());
    PROCESS_INFORMATION children[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DWORD(ERROR_SUCCESS),
                  testsupport::startFixture(
                      "log_writer.exe",
                      "writer" + std::to_string(i) + " " + std::to_string(kRecords), children[i]));
    }
    SetEnvironmentVariableA("TMP", savedTmp);
    for (auto& child : children) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.hProcess, 120000));
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    const std::string text = readFile(joinPath(dir, "tusched.log"));
    const std::regex record(
        R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}, log_writer\.exe \(PID: \d+, TID: \d+\), log_writer\.cpp:\d+ \(main\)\]\r\n\tINFO: (writer\d) record (\d+) x{300}\r\n)");
    std::map<std::string, int> next;
    size_t matchedBytes = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it) {
        const std::string who = (*it)[1];
        EXPECT_EQ(next[who], std::stoi((*it)[2])) << "record out of order or missing for " << who;
        next[who] = std::stoi((*it)[2]) + 1;
        matchedBytes += it->length();
    }
    EXPECT_EQ(kRecords, next["writer0"]);
    EXPECT_EQ(kRecords, next["writer1"]);
    EXPECT_EQ(text.size(), matchedBytes) << "bytes outside whole records";
}

// A writer that keeps the lock costs the run one bounded wait: the later records
// take the lock only when it is free, and still reach the file when it opens.
TEST(LoggerOnWindows, LockKeptByAnotherWriterCostsOneWaitPerRunNotOnePerRecord) {
    const std::string path = joinPath(freshFolder("logger_lock_kept"), "tusched.log");
    const Logger logger(path);
    const int kRecords = 8;
    ULONGLONG elapsed = 0;
    {
        const WriterLockKeeper keeper(path);
        const ULONGLONG start = GetTickCount64();
        for (int i = 0; i < kRecords; ++i) {
            logger.write(LogLevel::INFO, "kept " + std::to_string(i), "x.cpp", i, "f");
        }
        elapsed = GetTickCount64() - start;
    }
    logger.write(LogLevel::INFO, "let go", "x.cpp", 99, "f");
    const std::string text = readFile(path);
    EXPECT_EQ(kRecords, countOf(text, "INFO: kept ")) << text;
    EXPECT_EQ(1, countOf(text, "INFO: let go")) << text;
    // One wait is kWaitMs; a wait per record would be kRecords times that.
    EXPECT_LT(elapsed, 3u * logplatform::WriterLock::kWaitMs)
        << "ms for " << kRecords << " records";
}

// A program that keeps the file open without write sharing costs the run one
// round of open retries; the records written meanwhile are lost, later ones are not.
TEST(LoggerOnWindows, FileKeptByAnotherProgramCostsOneRoundOfRetriesPerRunNotOnePerRecord) {
    const std::string path = joinPath(freshFolder("logger_file_kept"), "tusched.log");
    const Logger logger(path);
    logger.write(LogLevel::INFO, "before", "x.cpp", 1, "f");
    HANDLE keeper = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, keeper);
    const int kRecords = 1000;
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < kRecords; ++i) {
        logger.write(LogLevel::INFO, "lost", "x.cpp", 2, "f");
    }
    const ULONGLONG elapsed = GetTickCount64() - start;
    CloseHandle(keeper);
    logger.write(LogLevel::INFO, "after", "x.cpp", 3, "f");
    const std::string text = readFile(path);
    EXPECT_EQ(1, countOf(text, "INFO: before"));
    EXPECT_EQ(0, countOf(text, "INFO: lost"));
    EXPECT_EQ(1, countOf(text, "INFO: after"));
    // A round of retries sleeps at least 9 ms: one per record would take 9 s or more.
    EXPECT_LT(elapsed, 4500u) << "ms for " << kRecords << " records";
}

// The elevated installer logs into the user's temporary folder, where any
// program of the user can plant a link at the file or the folder: the log then
// writes nothing for the rest of the run, never where the link leads.
TEST(LoggerOnWindows, LinkAtTheFileOrItsFolderGetsNoRecordForTheRun) {
    const std::string dir = freshFolder("logger_linked");
    const std::string elsewhere = joinPath(dir, "elsewhere");
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    const std::string planted = joinPath(elsewhere, "tusched.log");
    enum Link { hardLinkAtFile, unixLinkAtFile, unixLinkAtFolder };
    struct Case {
        const char* what;
        Link link;
        std::string logPath;
        std::string linkPath;
    };
    const Case cases[] = {
        {"hard link at the file", hardLinkAtFile, joinPath(dir, "tusched.log"),
         joinPath(dir, "tusched.log")},
        {"Unix link at the file", unixLinkAtFile, joinPath(joinPath(dir, "file"), "tusched.log"),
         joinPath(joinPath(dir, "file"), "tusched.log")},
        {"Unix link at the folder", unixLinkAtFolder,
         joinPath(joinPath(dir, "folder"), "tusched.log"), joinPath(dir, "folder")},
    };
    CreateDirectoryA(joinPath(dir, "file").c_str(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(planted, "someone else's file");
        const bool made = c.link == hardLinkAtFile
                              ? CreateHardLinkA(c.linkPath.c_str(), planted.c_str(), nullptr) != 0
                              : testsupport::plantUnixLink(
                                    c.link == unixLinkAtFolder ? elsewhere : planted, c.linkPath);
        if (!made) {
            ADD_FAILURE() << "cannot plant the link here";
            continue;
        }
        const Logger logger(c.logPath);
        logger.write(LogLevel::INFO, "through the link", "x.cpp", 1, "f");
        EXPECT_EQ("someone else's file", readFile(planted));
        // Whatever lies there later, the run has stopped logging. (Only the
        // hard link is taken away: Wine deletes or moves what a Unix link leads to.)
        if (c.link == hardLinkAtFile) {
            ASSERT_TRUE(DeleteFileA(c.linkPath.c_str()));
        }
        logger.write(LogLevel::INFO, "after the link", "x.cpp", 2, "f");
        EXPECT_EQ("someone else's file", readFile(planted));
        if (c.link == hardLinkAtFile) {
            EXPECT_FALSE(testsupport::exists(c.logPath));
        }
    }
}
