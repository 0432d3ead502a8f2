// The run state that WinMain keeps from its first stage to its exit code.
#pragma once

#include <memory>
#include <string>

#include "config/install_config_data.h"
#include "installer/exit_codes.h"
#include "installer/packages/package_hold_win.h"
#include "installer/packages/working_folder_win.h"

struct WrapperState {
    int resultCode = 0;                  // the exit code; set by the first failing stage
    bool silent = false;                 // "/s" or "-download": no dialogs or message boxes
    bool downloadOnly = false;           // "-download": download, verify and stop
    bool showUsage = false;              // "/h": show the usage text and exit -2
    bool showVerifyPage = true;          // !NO_VERIFY; never for a native 64-bit process
    std::string sponsorPreference;       // SPONSORPREF, handed to the sponsor library
    std::string installDir;              // INSTALLDIR or the folder chosen in the wizard
    bool changeFolderRequested = false;  // the welcome page asked for the Change Folder page
    unsigned short uiLanguage = 1033;    // LANGID of the UI and of the packages
    std::string transforms;              // " TRANSFORMS=:<id>" unless the UI is English
    // The options of the run; released first in the final clean-up.
    std::unique_ptr<InstallConfigData> configuration;
    bool staticInstall = false;   // a static (side-by-side) installation
    std::string programArgument;  // the program's path as the process received it
    std::string method =
        "txpi";  // installation method token ("tau", "tau-m": the update scheduler)

    int familyUpgrade = 0;               // an older runtime family is installed
    std::string oldRuntimeVersion;       // newest other installed runtime, or empty
    std::string oldAutoUpdateVersion;    // AUVersion, or "XX"
    std::string descriptionUrl;          // where the installer description is fetched
    std::string installerOptions = " ";  // the Windows Installer command line being assembled
    std::string packageName;             // "tre1.8.0_40full" or "tre1.8.0_40patch"
    std::string packagePath;             // local path of the runtime package
    std::string autoUpdatePath;          // local path of "au.msi"
    // Where the checked copies of the packages and the sponsor library are used
    // from; declared before the holds, so that they close before it goes.
    WorkingFolder workingFolder;
    // Both packages are held from their digest checks until the final clean-up,
    // from then on as their copies in the working folder (the holds' paths).
    PackageHold runtimeHold;
    PackageHold autoUpdateHold;
    std::string sponsorLibraryPath;  // where the sponsor library is downloaded
    // The sponsor library is held from its checks until the final clean-up (its
    // checked copy in the working folder once its digest passed).
    PackageHold sponsorHold;
    std::string baseUrl;  // the packages' server folder, from the description

    int sponsorsEnabled = 1;  // the sponsor offer may run (SPONSORS, enabled by default)
    // The auto-update component's installation (kAutoUpdate*).
    int autoUpdateResult = kAutoUpdateNotRun;
    int sponsorStatus = kSponsorChecksNotRun;  // the sponsor library's checks
    int sponsorOfferResult = 0;                // the sponsor offer's first answer; 0 no offer
    std::string architectureText = "32bit";    // the width the pings report
};
