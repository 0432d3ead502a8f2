/*
 * Takes the sponsor values out of the installer options by plain text search, and builds the
 * library's URL and local path within fixed size limits. No state is kept between calls.
 * SponsorDeploymentKey chooses the key that CallDeploySponsor then hands to ExtractOptionValue.
 */
#include "installer/sponsor/sponsor_options.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string FindSponsorWebRoot(const std::string& options) {
    const size_t key = options.find(kSponsorWebRootKey);
    if (key == std::string::npos) return std::string();
    // sizeof counts the key's terminating zero, so one comes off: 7 - 1 = 6 for "SPWEB=".
    const size_t start = key + sizeof kSponsorWebRootKey - 1;
    size_t end = start;
    while (end < options.size() && !isBlank(options[end])) ++end;
    if (end - start >= kSponsorWebRootSize) return std::string();
    return options.substr(start, end - start);
}

bool BuildSponsorLibraryPath(std::string& localPath, size_t localPathSize, std::string& url,
                             const std::string& downloadFolder) {
    const size_t nameLength = sizeof kSponsorLibraryName - 1;
    // Both limits are tested before either string is written, which keeps a refusal free of side
    // effects. The extra 1 is the backslash.
    if (downloadFolder.size() + nameLength + 1 >= localPathSize) return false;
    if (url.size() + nameLength >= kSponsorUrlSize) return false;
    url += kSponsorLibraryName;
    localPath = downloadFolder + "\\" + kSponsorLibraryName;
    return true;
}

std::string ExtractOptionValue(const std::string& options, const std::string& key) {
    const std::string copy = options.substr(0, kOptionValueSize - 1);
    size_t pos = 0;
    while (pos < copy.size()) {
        while (pos < copy.size() && isBlank(copy[pos])) ++pos;
        size_t end = pos;
        while (end < copy.size() && !isBlank(copy[end])) ++end;
        if (end > pos && !key.empty()) {
            const std::string piece = copy.substr(pos, end - pos);
            const size_t found = piece.find(key);
            // The first match ends the search even when nothing follows the key, so "MSDIR=
            // MSDIR=x" gives an empty value.
            if (found != std::string::npos) return piece.substr(found + key.size());
        }
        pos = end;
    }
    return std::string();
}

const char* SponsorDeploymentKey(int offerResult) {
    return offerResult == 8 || offerResult == 9 ? kSponsorFolderKey : kSponsorWebRootKey;
}

bool IsSponsorSwitchOff(const std::string& value) { return value == "DISABLE"; }
