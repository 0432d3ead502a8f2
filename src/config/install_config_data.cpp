/*
 * Collects the installer's settings from several sources and later writes, or puts back, the
 * runtime configuration file. The constructor loads the defaults into the working configuration;
 * LoadConfigSettings then runs LoadSteps, which reads the runtime file once into a snapshot and
 * fills the working, backup and export configurations from it, the install file and the arguments.
 * ExportToRuntime and RestoreRuntime both compare export with backup to decide whether the file
 * has to change, so they belong after a load. Inside the steps errors are mostly integer codes
 * with 0 for success, and the public entry points turn exceptions into such codes.
 */
#include "config/install_config_data.h"

#include <exception>
#include <memory>

#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/scope_trace.h"
#include "foundation/tstrings.h"
#include "msi/msi_action.h"
#include "settings/file_name.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"

// Parsed by loadText like a configuration file, one KEY=VALUE per line, so each entry needs its
// line break.
const char kInstallConfigDefaults[] =
    "INSTALL_SILENT=Disable\nSTATIC=Disable\nAUTO_UPDATE=Enable\nWEB_ANALYTICS=Enable\n"
    "EULA=Disable\nSPONSORS=Enable\nOEMUPDATE=Disable\n";

namespace {

bool holdsLineBreakOrNul(const std::string& text) {
    // The explicit length 3 keeps the NUL in the search set; without it the string would end
    // before the NUL and only the two line break characters would be found.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Entries can be appended to each other: two refused arguments /one and /two give "/one";"/two";
// in the message.
std::string quoted(const std::string& text) { return "\"" + text + "\";"; }

}  // namespace

// ---------------------------------------------------------------------------

// The runtime configuration file's bytes as the installation found them.
// The runtime configuration file as it was found, read once: every load and
// the restore use these bytes, never the file again.
struct InstallConfigData::RuntimeFileSnapshot {
    // Starts as "cannot open", so a snapshot that was not filled counts as an absent file.
    int code = settings::kCannotOpen;  // of the read
    std::string bytes;
    bool refused() const { return code == kRefusedRuntimeFile; }
    // Also true for a file that is there but failed to read or is not valid text. Such a file
    // makes the load fail, while an absent or refused one is skipped.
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
    // All three configurations are built on the same rules object. rules_ is declared before them
    // in the class, so it is destroyed after them.
    workingConfig_.reset(
        new SettingsConfig(rules_->api(), rules_->validator(), rules_->keyMapper()));
    exportConfig_.reset(
        new SettingsConfig(rules_->api(), rules_->validator(), rules_->keyMapper()));
    backupConfig_.reset(
        new SettingsConfig(rules_->api(), rules_->validator(), rules_->keyMapper()));
    runtimeConfigPath_ = runtimeConfigPath;
    // checkSettingsCode throws on failure, so `path` is set when it is copied into the string.
    if (runtimeConfigPath_.empty()) {
        const char* path = nullptr;
        checkSettingsCode(rules_->api().getRuntimeConfigPath(workingConfig_->handle(), &path));
        runtimeConfigPath_ = path;
    }
    InitConfig();
}

InstallConfigData::~InstallConfigData() = default;

// Only the working configuration gets the defaults. Export and backup stay without them, so a
// default that nobody set is not written to the runtime file. The flag is set after the load, so a
// failed load does not count as done.
void InstallConfigData::InitConfig() {
    if (defaultsLoaded_) return;
    checkSettingsCode(workingConfig_->loadText(kInstallConfigDefaults));
    defaultsLoaded_ = true;
    logit(tstrings::format("Default config settings are: \n%s", kInstallConfigDefaults));
}

int InstallConfigData::LoadConfigSettings(const std::vector<std::string>& arguments) {
    try {
        // Kept before the steps run, so that ProgramArgument() works even when the load fails.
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
    // The arguments are loaded once ahead of the files, because they can name the install
    // configuration file and ask for silence, and both must be known before the files are read.
    // ImportAll loads them again at the end so that they override the files.
    int code = ImportArgsConfigSettings(*workingConfig_, arguments, false);
    if (code != 0) {
        LOG_ERROR("Error occurred while importing important args. Exiting installer.");
        return code;
    }
    DumpConfig("Important args config (TMP)", *workingConfig_);

    std::string path;
    // "INSTALLCFG=" gives an empty path, and ImportAll then skips the file. A key without any
    // value makes GetStringValue throw 301, which ends the load.
    if (Contains(keyOf(StringKey::InstallCfg).name)) {
        path = GetStringValue(StringKey::InstallCfg);
        logit("Path to the install configuration file is set to " + path);
    }

    // Taken before the first of the three imports, so that working, backup and export start from
    // the same bytes even if the file changes meanwhile.
    ReadRuntimeFile();
    logit("-->Loading Config...");
    // IsSilent() is evaluated here, before the files are loaded, so at this point it reflects the
    // defaults and the arguments only.
    code = ImportAll(*workingConfig_, path, arguments, IsSilent());
    if (code != 0) {
        LOG_ERROR("Error occurred while importing configuration settings. Exiting installer.");
        return code;
    }

    logit("-->Saving backup...");
    // Silent, because the same bytes were just imported into the working configuration and an
    // error would have been reported there.
    code = ImportRuntimeConfigSettings(*backupConfig_, true);
    if (code != 0) {
        LOG_ERROR("Error occurred while importing runtime file for backup.Exiting installer.");
        return code;
    }
    DumpConfig("Config to backup", *backupConfig_);

    logit("-->Loading export config...");
    // The same sources as for the working configuration, but without the defaults. Silent, since
    // their errors were reported the first time.
    code = ImportAll(*exportConfig_, path, arguments, true);
    if (code != 0) {
        LOG_ERROR(
            "Error occurred while importing configuration files without defaults. Exiting "
            "installer.");
        return code;
    }

    logit("-->Adding CMDLINE to config...");
    // Built from the export configuration so that defaults stay out of CMDLINE, and before
    // NormalizeExport, which removes the keys that the runtime file does not keep.
    const std::string cmdLine = BuildCmdLine(*exportConfig_);
    if (!cmdLine.empty()) {
        const int loaded =
            workingConfig_->loadText(std::string(keyOf(StringKey::CmdLine).name) + "=" + cmdLine);
        // Only a warning: the load goes on without CMDLINE.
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

// The order sets the priority, as a later source overrides an earlier one. CheckParams runs last
// so that it judges the final values; a file named in the runtime file but replaced on the command
// line is not checked. The first code other than 0 ends the import.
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
    // LoadSteps has read the file already; this covers a call made without a snapshot.
    if (!runtimeFileBefore_) ReadRuntimeFile();
    int code = runtimeFileBefore_->code;
    // Absent and refused files both end here with 0, which is why kRefusedRuntimeFile does not
    // come out of a load.
    if (!runtimeFileBefore_->existed()) {
        logit(
            "Runtime configuration file doesn't exist. It will be created later by settings_api.");
        return 0;
    }
    // The bytes are parsed only after a good read; otherwise the code of the read itself is
    // reported and returned.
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

// Goes through every argument even after a failure, so that one message can list all the bad ones.
// The returned code is that of the last failure.
int InstallConfigData::ImportArgsConfigSettings(SettingsConfig& config,
                                                const std::vector<std::string>& arguments,
                                                bool silent) {
    TDS_SCOPE_TRACE("InstallConfigData::ImportArgsConfigSettings");
    logit("...Importing command line arguments");
    // Switches such as "/s" are loaded as keys without a value, so this has to come before the
    // first loadText.
    config.allowKeysWithoutValue();
    int result = 0;
    std::string badList;
    std::string msiText;
    // Starts at 1 because the first entry is the program itself.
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
                    // Skips the operand, which would otherwise be looked up as an argument of its
                    // own and be refused. `argument` still refers to the switch.
                    ++i;
                } else {
                    LOG_ERROR(tstrings::format("arg %s is incorrect", argument.c_str()));
                    badList += quoted(argument);
                    result = settings::kBadLines;
                }
                continue;
            }
            // Collected with its full text, while the configuration may get only the key name
            // below.
            msiText += argument + " ";
        }
        // For a prefix match the rest of the argument is dropped and the bare key name is loaded,
        // so that Contains() finds it under that name.
        const std::string text = key->prefixMatch ? std::string(key->name) : argument;
        const int code = config.loadText(text);
        // A result of 0 is not enough: the key must also be present afterwards, otherwise the
        // argument counts as a bad line.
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
        // Reported after the loop, so a silent switch mutes the message wherever it stands among
        // the arguments. IsSilent() looks at the working configuration, whichever one is being
        // filled.
        ReportConfigError(config, kBadArguments, badList, silent || IsSilent());
    }
    return result;
}

