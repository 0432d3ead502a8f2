// The codes tinstall.exe answers with: its exit codes, and the error codes that
// its install ping carries beside them. Each code has its one home here, with
// the line that the administrators' page (docs/administrators.md) gives for it;
// exit_codes_test holds that page to these tables. Several causes may share one
// exit code: each cause has its own name and line.
//
// Portable: the stages of every group include it, and so can a native test.
#pragma once

struct CodeMeaning {
    const char* name;
    int code;
    const char* meaning;  // one line, as the administrators' page shows it
};

// Exit codes.
constexpr int kExitSuccess = 0;
constexpr int kExitDownloadOnlyFinished = 0;
constexpr int kExitNewerBuildInstalled = 0;
constexpr int kExitWelcomeCancelled = 0;
constexpr int kExitStaticCopyNotReinstalled = 0;
constexpr int kExitTestSwitch = 0;
constexpr int kExitAnotherInstallation = -1;
constexpr int kExitInstallFlagNotSet = -1;
constexpr int kExitStaticCopyInstalled = -1;
constexpr int kExitDescriptionUnreachable = -1;
constexpr int kExitUsage = -2;
constexpr int kExitSponsorOfferAbandoned = -2;
constexpr int kExitNotEnoughDiskSpace = -3;
constexpr int kExitPackageNotTrusted = -4;
constexpr int kExitPackageCheckFailed = -5;
constexpr int kExitPackageNotFound = -7;
constexpr int kExitChangeFolderCancelled = -20;
constexpr int kExitSilentDownloadFailed = -62;
constexpr int kExitPackagesNotDownloaded = -63;
constexpr int kExitUncompressionFailed = -64;
constexpr int kExitDownloadDialogFailed = -65;
constexpr int kExitOptionsNotLoaded = -80;
constexpr int kExitConfigurationExportFailed = -80;
constexpr int kExitUnexpectedFailure = 1603;  // Windows Installer's "fatal error"

