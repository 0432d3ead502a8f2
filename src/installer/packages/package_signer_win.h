// The signer of a signed file: its certificate, and whether the root that
// ends its chain is one the machine trusts. WinVerifyTrust builds the chain
// in the context of the user who runs the installer, whose own root
// certificates it counts: any program of that user can add one and sign in
// any name. For the elevated installer a root counts only when it lies in the
// machine's stores of roots, which only administrators change.
#pragma once

#include <string>

#include "foundation/win.h"

struct SignerCertificate {
    std::string subject;  // X.500 form, common name first ("CN=..., O=..., C=...")
    std::string sha256;   // of the DER encoding, 64 lower-case hex digits
};

// The certificate of the file's (first) Authenticode signer, from the
// certificates its signature carries. False when there is none to read.
bool readSignerCertificate(const std::string& path, SignerCertificate& signer);

// 0 when the chain that WinVerifyTrust builds for the file's signer ends at a
// root of the machine's own stores (Root, AuthRoot of the local machine) or at
// one of the extra roots of installer/packages/code_signing.h;
// TRUST_E_SUBJECT_NOT_TRUSTED (logged with the root's name) when it ends
// elsewhere; WinVerifyTrust's error when it cannot build the chain.
LONG machineTrustsSigner(const std::wstring& path);
