/*
 * Reads the installer description's XML in one walk over its variants and collects the values in
 * an InstallerDescription, asking the host for the language, the method and what is already set. A
 * variant in the user's language ends the walk; an "en" one is applied too, but the walk goes on,
 * so a later exact match can override it. Values are stored as they are read, so a failed parse
 * can leave the result partly filled.
 */
#include "installer/download/installer_description.h"

#include <cstring>
#include <vector>

#include "config/xml_reader.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/download/online_options.h"

namespace {

const char kRootName[] = "teko-update";
const char kVariantName[] = "information";
const char kSupportedVersion[] = "1.0";
const char kFallbackTag[] = "en";
const size_t kSyntaxErrorExcerpt = 1024;

// Text of the child element `name` of `variant`, or null when it has none.
const char* childText(const XmlNode* variant, const char* name) {
    return elementText(findElement(variant->children, name));
}

// The limit is exclusive: a size of 8 accepts at most 7 characters.
bool fits(const std::string& text, size_t size) { return text.size() < size; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `front` put before `back`. Options are property assignments separated by blanks:
// without one at the join, the last property of `front` would take the first of
// `back` into its value ("DE=1" + "EN=1" is one property DE="1EN=1").
std::string joinOptions(const std::string& front, const std::string& back) {
    const bool needsBlank =
        !front.empty() && !back.empty() && !isBlank(front.back()) && !isBlank(back.front());
    return front + (needsBlank ? " " : "") + back;
}

// Where a variant's online-options go. False (logged) when they do not fit.
bool mergeOptions(const std::string& options, InstallerDescriptionHost& host, std::string& merged) {
    const size_t size = InstallerDescription::kInstallerOptionsSize;
    // Options of no more than one character count as none and are replaced.
    if (merged.size() <= 1) {
        if (!fits(options, size)) {
            LOG_ERROR("Configuration parsing error: installer options exceeds maximum size");
            return false;
        }
        merged = options;
    } else if (IsUpdaterMethod(host.method())) {
        // The update scheduler's options win unless the command line says otherwise.
        if (host.hasNoOverride()) return true;
        if (!fits(options, size)) {
            LOG_ERROR(
                "Configuration parsing error: installer options exceeds maximum size (teko update, "
                "override)");
            return false;
        }
        merged = options;
    } else {
        // The description's options go in front of those already there, and the limit applies to
        // the joined text, added blank included. When two variants apply, the later one lands
        // first: "X=1" becomes "A=1 X=1" and then "B=2 A=1 X=1".
        const std::string joined = joinOptions(options, merged);
        if (!fits(joined, size)) {
            LOG_ERROR(
                "Configuration parsing error: installer options exceeds maximum size (not teko "
                "update)");
            return false;
        }
        merged = joined;
    }
    return true;
}

// The variant's online-options without what may not reach Windows Installer,
// each dropped piece logged.
std::string allowedOptions(const char* options) {
    std::vector<DroppedOption> dropped;
    const std::string allowed = FilterOnlineOptions(options, dropped);
    // A dropped option is only logged; it does not make the variant fail.
    for (const DroppedOption& option : dropped) {
        LOG_WARNING("The installer description's option " << option.name
                                                          << " is dropped: " << option.reason);
    }
    return allowed;
}

// Stores `text`, which must not be null, if it is shorter than `size`; otherwise logs `error` and
// leaves `value` as it was.
bool assign(const char* text, size_t size, const char* error, std::string& value) {
    if (std::strlen(text) >= size) {
        LOG_ERROR(error);
        return false;
    }
    value = text;
    return true;
}

}  // namespace

bool IsUpdaterMethod(const std::string& method) {
    return tstrings::equals(method, "tau", tstrings::CompareIgnoreCase) ||
           tstrings::equals(method, "tau-m", tstrings::CompareIgnoreCase);
}

bool ParseInstallerDescriptionText(const char* document, InstallerDescriptionHost& host,
                                   InstallerDescription& description) {
    // Only this flag is reset on entry. The strings keep what the caller put there until a variant
    // replaces them, and installerOptions is a real input to the merge.
    description.skipDownload = false;
    XmlTree tree(parseXml(document));
    const XmlNode* root = tree.get();
    while (root != nullptr && root->isText) root = root->next;
    // A document that does not parse or has another root skips the loop, so syntaxError stays true
    // and the result is false.
    const bool rootFound = root != nullptr && std::strcmp(root->name, kRootName) == 0;
    // Cleared by each variant that applies; a document without one is unusable.
    bool syntaxError = true;
    bool pings = false;
    const std::string uiTag = host.uiLocaleTag();
    for (const XmlNode* variant = rootFound ? root->children : nullptr; variant != nullptr;
         variant = variant->next) {
        if (variant->isText || std::strcmp(variant->name, kVariantName) != 0) continue;
        const char* version = findAttribute(variant->attributes, "version");
        const char* tag = findAttribute(variant->attributes, "xml:lang");
        // Tags are compared exactly, including case. With the user's tag "de", variants marked
        // "de" and "en" pass, while "fr" and untagged ones are skipped.
        if (version == nullptr || std::strcmp(version, kSupportedVersion) != 0 || tag == nullptr ||
            (uiTag != tag && std::strcmp(tag, kFallbackTag) != 0)) {
            continue;
        }
        const bool exactTag = uiTag == tag;
        // Set before the address is checked, so even a variant without msi-url can ask for the
        // skip, and no later variant clears it.
        if (childText(variant, "ignore-nbi") != nullptr) description.skipDownload = true;
        const char* offered = childText(variant, "version");
        // This is the child element, not the attribute tested above. One that is too long is only
        // logged, and a version the host already has is kept.
        if (offered != nullptr &&
            std::strlen(offered) >= InstallerDescription::kNewTreVersionSize) {
            LOG_WARNING("The offered version is not stored: it is longer than "
                        << InstallerDescription::kNewTreVersionSize - 1 << " characters");
        } else if (offered != nullptr && !host.hasNewTreVersion()) {
            host.writeNewTreVersion(offered);
        }

        const char* baseUrl = childText(variant, "msi-url");
        if (baseUrl == nullptr) {
            // A later variant may still bring the address.
            syntaxError = true;
            // An exact match without an address ends the walk as a failure, even if an "en"
            // variant was applied before it.
            if (exactTag) break;
            continue;
        }
        if (!assign(baseUrl, InstallerDescription::kBaseUrlSize,
                    "Configuration parsing error: installer url exceeds maximum size",
                    description.baseUrl)) {
            syntaxError = true;
            break;
        }
        const char* options = childText(variant, "online-options");
        if (options != nullptr &&
            !mergeOptions(allowedOptions(options), host, description.installerOptions)) {
            syntaxError = true;
            break;
        }
        const char* postStatus = childText(variant, "post-status");
        // A missing element or the text "0" turns pings off for this variant.
        const bool variantPings = postStatus != nullptr && std::strcmp(postStatus, "0") != 0;
        if (variantPings &&
            !assign(postStatus, InstallerDescription::kPostStatusUrlSize,
                    "Configuration parsing error: postStatusURL", description.postStatusUrl)) {
            syntaxError = true;
            break;
        }
        const char* checksum = childText(variant, "sponsor-info");
        if (checksum != nullptr &&
            !assign(checksum, InstallerDescription::kSponsorChecksumSize,
                    "Configuration parsing error: sponsorChecksum", description.sponsorChecksum)) {
            syntaxError = true;
            break;
        }
        const char* preference = childText(variant, "sponsor-preference");
        // A preference the host already has wins over the description's.
        if (preference != nullptr && !host.hasSponsorPreference())
            description.sponsorPreference = preference;
        const char* lookup = childText(variant, "cntry-lookup");
        if (lookup != nullptr && !assign(lookup, InstallerDescription::kCountryLookupUrlSize,
                                         "Configuration parsing error: countryLookupURL",
                                         description.countryLookupUrl)) {
            syntaxError = true;
            break;
        }
        // Reached only when every value of the variant was accepted. The last applied variant
        // decides about pings: an "en" one with an address followed by an exact one with "0"
        // leaves them off, though postStatusUrl keeps the earlier address. The host can be
        // notified twice in such a walk.
        pings = variantPings;
        host.descriptionReady();
        syntaxError = false;
        if (exactTag) break;
    }
    description.pingsEnabled = pings;
    return !syntaxError;
}

std::string DescriptionSyntaxErrorText(const char* document) {
    // Copies at most 1024 bytes and stops at the terminator. The dots are added even when nothing
    // was cut: "abc" gives "abc....".
    size_t length = 0;
    while (length < kSyntaxErrorExcerpt && document[length] != '\0') ++length;
    return std::string(document, length) + "....";
}
