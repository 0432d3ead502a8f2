// Where the installed packages stay. Windows Installer keeps the folder a
// product was installed from as its source, and looks there again for a
// repair, a patch or a change of features. So the packages are not installed
// from the run's working folder, which goes at the end of the run, but from a
// cache that stays: a folder for this runtime release in the runtime's patch
// cache folder of the common application data folder
// ("<ProgramData>\Corvane\Teko\installcache\1.8.0_40", "installcache_x64" for
// the 64-bit runtime), beside the base images kept there. Any user may create
// folders under the common application data folder, so every folder on the way
// is entered one at a time, never through a link or junction, and counts only
// when nobody but administrators and SYSTEM could have written it; what the
// cache makes gets the administrators-only access list. A package goes in
// through the hold of its checked copy, as it was checked.
#pragma once

#include <memory>
#include <string>

#include "installer/packages/package_hold_win.h"
#include "platform/admin_only_win.h"

class PackageCache {
  public:
    PackageCache();
    ~PackageCache();
    PackageCache(const PackageCache&) = delete;
    PackageCache& operator=(const PackageCache&) = delete;

    // The cache folder of this release, for the runtime that this program
    // installs (the 64-bit one from a native 64-bit process).
    static std::string folder();

    // Copies the package that `hold` holds into the cache under its own name,
    // in place of what an earlier run left there under that name; `hold` then
    // holds the cached copy, which is what is installed. False (a WARNING with
    // why): nothing was kept, and `hold` is as it was.
    bool keep(PackageHold& hold);
    // The kept package goes again: its installation failed, so nothing needs it.
    void forget(PackageHold& hold);

  private:
    bool enterFolder(std::string& why);

    std::unique_ptr<HeldPath> folder_;
};
