/*
 * Parses the version on first use; parsedAtStart forces that use before main runs.
 */
#include "product/build_version.h"

#include "product/product_settings.h"

const TekoVersion& installerFullVersion() {
    static const TekoVersion version(product::kFullVersion);
    return version;
}

namespace {
const TekoVersion& parsedAtStart = installerFullVersion();
}  // namespace
