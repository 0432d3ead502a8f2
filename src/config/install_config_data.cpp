#include "config/install_config_data.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/scope_trace.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "msi/msi_action.h"
#include "resources/resource_ids.h"
#include "settings/file_name.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"

const char kInstallConfigDefaults[] =
    "INSTALL_SILENT=Disable\nSTATIC=Disable\nAUTO_UPDATE=Enable\nWEB_ANALYTICS=Enable\n"
    "EULA=Disable\nSPONSORS=Enable\nOEMUPDATE=Disable\n";

namespace {

const size_t kMessageBytes = 1024;
const size_t kCaptionBytes = 256;
const char kNoLineNumber[] = "<line number>";

bool holdsLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

[[noreturn]] void fail(int code) { TDS_THROW(settings::Exception(code)); }

void check(int code) {
    if (code != settings::kSuccess) fail(code);
}

// What a configuration error's message takes as arguments.
enum MessageArguments { NoArgument, OneArgument, FileAndLine, LogOnly };

struct ConfigErrorMessage {
    int code;
    unsigned messageId;
    MessageArguments arguments;
};

const ConfigErrorMessage kMessages[] = {
    {settings::kUnexpected, IDS_CONFIG_INTERNAL_ERROR, NoArgument},
    {settings::kNullArgument, IDS_ERROR_INVALID_PARAMETER, LogOnly},
    {settings::kCannotOpen, IDS_CONFIG_CANNOT_OPEN, OneArgument},
    {305, IDS_CONFIG_NO_READ_PERMISSION, OneArgument},
    {settings::kShortWrite, IDS_CONFIG_WRITE_FAILED, NoArgument},
    {settings::kReadError, IDS_CONFIG_READ_ERROR, OneArgument},
    {308, IDS_ERROR_RENAME_MESSAGE, LogOnly},
    {309, IDS_ERROR_REMOVE_MESSAGE, LogOnly},
    {settings::kNameTooLong, IDS_CONFIG_PATH_TOO_LONG, NoArgument},
    {settings::kInvalidName, IDS_CONFIG_PATH_INVALID, NoArgument},
    {settings::kNameNotUtf8, IDS_CONFIG_PATH_NOT_PLAIN_TEXT, NoArgument},
    {settings::kBadLines, IDS_CONFIG_MALFORMED, FileAndLine},
    {settings::kContentNotUtf8, IDS_CONFIG_NOT_PLAIN_TEXT, OneArgument},
    {settings::kFileTooLong, IDS_CONFIG_TOO_LONG, OneArgument},
    {kBadArguments, IDS_CONFIG_BAD_SWITCHES, OneArgument},
};

const ConfigErrorMessage* messageOf(int code) {
    for (const ConfigErrorMessage& m : kMessages) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

std::string quoted(const std::string& text) { return "\"" + text + "\";"; }

}  // namespace

// ---------------------------------------------------------------------------

SettingsConfig::SettingsConfig(const settings_api& api, const settings_validator* validator,
                               const settings_key_mapper* keyMapper)
    : api_(api), handle_(api.createContext()), validator_(validator), keyMapper_(keyMapper) {
    if (handle_ == nullptr) fail(settings::kUnexpected);
}

SettingsConfig::~SettingsConfig() { api_.destroyContext(handle_); }

int SettingsConfig::loadFile(const std::string& path) {
    return api_.loadFile(handle_, path.c_str(), validator_, keyMapper_, stopOnError_ ? 1 : 0,
                         allowKeysWithoutValue_ ? 1 : 0);
}

int SettingsConfig::loadText(const std::string& text) {
    return api_.loadText(handle_, text.c_str(), validator_, keyMapper_, stopOnError_ ? 1 : 0,
                         allowKeysWithoutValue_ ? 1 : 0);
}

int SettingsConfig::saveFile(const std::string& path) {
    return api_.saveFile(handle_, path.c_str());
}

int SettingsConfig::removeKey(const char* key) { return api_.removeKey(handle_, key); }

const char* SettingsConfig::findString(const char* key) const {
    const char* value = nullptr;
    return api_.getString(handle_, key, &value) == settings::kSuccess ? value : nullptr;
}

bool SettingsConfig::findBool(const char* key, bool& value) const {
    int flag = 0;
    if (api_.getBool(handle_, key, &flag) != settings::kSuccess) return false;
    value = flag != 0;
    return true;
}

bool SettingsConfig::contains(const char* key) const {
    bool ignored = false;
    return findString(key) != nullptr || findBool(key, ignored);
}

int SettingsConfig::getInt(const char* key) const {
    int value = 0;
    check(api_.getInt(handle_, key, &value));
    return value;
}

std::string SettingsConfig::getString(const char* key) const {
    const char* value = nullptr;
    check(api_.getString(handle_, key, &value));
    return value;
}

int SettingsConfig::firstErrorLine() const {
    const int* lines = nullptr;
    int count = 0;
    if (api_.getErrorLines(handle_, &lines, &count) != settings::kSuccess || count <= 0) return -1;
    return lines[0];
}

bool SettingsConfig::isEmpty() const {
    int empty = 0;
    check(api_.isEmpty(handle_, &empty));
    return empty != 0;
}

bool SettingsConfig::equals(const SettingsConfig& other) const {
    int equal = 0;
    check(api_.equals(handle_, other.handle_, &equal));
    return equal != 0;
}

// ---------------------------------------------------------------------------

// The runtime configuration file's bytes as the installation found them.
// The runtime configuration file as it was found, read once: every load and
// the restore use these bytes, never the file again.
struct InstallConfigData::RuntimeFileSnapshot {
    int code = settings::kCannotOpen;  // of the read
    std::string bytes;
    bool refused() const { return code == kRefusedRuntimeFile; }
    bool existed() const { return code != settings::kCannotOpen && !refused(); }
};

namespace {

// Puts `bytes` in place of the file, byte for byte; 0, 304, 306 or 311.
int overwriteFile(const std::string& path, const std::string& bytes) {
    return settings_impl::saveTextFile(settings_impl::FileName(path).canonicalize(), bytes, false);
}

}  // namespace

// ---------------------------------------------------------------------------

InstallConfigData::InstallConfigData(InstallConfigHost& host, const std::string& runtimeConfigPath)
    : host_(host), rules_(new InstallConfigRules()) {
    TDS_SCOPE_TRACE("InstallConfigData::InstallConfigData");
    workingConfig_.reset(
        new SettingsConfig(rules_->api(), rules_->validator(), rules_->keyMapper()));
    exportConfig_.reset(
        new SettingsConfig(rules_->api(), rules_->validator(), rules_->keyMapper()));
    backupConfig_.reset(
        new SettingsConfig(rules_->api(), rules_->validator(), rules_->keyMapper()));
    runtimeConfigPath_ = runtimeConfigPath;
    if (runtimeConfigPath_.empty()) {
        const char* path = nullptr;
        check(rules_->api().getRuntimeConfigPath(workingConfig_->handle(), &path));
        runtimeConfigPath_ = path;
    }
    InitConfig();
}

InstallConfigData::~InstallConfigData() = default;

void InstallConfigData::InitConfig() {
    if (defaultsLoaded_) return;
    check(workingConfig_->loadText(kInstallConfigDefaults));
    defaultsLoaded_ = true;
    logit(tstrings::format("Default config settings are: \n%s", kInstallConfigDefaults));
}

int InstallConfigData::LoadConfigSettings(const std::vector<std::string>& arguments) {
    try {
        if (!arguments.empty()) programArgument_ = arguments.front();
        return LoadSteps(arguments);
    } catch (const settings::Exception& e) {
        LOG_ERROR("Loading the configuration failed with " << e.code());
        return e.code();
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    } catch (...) {
        logUnknownException(TDS_HERE);
    }
    return settings::kUnexpected;
}

int InstallConfigData::LoadSteps(const std::vector<std::string>& arguments) {
    logit("-->Loading Important args...");
    int code = ImportArgsConfigSettings(*workingConfig_, arguments, false);
    if (code != 0) {
        LOG_ERROR("Error occurred while importing important args. Exiting installer.");
        return code;
    }
    DumpConfig("Important args config (TMP)", *workingConfig_);

    std::string path;
    if (Contains(keyOf(StringKey::InstallCfg).name)) {
        path = GetStringValue(StringKey::InstallCfg);
        logit("Path to the install configuration file is set to " + path);
    }

    ReadRuntimeFile();
    logit("-->Loading Config...");
    code = ImportAll(*workingConfig_, path, arguments, IsSilent());
    if (code != 0) {
        LOG_ERROR("Error occurred while importing configuration settings. Exiting installer.");
        return code;
    }

    logit("-->Saving backup...");
    code = ImportRuntimeConfigSettings(*backupConfig_, true);
    if (code != 0) {
        LOG_ERROR("Error occurred while importing runtime file for backup.Exiting installer.");
        return code;
    }
    DumpConfig("Config to backup", *backupConfig_);

    logit("-->Loading export config...");
    code = ImportAll(*exportConfig_, path, arguments, true);
    if (code != 0) {
        LOG_ERROR(
            "Error occurred while importing configuration files without defaults. Exiting "
            "installer.");
        return code;
    }

    logit("-->Adding CMDLINE to config...");
    const std::string cmdLine = BuildCmdLine(*exportConfig_);
    if (!cmdLine.empty()) {
        const int loaded =
            workingConfig_->loadText(std::string(keyOf(StringKey::CmdLine).name) + "=" + cmdLine);
        if (loaded != 0) {
            LOG_WARNING("CMDLINE could not be added: " << loaded);
        }
    }

    logit("-->Normalizing Export...");
    NormalizeExport(*exportConfig_);
    DumpConfig("Config to export", *exportConfig_);
    DumpConfig("!!!!Working config!!!!", *workingConfig_);
    return 0;
}

int InstallConfigData::ImportAll(SettingsConfig& config, const std::string& path,
                                 const std::vector<std::string>& arguments, bool silent) {
    int code = ImportRuntimeConfigSettings(config, silent);
    if (code != 0) return code;
    if (!path.empty()) {
        code = ImportInstallConfigSettings(config, path, silent);
        if (code != 0) return code;
    }
    code = ImportArgsConfigSettings(config, arguments, silent);
    if (code != 0) return code;
    return CheckParams(config, silent);
}

int InstallConfigData::ImportRuntimeConfigSettings(SettingsConfig& config, bool silent) {
    logit("...Importing runtime configuration file...");
    logit(tstrings::format("Runtime config file path is %s", runtimeConfigPath_.c_str()));
    if (!runtimeFileBefore_) ReadRuntimeFile();
    int code = runtimeFileBefore_->code;
    if (!runtimeFileBefore_->existed()) {
        logit(
            "Runtime configuration file doesn't exist. It will be created later by settings_api.");
        return 0;
    }
    if (code == 0) code = config.loadText(runtimeFileBefore_->bytes);
    if (!ReportConfigError(config, code, runtimeConfigPath_, silent)) {
        LOG_ERROR(tstrings::format("Runtime configuration file import failed with %d", code));
    }
    return code;
}

int InstallConfigData::ImportInstallConfigSettings(SettingsConfig& config, const std::string& path,
                                                   bool silent) {
    logit("...Importing Install Configuration file");
    const int code = config.loadFile(path);
    if (!ReportConfigError(config, code, path, silent)) {
        LOG_ERROR(tstrings::format("Install Configuration file import failed with %d", code));
    }
    return code;
}

int InstallConfigData::ImportArgsConfigSettings(SettingsConfig& config,
                                                const std::vector<std::string>& arguments,
                                                bool silent) {
    TDS_SCOPE_TRACE("InstallConfigData::ImportArgsConfigSettings");
    logit("...Importing command line arguments");
    config.allowKeysWithoutValue();
    int result = 0;
    std::string badList;
    std::string msiText;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        if (holdsLineBreakOrNul(argument)) {
            // Loaded as text, it would be several lines: several settings.
            LOG_ERROR(tstrings::format("Loading arg %s failed with %d", argument.c_str(),
                                       settings::kBadLines));
            badList += quoted(argument);
            result = settings::kBadLines;
            continue;
        }
        const InstallConfigKey* key = FindKeyForArg(argument);
        if (key == nullptr) {
            LOG_ERROR(tstrings::format("arg %s is not supported", argument.c_str()));
            badList += quoted(argument);
            result = settings::kBadLines;
            continue;
        }
        if (key->msiSwitch) {
            if (std::string(key->name) == kMsiLogSwitch) {
                // Its operand is the next argument; neither is loaded.
                if (i + 1 < arguments.size()) {
                    ++i;
                } else {
                    LOG_ERROR(tstrings::format("arg %s is incorrect", argument.c_str()));
                    badList += quoted(argument);
                    result = settings::kBadLines;
                }
                continue;
            }
            msiText += argument + " ";
        }
        const std::string text = key->prefixMatch ? std::string(key->name) : argument;
        const int code = config.loadText(text);
        if (code == 0 && config.contains(key->name)) continue;
        result = code != 0 ? code : settings::kBadLines;
        LOG_ERROR(tstrings::format("Loading arg %s failed with %d", argument.c_str(), result));
        badList += quoted(argument);
    }
    if (!msiText.empty()) {
        LOG_INFO("...adding MSICMDLINE to settingsConfig");
        config.loadText(std::string(keyOf(StringKey::MsiCmdLine).name) + "=" + msiText);
    }
    if (result != 0) {
        ReportConfigError(config, kBadArguments, badList, silent || IsSilent());
    }
    return result;
}

