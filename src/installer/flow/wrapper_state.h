// What WinMain keeps from its first stage to its exit code: the run's options,
// fixed once they are read, and the run state in parts (what was installed
// before, the downloads and their holds, the installation being assembled,
// the sponsor offer, the outcome). A stage takes the parts it needs, and the
// options read-only: only the driver's final clean-up lets them go.
#pragma once

#include <memory>
#include <string>

#include "config/install_config_data.h"
#include "installer/common/exit_codes.h"
#include "installer/packages/package_cache_win.h"
#include "installer/packages/package_hold_win.h"
#include "installer/packages/working_folder_win.h"

// What the options (command line, configuration files) decided.
struct RunOptions {
    // The options themselves; released first in the final clean-up.
    std::unique_ptr<InstallConfigData> configuration;
    bool silent = false;               // "/s" or "-download": no dialogs or message boxes
    bool downloadOnly = false;         // "-download": download, verify and stop
    bool showUsage = false;            // "/h": show the usage text and exit -2
    bool showVerifyPage = true;        // !NO_VERIFY; never for a native 64-bit process
    bool staticInstall = false;        // a static (side-by-side) installation
    std::string programArgument;       // the program's path as the process received it
    std::string method = "txpi";       // installation method token ("tau", "tau-m": the scheduler)
    std::string descriptionUrl;        // where the installer description is fetched
    unsigned short uiLanguage = 1033;  // LANGID of the UI and of the packages
    std::string transforms;            // " TRANSFORMS=:<id>" unless the UI is English
    std::string installDir;            // INSTALLDIR
    bool sponsorsAllowed = true;       // SPONSORS (on by default)
    std::string sponsorPreference;     // SPONSORPREF
};

// What was installed before this run, as the pings report it.
struct PriorInstallation {
    bool familyUpgrade = false;        // an older runtime family is installed
    std::string oldRuntimeVersion;     // newest other installed runtime, or empty
    std::string oldAutoUpdateVersion;  // AUVersion, or "XX"
};

// The downloaded packages. The working folder is where their checked copies
// are used from, and the package cache where the one that is installed stays
// (Windows Installer's source for it); both are declared before the holds, so
// that they close before the folders go. Both packages are held from their
// digest checks until the final clean-up, from then on as their copies in the
// working folder, and in the cache once kept there (the holds' paths).
struct Downloads {
    std::string packageName;     // "tre1.8.0_40full" or "tre1.8.0_40patch"
    std::string packagePath;     // local path of the runtime package
    std::string autoUpdatePath;  // local path of "au.msi"
    std::string baseUrl;         // the packages' server folder, from the description
    WorkingFolder workingFolder;
    PackageCache cache;
    PackageHold runtimeHold;
    PackageHold autoUpdateHold;
};

// The installation being assembled.
struct Installation {
    std::string installerOptions = " ";  // the Windows Installer command line
    std::string installDir;              // INSTALLDIR or the folder chosen in the wizard
    bool changeFolderRequested = false;  // the welcome page asked for the Change Folder page
};

// The sponsor offer. Its library is held from its checks until the final
// clean-up (its checked copy in the working folder once its digest passed).
struct SponsorOffer {
    bool enabled = true;      // the offer may still run
    std::string preference;   // handed to the library (the options', or the description's)
    std::string libraryPath;  // where the library is downloaded
    PackageHold hold;
    int status = kSponsorChecksNotRun;  // the library's checks
    int offerResult = 0;                // the offer's first answer; 0 no offer
};

// How the run ends, as the exit code and the pings report it.
struct Outcome {
    int resultCode = 0;                        // the exit code; set by the first failing stage
    int autoUpdateResult = kAutoUpdateNotRun;  // the auto-update component's installation
    std::string architectureText = "32bit";    // the width the pings report
};

struct WrapperState {
    PriorInstallation before;
    // Declared before the sponsor offer: the holds close before the working folder goes.
    Downloads downloads;
    Installation installation;
    SponsorOffer sponsor;
    Outcome outcome;
};
