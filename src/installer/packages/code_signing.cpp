#include "installer/packages/code_signing.h"

#include "product/product_settings.h"

const char* const kMakerSigningCertificates[] = {product::kCodeSigningCertificateSha256};
const size_t kMakerSigningCertificateCount =
    sizeof(kMakerSigningCertificates) / sizeof(kMakerSigningCertificates[0]);
// None: only the machine's own stores of roots.
const char* const kExtraMachineRoots[] = {nullptr};
const size_t kExtraMachineRootCount = 0;
