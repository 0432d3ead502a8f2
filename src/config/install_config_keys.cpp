/*
 * Holds the one table that describes each installer setting and switch, and the two ways into it.
 * Code that knows which setting it wants goes through keyOf, which searches by kind and index; raw
 * command-line text goes through FindKeyForArg, which tries ArgMatchesKey on each row from the top
 * and takes the first hit. The table is constant, so lookups share no changing state, and the
 * references and pointers handed out stay valid for the whole run.
 */
#include "config/install_config_keys.h"

#include <cstring>
#include <stdexcept>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"

// The header's extern declarations give these constants external linkage; without them a const
// array would be private to its source file. The switch rows of the table point at the same
// arrays.
const char kSilentSwitch[] = "/s";
const char kHelpSwitch[] = "/h";
const char kDownloadOnlySwitch[] = "-download";
const char kNoOverrideSwitch[] = "-no_override";
const char kMsiUiLevelSwitch[] = "/q";
const char kMsiLogSwitch[] = "/l";

namespace {

typedef InstallConfigKey K;
// Short names for false and true, so that the flag columns of the table can be read as a grid.
const bool o = false;
const bool X = true;

// clang-format off
const InstallConfigKey kKeys[kInstallConfigKeyCount] = {
    //  name                        kind       idx   R  C  M  P  F  T  E  absolute
    {"INSTALL_SILENT",              K::Bool,     0,  X, X, o, o, o, o, o, o},
    {"STATIC",                      K::Bool,     1,  o, X, o, o, o, o, o, o},
    {"AUTO_UPDATE",                 K::Bool,     2,  X, X, o, o, o, o, o, o},
    {"SPONSORS",                    K::Bool,     3,  X, X, o, o, o, o, o, o},
    {"WEB_TEKO",                    K::Bool,     4,  o, X, o, o, o, o, o, o},
    {"WEB_ANALYTICS",               K::Bool,     5,  X, X, o, o, o, o, o, o},
    {"EULA",                        K::Bool,     6,  X, X, o, o, o, o, o, o},
    {"OEMUPDATE",                   K::Bool,     7,  o, X, o, o, o, o, o, o},
    {"DYNAMICBASELINEOFF",          K::Bool,     8,  o, o, o, o, o, o, o, o},
    {"NO_VERIFY",                   K::Bool,     9,  o, o, o, o, o, o, o, o},
    {"REPAIRMODE",                  K::Bool,    10,  o, X, o, o, o, o, o, o},
    {"LAUNCHEDFROMTDK",             K::Bool,    11,  o, o, o, o, o, o, o, o},
    {"FAMILYUPGRADE",               K::Bool,    12,  o, o, o, o, o, o, o, o},
    {"RUNONCE",                     K::Bool,    13,  o, o, o, o, o, o, o, o},
    {"PIP",                         K::Bool,    14,  o, X, o, o, o, o, o, o},
    {"REINSTALL_NO_PROMPT",         K::Bool,    15,  o, X, o, o, o, o, o, o},
    {"TEST_FINAL_DIALOG",           K::Bool,    17,  o, o, o, o, o, o, o, o},
    {"TEST_PROGRESS_DIALOG",        K::Bool,    18,  o, o, o, o, o, o, o, o},
    {"TEST_WELCOME_DIALOG",         K::Bool,    19,  o, o, o, o, o, o, o, o},
    {"TEST_CHANGE_DIALOG",          K::Bool,    20,  o, o, o, o, o, o, o, o},
    {"TEST_SETUPERROR_DIALOG",      K::Bool,    21,  o, o, o, o, o, o, o, o},
    {"TEST_ERRORHELP_DIALOG",       K::Bool,    22,  o, o, o, o, o, o, o, o},
    {"TEST_RETRYSPLASH_DIALOG",     K::Bool,    23,  o, o, o, o, o, o, o, o},
    {"NOSTARTMENU",                 K::Bool,    16,  o, X, o, o, o, o, o, o},
    {"INSTALLDIR",                  K::String,   0,  o, X, o, o, o, o, o, X},
    {"/INSTALLDIRPUBTRE",           K::String,   2,  o, X, o, o, o, o, o, X},
    {"INSTALLCFG",                  K::String,   1,  o, X, o, o, o, o, o, X},
    {"COUNTRYOVERRIDE",             K::String,   3,  o, o, o, o, o, o, o, o},
    {"/installurl",                 K::String,   4,  o, o, o, o, o, o, o, o},
    {"/installmethod",              K::String,   5,  o, X, o, o, o, o, o, o},
    {"SPONSORPREF",                 K::String,   6,  o, o, o, o, o, o, o, o},
    {"ADDLOCAL",                    K::String,   7,  o, o, X, o, o, o, o, o},
    {"REBOOT",                      K::String,   8,  o, o, X, o, o, o, o, o},
    {"USAGETRACKER_CFG",            K::String,   9,  o, X, o, o, X, X, X, X},
    {"DEPLOYMENT_RULE_SET",         K::String,  10,  o, X, o, o, X, o, X, X},
    {"MSI_CMDLINE",                 K::String,  11,  o, o, o, o, o, o, o, o},
    {"CMDLINE",                     K::String,  12,  o, o, o, o, o, o, o, o},
    {"WEB_TEKO_SECURITY_LEVEL",     K::Int,      0,  o, X, o, o, o, o, o, o},
    {"/lang",                       K::Int,      1,  o, o, o, o, o, o, o, o},
    {"TEST_CONFIG_FILE_ERRORS",     K::Int,      2,  o, o, o, o, o, o, o, o},
    {kSilentSwitch,                 K::Switch,  -1,  o, o, o, o, o, o, o, o},
    {kHelpSwitch,                   K::Switch,  -1,  o, o, o, o, o, o, o, o},
    {kDownloadOnlySwitch,           K::Switch,  -1,  o, o, o, o, o, o, o, o},
    {kNoOverrideSwitch,             K::Switch,  -1,  o, o, o, o, o, o, o, o},
    {kMsiUiLevelSwitch,             K::Switch,  -1,  o, o, X, X, o, o, o, o},
    {kMsiLogSwitch,                 K::Switch,  -1,  o, o, X, X, o, o, o, o},
};
// clang-format on

const InstallConfigKey& find(InstallConfigKey::Kind kind, int index) {
    // Both parts are needed because indexes restart at 0 for each kind: Bool 0 is INSTALL_SILENT
    // and String 0 is INSTALLDIR. The index is not a row position either, as NOSTARTMENU has index
    // 16 but stands after 23. Switch rows all carry -1, so they can only be told apart by name.
    for (const InstallConfigKey& key : kKeys) {
        if (key.kind == kind && key.index == index) return key;
    }
    // Reached when an enumerator has no row, so a new enumerator needs its table row in the same
    // change.
    TDS_THROW(std::out_of_range("no install configuration key of that index"));
}

}  // namespace

