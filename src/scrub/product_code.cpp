/*
 * Computes the Windows Installer product code of a Teko release from its version and width. The
 * release's age picks a stem, the width and the version digits complete it, and a suffix separates
 * the plain code from the scan code.
 */
#include <stdexcept>

#include "foundation/tds_error.h"
#include "foundation/teko_version.h"
#include "foundation/tstrings.h"
#include "scrub/tcleaner.h"

namespace tscrub {

namespace {

// The stems of the product codes; the release's numbers complete them.
const char kPrefix142[] = "5AC5B3E1-27D9-40FA-9B6E-1D8C47";
const char kPrefix150[] =
    "C5B3E1-27D9-40FA-9B6E-1D8C47";  // kPrefix142 without its first two characters
const char kPrefixModern[] = "D3E07B19-5C8A-4E21-B64F-8A8";
const char kPrefixModern7[] = "D3E07B19-5C8A-4E21-B64F-8A0";
const char kPrefixModern3[] = "D3E07B19-5C8A-4E21-B64F-8A";  // the common stem of the two above

const int kFirstThreeDigitUpdate = 100;
const int kModern7FirstUpdate = 60;
const int kModern7LastUpdate = 71;

}  // namespace

std::string TCleaner::getProductGUID(const std::string& version, int bits, GuidForm form) {
    const TekoVersion v(version);
    if (v < TekoVersion("1.4.2")) {
        TDS_THROW(std::runtime_error("Teko version less than 1.4.2 is not supported"));
    }
    const std::string bitsText = tstrings::toString(bits);
    // Releases from 1.6.0_10 on change both the stem and the plain suffix, so the flag is used
    // twice below.
    const bool modern = v >= TekoVersion("1.6.0_10");
    std::string base;
    if (v < TekoVersion("1.5.0")) {
        base = kPrefix142;
    } else if (!modern) {
        base = bitsText + kPrefix150;
    } else if (v.update() >= kFirstThreeDigitUpdate) {
        // A three-digit update prints one digit more, so the stem is one character shorter and the
        // length stays the same: 26 + 2 + 6 + 2 characters, plus the braces.
        base = kPrefixModern3 + bitsText;
    } else if (v.minor() == 7 && v.update() >= kModern7FirstUpdate &&
               v.update() <= kModern7LastUpdate) {
        base = kPrefixModern7 + bitsText;
    } else {
        base = kPrefixModern + bitsText;
    }
    const char* suffix = form == ScanGuid ? "FF" : (modern ? "F0" : "0");
    // %02d pads a small or absent update: 1.6.0_05 gives 16005 and 1.5.0 gives 15000.
    return "{" + base +
           tstrings::format("%d%d%d%02d", v.major(), v.minor(), v.micro(), v.update()) + suffix +
           "}";
}

}  // namespace tscrub
