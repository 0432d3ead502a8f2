// The free-space guard before anything is downloaded.
#pragma once

// At least 15 MiB, counted in whole mebibytes.
bool IsEnoughFreeSpace(unsigned long long freeBytes);

#if defined(_WIN32)
// Free space on the drive of `rootPath` ("C:\") available to the caller. When
// Windows cannot tell, the check passes.
bool HasEnoughDiskSpace(const char* rootPath);
#endif
