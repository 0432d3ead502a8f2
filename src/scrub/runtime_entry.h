// RuntimeEntry is one installed runtime as the removal of out-of-date runtimes
// sees it: its release, the registry view it is registered in and what the
// removal thinks of it.
#pragma once

#include <string>

#include "foundation/teko_version.h"

namespace tscrub {

struct RuntimeEntry {
    // Bit of flags: the release lies in its family's recommended removal range.
    static const int kInRemovalRange = 8;

    TekoVersion version;  // all five components, a build included when registered with one
    int arch;             // 32 or 64: the registry view the runtime is registered in
    int flags;            // starts at 1

    // Same view and same five components.
    bool operator==(const RuntimeEntry& other) const {
        return arch == other.arch && version == other.version;
    }
    bool operator!=(const RuntimeEntry& other) const { return !(*this == other); }

    // The product name, such as "Teko 7 Update 45 (64-bit)".
    std::string name() const { return displayName(version, arch); }
    // The release without its build, such as "1.6.0_45": what msiexec and the ping name.
    std::string releaseText() const { return version.truncated(4).toString(); }
};

}  // namespace tscrub
