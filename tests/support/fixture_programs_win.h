// Starting the fixture programs that the build puts next to the test programs
// (shm_peer.exe, flag_holder.exe, log_writer.exe, ...).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/win.h"

namespace fixtures {

// Upper bound for a fixture program's run; only reached when something is broken.
const DWORD kRunBoundMs = 60000;

// The folder of the running test program, where the fixture programs are built.
inline std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self(path);
    return self.substr(0, self.find_last_of('\\'));
}

inline std::string programPath(const std::string& exeName) {
    return programFolder() + "\\" + exeName;
}

// Starts `exeName` from the program folder with `arguments`; returns 0 or the
// CreateProcess error. Under Wine on a loaded machine a start now and then fails
// with ERROR_INTERNAL_ERROR (the child dies while it initialises), so a start that
// fails that way is tried again a few times.
inline DWORD start(const std::string& exeName, const std::string& arguments,
                   PROCESS_INFORMATION& process) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string command = "\"" + programPath(exeName) + "\" " + arguments;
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

// Runs `exeName` with `arguments` to its end and returns its exit code; a start
// that fails or a run that outlasts kRunBoundMs fails the test and gives DWORD(-1).
inline DWORD run(const std::string& exeName, const std::string& arguments) {
    PROCESS_INFORMATION process;
    const DWORD error = start(exeName, arguments, process);
    if (error != ERROR_SUCCESS) {
        ADD_FAILURE() << "CreateProcess(" << exeName << " " << arguments << ") failed with "
                      << error;
        return DWORD(-1);
    }
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, kRunBoundMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        ADD_FAILURE() << exeName << " " << arguments << " did not end";
        TerminateProcess(process.hProcess, 9);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

}  // namespace fixtures
