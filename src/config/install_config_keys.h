// The keys the installer knows, in the order that matching, CMDLINE, the
// export's reduction and the log dumps follow, and how a command-line argument
// finds its key.
#pragma once

#include <cstddef>
#include <string>

// Indexes of the keys whose values are on/off ("Enable", "Disable", "1", "0").
enum class BoolKey : int {
    InstallSilent = 0,
    Static = 1,
    AutoUpdate = 2,
    Sponsors = 3,
    WebTeko = 4,
    WebAnalytics = 5,
    Eula = 6,
    OemUpdate = 7,
    DynamicBaselineOff = 8,
    NoVerify = 9,
    RepairMode = 10,
    LaunchedFromTdk = 11,
    FamilyUpgrade = 12,
    RunOnce = 13,
    Pip = 14,
    ReinstallNoPrompt = 15,
    NoStartMenu = 16,
    TestFinalDialog = 17,
    TestProgressDialog = 18,
    TestWelcomeDialog = 19,
    TestChangeDialog = 20,
    TestSetupErrorDialog = 21,
    TestErrorHelpDialog = 22,
    TestRetrySplashDialog = 23,
};
const int kBoolKeyCount = 24;

// Indexes of the keys whose values are integers.
enum class IntKey : int {
    WebTekoSecurityLevel = 0,
    Lang = 1,
    TestConfigFileErrors = 2,
};
const int kIntKeyCount = 3;

// Indexes of the keys whose values are texts.
enum class StringKey : int {
    InstallDir = 0,
    InstallCfg = 1,
    InstallDirPubTre = 2,
    CountryOverride = 3,
    InstallUrl = 4,
    InstallMethod = 5,
    SponsorPref = 6,
    AddLocal = 7,
    Reboot = 8,
    UsageTrackerCfg = 9,
    DeploymentRuleSet = 10,
    MsiCmdLine = 11,
    CmdLine = 12,
};
const int kStringKeyCount = 13;

struct InstallConfigKey {
    enum Kind { Bool, Int, String, Switch };

    const char* name;
    Kind kind;
    int index;              // within its kind; -1 for switches
    bool toRuntime;         // R: kept in the export, written to the runtime configuration file
    bool toCmdLine;         // C: copied into CMDLINE for the runtime's package
    bool msiSwitch;         // M: the argument goes unchanged into MSI_CMDLINE
    bool prefixMatch;       // P: matches arguments that begin with it; stored without value
    bool mustBeReadable;    // F: the value names a file that must open for reading
    bool plainText;         // T: the value names a plain-text file
    bool enterpriseOnly;    // E: accepted only by an enterprise installer
    bool absoluteFileName;  // the value must be an absolute file name
};

const std::size_t kInstallConfigKeyCount = 46;

// The table, in its fixed order.
const InstallConfigKey* installConfigKeys();

const InstallConfigKey& keyOf(BoolKey key);
const InstallConfigKey& keyOf(IntKey key);
const InstallConfigKey& keyOf(StringKey key);

// Names of the switch rows, which take no value.
extern const char kSilentSwitch[];        // "/s"
extern const char kHelpSwitch[];          // "/h"
extern const char kDownloadOnlySwitch[];  // "-download"
extern const char kNoOverrideSwitch[];    // "-no_override"
extern const char kMsiUiLevelSwitch[];    // "/q"
extern const char kMsiLogSwitch[];        // "/l"

// Whether `argument` names `key`: its key part (the text before the first "="
// or ":", or all of it) compared without case with the key's name, or, for a
// prefix key, beginning with it. Arguments with a separator match only keys
// that take a value; arguments without one match only switches.
bool ArgMatchesKey(const std::string& argument, const InstallConfigKey& key);

// The first key of the table that `argument` matches, or null.
const InstallConfigKey* FindKeyForArg(const std::string& argument);
