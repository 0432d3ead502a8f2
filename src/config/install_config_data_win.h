// The Windows side of the install configuration: string-table messages shown
// in message boxes, files opened by their ANSI names, ANSI conversion, and
// the runtime configuration file read only when administrators alone can
// have written it.
#pragma once

#include <string>

#include "config/install_config_data.h"
#include "foundation/win.h"

class WinInstallConfigHost : public InstallConfigHost {
  public:
    // `resourceModule` holds the string table (null: the executable).
    explicit WinInstallConfigHost(HMODULE resourceModule = nullptr) : module_(resourceModule) {}

    std::string loadString(unsigned id, size_t maxBytes) override;
    void showError(const std::string& text, const std::string& caption) override;
    bool canOpenForRead(const std::string& ansiPath) override;
    std::string toAnsi(const std::string& utf8) override;
    // Below the common application data folder every folder from the first
    // one down is checked as well as the file; elsewhere (tests) the file alone.
    int readRuntimeConfigFile(const std::string& path, std::string& bytes) override;

  private:
    HMODULE module_;
};
