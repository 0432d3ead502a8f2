// The few switches the first stages need, read straight from the command line.
// The installer's configuration will take this over.
#pragma once

#include <string>

struct EarlyOptions {
    bool silent = false;        // "/s" or "-download"
    bool downloadOnly = false;  // "-download"
    bool showUsage = false;     // "/h"
    std::string programArgument;
};

// Parses a command line as GetCommandLineW returns it.
EarlyOptions ReadEarlyOptions(const wchar_t* commandLine);