int InstallConfigData::CheckParams(SettingsConfig& config, bool silent) {
    TDS_SCOPE_TRACE("InstallConfigData::CheckParams");
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        const char* value = config.findString(keys[i].name);
        if (value == nullptr) continue;
        const int code = CheckParam(keys[i], value);
        if (!ReportConfigError(config, code, quoted(keys[i].name), silent)) {
            LOG_ERROR(tstrings::format("CheckParams(%s) failed with %d", keys[i].name, code));
            return code;
        }
    }
    return 0;
}

int InstallConfigData::CheckParam(const InstallConfigKey& key, const std::string& value) {
    if (key.enterpriseOnly && !IsInstallerEnterprise()) {
        LOG_ERROR("The param is not supported.");
        return kBadArguments;
    }
    if (!key.mustBeReadable) return 0;
    LOG_TRACE("Checking if file is accessible for read...");
    if (!host_.canOpenForRead(host_.toAnsi(value))) return settings::kReadError;
    if (key.plainText) {
        LOG_TRACE("Checking if file is a plain text...");
    }
    return 0;
}

// The values stay UTF-8 here; GetAnsiStringValue converts CMDLINE as a whole
// when it is handed on, so that a value outside ASCII does not lose the others.
std::string InstallConfigData::BuildCmdLine(const SettingsConfig& config) const {
    std::string text;
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        if (!keys[i].toCmdLine) continue;
        const char* value = config.findString(keys[i].name);
        if (value == nullptr) continue;
        text += std::string(" ") + keys[i].name + "=" + msi::quotedPropertyValue(value);
    }
    return text;
}

