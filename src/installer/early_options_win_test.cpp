/*
 * Runs ReadEarlyOptions on whole command lines and compares every field of the result.
 */
#include "installer/early_options_win.h"

#include <gtest/gtest.h>

// "/silent", "/hh", "s" and "h" set nothing, since only a whole argument counts. "-download" alone
// also makes the run silent, and the quotes around the program's path are removed.
TEST(EarlyOptions, SwitchesOfTheFirstStages) {
    const struct {
        const wchar_t* commandLine;
        bool silent, downloadOnly, showUsage;
        const char* program;
    } cases[] = {
        {L"\"C:\\dl\\tinstall.exe\" /s /h", true, false, true, "C:\\dl\\tinstall.exe"},
        {L"tinstall.exe", false, false, false, "tinstall.exe"},
        {L"tinstall.exe /S", true, false, false, "tinstall.exe"},
        {L"tinstall.exe -download", true, true, false, "tinstall.exe"},
        {L"tinstall.exe /silent /hh s h", false, false, false, "tinstall.exe"},
    };
    for (const auto& c : cases) {
        const EarlyOptions o = ReadEarlyOptions(c.commandLine);
        EXPECT_EQ(c.silent, o.silent);
        EXPECT_EQ(c.downloadOnly, o.downloadOnly);
        EXPECT_EQ(c.showUsage, o.showUsage);
        EXPECT_EQ(c.program, o.programArgument);
    }
}
