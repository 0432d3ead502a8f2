// The Windows Installer options that the installer description adds
// (online-options) may set properties, but none that makes Windows Installer
// load a file that the installer has not checked: no patch, no transform other
// than the package's own embedded ones (":" + name), and no value that names a
// file elsewhere (a UNC path, a drive path or a URL). Free of Windows.
#pragma once

#include <string>
#include <vector>

// `options` without the properties that may not pass; their names (as written)
// go to `dropped`. Everything else stays as it was written, the text unchanged
// when nothing is dropped. The sponsor offer's own SPWEB and MSDIR pass: the
// installer reads them itself and checks what it fetches with them.
std::string FilterOnlineOptions(const std::string& options, std::vector<std::string>& dropped);
