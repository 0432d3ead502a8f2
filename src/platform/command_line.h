// Building a program's command line from separate arguments.
#pragma once

#include <string>

// `argument` as one argument of a command line that the program reads with the
// usual Windows rules (CommandLineToArgvW, the C run-time): enclosed in double
// quotes, each quote inside escaped with a backslash, and each run of
// backslashes before a quote (or the closing one) doubled.
std::string quoteArgument(const std::string& argument);
