// The installer's single source of settings. Three configurations are built
// from four sources: the built-in defaults, the runtime configuration file left
// by an earlier installation, the install configuration file that INSTALLCFG
// names, and the command line; later sources win. The working configuration is
// what the installer acts on, the export configuration (the sources without
// defaults, reduced to the keys the runtime keeps) is written to the runtime
// configuration file, and the backup is that file as it was found.
//
// All settings work goes through the settings library's operation table;
// texts inside the configurations are UTF-8. Configuration errors are shown
// to the user with fixed messages of the string table unless silent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/install_config_keys.h"
#include "config/install_config_rules.h"
#include "config/settings_config.h"
#include "settings/settings_api.h"

// What the configuration needs from the system; the Windows one lives in
// install_config_data_win.h, tests bring their own.
class InstallConfigHost {
  public:
    virtual ~InstallConfigHost() = default;
    // String-table text `id` in the ANSI code page, cut to `maxBytes` - 1 bytes;
    // empty when missing.
    virtual std::string loadString(unsigned id, size_t maxBytes) = 0;
    // An error message box owned by no window.
    virtual void showError(const std::string& text, const std::string& caption) = 0;
    // The ANSI-named file opens for reading (shared for reading only).
    virtual bool canOpenForRead(const std::string& ansiPath) = 0;
    // UTF-8 to the ANSI code page.
    virtual std::string toAnsi(const std::string& utf8) = 0;
    // The whole runtime configuration file (UTF-8 name): 0 with its bytes; 304
    // when it is absent; kRefusedRuntimeFile when someone other than the
    // administrators could have written it (then it counts as absent, after a
    // WARNING record that says why); 315 when it is 1 MiB or longer; 307 when
    // it cannot be read.
    virtual int readRuntimeConfigFile(const std::string& path, std::string& bytes) = 0;
};

// Result code of bad command-line arguments and refused keys, beside the
// settings library's own codes.
const int kBadArguments = 3090;
// A runtime configuration file that counts as absent: never a load's result.
const int kRefusedRuntimeFile = 3091;

class InstallConfigData {
  public:
    // Builds the rules and the three handles and loads the defaults. An empty
    // `runtimeConfigPath` takes the library's runtime configuration file
    // (tests give their own). Throws settings::Exception with the failing code.
    explicit InstallConfigData(InstallConfigHost& host,
                               const std::string& runtimeConfigPath = std::string());
    ~InstallConfigData();
    InstallConfigData(const InstallConfigData&) = delete;
    InstallConfigData& operator=(const InstallConfigData&) = delete;

#if defined(_WIN32)
    // Splits a command line as GetCommandLineW gives it and loads every source;
    // 0, or the code of the failing step after at most one message.
    int LoadCommandLine(const wchar_t* commandLine);
#endif
    // The same with the arguments already split (UTF-8), the program first.
    // Never throws.
    int LoadConfigSettings(const std::vector<std::string>& arguments);

    // "/s" or "-download" present, or INSTALL_SILENT enabled.
    bool IsSilent() const;
    // Present and on.
    bool IsEnabled(BoolKey key) const;
    // These throw settings::Exception: 303 absent, 301 without value.
    bool GetFlag(BoolKey key) const;
    int GetIntValue(IntKey key) const;
    std::string GetStringValue(StringKey key) const;
    std::string GetAnsiStringValue(StringKey key) const;
    // The key is present in the working configuration, with or without value
    // ("KEY=" is present with an empty text).
    bool Contains(const std::string& key) const;
    bool IsInstallerEnterprise() const;

    // The program's own path as the command line gave it (ANSI), empty before a load.
    std::string ProgramArgument() const;
    const std::string& RuntimeConfigPath() const { return runtimeConfigPath_; }

    // Writes the settings the runtime keeps to the runtime configuration file
    // (or removes the file when none are left). 0 or the write's code.
    int ExportToRuntime();
    // Puts the runtime configuration file back as it was before the
    // installation, byte for byte, or removes it when there was none.
    int RestoreRuntime();

    // Logs and, unless silent, shows the message of configuration error
    // `code`; true only for 0.
    bool ReportConfigError(int code, const std::string& argument, bool silent);

  private:
    struct RuntimeFileSnapshot;

    void InitConfig();
    int LoadSteps(const std::vector<std::string>& arguments);
    int ImportAll(SettingsConfig& config, const std::string& path,
                  const std::vector<std::string>& arguments, bool silent);
    int ImportRuntimeConfigSettings(SettingsConfig& config, bool silent);
    int ImportInstallConfigSettings(SettingsConfig& config, const std::string& path, bool silent);
    int ImportArgsConfigSettings(SettingsConfig& config, const std::vector<std::string>& arguments,
                                 bool silent);
    int CheckParams(SettingsConfig& config, bool silent);
    int CheckParam(const InstallConfigKey& key, const std::string& value);
    std::string BuildCmdLine(const SettingsConfig& config) const;
    void NormalizeExport(SettingsConfig& config);
    int ExportConfigSettings(SettingsConfig& config, bool silent);
    bool ReportConfigError(const SettingsConfig& config, int code, const std::string& argument,
                           bool silent);
    void DumpConfig(const std::string& title, const SettingsConfig& config) const;
    void RemoveRuntimeFile();
    void ReadRuntimeFile();

    InstallConfigHost& host_;
    std::unique_ptr<InstallConfigRules> rules_;
    std::unique_ptr<SettingsConfig> workingConfig_;
    std::unique_ptr<SettingsConfig> exportConfig_;
    std::unique_ptr<SettingsConfig> backupConfig_;
    bool defaultsLoaded_ = false;
    const bool enterprise_ = false;
    std::string runtimeConfigPath_;
    std::string programArgument_;
    std::unique_ptr<RuntimeFileSnapshot> runtimeFileBefore_;
};

// The built-in defaults, loaded into the working configuration first.
extern const char kInstallConfigDefaults[];