void InstallConfigData::NormalizeExport(SettingsConfig& config) {
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        if (!keys[i].toRuntime) config.removeKey(keys[i].name);  // 303 for absent keys
    }
}

bool InstallConfigData::IsSilent() const {
    return Contains(kSilentSwitch) || Contains(kDownloadOnlySwitch) ||
           IsEnabled(BoolKey::InstallSilent);
}

bool InstallConfigData::IsEnabled(BoolKey key) const {
    return Contains(keyOf(key).name) && GetFlag(key);
}

bool InstallConfigData::GetFlag(BoolKey key) const {
    return workingConfig_->getInt(keyOf(key).name) != 0;
}

int InstallConfigData::GetIntValue(IntKey key) const {
    return workingConfig_->getInt(keyOf(key).name);
}

std::string InstallConfigData::GetStringValue(StringKey key) const {
    return workingConfig_->getString(keyOf(key).name);
}

std::string InstallConfigData::GetAnsiStringValue(StringKey key) const {
    return host_.toAnsi(GetStringValue(key));
}

bool InstallConfigData::Contains(const std::string& key) const {
    return workingConfig_->contains(key.c_str());
}

bool InstallConfigData::IsInstallerEnterprise() const {
    LOG_INFO(tstrings::format("IsInstallerEnterprise is %d", enterprise_ ? 1 : 0));
    return enterprise_;
}

