/*
 * Asks Windows for free bytes, falls back to cluster counts, and leaves the threshold to
 * IsEnoughFreeSpace.
 */
#include "installer/flow/disk_space.h"

#include "foundation/win.h"

bool HasEnoughDiskSpace(const char* rootPath) {
    ULARGE_INTEGER available, total, totalFree;
    if (GetDiskFreeSpaceExA(rootPath, &available, &total, &totalFree)) {
        // With per-user quotas, `available` can be less than `totalFree`.
        return IsEnoughFreeSpace(available.QuadPart);
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetDiskFreeSpaceA(rootPath, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters)) {
        // Widened first, because a product of DWORDs wraps at 4 GiB.
        return IsEnoughFreeSpace(static_cast<unsigned long long>(freeClusters) * sectorsPerCluster *
                                 bytesPerSector);
    }
    return true;
}
