// Where Windows Installer's command-line program is: every start of msiexec.exe
// names it by this full path, never by a bare name that the program's own
// folder or the current folder could answer.
#pragma once

#include <string>

// The full path of msiexec.exe: Windows Installer's own folder, else the system folder.
std::string MsiexecPath();
