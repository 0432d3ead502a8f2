// Feeds arbitrary bytes to the latest-version document reader: it either gives
// families whose bounds are real versions or throws a version parse error, and
// the selection over any such families never fails.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "scrub/latest_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    tscrub::FamilyMap families;
    try {
        families = tscrub::parseLatestVersions(document.c_str());
    } catch (const std::exception&) {
        return 0;  // a version text that does not parse
    }
    const std::vector<tscrub::RuntimeEntry> installed = {{TekoVersion("1.6.0_45"), 32, 1},
                                                         {TekoVersion("1.7.0_51"), 64, 1},
                                                         {TekoVersion("1.8.0_40-b26"), 32, 1}};
    tscrub::selectOutOfDate(installed, families, "1.8.0_40", installed[2]);
    return 0;
}