#define TDS_CODE(name, meaning) \
    { #name, name, meaning }

constexpr CodeMeaning kExitCodeTable[] = {
    TDS_CODE(kExitSuccess, "the installation finished"),
    TDS_CODE(kExitDownloadOnlyFinished,
             "\"-download\": the packages were downloaded and checked; nothing was installed"),
    TDS_CODE(kExitNewerBuildInstalled,
             "a newer build of this runtime version is installed; nothing was changed"),
    TDS_CODE(kExitWelcomeCancelled, "interactive: the user cancelled the welcome page"),
    TDS_CODE(kExitStaticCopyNotReinstalled,
             "interactive: a static copy of this version is installed and may not be reinstalled"),
    TDS_CODE(kExitTestSwitch, "a dialog test switch showed its dialog; nothing was installed"),
    TDS_CODE(kExitAnotherInstallation, "another Teko installation is in progress"),
    TDS_CODE(kExitInstallFlagNotSet, "the installation-in-progress flag could not be set"),
    TDS_CODE(kExitStaticCopyInstalled,
             "silent: a static copy of this version is installed and may not be reinstalled"),
    TDS_CODE(kExitDescriptionUnreachable,
             "the installer description was not found or did not answer"),
    TDS_CODE(kExitUsage, "usage asked for (\"/h\"), or the \"/installurl\" value is not a URL"),
    TDS_CODE(kExitSponsorOfferAbandoned,
             "the user abandoned the installation in the sponsor's offer"),
    TDS_CODE(kExitNotEnoughDiskSpace,
             "less than 15 MiB free on the drive of the user's data folder"),
    TDS_CODE(kExitPackageNotTrusted, "the runtime package's signature is not trusted"),
    TDS_CODE(kExitPackageCheckFailed, "the runtime package's signature check failed"),
    TDS_CODE(kExitPackageNotFound,
             "the installer address names a package (\".msi\") that was not found"),
    TDS_CODE(kExitChangeFolderCancelled,
             "interactive: the user cancelled the Change Folder page, or a wizard page could not "
             "be shown"),
    TDS_CODE(kExitSilentDownloadFailed, "silent: the download failed"),
    TDS_CODE(kExitPackagesNotDownloaded,
             "the downloaded packages are missing or damaged, or could not be checked"),
    TDS_CODE(kExitUncompressionFailed, "a downloaded package could not be uncompressed"),
    TDS_CODE(kExitDownloadDialogFailed, "interactive: the download failed or was cancelled"),
    TDS_CODE(kExitOptionsNotLoaded, "the options or the configuration file could not be loaded"),
    TDS_CODE(kExitConfigurationExportFailed,
             "the runtime configuration could not be written before the installation"),
    TDS_CODE(kExitUnexpectedFailure,
             "an error that the installer did not expect ended the run (the log records it)"),
};

// Error codes of the install ping.
// sponsorStatus: the sponsor library's checks have not run, passed, or which one failed.
constexpr int kSponsorChecksNotRun = -1;
constexpr int kSponsorAccepted = 0;
constexpr int kSponsorChecksumInvalid = -30;
constexpr int kSponsorUncompressionFailed = -31;
constexpr int kSponsorSignatureInvalid = -32;
// The download's error code: a failed package download adds its base to the
// download's own code (701 to 724), so 813 is a read failure of the runtime package.
constexpr int kRuntimePackageErrorBase = 100;
constexpr int kSponsorLibraryErrorBase = 300;
constexpr int kAutoUpdatePackageErrorBase = 500;
constexpr int kDescriptionInvalid = 880;
constexpr int kDescriptionDownloadFailed = 881;
constexpr int kUserCancelled = 882;
// autoUpdateResult: the auto-update component's installation, or msiexec.exe's
// own exit code for it.
constexpr int kAutoUpdateNotRun = -99;
constexpr int kAutoUpdateInstalled = 0;
constexpr int kAutoUpdateNotUpgradable = -2;
constexpr int kAutoUpdateToolFailed = -3;
constexpr int kAutoUpdateToolException = -4;
// downloadDetail: why the last check of the downloaded files failed.
constexpr int kDownloadDetailMissing = 900;
constexpr int kDownloadDetailCorrupt = 901;
constexpr int kDownloadDetailUncompression = 904;

constexpr CodeMeaning kPingCodeTable[] = {
    TDS_CODE(kSponsorChecksNotRun, "sponsor status: the sponsor library was not checked"),
    TDS_CODE(kSponsorAccepted, "sponsor status: the sponsor library passed its checks"),
    TDS_CODE(kSponsorChecksumInvalid, "sponsor status: the sponsor library's digest is wrong"),
    TDS_CODE(kSponsorUncompressionFailed,
             "sponsor status: the sponsor library could not be uncompressed"),
    TDS_CODE(kSponsorSignatureInvalid,
             "sponsor status: the sponsor library is not signed by the maker"),
    TDS_CODE(kAutoUpdateNotRun, "auto-update result: the auto-update component was not installed"),
    TDS_CODE(kAutoUpdateInstalled,
             "auto-update result: the component was installed and the runtime registered with it"),
    TDS_CODE(kAutoUpdateNotUpgradable,
             "auto-update result: an equal or newer component is installed and stays"),
    TDS_CODE(kAutoUpdateToolFailed,
             "auto-update result: msiexec.exe was not found, or the registration failed"),
    TDS_CODE(kAutoUpdateToolException,
             "auto-update result: the update tool could not be run for the registration"),
    TDS_CODE(kRuntimePackageErrorBase,
             "error detail base: the runtime package's download failed (base plus 701 to 724)"),
    TDS_CODE(kSponsorLibraryErrorBase,
             "error detail base: the sponsor library's download failed (base plus 701 to 724)"),
    TDS_CODE(kAutoUpdatePackageErrorBase,
             "error detail base: the auto-update package's download failed (base plus 701 to 724)"),
    TDS_CODE(kDescriptionInvalid, "error detail: the installer description is not valid"),
    TDS_CODE(kDescriptionDownloadFailed,
             "error detail: the installer description could not be downloaded"),
    TDS_CODE(kUserCancelled, "error detail: the user cancelled the download"),
    TDS_CODE(kDownloadDetailMissing, "error detail: a downloaded file is missing"),
    TDS_CODE(kDownloadDetailCorrupt, "error detail: a downloaded file's digest is wrong"),
    TDS_CODE(kDownloadDetailUncompression,
             "error detail: a downloaded package could not be uncompressed"),
};

#undef TDS_CODE
