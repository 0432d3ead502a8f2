// The run state that WinMain keeps from its first stage to its exit code.
#pragma once

#include <string>

struct WrapperState {
    int resultCode = 0;        // the exit code; set by the first failing stage
    bool silent = false;       // "/s" or "-download": no dialogs or message boxes
    bool downloadOnly = false; // "-download": download, verify and stop
    bool showUsage = false;    // "/h": show the usage text and exit -2
    std::string programArgument;  // the program's path as the process received it
};