int InstallConfigData::CheckParams(SettingsConfig& config, bool silent) {
    TDS_SCOPE_TRACE("InstallConfigData::CheckParams");
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        // Keys for which no text is found are not checked.
        const char* value = config.findString(keys[i].name);
        if (value == nullptr) continue;
        const int code = CheckParam(keys[i], value);
        // Called for good values too: it returns true for code 0, so it serves as the test as
        // well. The first bad key ends the check.
        if (!ReportConfigError(config, code, quoted(keys[i].name), silent)) {
            LOG_ERROR(tstrings::format("CheckParams(%s) failed with %d", keys[i].name, code));
            return code;
        }
    }
    return 0;
}

int InstallConfigData::CheckParam(const InstallConfigKey& key, const std::string& value) {
    // enterprise_ is a constant false in this class, so a key marked enterpriseOnly is refused
    // whenever it has a text value.
    if (key.enterpriseOnly && !IsInstallerEnterprise()) {
        LOG_ERROR("The param is not supported.");
        return kBadArguments;
    }
    if (!key.mustBeReadable) return 0;
    LOG_TRACE("Checking if file is accessible for read...");
    // The host opens files by ANSI name, so the UTF-8 value is converted first.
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
        // Each entry starts with a space, so two keys give " KEY1=... KEY2=...", in the order of
        // the key table and not of the arguments. With no matching key the text stays empty and
        // LoadSteps adds no CMDLINE.
        text += std::string(" ") + keys[i].name + "=" + msi::quotedPropertyValue(value);
    }
    return text;
}