std::string InstallConfigData::ProgramArgument() const { return host_.toAnsi(programArgument_); }

// ---------------------------------------------------------------------------

int InstallConfigData::ExportToRuntime() {
    try {
        logit("...Exporting config settings");
        if (exportConfig_->equals(*backupConfig_)) {
            logit("Nothing new to export to runtime.");
            return 0;
        }
        if (exportConfig_->isEmpty()) {
            logit("Removing runtime config file IF EXIST.");
            RemoveRuntimeFile();
            return 0;
        }
        return ExportConfigSettings(*exportConfig_, IsSilent());
    } catch (const settings::Exception& e) {
        return e.code();
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    } catch (...) {
        logUnknownException(TDS_HERE);
    }
    return settings::kUnexpected;
}

int InstallConfigData::RestoreRuntime() {
    try {
        logit("...Restoring config settings");
        if (backupConfig_->equals(*exportConfig_)) return 0;
        if (!runtimeFileBefore_ || !runtimeFileBefore_->existed()) {
            logit("Removing runtime config file IF EXIST.");
            RemoveRuntimeFile();
            return 0;
        }
        if (runtimeFileBefore_->code != 0) {
            return ExportConfigSettings(*backupConfig_, true);
        }
        // The file's own bytes go back (comments and line ends included); a
        // file that the export removed is made again with the runtime
        // configuration file's access list.
        logit("Writing to the runtime config file.");
        const int code = overwriteFile(runtimeConfigPath_, runtimeFileBefore_->bytes);
        if (!ReportConfigError(*backupConfig_, code, runtimeConfigPath_, true)) {
            LOG_ERROR("Fails on writing to the runtime config file.");
        }
        return code;
    } catch (const settings::Exception& e) {
        return e.code();
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    } catch (...) {
        logUnknownException(TDS_HERE);
    }
    return settings::kUnexpected;
}

