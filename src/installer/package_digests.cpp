/*
 * Fills the table that pairs each package's file name with its configured digest.
 */
#include "installer/package_digests.h"

#include "installer/product_settings.h"

const PackageDigest kPackageDigests[kPackageDigestCount] = {
    {"au.msi", product::kAutoUpdatePackageSha256},
    {"tre1.8.0_40full.msi", product::kFullPackageSha256},
    {"tre1.8.0_40patch.msi", product::kPatchPackageSha256},
};
