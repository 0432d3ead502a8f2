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
void removeFile(const FileName& name);
// Writes `text` to the canonical `name`, creating the folders on the way
// (311 when one cannot be created). An existing file is replaced whole by a
// new one written beside it ("<name>.new"), and keeps its access list; with
// `textMode` each line feed is stored there as CR LF. A missing file is
// created (never opening one that appears meanwhile) with the access list of
// a runtime configuration file, the text unchanged. 304 when a file cannot be
// created or replaced, 306 when the text is not written whole; the old
// content stays whole then. On Windows the folders are made with an access
// list that only administrators can change, walked from the drive's root
// without following any link or junction, and held open meanwhile.
int saveTextFile(const FileName& name, const std::string& text, bool textMode);

// UTF-8 current directory; settings::Exception 200 when it cannot be had.
std::string currentDirectory();
// UTF-8 common application data folder; settings::Exception 200 when missing.
std::string commonAppDataDir();

}  // namespace settings_impl