// May leave the configuration empty, which ExportToRuntime takes as a request to remove the file.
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
    // The presence test comes first because GetFlag throws 303 for an absent key. A key that is
    // present without a value still throws 301.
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
        // The backup is not normalized, so the two can differ without any new argument: a key that
        // the runtime does not keep is gone from the export only, and the file is then rewritten
        // without it.
        if (exportConfig_->equals(*backupConfig_)) {
            logit("Nothing new to export to runtime.");
            return 0;
        }
        if (exportConfig_->isEmpty()) {
            logit("Removing runtime config file IF EXIST.");
            RemoveRuntimeFile();
            return 0;
        }
        // The write may show a message, unless the installation is silent; the restore below
        // passes true and stays quiet.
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
        // The same comparison as in ExportToRuntime: when the two are equal, the export left the
        // file alone and there is nothing to undo.
        if (backupConfig_->equals(*exportConfig_)) return 0;
        // A refused file counts as absent here too, so it is removed and its content is not
        // brought back.
        if (!runtimeFileBefore_ || !runtimeFileBefore_->existed()) {
            logit("Removing runtime config file IF EXIST.");
            RemoveRuntimeFile();
            return 0;
        }
        // The snapshot's bytes are used only after a good read. Otherwise the backup settings are
        // written, and an empty backup writes nothing.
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
    // ExportToRuntime handles an empty configuration before it calls this, so the test matters for
    // the restore, where it leaves the file as it is.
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
    // Replaces any earlier snapshot, so a second load works with the file as it is then.
    runtimeFileBefore_.reset(new RuntimeFileSnapshot());
    runtimeFileBefore_->code =
        host_.readRuntimeConfigFile(runtimeConfigPath_, runtimeFileBefore_->bytes);
    // The loads take a text: one with a NUL in it is not a configuration file.
    if (runtimeFileBefore_->code == 0 &&
        runtimeFileBefore_->bytes.find('\0') != std::string::npos) {
        // With this code the file still counts as existing, so the import fails with an error and
        // does not treat it as absent.
        runtimeFileBefore_->code = settings::kContentNotUtf8;
    }
}

void InstallConfigData::DumpConfig(const std::string& title, const SettingsConfig& config) const {
    std::string text = "|------" + title + "--------|\n\n";
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        bool flag = false;
        // Text is tried first, then a flag, shown as 1 or 0. A key that yields neither is left out
        // of the dump.
        if (const char* value = config.findString(keys[i].name)) {
            text += std::string(keys[i].name) + " = " + value + "\n";
        } else if (config.findBool(keys[i].name, flag)) {
            text += std::string(keys[i].name) + " = " + (flag ? "1" : "0") + "\n";
        }
    }
    text += "|-------------------------------------|\n";
    logit(text);
}
