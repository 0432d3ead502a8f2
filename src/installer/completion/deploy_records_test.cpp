/*
 * Checks makeRequest against the exact words the library will read, for the four query kinds and
 * for one kind on either side of them.
 */
#include "installer/completion/deploy_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The record as the library reads it: eleven little-endian 32-bit integers.
std::vector<int32_t> words(const deploy::Request& request) {
    // Reading the raw bytes tests the memory layout itself: a field moved or resized would shift
    // the words even if each field held the right value.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&request);
    std::vector<int32_t> result;
    for (size_t offset = 0; offset < sizeof(request); offset += 4) {
        const uint32_t word = static_cast<uint32_t>(bytes[offset]) |
                              static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                              static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24;
        result.push_back(static_cast<int32_t>(word));
    }
    return result;
}

TEST(DeployRecordsTest, EachQueryIsLaidOutWordByWord) {
    struct Case {
        int kind;
        int32_t value;
        std::vector<int32_t> expected;
    };
    // Words 6 to 9 are the query flags and word 10 is the value. Kinds 0 and 5 set no flag, yet
    // the 7 still arrives.
    const Case cases[] = {
        {1, 0, {44, 4, 0, 0, 0, 2, 1, 0, 0, 0, 0}},   {2, 30, {44, 4, 0, 0, 0, 2, 0, 1, 0, 0, 30}},
        {3, 30, {44, 4, 0, 0, 0, 2, 0, 0, 1, 0, 30}}, {4, 0, {44, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0}},
        {0, 0, {44, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0}},   {5, 7, {44, 4, 0, 0, 0, 2, 0, 0, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, words(deploy::makeRequest(c.kind, c.value))) << "kind " << c.kind;
    }
}

}  // namespace
