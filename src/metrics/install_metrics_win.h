// Facts that travel through the registry between installation attempts, and
// between the installer and the package it installs: attempt and update
// counters, the Windows Installer status of a failed installation, the
// InstallStatus words, offered sponsors and the update Policy values.
// Everything is under HKEY_LOCAL_MACHINE. Registry failures are logged and
// returned; only a stored version text that is not a version throws (the parse
// error of TekoVersion), out of GetUpdatedTreMetrics.
#pragma once

#include <string>

#include "foundation/win.h"

// Reads a value of SOFTWARE\TekoSoft\Teko Update\Policy (or of `key` when given).
// `size` is the buffer's size on entry and the size read on success.
bool ReadPolicyValue(DWORD& size, void* buffer, const char* valueName, HKEY key = nullptr);
// Sets a REG_SZ Policy value, or deletes it when `text` is null.
bool WritePolicyValue(const char* text, const char* valueName);

// Queries a value of Software\TreMetrics (or of `key`); returns the Windows error code.
LONG GetTreMetrics(HKEY key, const char* valueName, void* buffer, DWORD& size);

// Updates the counters after an attempt with `resultCode` (0 success, -128 no
// real attempt) and gives their ping texts; returns 0 or the error of creating the key.
LONG GetUpdatedTreMetrics(int resultCode, char (&machineCounted)[8], char (&updateCount)[12],
                          char (&installAttempts)[12]);

// OfferedSPCnt, deleted once read: the count, -1 when missing, -2 on other errors.
int TakeOfferedSponsorCount();

// MSIStatusError and MSIStatusExtendedError left by the package.
LONG GetMSIStatus(DWORD& error, DWORD& extendedError);
LONG ClearMSIStatus();

// A non-empty string value of Software\TekoSoft.
bool ReadTekoSoftValue(const char* valueName, char* buffer, DWORD size);
// Appends `text` to InstallStatus; null deletes it (and the emptied TekoSoft key). Always 1.
int SetInstallStatus(const char* text);

// The newest installed runtime of the installer's view other than this
// installer's release, as major.minor.micro_update (no build). Never throws.
bool GetLatestTreKey(std::string& text);