int InstallConfigData::ExportConfigSettings(SettingsConfig& config, bool silent) {
    logit("...Exporting config settings");
    if (config.isEmpty()) {
        logit("Config is empty: don't do export");
        return 0;
    }
    // A file that counted as absent (someone else could have written it) is
    // not rewritten in place, where it would keep its owner and access list:
    // a new file takes its place.
    if (runtimeFileBefore_ && runtimeFileBefore_->refused()) RemoveRuntimeFile();
    logit("Writing to the runtime config file.");
    const int code = config.saveFile(runtimeConfigPath_);
    if (!ReportConfigError(config, code, runtimeConfigPath_, silent)) {
        LOG_ERROR("Fails on writing to the runtime config file.");
    }
    return code;
}

void InstallConfigData::RemoveRuntimeFile() {
    try {
        settings_impl::removeFile(settings_impl::FileName(runtimeConfigPath_).canonicalize());
    } catch (const settings::Exception&) {
        // A name that cannot be a file leaves nothing to remove.
    }
}

void InstallConfigData::ReadRuntimeFile() {
    runtimeFileBefore_.reset(new RuntimeFileSnapshot());
    runtimeFileBefore_->code =
        host_.readRuntimeConfigFile(runtimeConfigPath_, runtimeFileBefore_->bytes);
    // The loads take a text: one with a NUL in it is not a configuration file.
    if (runtimeFileBefore_->code == 0 &&
        runtimeFileBefore_->bytes.find('\0') != std::string::npos) {
        runtimeFileBefore_->code = settings::kContentNotUtf8;
    }
}

// ---------------------------------------------------------------------------

bool InstallConfigData::ReportConfigError(int code, const std::string& argument, bool silent) {
    return ReportConfigError(*workingConfig_, code, argument, silent);
}

bool InstallConfigData::ReportConfigError(const SettingsConfig& config, int code,
                                          const std::string& argument, bool silent) {
    if (code == 0) return true;
    const ConfigErrorMessage* message = messageOf(code);
    if (message == nullptr) {
        logit(tstrings::format("Unknown Error code %d", code));
        return false;
    }
    const std::string format = host_.loadString(message->messageId, kMessageBytes);
    if (message->arguments == LogOnly) {
        logit(format);
        return false;
    }
    const std::string caption = host_.loadString(IDS_CONFIG_ERROR_CAPTION, kCaptionBytes);
    const std::string first = message->arguments == NoArgument ? "" : host_.toAnsi(argument);
    std::string second;
    if (message->arguments == FileAndLine) {
        const int line = config.firstErrorLine();
        second = line >= 0 ? tstrings::toString(line + 1) : kNoLineNumber;
    }
    char text[kMessageBytes];
    // The string table's texts hold at most two "%s"; longer results are cut.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#endif
    std::snprintf(text, sizeof text, format.c_str(), first.c_str(), second.c_str());
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    logit(text);
    if (!silent) {
        host_.showError(text, caption);
    }
    return false;
}

void InstallConfigData::DumpConfig(const std::string& title, const SettingsConfig& config) const {
    std::string text = "|------" + title + "--------|\n\n";
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        bool flag = false;
        if (const char* value = config.findString(keys[i].name)) {
            text += std::string(keys[i].name) + " = " + value + "\n";
        } else if (config.findBool(keys[i].name, flag)) {
            text += std::string(keys[i].name) + " = " + (flag ? "1" : "0") + "\n";
        }
    }
    text += "|-------------------------------------|\n";
    logit(text);
}
