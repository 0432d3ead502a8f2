// Helpers of the tests that run the fixture programs built beside the test
// programs (shm_peer.exe, flag_holder.exe, log_writer.exe, ...): where they are,
// starting and running them, the environment that steers them, their records,
// and (support/log_tail.h) the log written meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/win.h"
#include "foundation/file_path.h"
#include "platform/executor_win.h"
#include "platform/sys_info.h"
#include "support/log_tail.h"
#include "support/read_file.h"

namespace testsupport {

// Upper bound for a fixture program's run; only reached when something is broken.
const DWORD kRunBoundMs = 60000;

inline bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder of the running test program, where the fixture programs are built.
inline std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self(path);
    return self.substr(0, self.find_last_of('\\'));
}

// The full path of a fixture program.
inline std::string fixture(const std::string& name) { return programFolder() + "\\" + name; }

// Starts fixture `name` with `arguments`; returns 0 or the CreateProcess error.
// Under Wine on a loaded machine a start now and then fails with
// ERROR_INTERNAL_ERROR (the child dies while it initialises), so a start that
// fails that way is tried again a few times.
inline DWORD startFixture(const std::string& name, const std::string& arguments,
                          PROCESS_INFORMATION& process) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string command = "\"" + fixture(name) + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        process = PROCESS_INFORMATION();
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process)) {
            return ERROR_SUCCESS;
        }
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR) break;
        Sleep(200);
    }
    return error;
}

// Runs fixture `name` with `arguments` to its end and returns its exit code; a
// start that fails or a run that outlasts kRunBoundMs fails the test and gives
// DWORD(-1).
inline DWORD runFixture(const std::string& name, const std::string& arguments) {
    PROCESS_INFORMATION process;
    const DWORD error = startFixture(name, arguments, process);
    if (error != ERROR_SUCCESS) {
        ADD_FAILURE() << "CreateProcess(" << name << " " << arguments << ") failed with " << error;
        return DWORD(-1);
    }
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, kRunBoundMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        ADD_FAILURE() << name << " " << arguments << " did not end";
        TerminateProcess(process.hProcess, 9);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

// Sets an environment variable for the object's lifetime (children inherit it).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedEnv() { SetEnvironmentVariableA(name_, nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

// A fresh record file for the fixtures, named after the test. The programs
// that the installer's Executor starts get a clean environment: the tests'
// own TDS_ variables, which steer the doubles, are passed on to them.
class Record {
  public:
    explicit Record(const std::string& name)
        : path_(joinPath(SysInfo::getTempDir(), name + ".record")),
          env_("TDS_FIXTURE_RECORD", path_) {
        DeleteFileA(path_.c_str());
        Executor::passVariablesForTesting("TDS_");
    }
    ~Record() { DeleteFileA(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string text() const { return readFile(path_); }
    // Waits (bounded) until the record holds `what`.
    bool waitFor(const std::string& what, DWORD milliseconds = 20000) const {
        for (DWORD waited = 0;; waited += 50) {
            if (text().find(what) != std::string::npos) {
                return true;
            }
            if (waited >= milliseconds) {
                return false;
            }
            Sleep(50);
        }
    }

  private:
    std::string path_;
    ScopedEnv env_;
};

}  // namespace testsupport
