// Runtime release versions: major.minor[.micro[_update]{-qualifier}[-bBuild]],
// for example 1.8.0_40-b26. Major and minor are at least 1, a build at least 1.
#pragma once

#include <string>

#include "foundation/version.h"

namespace TekoVersionDetails {

struct Parser {
    size_t operator()(const std::string& text, size_t& count, int* destination) const;
};

}  // namespace TekoVersionDetails

class TekoVersion : public VersionDetails::Base<5, TekoVersionDetails::Parser, 3> {
  public:
    explicit TekoVersion(const std::string& text) : Base(text) {}

    int major() const { return component(0); }
    int minor() const { return component(1); }
    int micro() const { return component(2); }
    int update() const { return component(3); }
    int build() const { return component(4); }

    // A copy that keeps the first `kept` components (2 = family, 3 or 4) and sets
    // the others to -1, so it sorts before every full version that shares them.
    TekoVersion truncated(size_t kept) const;
    TekoVersion family() const { return truncated(2); }

    // 1.8.0_40-b26, 1.6.0_05, 1.8 for a family copy.
    std::string toString() const;
};

// The product name a release registered under, such as "Teko 8 Update 40 (64-bit)".
std::string displayName(const TekoVersion& version, int bits);
