// Product data compiled into the installer: the runtime build it installs and
// the maker's addresses. The one place to change them.
#pragma once

namespace product {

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

// Shown with the warning about Windows XP and older.
const char kSystemRequirementsUrl[] = "https://www.teko.example/help/sysreq.html";

// Where the installer description is fetched unless the registry names another.
const char kUpdateHost[] = "update.teko.example";
const char kDefaultDescriptionUrl[] = "https://update.teko.example/update/1.8.0/1.8.0_40-b26.xml";

// A plain-HTTP page of the maker's web site that answers HEAD: the online check.
const char kConnectivityReferenceUrl[] = "http://www.teko.example";

}  // namespace product
