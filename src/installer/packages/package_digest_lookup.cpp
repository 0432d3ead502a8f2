/*
 * Scans the digest table, counting `nth` down only on rows whose file name matches exactly.
 */
#include <cstring>

#include "installer/packages/package_digests.h"

const char* expectedPackageDigest(const char* fileName, size_t nth) {
    for (size_t i = 0; i < kPackageDigestCount; ++i) {
        if (std::strcmp(kPackageDigests[i].fileName, fileName) == 0 && nth-- == 0) {
            return kPackageDigests[i].sha256;
        }
    }
    return nullptr;
}
