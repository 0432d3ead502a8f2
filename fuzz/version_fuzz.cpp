// Feeds arbitrary text to both version parsers: a value either parses and then
// prints and compares consistently, or the constructor throws a std::exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/teko_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const TekoVersion v(text);
        if (v.major() <= 0 || v.minor() <= 0 || v.micro() < 0 || v.update() < 0 || v.build() < 0) {
            std::abort();
        }
        // The text form reads back as the same value.
        if (!(TekoVersion(v.toString()) == v)) {
            std::abort();
        }
        if (!(v.family() < v) || displayName(v, 64).empty()) {
            std::abort();
        }
    } catch (const std::exception&) {
    }
    try {
        const DottedVersion d(text);
        if (d < d || !(d == d)) {
            std::abort();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
