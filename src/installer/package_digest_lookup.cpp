/*
 * Finds a package's expected digest by exact file name; unlisted names give null.
 */
#include <cstring>

#include "installer/package_digests.h"

const char* expectedPackageDigest(const char* fileName) {
    for (const PackageDigest& row : kPackageDigests) {
        if (std::strcmp(row.fileName, fileName) == 0) {
            return row.sha256;
        }
    }
    return nullptr;
}
