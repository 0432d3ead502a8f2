// The built-in digests of the downloaded packages: which file names are checked
// and the SHA-256 each must have. Product builds take the maker's values from
// the product settings (package_digests.cpp); test builds link a table generated
// from the test packages instead.
#pragma once

#include <cstddef>

struct PackageDigest {
    const char* fileName;  // compared case-sensitively with the downloaded file's name
    const char* sha256;    // 64 lower-case hexadecimal digits
};

const size_t kPackageDigestCount = 3;
extern const PackageDigest kPackageDigests[kPackageDigestCount];

// The expected digest of a file called `fileName`, or null when it has none.
const char* expectedPackageDigest(const char* fileName);
