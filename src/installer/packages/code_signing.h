// Who may sign what the installer runs and loads. Product builds take the
// maker's values from the product settings (code_signing.cpp); test builds
// link a table generated with the test signer and its authority instead
// (tests/fixtures/packages/make_packages.py).
#pragma once

#include <cstddef>

// The SHA-256 (64 lower-case hex digits, over the DER encoding) of each
// certificate whose signature the installer accepts on code that runs in its
// own process (the sponsor library): the maker's, never merely a certificate
// that bears the maker's name.
extern const char* const kMakerSigningCertificates[];
extern const size_t kMakerSigningCertificateCount;

// Roots that count as trusted by the machine beyond the machine's own stores,
// by the SHA-256 of their DER encoding: none in the product.
extern const char* const kExtraMachineRoots[];
extern const size_t kExtraMachineRootCount;

// Whether `sha256` is in the table.
bool isMakerSigningCertificate(const char* sha256);
bool isExtraMachineRoot(const char* sha256);
