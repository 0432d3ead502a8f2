// The sponsor offer: a library named "teko_sp.dll", downloaded from the sponsor
// web root of the installer options, accepted like a package (digest from the
// installer description, uncompression, signature) and then called twice: after
// the wizard it shows its offer and reports the user's answer, after a
// successful installation it installs what was accepted. The library is loaded
// only for each call, by full path, and only once its checks passed; from the
// checks to the last call it is held, so that nobody can change it in between.
#pragma once

#include <string>

#include "installer/common/exit_codes.h"
#include "installer/packages/package_hold_win.h"

// Offer results the installer knows: nothing accepted, the user abandoned the
// installation in the offer. Positive results identify an accepted offer.
const int kSponsorNoOffer = 0;
const int kSponsorOfferAbandoned = -2;

// The web root after "SPWEB=" in `options`, when it is one of the maker's hosts
// and the registry switch "SPONSORS" of Software\TekoSoft is not "DISABLE".
// False (no download, no offer) otherwise; `webRoot` then may still hold the value.
bool GetSponsorWebRoot(std::string& webRoot, const std::string& options);

// The checks of the downloaded library at `path` against the description's
// `expectedDigest`: digest (-30) of the copy made of it in `workingFolder`,
// uncompression of that copy (-31), Authenticode signature, without any prompt,
// trusted by the machine and made with the maker's own certificate (-32); 0 when all
// pass, with `hold` holding the uncompressed copy (hold.path(), the library
// that the calls load). A failure is logged; after -31 and -32 the library is
// deleted at once, after -30 it stays for the final clean-up. Nothing is held
// after a failure.
int CheckSponsorLibrary(const std::string& path, const std::string& expectedDigest,
                        const std::string& workingFolder, PackageHold& hold);

// The first call: GetSponsorOffer(preference) of the library at `path`, or 0
// when it cannot be loaded or lacks the export. Logged.
int CallGetSponsorOffer(const std::string& path, const std::string& preference);

// The second call: DeploySponsor(offerResult, value), where value is the text
// after "MSDIR=" (offers 8 and 9) or "SPWEB=" in `installerOptions`. Returns
// what the library returned (0 when it could not be called); it is only logged.
int CallDeploySponsor(const std::string& path, int offerResult,
                      const std::string& installerOptions);