// The table has no end marker; callers must stop after kInstallConfigKeyCount rows. That count
// must match the rows written: too many do not compile, and too few leave zeroed rows whose name
// is null.
const InstallConfigKey* installConfigKeys() { return kKeys; }

const InstallConfigKey& keyOf(BoolKey key) {
    return find(InstallConfigKey::Bool, static_cast<int>(key));
}
const InstallConfigKey& keyOf(IntKey key) {
    return find(InstallConfigKey::Int, static_cast<int>(key));
}
const InstallConfigKey& keyOf(StringKey key) {
    return find(InstallConfigKey::String, static_cast<int>(key));
}

bool ArgMatchesKey(const std::string& argument, const InstallConfigKey& key) {
    const size_t separator = argument.find_first_of("=:");
    const bool hasSeparator = separator != std::string::npos;
    // Refuses both mismatches at once: a switch given a value, and a valued key given none. So
    // "/s=1" does not match "/s", and "/lang=1033" cannot be caught by the prefix row "/l".
    if (hasSeparator == (key.kind == InstallConfigKey::Switch)) {
        return false;
    }
    // Without a separator the position is npos, and substr then yields the whole argument. Only
    // the first separator counts, so "INSTALLDIR=C:\x" gives "installdir" and the colon stays in
    // the value.
    const std::string part = tstrings::toLower(argument.substr(0, separator));
    const std::string name = tstrings::toLower(key.name);
    // For a prefix row only the first name.size() characters are compared: "/QN" is lowered to
    // "/qn", whose first two characters equal "/q". An argument shorter than the name cannot
    // match.
    if (key.prefixMatch) {
        return part.compare(0, name.size(), name) == 0;
    }
    return part == name;
}

const InstallConfigKey* FindKeyForArg(const std::string& argument) {
    // The first match wins, so where a prefix row stands relative to other switches can decide
    // which key an argument gets.
    for (const InstallConfigKey& key : kKeys) {
        if (ArgMatchesKey(argument, key)) return &key;
    }
    return nullptr;
}
