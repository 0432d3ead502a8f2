// The two folders the log needs before anything else runs: the user's
// temporary folder and the running executable's path. They live here, below
// the platform layer, so that the log asks nothing of the layers that log
// through it; SysInfo answers the same questions for everyone else.
#pragma once

#include <cstddef>
#include <string>

namespace processfolders {

// GetTempPathA without trailing separators. Throws TdsError<std::runtime_error>
// when Windows cannot give it.
std::string tempDir();

// Full path of the running executable, starting from a buffer of
// `initialBufferSize` characters that doubles until the path fits. Throws
// TdsError<std::runtime_error> when Windows cannot give it.
std::string moduleFilePath(size_t initialBufferSize);

}  // namespace processfolders
