/*
 * Tells whether a certificate digest is in the signer table or the extra roots table, by exact
 * comparison.
 */
#include <cstring>

#include "installer/packages/code_signing.h"

namespace {

bool inTable(const char* const* table, size_t count, const char* sha256) {
    // The count bounds the scan, so the null entry of an empty table is never compared.
    for (size_t i = 0; sha256 != nullptr && i < count; ++i) {
        if (std::strcmp(table[i], sha256) == 0) return true;
    }
    return false;
}

}  // namespace

bool isMakerSigningCertificate(const char* sha256) {
    return inTable(kMakerSigningCertificates, kMakerSigningCertificateCount, sha256);
}

bool isExtraMachineRoot(const char* sha256) {
    return inTable(kExtraMachineRoots, kExtraMachineRootCount, sha256);
}
