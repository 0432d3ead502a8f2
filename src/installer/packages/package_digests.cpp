/*
 * Fills the product's table of package names and configured digests.
 */
#include "installer/packages/package_digests.h"

#include "product/product_settings.h"

const PackageDigest kPackageDigests[] = {
    {"au.msi", product::kAutoUpdatePackageSha256},
    {"tre1.8.0_40full.msi", product::kFullPackageSha256},
    {"tre1.8.0_40patch.msi", product::kPatchPackageSha256},
};
// Follows the array by itself, but the assertion below must change with the rows.
const size_t kPackageDigestCount = sizeof(kPackageDigests) / sizeof(kPackageDigests[0]);
static_assert(sizeof(kPackageDigests) / sizeof(kPackageDigests[0]) == 3,
              "the product checks three packages, one digest each");
