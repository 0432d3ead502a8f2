// The built-in digests of the downloaded packages: which file names are checked
// and the SHA-256 each must have. Product builds take the maker's values from
// the product settings (package_digests.cpp); test builds link a table generated
// from the test packages instead, which may hold more than one row for a name
// (a package variant that the tests serve under the same name).
#pragma once

#include <cstddef>

struct PackageDigest {
    const char* fileName;  // compared case-sensitively with the downloaded file's name
    const char* sha256;    // 64 lower-case hexadecimal digits
};

extern const size_t kPackageDigestCount;
extern const PackageDigest kPackageDigests[];

// The `nth` (from 0) expected digest of a file called `fileName`, or null when
// it has no more. The product's table has one row per name.
const char* expectedPackageDigest(const char* fileName, size_t nth = 0);
