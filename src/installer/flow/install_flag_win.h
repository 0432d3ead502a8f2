// The installation-in-progress flag. What decides is a mutex in the global
// namespace, "Global\TEKO_INSTALL_FLAG", made with an access list for SYSTEM
// and Administrators only and owned by the installer that runs: a second
// installer finds it owned and stops; when the holder ends, even by a crash,
// Windows releases it. Another installer's object is told from one that some
// other program made first (any program may make global objects) by its owner
// and access list: only one that administrators made counts.
//
// The file UserDataFolder\Dovra\Teko\TEKO_INSTALL_FLAG is still made and held
// (without sharing, delete-on-close) for installers of older builds, which look
// for it; it no longer decides: any program of the user, a low-integrity one
// included, can make or hold a file there.
#pragma once

#include <string>

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

// UserDataFolder\Dovra\Teko\TEKO_INSTALL_FLAG; creates the two folders through
// no link or junction (false, with a WARNING record, at one).
bool GetInstallFlagPath(std::string& path);

// True when another installer holds the flag. A flag file at `path` that nobody
// holds is deleted, one that someone holds is left; neither decides. `path` may
// be empty.
bool IsInstallFlagHeld(const std::string& path);

// The flag as one installer holds it: the mutex (owned by the thread that took
// it) and the file for older installers. RunInstaller holds the one of the run;
// it is given up by release(), or when the owner goes, whichever comes first.
class InstallFlag {
  public:
    InstallFlag() = default;
    ~InstallFlag() { release(); }
    InstallFlag(const InstallFlag&) = delete;
    InstallFlag& operator=(const InstallFlag&) = delete;

    // Takes the flag: false (after "Fail to set installation flag, ErrorCode is
    // %d") when this owner or another installer holds it, or the object cannot
    // be made. A name that some other program took first is passed over with a
    // WARNING: the run goes on without it.
    bool take();
    // Gives the flag up. Harmless when it is not held.
    void release();
    bool held() const { return static_cast<bool>(object_); }

  private:
    void makeFile();

    UniqueHandle object_;
    UniqueHandle file_;
};

// Why an object with `descriptor` is not an installer's flag: "owned by S-...",
// "open to S-..." (someone but SYSTEM and Administrators may wait for it, take
// it or change it), or empty when it is one.
std::string notAnInstallFlagReason(PSECURITY_DESCRIPTOR descriptor);
