// TekoScrub removes one runtime release through Windows Installer's command
// line: first under the product code the release normally registers with, then,
// for releases from 1.6.0_10 on, under the alternative codes of each update of
// its family down to 0 (a release may be known to Windows Installer only under one of those).
#pragma once

#include <functional>
#include <string>

namespace tscrub {

class TekoScrub {
  public:
    // Runs the removal of one product code; true on success, `exitCode` set.
    using ProductRemover = std::function<bool(const std::string& code, int& exitCode)>;

    // Removes release `version` ("1.6.0_45") of the 64-bit view when `is64`, else
    // of the 32-bit view. A release that is not registered there is not tried
    // (exitCode stays as given). When msiexec cannot be started, no further code
    // is tried and exitCode is the start's error. Throws for releases before 1.4.2.
    static bool uninstallTREVersion(const std::string& version, bool is64, int& exitCode);
    // The same with another way of running each removal (tests).
    static bool uninstallTREVersion(const std::string& version, bool is64, int& exitCode,
                                    const ProductRemover& remover);

    // msiexec.exe (by its full path) "REBOOT=Suppress /x <code> /qn", waited
    // for; success is exit code 0 or 3010 (restart required), after which the
    // product's uninstall key is deleted. When msiexec cannot be started, a
    // record goes to "TekoScrub.log" of the temporary folder and the removal
    // fails with the start's error code as `exitCode`.
    static bool uninstallProduct(const std::string& code, int& exitCode);
};

}  // namespace tscrub
