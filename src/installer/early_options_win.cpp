/*
 * Lets the shell split the raw command line and compares each whole argument, in any letter case,
 * with the few known switches.
 */
#include "installer/early_options_win.h"

#include "foundation/win.h"

#include <shellapi.h>

#include "foundation/tstrings.h"

EarlyOptions ReadEarlyOptions(const wchar_t* commandLine) {
    EarlyOptions options;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(commandLine, &count);
    if (args == nullptr) {
        return options;
    }
    for (int i = 0; i < count; ++i) {
        const std::string arg = tstrings::toAnsi(args[i]);
        // The program's own name comes first and is not compared with the switches.
        if (i == 0) {
            options.programArgument = arg;
        } else if (tstrings::equals(arg, "/s", tstrings::CompareIgnoreCase)) {
            options.silent = true;
        } else if (tstrings::equals(arg, "/h", tstrings::CompareIgnoreCase)) {
            options.showUsage = true;
        } else if (tstrings::equals(arg, "-download", tstrings::CompareIgnoreCase)) {
            options.downloadOnly = true;
            options.silent = true;
        }
    }
    // The array and its strings are one allocation, so this single call frees both.
    LocalFree(args);
    return options;
}
