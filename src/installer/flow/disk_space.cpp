/*
 * Division drops the remainder, so one byte under 15 MiB counts as 14.
 */
#include "installer/flow/disk_space.h"

namespace {
const unsigned long long kMebibyte = 1024ULL * 1024ULL;
const unsigned long long kRequiredMebibytes = 15;
}  // namespace

bool IsEnoughFreeSpace(unsigned long long freeBytes) {
    return freeBytes / kMebibyte >= kRequiredMebibytes;
}
