// The few file system calls of the settings library, one implementation per
// platform (file_system_win.cpp, file_system_posix.cpp). Names are checked
// FileName objects; Windows opens them by their UTF-16 form.
#pragma once

#include <cstdio>
#include <string>

#include "settings/file_name.h"

namespace settings_impl {

// fopen/_wfopen; null when the file cannot be opened.
FILE* openFile(const FileName& name, const char* mode);
bool pathExists(const FileName& name);
// 0, or the errno of the failed creation.
int makeDirectory(const FileName& name);
void removeFile(const FileName& name);
// Moves `replacement` over `target`; on Windows the target keeps its security.
bool replaceFile(const FileName& target, const FileName& replacement);
// Creates a new file (never opens an existing one) with the access list of a
// runtime configuration file and writes `text`: 0, 304 when it cannot be
// created, 306 when the text is not written whole (the file is removed then).
int writeNewProtectedFile(const FileName& name, const std::string& text);

// UTF-8 current directory; settings::Exception 200 when it cannot be had.
std::string currentDirectory();
// UTF-8 common application data folder; settings::Exception 200 when missing.
std::string commonAppDataDir();

}  // namespace settings_impl
