// Product data compiled into the installer: the runtime build it installs and
// the maker's addresses. The one place to change them. The resource compiler
// reads this file too, for the addresses that the string tables and dialogs
// carry: those are macros, everything else is C++ only.
#pragma once

// Pages that strings and dialog links of every language name.
#define TDS_HOME_PAGE_URL "https://www.teko.example/"
#define TDS_HOME_PAGE_TEXT "www.teko.example"
#define TDS_DOWNLOAD_HELP_PAGE_URL "https://www.teko.example/help/download.html"
#define TDS_LICENSE_URL "https://www.teko.example/license/"
#define TDS_DATA_COLLECTION_URL "https://www.teko.example/help/datacollection.html"
#define TDS_HELP_CENTER_URL "https://www.teko.example/help/"
#define TDS_UPDATE_SETTINGS_URL "https://www.teko.example/autoupdate"
#define TDS_SECURITY_PROMPTS_URL "https://www.teko.example/restoresecurityprompts/"

#ifndef RC_INVOKED
namespace product {

// The product's home page, linked from the download dialog.
const char kHomePageUrl[] = TDS_HOME_PAGE_URL;
// Connection trouble: the page that the connection-error dialog names and opens.
const char kDownloadHelpPageUrl[] = TDS_DOWNLOAD_HELP_PAGE_URL;
// The licence agreement and the page on what the installer collects (welcome page).
const char kLicenseUrl[] = TDS_LICENSE_URL;
const char kDataCollectionUrl[] = TDS_DATA_COLLECTION_URL;
// The help center, linked from the page of a failed installation.
const char kHelpCenterUrl[] = TDS_HELP_CENTER_URL;
// Pages linked from the completion panes.
const char kUpdateSettingsUrl[] = TDS_UPDATE_SETTINGS_URL;
const char kSecurityPromptsUrl[] = TDS_SECURITY_PROMPTS_URL;
const char kSecurityLevelUrl[] = "https://www.teko.example/securityminvalue/";
// The page that tells whether the runtime works in the browser it opens in.
const char kVerifyPageUrl[] = "https://www.teko.example/verify9/?src=install";

const char kRuntimeVersion[] = "1.8.0_40";
const char kFullVersion[] = "1.8.0_40-b26";
const int kBuildNumber = 26;
const char kFamilyText[] = "8";
const char kPackageNamePrefix[] = "tre";
const char kAutoUpdateVersion[] = "2.8.40.26";

// The maker's domains that downloads, pings and the country lookup may come from.
const char kProductDomain[] = "teko.example";
const char kOlderMakerDomain[] = "dovra.example";
const char kCurrentMakerDomain[] = "corvane.example";
// The product's own host under the older maker's domain.
const char kProductHostUnderOlderDomain[] = "teko.dovra.example";

// The maker's latest runtime releases per family, read by the removal of out-of-date runtimes.
const char kLatestVersionsUrl[] = "https://www.teko.example/applet/tekoLatestVersion.xml";

// Shown with the warning about Windows XP and older.
const char kSystemRequirementsUrl[] = "https://www.teko.example/help/sysreq.html";

// Where the installer description is fetched unless the registry names another.
const char kUpdateHost[] = "update.teko.example";
const char kDefaultDescriptionUrl[] = "https://update.teko.example/update/1.8.0/1.8.0_40-b26.xml";

// A page of the maker's web site that answers HEAD: the online check (over
// HTTPS, as every address the installer fetches).
const char kConnectivityReferenceUrl[] = "https://www.teko.example";

// The metrics server's production address. A ping tells the server with prop20
// which kind of address it went to: production, another HTTPS address, or plain
// HTTP. The three access texts are never written to the log in the clear.
const char kProductionMetricsUrl[] = "https://metrics.corvane.example/b/ss";
const char kMetricsAccessProduction[] = "5c9e2a";            // six lower-case hex digits
const char kMetricsAccessNonProduction[] = "qzvmtlkrbwhen";  // 13 lower-case letters
const char kMetricsAccessNonHttps[] = "plxudrakeswoti";      // 14 lower-case letters

// The product's download page, named when the files of a release are gone.
const char kDownloadPageUrl[] = "https://www.teko.example/download/";
// Help for downloads that a proxy or firewall refuses (HTTP 403).
const char kDownloadHelpUrl[] = "https://www.teko.example/help/download-403.html";

// The largest file a download accepts, announced or received: well above the
// runtime's full package (tens of MiB), far below what would fill a disk.
const long long kMaxDownloadBytes = 512LL * 1024 * 1024;
// The most a downloaded package may uncompress to, counted as it is written:
// well above the runtime's package, far below a system drive's free space. The
// sponsor library is one library and gets far less.
const unsigned long long kMaxUncompressedPackageBytes = 1024ULL * 1024 * 1024;
const unsigned long long kMaxUncompressedLibraryBytes = 64ULL * 1024 * 1024;

// The maker's code-signing certificate ("CN=Corvane Corporation, O=Corvane
// Corporation, C=US", tests/fixtures/release/maker-signer.crt) by the SHA-256 of
// its DER encoding: the sponsor library runs in this process and must be signed
// with exactly this certificate, not merely with one that bears the maker's name.
// Test builds accept the test signer instead (installer/packages/code_signing.h).
const char kCodeSigningCertificateSha256[] =
    "6ef5a1efb173d34fddd76ec4ef8158986e39b0ebf56348cba7db9e40ef442682";

// SHA-256 of the maker's compressed packages of this build, as the update server
// serves them (lower-case hex): tests/fixtures/release holds those packages.
// Test builds accept the test packages instead.
const char kAutoUpdatePackageSha256[] =
    "97ecab3cafcad2b52ec868c3b39189707fa0afe14ac0ae48ca06471bca11f08f";
const char kFullPackageSha256[] =
    "54cf4c6d857e13171d7f5aaa1b1ccddcaaaa3d497c15c58625ee0685c7d346ce";
const char kPatchPackageSha256[] =
    "7498135dff0f9ce10d96c4d70d6ca476143e9b7c2b66352e0f9db8037ca35b2b";

}  // namespace product
#endif  // RC_INVOKED
