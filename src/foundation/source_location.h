// Where an error was raised or a log record was written: source file, qualified
// function name and line. Built at the call site by TDS_HERE.
#pragma once

#include <string>

struct SourceLocation {
    const char* file;      // full source path as the compiler gives it
    std::string function;  // qualified name, for example "ipc::Thread::join"
    int line;
};

// Turns a compiler signature ("std::string tstrings::format(const char*, ...)")
// into the qualified function name ("tstrings::format"). An anonymous namespace
// is written "`anonymous-namespace'" so records read the same from every compiler.
std::string qualifiedFunctionName(const char* signature);

// The text after the last '\' or '/' of a path; the whole path when it has none.
const char* fileNamePart(const char* path);

#define TDS_HERE (SourceLocation{__FILE__, qualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__})
