// Browser restart and the verify page. The runtime package leaves a restart
// flag ("IERESTART", "FIREFOXRESTART" in HKLM\SOFTWARE\TekoSoft) for each
// browser that held its files; when the user accepts, BrowserRestart closes
// every running Internet Explorer and Firefox whose flag is set and opens
// them again on the verify page. The Launch functions open the verify page in
// one browser. Everything here is logged and never changes the installation's
// result.
#pragma once

#include <string>

#include "foundation/win.h"

// Whether `valueName` exists as a REG_SZ under HKLM\`keyPath` (64-bit view
// first in a native 64-bit process, then the 32-bit view). With `data`, the
// text is read into it too; `size` is in/out bytes as RegQueryValueExA.
bool GetRegValueOfStringType(const char* valueName, char* data, const char* keyPath, DWORD* size);

// Deletes the flag from HKLM\SOFTWARE\TekoSoft; a missing key or value is ignored.
void DeleteRestartFlag(const char* valueName);

// Deletes the restart flags that exist; closes and relaunches Internet
// Explorer and Firefox for the flags set (only in a 32-bit view process):
// Internet Explorer is closed first, Firefox relaunched first. True when a
// browser was closed.
bool BrowserRestart();

// Results of CloseProcess.
const int kCloseNotEnded = 0;
const int kCloseEndedOnRequest = 1;
const int kCloseTerminated = 2;

// CloseProcess for every running process whose program file name is `name`
// (ignoring case) and whose full image path is `registeredProgram`: a program
// of the same name elsewhere (anyone's) is left alone. Each process is opened
// while the snapshot is walked and closed through that handle.
void CloseProcessesByName(const char* name, const std::string& registeredProgram,
                          bool destroyWindows);

// Asks `process` to end through its top-level windows and waits 5 s; then
// terminates it and waits 5 s more. With `destroyWindows`, windows that this
// thread may destroy are destroyed; the others (every window of another
// process) get WM_CLOSE like the rest, since Windows refuses to destroy them.
// The handle needs SYNCHRONIZE, PROCESS_TERMINATE and query access.
int CloseProcess(HANDLE process, bool destroyWindows);

// The full image path of `process` (QueryFullProcessImageNameW); empty when it
// cannot be had (and always on Windows XP).
std::wstring ProcessImagePath(HANDLE process);

// Whether `running` (a process's image path) names the same file as the
// registered program path `registered` (ANSI): compared ignoring case after
// both are made full, long and free of "\\?\" prefixes.
bool SameProgramPath(const std::string& registered, const std::wstring& running);

// The program registered for each browser: Internet Explorer's App Paths
// default value, Firefox's "Install Directory" + "\firefox.exe".
bool RegisteredIEProgram(std::string& program);
bool RegisteredFirefoxProgram(std::string& program);

// Each opens the verify page in its browser as the desktop user and is true
// when it was started; false (after a record) when the browser is not
// registered, its program is missing, or the launch failed. Chrome is found
// under its App Paths key ("-new-window").
bool LaunchChrome();
bool LaunchFirefox();
bool LaunchIE();

// The "Install Directory" of the registered Firefox 1.0 or later.
bool GetFirefoxInstallDirectory(char* buffer /* 2048 bytes */);
