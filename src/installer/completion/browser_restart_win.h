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

// SysInfo::use32BitView for the completion phase. Test builds of the
// installer honour TDS_TEST_COMPLETION_32BIT=1, so the 64-bit twin can walk
// the branch that only the 32-bit product takes.
bool CompletionUses32BitView();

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
// (ignoring case).
void CloseProcessesByName(const char* name, bool destroyWindows);

// Asks process `id` to end through its top-level windows and waits 5 s; then
// terminates it and waits 5 s more. With `destroyWindows`, windows that this
// thread may destroy are destroyed; the others (every window of another
// process) get WM_CLOSE like the rest, since Windows refuses to destroy them.
int CloseProcess(DWORD id, bool destroyWindows);

// Opens the verify page in Chrome found under its App Paths key
// ("-new-window"), started by this process; false after an ERROR record.
bool LaunchChrome();
// Opens the verify page in the registered Firefox as the desktop user.
void LaunchFirefox();
// Opens the verify page in the registered Internet Explorer as the desktop user.
void LaunchIE();

// The "Install Directory" of the registered Firefox 1.0 or later.
bool GetFirefoxInstallDirectory(char* buffer /* 2048 bytes */);
