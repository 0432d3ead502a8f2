/*
 * Parses the latest-version document into families and picks the installed runtimes that fall
 * below their family's baseline. Parsing fills each missing version from the family id or the
 * latest release, so selection can compare without checking for gaps. The two steps meet in the
 * map key: the id text of a family must equal the first three version numbers of a runtime.
 * Neither step keeps state between calls.
 */
#include "scrub/latest_versions.h"

#include <algorithm>

#include "config/xml_reader.h"
#include "foundation/tstrings.h"

namespace tscrub {

namespace {

// The name of the first child of the child element `name` of `node`: for a
// text child, its text. Empty when any of them is missing.
std::string childValue(const XmlNode* node, const char* name) {
    const XmlNode* element = node == nullptr ? nullptr : findElement(node->children, name);
    if (element == nullptr || element->children == nullptr || element->children->name == nullptr) {
        return std::string();
    }
    return element->children->name;
}

// Returns a reference to one of its arguments, which may be a temporary, so callers must copy the
// result within the same statement, as those below do.
const std::string& orDefault(const std::string& text, const std::string& fallback) {
    return text.empty() ? fallback : text;
}

}  // namespace

FamilyMap parseLatestVersions(const char* document) {
    FamilyMap families;
    const XmlTree tree(parseXml(document));
    const XmlNode* root = findElement(tree.get(), "treVersions");
    if (root == nullptr) {
        return families;
    }
    // Only the start is looked up by name; from there each following sibling is taken, whatever
    // its name.
    for (const XmlNode* node = findElement(root->children, "family"); node != nullptr;
         node = node->next) {
        if (node->isText || node->children == nullptr || node->attributes == nullptr) {
            continue;
        }
        const char* id = findAttribute(node->attributes, "id");
        if (id == nullptr) {
            continue;
        }
        const std::string family = id;
        const std::string latest = orDefault(childValue(node, "latestVersion"), family);
        const std::string baseline = orDefault(childValue(node, "baselineVersion"), family);
        const XmlNode* ranges = findElement(node->children, "ranges");
        // Only the first range is used. When there is none, the null pointer passes through
        // childValue, and the defaults below apply.
        const XmlNode* range = ranges == nullptr ? nullptr : findElement(ranges->children, "range");
        const std::string minText = orDefault(childValue(range, "minVersion"), family);
        // Falls back to latest, which therefore has to be settled first. A family 1.7.0 with
        // latest release 1.7.0_76 and no range gets 1.7.0 to 1.7.0_76.
        const std::string maxText = orDefault(childValue(range, "maxVersion"), latest);
        FamilyInfo info{family, TekoVersion(latest), TekoVersion(baseline), TekoVersion(minText),
                        TekoVersion(maxText)};
        // emplace leaves an existing key untouched, so without this the first family of an id
        // would win instead of the last.
        families.erase(family);
        families.emplace(family, info);
    }
    return families;
}

std::vector<RuntimeEntry> selectOutOfDate(const std::vector<RuntimeEntry>& installed,
                                          const FamilyMap& families, const std::string& ownVersion,
                                          const RuntimeEntry& current) {
    const TekoVersion own(ownVersion);
    std::vector<RuntimeEntry> result;
    // Works on a copy, so setting a flag does not change the caller's list.
    for (RuntimeEntry entry : installed) {
        // The runtime being installed: detection gives its full version with
        // the build, which the release text alone does not match.
        if (entry.version == own || entry == current) {
            continue;
        }
        // Version 1.8.0_31 looks up "1.8.0".
        const std::string key = tstrings::format("%d.%d.%d", entry.version.major(),
                                                 entry.version.minor(), entry.version.micro());
        const auto found = families.find(key);
        // The baseline itself is still up to date: with baseline 1.8.0_40, release 1.8.0_31 is
        // selected and 1.8.0_40 is not.
        if (found == families.end() || !(entry.version < found->second.baselineVersion)) {
            continue;
        }
        // Being outside the range only withholds the flag; the entry is listed all the same.
        if (found->second.minVersion <= entry.version &&
            entry.version <= found->second.maxVersion) {
            entry.flags |= RuntimeEntry::kInRemovalRange;
        }
        result.push_back(entry);
    }
    // Stable, so entries of equal version, such as the 32-bit and 64-bit ones, keep their
    // detection order.
    std::stable_sort(
        result.begin(), result.end(),
        [](const RuntimeEntry& a, const RuntimeEntry& b) { return a.version < b.version; });
    return result;
}

}  // namespace tscrub
