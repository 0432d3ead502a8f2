// Installation execution: the Windows Installer run of the runtime package,
// whose action-start messages move the shared operation sequence; the
// INSTALLDIR piece of the installer options; and the auto-update component,
// installed with msiexec.exe (keeping the user's update schedule across an
// upgrade) before the update tool registers the runtime.
#pragma once

#include <string>
#include <vector>

#include "installer/common/exit_codes.h"
#include "msi/msi_action.h"

class InstallConfigData;

// The message callback of the runtime installation. Only action starts count:
// "Action 12:00:00: CostInitialize. Computing space requirements" is split at
// single blanks, and the third field names the action; CostInitialize.,
// InstallInitialize. and CreateFolders. set the current operation (1, 2, 3) of
// the operation sequence in shared memory `mailboxName`. Other messages and
// actions change nothing.
class InstallCallback : public msi::Callback {
  public:
    explicit InstallCallback(const char* mailboxName = nullptr);
    void handle(unsigned type, unsigned flags, const std::string& text) override;
    // The fields of the last action-start message.
    const std::vector<std::string>& lastFields() const { return fields; }

  private:
    const char* mailboxName;
    std::vector<std::string> fields;
};

// Installs the package at `packagePath` with `options` as its command line
// (trimmed), Windows Installer showing nothing of its own. 0 on success; the
// Windows Installer result when it failed (3010 included); 1603 when anything
// else went wrong. `configuration` (may be null) names no Windows Installer
// log in this program. Never throws.
int ExecuteInstallation(const InstallConfigData* configuration, const std::string& packagePath,
                        const std::string& options);

// Appends " INSTALLDIR=<folder> " (a folder already enclosed in double quotes
// as given, any other folder enclosed in double quotes) to `options`, which
// stays within 2047 characters. A null folder appends nothing.
void AppendInstallDir(const char* folder, std::string& options);

// Installs the auto-update component from `packagePath` (DISABLE=1 when not
// `enabled`), replacing an older one while keeping its schedule and
// notification choice, then registers the runtime with the update tool.
int InstallAutoUpdate(const std::string& packagePath, bool enabled);

// An auto-update component older than 2.8.0.0 is installed.
bool IsAUOlderThanTdk8();
