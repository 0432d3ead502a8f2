// Feeds arbitrary header text to the Content-Range reader: a range it accepts
// is one satisfied byte range, and its text form reads back as the same range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "installer/download/content_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ContentRange range;
    if (!range.parse(text)) {
        if (range.first != 0 || range.last != 0 || range.total != -1) std::abort();
        return 0;
    }
    if (range.first < 0 || range.first > range.last ||
        (range.total >= 0 && range.last >= range.total) || range.total < -1) {
        std::abort();
    }
    const std::string again = "bytes " + std::to_string(range.first) + "-" +
                              std::to_string(range.last) + "/" +
                              (range.total < 0 ? std::string("*") : std::to_string(range.total));
    ContentRange reread;
    if (!reread.parse(again) || reread.first != range.first || reread.last != range.last ||
        reread.total != range.total) {
        std::abort();
    }
    return 0;
}
