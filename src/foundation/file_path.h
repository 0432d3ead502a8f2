// Path text helpers that need no file system. A separator is '\' or '/'.
#pragma once

#include <string>

bool isSeparator(char c);
// The text after the last separator, or the whole path when it has none.
std::string fileName(const std::string& path);
// `path` without the separators at its end.
std::string removeTrailingSeparators(const std::string& path);
// `dir` without trailing separators, a single '\', then `name` without one
// leading separator; an empty side yields the other side.
std::string joinPath(const std::string& dir, const std::string& name);
