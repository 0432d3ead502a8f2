// Files and values that earlier installations, the runtime's launchers and the
// update scheduler leave behind, and what the installer does about them.
#pragma once

#include <string>

// Deletes the stale "baseimage8" file of both installer caches (start of a run),
// never through a link and never at the next start.
void DeleteStaleBaseImages();

// "tre1.8.0_40patch" when a base image of this family is cached, else "tre1.8.0_40full".
std::string ChoosePackageName();

// Deletes the launchers teko.exe, tekow.exe and tekows.exe of version 8u20 and
// later from the system folders (now, or at reboot when in use).
void RemoveLauncherCopies();

// After a run started by the update scheduler: its downloaded files and the
// Policy values it set. A file is deleted only when its name has the shape
// the scheduler gives it, never through a link, and never at the next start.
void ClearUpdaterLeftovers();

// The scheduler's download ("LocalFileName"): a full path without "." or ".."
// parts whose program ends in ".exe" or ".msi".
bool IsUpdaterDownloadName(const std::string& path);

// A name UpdaterTempFileName gives: "tupdate_" with up to eight lower-case
// hexadecimal digits and an optional extension, or a version document's
// name ending in ".xml"; letters, digits, ".", "-" and "_" only.
bool IsUpdaterTempFileName(const std::string& name);

// The temporary file name the update scheduler gave the download of `url`:
// "tupdate_" + hash + extension when the URL's file name cannot be used.
std::string UpdaterTempFileName(const std::string& url);
