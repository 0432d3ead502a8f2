#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "foundation/logger.h"
#include "foundation/win.h"
#include "platform/file_path.h"
#include "platform/sys_info.h"
#include "support/processes_win.h"
#include "support/read_file.h"

using testsupport::readFile;

namespace {

std::string freshFolder(const std::string& name) {
    const std::string dir = joinPath(SysInfo::getTempDir(), name);
    CreateDirectoryA(dir.c_str(), nullptr);
    DeleteFileA(joinPath(dir, "tusched.log").c_str());
    return dir;
}

}  // namespace

TEST(LoggerOnWindows, ProcessLogIsTuschedLogInTheTemporaryFolder) {
    EXPECT_EQ(joinPath(SysInfo::getTempDir(), "tusched.log"), Logger::instance().path());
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
