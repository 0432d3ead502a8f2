// Path text helpers that need no file system.
#pragma once

#include <string>

// `dir` without trailing '\' or '/', a single '\', then `name` without one
// leading separator; an empty side yields the other side.
std::string joinPath(const std::string& dir, const std::string& name);
